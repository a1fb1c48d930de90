#pragma once

#include "model/DJNotification.h"
#include "webservice/ApiResult.h"

#include <QCoroTask>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::live {

// The two calls of the web-service client that NotificationStore needs
// (GET "/api/dj/notifications" and POST "/api/dj/notifications/mark-read").
// The application hands it the shared client; tests hand it a fake.
class NotificationsApi {
public:
    virtual ~NotificationsApi() = default;

    virtual QCoro::Task<webservice::ApiResult<DJNotificationsResponse>> fetchNotifications() = 0;
    virtual QCoro::Task<webservice::ApiStatus> markNotificationRead(qint64 notificationId) = 0;
};

// The two calls on the application's web-service client.
class APIClientNotifications final : public NotificationsApi {
public:
    explicit APIClientNotifications(webservice::APIClient &client) : m_client(client) {}

    QCoro::Task<webservice::ApiResult<DJNotificationsResponse>> fetchNotifications() override;
    QCoro::Task<webservice::ApiStatus> markNotificationRead(qint64 notificationId) override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::live
