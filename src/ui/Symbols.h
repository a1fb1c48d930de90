#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// Symbol names for QML: SymbolImage { symbol: "gear" } draws through this.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Family of the icon font.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit Symbols(QObject *parent = nullptr);
    QString fontFamily() const;
    // The glyph of a symbol name; the neutral fallback for an unknown one.
    Q_INVOKABLE QString glyph(const QString &name) const;
};

} // namespace jukora::ui
