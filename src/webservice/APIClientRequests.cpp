// Guest requests, messages, broadcasts and the playing track of the active event.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

namespace jukora::webservice {

using detail::activeEventId;
using detail::discardBody;
using detail::eventPath;

// Passes the status filter through unchanged. An unset filter stays unset and does not become a
// default status.
QCoro::Task<ApiResult<QList<MusicRequest>>> APIClient::fetchRequests(std::optional<RequestStatus> status)
{
    co_return co_await fetchRequestsOf(activeEventId(), status);
}

QCoro::Task<ApiResult<QList<MusicRequest>>> APIClient::fetchRequestsOf(QString eventId, std::optional<RequestStatus> status)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    QString path = eventPath(eventId, QStringLiteral("/requests"));
    // The status is sent as the text toWire gives it. updateRequestStatusOf uses the same function
    // for its body, so filter and update speak of a status in the same words.
    if (status)
        path += QStringLiteral("?status=") + queryValue(toWire(*status));
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(path);
    if (!reply)
        co_return reply.failure();
    ApiResult<RequestsResponse> requests = decodeReply<RequestsResponse>(*reply);
    if (!requests)
        co_return requests.failure();
    co_return std::move(requests->requests);
}

QCoro::Task<ApiStatus> APIClient::updateRequestStatus(qint64 requestId, RequestStatus status)
{
    co_return co_await updateRequestStatusOf(activeEventId(), requestId, status);
}

// Encodes the body before checking the event, as the other PATCH calls with an event id do. An
// empty id still ends the call before a request is sent.
QCoro::Task<ApiStatus> APIClient::updateRequestStatusOf(QString eventId, qint64 requestId, RequestStatus status)
{
    const ApiResult<QByteArray> body = jsonBody(json::Writer().set(QStringLiteral("status"), toWire(status)).object());
    if (!body)
        co_return body.failure();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(
        co_await authorizedPatch(eventPath(eventId, QStringLiteral("/requests/") + pathSegment(requestId)), *body));
}

QCoro::Task<ApiResult<QList<GuestMessage>>> APIClient::fetchMessages()
{
    co_return co_await fetchMessagesOf(activeEventId());
}

QCoro::Task<ApiResult<QList<GuestMessage>>> APIClient::fetchMessagesOf(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // The message list names the guests' sessions: the service gives it to the event's owner only.
    const ApiResult<QByteArray> reply = co_await authorizedGet(eventPath(eventId, QStringLiteral("/messages")));
    if (!reply)
        co_return reply.failure();
    ApiResult<MessagesResponse> messages = decodeReply<MessagesResponse>(*reply);
    if (!messages)
        co_return messages.failure();
    co_return std::move(messages->messages);
}

QCoro::Task<ApiStatus> APIClient::deleteMessage(qint64 messageId)
{
    co_return co_await deleteMessageOf(activeEventId(), messageId);
}

// Message ids are addressed below their event, so the event has to be the one the message came
// from. Callers that keep a message while the active event may change should use this variant.
QCoro::Task<ApiStatus> APIClient::deleteMessageOf(QString eventId, qint64 messageId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const QStringList gone {QStringLiteral("message_not_found")};
    co_return discardBody(
        co_await authorizedDelete(eventPath(eventId, QStringLiteral("/messages/") + pathSegment(messageId)), gone));
}

// Passes no upper bound, so the request covers the event's messages without a limit.
QCoro::Task<ApiStatus> APIClient::deleteAllMessages()
{
    co_return co_await deleteAllMessagesOf(activeEventId(), std::nullopt);
}

QCoro::Task<ApiStatus> APIClient::deleteAllMessagesOf(QString eventId, std::optional<qint64> upToId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // With upToId 120 the path ends in "/messages?upTo=120"; unset, it ends in "/messages". A
    // caller can thus name the last message it knows of. A number needs no escaping in a query.
    const QString bound = upToId ? QStringLiteral("?upTo=") + QString::number(*upToId) : QString();
    co_return discardBody(co_await authorizedDelete(eventPath(eventId, QStringLiteral("/messages") + bound)));
}

QCoro::Task<ApiStatus> APIClient::replyToMessage(qint64 messageId, QString content, QString sessionId)
{
    co_return co_await replyToMessageOf(activeEventId(), messageId, std::move(content), std::move(sessionId));
}

// Addresses the reply twice, by message in the path and by guest session in the body; both should
// come from the same GuestMessage.
QCoro::Task<ApiStatus> APIClient::replyToMessageOf(QString eventId, qint64 messageId, QString content, QString sessionId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // authorizedPostStrings takes the plain string map, so there is no jsonBody step and no
    // separate encoding failure to return here. The broadcast and the playing track are sent the
    // same way.
    QMap<QString, QString> body;
    body.insert(QStringLiteral("content"), content);
    body.insert(QStringLiteral("sessionId"), sessionId);
    co_return discardBody(co_await authorizedPostStrings(
        eventPath(eventId, QStringLiteral("/messages/") + pathSegment(messageId) + QStringLiteral("/reply")), body));
}

QCoro::Task<ApiStatus> APIClient::sendBroadcast(QString content, std::optional<QString> imageUrl)
{
    co_return co_await sendBroadcastOf(activeEventId(), std::move(content), std::move(imageUrl));
}

QCoro::Task<ApiStatus> APIClient::sendBroadcastOf(QString eventId, QString content, std::optional<QString> imageUrl)
{
    // Unlike the other calls here, a missing event is reported as a server message with status 400
    // and its own text. A caller that looks only for the no-active-event error will not recognize
    // this case.
    if (eventId.isEmpty())
        co_return APIError::serverMessage(400, QStringLiteral("Kein aktives Event ausgewählt"));
    QMap<QString, QString> body;
    body.insert(QStringLiteral("content"), content);
    // The key appears only when an image was given; a plain text broadcast has just "content".
    if (imageUrl)
        body.insert(QStringLiteral("imageUrl"), *imageUrl);
    co_return discardBody(co_await authorizedPostStrings(eventPath(eventId, QStringLiteral("/broadcast")), body));
}

QCoro::Task<ApiStatus> APIClient::updateNowPlaying(QString title, QString artist)
{
    co_return co_await updateNowPlayingOf(activeEventId(), std::move(title), std::move(artist));
}

// Both fields are sent every time, even when empty, so each call describes the playing track
// completely rather than changing one half of it.
QCoro::Task<ApiStatus> APIClient::updateNowPlayingOf(QString eventId, QString title, QString artist)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    QMap<QString, QString> body;
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("artist"), artist);
    co_return discardBody(co_await authorizedPostStrings(eventPath(eventId, QStringLiteral("/now-playing")), body));
}

} // namespace jukora::webservice
