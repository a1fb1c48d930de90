// Guest moderation: bans, automatic-ban settings, devices of an event.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

namespace jukora::webservice {

using detail::discardBody;
using detail::eventPath;

namespace {

// The objects listed under `key` of a non-empty object reply; an empty list
// when the reply has another shape or any element is not an object.
QList<QJsonObject> objectList(const QJsonDocument &document, QLatin1String key)
{
    // A missing key needs no check of its own: value() then returns an undefined value, which is
    // not an array and leads to the same empty list.
    if (!document.isObject() || document.object().isEmpty())
        return {};
    const QJsonValue list = document.object().value(key);
    if (!list.isArray())
        return {};
    QList<QJsonObject> objects;
    // One element of the wrong type discards those already collected. From [{...}, 3, {...}] the
    // result is empty, not one or two objects, so a caller never gets part of such a list.
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            return {};
        objects.append(element.toObject());
    }
    return objects;
}

} // namespace

// Reads the reply by hand instead of through decodeReply, which gives three levels of strictness.
// A body that is not JSON fails the call, a list of the wrong shape counts as empty, and a single
// object that GuestBan::fromJson turns down is skipped while the others stay.
QCoro::Task<ApiResult<QList<GuestBan>>> APIClient::fetchBans()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/moderation/bans"));
    if (!reply)
        co_return reply.failure();
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    QList<GuestBan> bans;
    for (const QJsonObject &object : objectList(*document, QLatin1String("bans"))) {
        if (std::optional<GuestBan> ban = GuestBan::fromJson(object))
            bans.append(std::move(*ban));
    }
    co_return bans;
}

// Returns the id of the new ban, or 0 when the ban was made but the reply gives no usable id.
// Callers must not take 0 for a failure, nor use it as an id for deleteBan.
QCoro::Task<ApiResult<qint64>> APIClient::createBan(QString deviceId, std::optional<QString> eventId, QString reason,
                                                    QString banType, std::optional<qint64> durationMinutes)
{
    QJsonObject object;
    object.insert(QStringLiteral("deviceId"), deviceId);
    object.insert(QStringLiteral("reason"), reason);
    object.insert(QStringLiteral("banType"), banType);
    // The optional values are left out when unset. An event id that is set is sent as given, even
    // if it is empty.
    if (eventId)
        object.insert(QStringLiteral("eventId"), *eventId);
    if (durationMinutes)
        object.insert(QStringLiteral("durationMinutes"), *durationMinutes);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/moderation/bans"), *body);
    if (!reply)
        co_return reply.failure();
    // Emitted as soon as the request has succeeded and before the body is read, because the ban
    // exists from then on. Listeners hear of it even if parsing below ends in an error. A ban
    // without an event is announced with an empty event id.
    Q_EMIT guestBanned(deviceId, eventId.value_or(QString()));
    // A 2xx without a body (201 or 204) made the ban; only a body that is
    // there and is not JSON is a failure.
    if (reply->trimmed().isEmpty())
        co_return qint64(0);
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    if (!document->isObject() || document->object().isEmpty())
        co_return qint64(0);
    // {"id": 42} gives 42; an object without an id gives 0.
    co_return json::exactInteger(document->object().value(QLatin1String("id"))).value_or(0);
}

QCoro::Task<ApiStatus> APIClient::deleteBan(qint64 banId)
{
    const QStringList gone {QStringLiteral("ban_not_found")};
    const ApiStatus lifted
        = discardBody(co_await authorizedDelete(QStringLiteral("/api/moderation/bans/") + pathSegment(banId), gone));
    // The signal goes out only on success, and before the caller gets the status. On failure
    // listeners hear nothing and keep showing the ban.
    if (lifted)
        Q_EMIT banLifted(banId);
    co_return lifted;
}

QCoro::Task<ApiResult<ModerationSettings>> APIClient::fetchModerationSettings()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/moderation/settings"));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<ModerationSettings>(*reply);
}

// All six settings are written every time, changed or not. The caller therefore passes a complete
// record, for example one from fetchModerationSettings with the edits applied; a half-filled one
// would send its default values too.
QCoro::Task<ApiStatus> APIClient::updateModerationSettings(ModerationSettings settings)
{
    QJsonObject object;
    object.insert(QStringLiteral("autoBanEnabled"), settings.autoBanEnabled);
    object.insert(QStringLiteral("requestsPerWindow"), settings.requestsPerWindow);
    object.insert(QStringLiteral("messagesPerWindow"), settings.messagesPerWindow);
    object.insert(QStringLiteral("windowMinutes"), settings.windowMinutes);
    object.insert(QStringLiteral("banDurationMinutes"), settings.banDurationMinutes);
    object.insert(QStringLiteral("nameBlocklist"), QJsonArray::fromStringList(settings.nameBlocklist));
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPatch(QStringLiteral("/api/moderation/settings"), *body));
}

// Takes the event from the caller and does not fall back on the active one; an empty id ends the
// call before any request. The reply is read as leniently as in fetchBans, with unreadable devices
// skipped one by one.
QCoro::Task<ApiResult<QList<GuestDevice>>> APIClient::fetchGuestDevices(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const ApiResult<QByteArray> reply = co_await authorizedGet(eventPath(eventId, QStringLiteral("/moderation/guests")));
    if (!reply)
        co_return reply.failure();
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    QList<GuestDevice> devices;
    for (const QJsonObject &object : objectList(*document, QLatin1String("devices"))) {
        if (std::optional<GuestDevice> device = GuestDevice::fromJson(object))
            devices.append(std::move(*device));
    }
    co_return devices;
}

} // namespace jukora::webservice
