#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

namespace jukora::platform {

// Local notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus). A notification shows at
// once with a title, a body and, when asked, the desktop's message sound.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject *parent = nullptr); // the session bus
    explicit DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // Whether a notification server is on the bus, running or started on
    // demand. The desktop asks no permission; this is the answer instead.
    bool isAvailable() const;

    // Posts a notification without waiting for the server; a refusal is
    // only logged. Title and body are plain text: the body is escaped for a
    // server that reads markup in it. Notifications keep the order of posting.
    void post(const QString &title, const QString &body, bool withSound);

private:
    struct Waiting {
        QString title;
        QString body;
        bool withSound = false;
    };

    void notify(const QString &title, const QString &body, bool withSound);

    QDBusConnection m_bus;
    // Posts waiting for the server's capabilities, in order.
    QList<Waiting> m_waiting;
    bool m_asking = false;
};

} // namespace jukora::platform
