#pragma once

#include "ui/Brand.h"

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

    static QColor brandPurple() { return ui::brand::purple(); }
    static QColor brandGold() { return ui::brand::gold(); }
    static QColor brandDeepPurple() { return ui::brand::deepPurple(); }
    static QColor brandDarkBg() { return ui::brand::darkBackground(); }

Q_SIGNALS:
    void statusChanged();

private:
    QString m_status;
};

} // namespace jukora::app
