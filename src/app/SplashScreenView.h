#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::app {

// The start-up screen of the main window: logo, glow, floating particles and a
// status line. It reads no store; the root view hands it the status text.
class SplashScreenView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SplashScreenViewModel)
    /// The status line, already localised by the root view; empty shows none.
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QColor brandPurple READ brandPurple CONSTANT)
    Q_PROPERTY(QColor brandGold READ brandGold CONSTANT)
    Q_PROPERTY(QColor brandDeepPurple READ brandDeepPurple CONSTANT)
    Q_PROPERTY(QColor brandDarkBg READ brandDarkBg CONSTANT)

public:
    explicit SplashScreenView(QObject *parent = nullptr);

    QString status() const { return m_status; }
    void setStatus(const QString &value);

    static QColor brandPurple() { return QColor::fromRgbF(0.55f, 0.36f, 0.85f); }
    static QColor brandGold() { return QColor::fromRgbF(0.95f, 0.75f, 0.25f); }
    static QColor brandDeepPurple() { return QColor::fromRgbF(0.15f, 0.08f, 0.25f); }
    static QColor brandDarkBg() { return QColor::fromRgbF(0.08f, 0.04f, 0.14f); }

Q_SIGNALS:
    void statusChanged();

private:
    QString m_status;
};

} // namespace jukora::app
