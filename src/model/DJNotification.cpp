/*
 * Converts notifications between JSON and plain structs. The decode functions pull values from a
 * json::Reader key by key, and toJson writes the same keys back, so a key renamed on one side must
 * be renamed on the other. In a notification the id alone is required; the rest falls back to a
 * default or stays an empty optional.
 */
#include "DJNotification.h"

namespace jukora {

DJNotification DJNotification::decode(json::Reader &r)
{
    DJNotification n;
    n.id = r.required<qint64>(u"id");
    n.type = r.value<QString>(u"type", {});
    n.title = r.value<QString>(u"title", {});
    n.message = r.value<QString>(u"message", {});
    // The fallback repeats the member's default in the struct; keep the two equal.
    n.severity = r.value<QString>(u"severity", QStringLiteral("info"));
    n.isRead = r.intThenBool(u"is_read");
    n.actionUrl = r.optional<QString>(u"action_url");
    n.expiresAt = r.optional<QString>(u"expires_at");
    n.createdAt = r.value<QString>(u"created_at", {});
    return n;
}

QJsonObject DJNotification::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("type"), type)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("message"), message)
        .set(QStringLiteral("severity"), severity)
        .set(QStringLiteral("is_read"), isRead)
        .set(QStringLiteral("action_url"), actionUrl)
        .set(QStringLiteral("expires_at"), expiresAt)
        .set(QStringLiteral("created_at"), createdAt);
}

DJNotificationsResponse DJNotificationsResponse::decode(json::Reader &r)
{
    DJNotificationsResponse n;
    n.notifications = r.required<QList<DJNotification>>(u"notifications");
    // Taken from the reply and not counted from the list, so the two need not agree.
    n.unreadCount = r.required<qint64>(u"unread_count");
    return n;
}

QJsonObject DJNotificationsResponse::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("notifications"), notifications)
        .set(QStringLiteral("unread_count"), unreadCount);
}

} // namespace jukora
