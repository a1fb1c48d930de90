#pragma once

#include "ContestDetailView.h"

#include "model/AdStyle.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::contests {

// The design editor: background, font and colours of the detail's editing
// copy. Every choice is written into that copy at once; the editor keeps
// only which background controls it shows.
class ContestDesignEditorView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContestDesignEditorViewModel)
    Q_PROPERTY(jukora::contests::ContestDetailView *detail READ detail WRITE setDetail NOTIFY designChanged)
    Q_PROPERTY(int bgMode READ bgMode NOTIFY bgModeChanged)
    Q_PROPERTY(QString selectedGradient READ selectedGradient NOTIFY designChanged)
    Q_PROPERTY(QString solidColor READ solidColor NOTIFY designChanged)
    Q_PROPERTY(QString fontPreset READ fontPreset NOTIFY designChanged)
    Q_PROPERTY(QString textColor READ textColor NOTIFY designChanged)
    Q_PROPERTY(QString accentColor READ accentColor NOTIFY designChanged)

public:
    explicit ContestDesignEditorView(QObject *parent = nullptr);

    ContestDetailView *detail() const { return m_detail; }
    void setDetail(ContestDetailView *detail);
    int bgMode() const { return int(m_bgMode); }
    // The outlined swatch's preset; empty unless the background is a gradient.
    QString selectedGradient() const;
    // What the "Farbe" well shows: the solid colour, else the default one.
    QString solidColor() const;
    QString fontPreset() const;
    QString textColor() const;
    QString accentColor() const;

    // When the editor comes on screen: the mode of the design's background.
    Q_INVOKABLE void appeared();
    // A segment picked: the background starts afresh in that mode.
    Q_INVOKABLE void pickMode(int mode);
    Q_INVOKABLE void pickGradient(const QString &preset);
    Q_INVOKABLE void pickSolidColor(const QColor &color);
    Q_INVOKABLE void pickFont(const QString &preset);
    Q_INVOKABLE void pickTextColor(const QColor &color);
    Q_INVOKABLE void pickAccentColor(const QColor &color);

Q_SIGNALS:
    void designChanged();
    void bgModeChanged();

private:
    ContestDesign design() const;
    void write(const std::function<void(ContestDesign &)> &change);

    QPointer<ContestDetailView> m_detail;
    BgMode m_bgMode = BgMode::gradient;
};

} // namespace jukora::contests
