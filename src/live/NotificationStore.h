#pragma once

#include "live/NotificationsApi.h"

#include "model/DJNotification.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::live {

// The web service's notices to the DJ as last fetched, and the ones the
// notification banner may show. Every property notifies only when its value
// changes; an equal list of notices notifies no one.
class NotificationStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one notification store.")
    Q_PROPERTY(QList<jukora::DJNotification> notifications READ notifications NOTIFY notificationsChanged)             // as last fetched
    Q_PROPERTY(QList<jukora::DJNotification> bannerNotification READ bannerNotification NOTIFY notificationsChanged) // unread warnings and errors
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY unreadCountChanged) // the service's count, lowered by each mark-read
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)         // a fetch is in flight
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged) // text of the last failed fetch; null when none
public:
    explicit NotificationStore(NotificationsApi &api, QObject *parent = nullptr);

    const QList<DJNotification> &notifications() const { return m_notifications; }
    qint64 unreadCount() const { return m_unreadCount; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Unread notices of severity exactly "warning" or "error", in list order.
    QList<DJNotification> bannerNotification() const;

    // Loads the notices and the unread count. Never fails to its caller: a
    // failure keeps the previous notices and ends in lastError and the log.
    QCoro::Task<> fetch();
    // Marks a notice read on the service, then locally (only notification.id
    // is used); the unread count drops only when the listed notice was unread.
    // A failure changes nothing and is only logged.
    QCoro::Task<> markRead(DJNotification notification);

Q_SIGNALS:
    void notificationsChanged();
    void unreadCountChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }
    void setNotifications(QList<DJNotification> notifications);
    void setUnreadCount(qint64 count);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);

    NotificationsApi &m_api;
    QList<DJNotification> m_notifications;
    qint64 m_unreadCount = 0;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};

} // namespace jukora::live
