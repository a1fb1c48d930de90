#pragma once

// Notices of the web service to the signed-in DJ.

#include "model/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace jukora {

struct DJNotification {
    qint64 id = 0;
    QString type; // free text, not interpreted here
    QString title;
    QString message;
    QString severity = QStringLiteral("info"); // "warning" and "error" stand out; anything else is informational
    bool isRead = false; // an integer or a boolean on the wire; anything else is unread
    std::optional<QString> actionUrl;
    std::optional<QString> expiresAt;
    QString createdAt;

    bool operator==(const DJNotification &) const = default;
    static DJNotification decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct DJNotificationsResponse {
    QList<DJNotification> notifications;
    qint64 unreadCount = 0; // as the service counts them

    bool operator==(const DJNotificationsResponse &) const = default;
    static DJNotificationsResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
