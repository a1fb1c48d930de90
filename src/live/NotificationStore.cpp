/*
 * Fetches the DJ's notices through NotificationsApi and mirrors them, with the unread count, in
 * properties for QML. Both fetch and markRead wait for the service first and then change state
 * through the private setters, which emit only on a real change. The APIClientNotifications
 * methods pass the client's results on unchanged, failures included.
 */
#include "NotificationStore.h"

#include "webservice/APIClient.h"

#include <QDebug>
#include <QPointer>

namespace jukora::live {

QCoro::Task<webservice::ApiResult<DJNotificationsResponse>> APIClientNotifications::fetchNotifications()
{
    co_return co_await m_client.fetchNotifications();
}

QCoro::Task<webservice::ApiStatus> APIClientNotifications::markNotificationRead(qint64 notificationId)
{
    co_return co_await m_client.markNotificationRead(notificationId);
}

NotificationStore::NotificationStore(NotificationsApi &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QList<DJNotification> NotificationStore::bannerNotification() const
{
    QList<DJNotification> out;
    for (const DJNotification &notification : m_notifications) {
        if (!notification.isRead && (notification.severity == u"warning" || notification.severity == u"error"))
            out.append(notification);
    }
    return out;
}

QCoro::Task<> NotificationStore::fetch()
{
    // The store may be destroyed while the coroutine is suspended. The guarded pointer turns null
    // then, and the check after the await leaves before a member is touched.
    QPointer<NotificationStore> self(this);
    setLoading(true);
    // Clears the previous failure at the start, so lastError is null while the new fetch runs.
    setLastError(std::nullopt);

    auto result = co_await m_api.fetchNotifications();
    if (!self)
        co_return;
    if (result.ok()) {
        // The list is set before the count, so a handler of notificationsChanged still reads the
        // old unreadCount.
        setNotifications(result->notifications);
        setUnreadCount(result->unreadCount);
    } else {
        setLastError(result.failure().localizedDescription());
        qWarning().noquote() << "[NotificationStore] Error fetching notifications:" << result.failure().logText();
    }
    setLoading(false);
}

QCoro::Task<> NotificationStore::markRead(DJNotification notification)
{
    QPointer<NotificationStore> self(this);
    const auto result = co_await m_api.markNotificationRead(notification.id);
    if (!self)
        co_return;
    if (!result.ok()) {
        qWarning().noquote() << "[NotificationStore] Error marking notification read:" << result.failure().logText();
        co_return;
    }
    // Searched only after the await, because a fetch may have replaced the list meanwhile and an
    // earlier iterator would dangle.
    const auto match = std::find_if(m_notifications.cbegin(), m_notifications.cend(),
                                    [&](const DJNotification &n) { return n.id == notification.id; });
    if (match == m_notifications.cend() || match->isRead)
        co_return; // gone since (a newer fetch), or counted already: nothing to change here
    // Edits a copy so that setNotifications finds a difference and emits. The iterator belongs to
    // the stored list, so its position is carried over as an index.
    QList<DJNotification> updated = m_notifications;
    updated[match - m_notifications.cbegin()].isRead = true;
    setNotifications(std::move(updated));
    // Goes from 3 to 2, but stays at 0 when the service's count was already 0.
    setUnreadCount(std::max<qint64>(0, m_unreadCount - 1));
}

void NotificationStore::setNotifications(QList<DJNotification> notifications)
{
    if (m_notifications == notifications)
        return;
    m_notifications = std::move(notifications);
    Q_EMIT notificationsChanged();
}

void NotificationStore::setUnreadCount(qint64 count)
{
    if (m_unreadCount == count)
        return;
    m_unreadCount = count;
    Q_EMIT unreadCountChanged();
}

void NotificationStore::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void NotificationStore::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace jukora::live

#include "moc_NotificationStore.cpp"
