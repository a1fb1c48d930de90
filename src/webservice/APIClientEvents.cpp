// Events, health check and DJ authorisation.

#include "APIClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"

namespace jukora::webservice {

using detail::discardBody;
using detail::eventPath;

// Checks that the service is up, signs a DJ in to an event by PIN, and reads, creates and switches
// events. The health check, PIN sign-in and single event lookup go out without authorisation, the
// profile and event list need it, and createEvent picks its route by whether a bearer is present.
// Methods that take an eventId return noActiveEvent before sending when it is empty. The health
// check yields true only for the exact status "ok"; any other status in a readable reply is false,
// not a failure.
QCoro::Task<ApiResult<bool>> APIClient::checkHealth()
{
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(QStringLiteral("/api/health"));
    if (!reply)
        co_return reply.failure();
    const ApiResult<HealthResponse> health = decodeReply<HealthResponse>(*reply);
    if (!health)
        co_return health.failure();
    co_return health->status == QLatin1String("ok");
}

QCoro::Task<ApiResult<DJAuthResponse>> APIClient::authenticateWithPin(QString eventId, QString pin)
{
    // An empty id would leave a hole in the address, so it is turned away before the path is
    // built.
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    QMap<QString, QString> body;
    body.insert(QStringLiteral("pin"), pin);
    const ApiResult<QByteArray> reply = co_await postWithoutAuth(eventPath(eventId, QStringLiteral("/dj-auth")), body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<DJAuthResponse>(*reply);
}

QCoro::Task<ApiResult<DJEvent>> APIClient::fetchEvent(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(eventPath(eventId));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<DJEvent>(*reply);
}

QCoro::Task<ApiResult<DJProfile>> APIClient::fetchProfile()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/profile"));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<DJProfile>(*reply);
}

QCoro::Task<ApiResult<QList<DJOwnedEvent>>> APIClient::fetchEvents()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/events"));
    if (!reply)
        co_return reply.failure();
    // Kept non-const so that the list inside can be moved to the caller instead of copied.
    ApiResult<DJEventsResponse> events = decodeReply<DJEventsResponse>(*reply);
    if (!events)
        co_return events.failure();
    co_return std::move(events->events);
}

QCoro::Task<ApiStatus> APIClient::setEventActive(QString eventId, bool active)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    QMap<QString, bool> map;
    map.insert(QStringLiteral("active"), active);
    // The one-entry map is turned into a JSON object first, because jsonBody takes an object;
    // switching off sends {"active":false}.
    const ApiResult<QByteArray> body = jsonBody(json::encode(map).toObject());
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPatch(eventPath(eventId, QStringLiteral("/active")), *body));
}

QCoro::Task<ApiResult<CreateEventResponse>> APIClient::createEvent(QString djName, QString eventName, QString djPin,
                                                                   std::optional<QString> existingId)
{
    QMap<QString, QString> body;
    body.insert(QStringLiteral("djName"), djName);
    body.insert(QStringLiteral("eventName"), eventName);
    body.insert(QStringLiteral("djPin"), djPin);
    // The key is "id", not the parameter's name, and it is left out entirely when no id is given.
    if (existingId)
        body.insert(QStringLiteral("id"), *existingId);
    // Both routes post the same fields to the same address. Without a bearer the map goes to
    // postWithoutAuth as it is; with one it has to be encoded to bytes for authorizedPost. A new
    // field belongs in the map above, where both routes pick it up.
    if (!currentBearer()) {
        const ApiResult<QByteArray> reply = co_await postWithoutAuth(QStringLiteral("/api/events"), body);
        if (!reply)
            co_return reply.failure();
        co_return decodeReply<CreateEventResponse>(*reply);
    }
    const ApiResult<QByteArray> bytes = jsonBody(json::encode(body).toObject());
    if (!bytes)
        co_return bytes.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/events"), *bytes);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<CreateEventResponse>(*reply);
}

QCoro::Task<ApiResult<CreateEventResponse>> APIClient::createEventForProfile(QString eventName, QString djPin,
                                                                            qint64 profileId,
                                                                            std::optional<QString> startsAt)
{
    // A QJsonObject replaces the text map used in createEvent because the profile id has to go out
    // as a number: 7 is sent as 7, not as "7".
    QJsonObject body;
    body.insert(QStringLiteral("eventName"), eventName);
    body.insert(QStringLiteral("djPin"), djPin);
    body.insert(QStringLiteral("djProfileId"), profileId);
    // The start time is passed on as text, unparsed, so its format is up to the caller.
    if (startsAt)
        body.insert(QStringLiteral("startsAt"), *startsAt);
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // This always takes the authorised route; unlike createEvent, it doesn't fall back to an
    // anonymous request when there is no bearer.
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/events"), bytes);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<CreateEventResponse>(*reply);
}

} // namespace jukora::webservice
