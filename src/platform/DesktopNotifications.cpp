#include "DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

#include <utility>

namespace jukora::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Jukora");
// The sound theme's name for an incoming message.
const QString kSoundName = QStringLiteral("message-new-instant");
// The capability of a server that reads markup in notification bodies.
const QString kBodyMarkup = QStringLiteral("body-markup");
constexpr int kServerDefaultTimeout = -1;

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

bool DesktopNotifications::isAvailable() const
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus)
        return false;
    const QDBusReply<bool> running = bus->isServiceRegistered(kService);
    if (running.isValid() && running.value())
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

void DesktopNotifications::post(const QString &title, const QString &body, bool withSound)
{
    if (!m_bus.isConnected()) {
        qWarning().noquote() << "[Notifications] No session bus; notification dropped";
        return;
    }
    // The body is plain text, often a guest's. A server that reads markup in
    // bodies gets it escaped, so that it can never turn into a link or an
    // image; any other server shows it as it stands. The server is asked
    // afresh for every batch of posts, as it may have been replaced since.
    m_waiting.append({title, body, withSound});
    if (m_asking)
        return; // goes out with the answer already awaited
    m_asking = true;
    const QDBusMessage query = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(query), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QStringList> capabilities = *call;
        call->deleteLater();
        m_asking = false;
        // Without an answer the body is escaped: the safe side.
        const bool readsMarkup = capabilities.isError() || capabilities.value().contains(kBodyMarkup);
        // Sent one after another on the one connection, so they keep their order.
        const QList<Waiting> waiting = std::exchange(m_waiting, {});
        for (const Waiting &w : waiting)
            notify(w.title, readsMarkup ? w.body.toHtmlEscaped() : w.body, w.withSound);
    });
}

void DesktopNotifications::notify(const QString &title, const QString &body, bool withSound)
{
    QVariantMap hints;
    if (withSound)
        hints.insert(QStringLiteral("sound-name"), kSoundName);
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << kAppName << uint(0) << QString() << title << body << QStringList() << hints << kServerDefaultTimeout;

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError())
            qWarning().noquote() << "[Notifications] The notification server refused:" << reply.error().message();
        call->deleteLater();
    });
}

} // namespace jukora::platform

#include "moc_DesktopNotifications.cpp"
