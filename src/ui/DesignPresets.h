#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The presets of ad and contest designs for their editors' layouts: font
// tiles, gradient swatches, background modes and the colour texts.
class DesignPresets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// One entry per font preset, in tile order: {raw, name}.
    Q_PROPERTY(QVariantList fontPresets READ fontPresets CONSTANT)
    /// One entry per gradient preset, in swatch order: {raw, first, second}.
    Q_PROPERTY(QVariantList gradientPresets READ gradientPresets CONSTANT)
    /// The background modes' segment labels, in order.
    Q_PROPERTY(QStringList bgModes READ bgModes CONSTANT)

public:
    explicit DesignPresets(QObject *parent = nullptr);

    static QVariantList fontPresets();
    static QVariantList gradientPresets();
    static QStringList bgModes();

    // A stored colour text as the colour wells show it.
    Q_INVOKABLE static QColor colorFromHex(const QString &text);
    // A picked colour as it is stored: #RRGGBB, opacity dropped.
    Q_INVOKABLE static QString hexStringFromColor(const QColor &color);
    // The swatch colours of a gradient preset's raw text, [first, second];
    // purple to indigo for a text that names no preset.
    Q_INVOKABLE static QVariantList gradientColors(const QString &raw);
};

} // namespace jukora::ui
