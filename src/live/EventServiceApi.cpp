/*
 * Hands the live objects' calls on to the application's shared web-service client. A method here
 * is a coroutine that awaits the client's task and passes its ApiResult or ApiStatus on, so a
 * failure travels back as a value for the caller to test. The object keeps nothing but a reference
 * to the client, which must therefore outlive it and the calls still out. Arguments are taken by
 * value: they then live in the coroutine's frame and stay valid while the call is suspended, even
 * if the caller's own strings change or go.
 */
#include "EventServiceApi.h"

#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"

namespace jukora::live {

using webservice::ApiResult;
using webservice::ApiStatus;

APIClientEventService::APIClientEventService(webservice::APIClient &client)
    : m_client(client)
{
}

QString APIClientEventService::serverBaseUrl() const
{
    // Looked up anew at each call, so the answer can change between two calls when another server
    // is chosen.
    return webservice::ServerTarget::current().baseUrl;
}

QCoro::Task<ApiResult<bool>> APIClientEventService::checkHealth()
{
    co_return co_await m_client.checkHealth();
}

QCoro::Task<ApiResult<DJAuthResponse>> APIClientEventService::authenticateWithPin(QString eventId, QString pin)
{
    co_return co_await m_client.authenticateWithPin(eventId, pin);
}

QCoro::Task<ApiResult<DJEvent>> APIClientEventService::fetchEvent(QString eventId)
{
    co_return co_await m_client.fetchEvent(eventId);
}

QCoro::Task<ApiResult<CreateEventResponse>> APIClientEventService::createEvent(QString djName, QString eventName,
                                                                               QString djPin,
                                                                               std::optional<QString> existingId)
{
    co_return co_await m_client.createEvent(djName, eventName, djPin, existingId);
}

QCoro::Task<ApiResult<QList<MusicRequest>>> APIClientEventService::fetchRequests(QString eventId)
{
    co_return co_await m_client.fetchRequestsOf(eventId, std::nullopt);
}

QCoro::Task<ApiResult<QList<GuestMessage>>> APIClientEventService::fetchMessages(QString eventId)
{
    co_return co_await m_client.fetchMessagesOf(eventId);
}

QCoro::Task<ApiResult<EventStats>> APIClientEventService::fetchEventStats(QString eventId)
{
    co_return co_await m_client.fetchEventStatsOf(eventId);
}

QCoro::Task<ApiResult<QList<Track>>> APIClientEventService::fetchTracks(QString eventId)
{
    ApiResult<TracksResponse> reply = co_await m_client.fetchTracksOf(eventId, std::nullopt, std::nullopt);
    // The client answers with a TracksResponse, so its failure has to be carried over into a
    // result of the list's type.
    if (!reply)
        co_return reply.failure();
    // `reply` is deliberately not const: moving out of a const reply would quietly copy the whole
    // list.
    co_return std::move(reply->tracks);
}

QCoro::Task<ApiResult<EventPreferences>> APIClientEventService::fetchPreferences(QString eventId)
{
    co_return co_await m_client.fetchPreferencesOf(eventId);
}

QCoro::Task<ApiStatus> APIClientEventService::updatePreferencesOf(EventPreferences preferences, QString eventId)
{
    co_return co_await m_client.updateTemplatePreferences(preferences, eventId);
}

QCoro::Task<ApiStatus> APIClientEventService::updateDJPin(QString pin, QString eventId)
{
    co_return co_await m_client.updateDJPin(pin, eventId);
}

QCoro::Task<ApiStatus> APIClientEventService::updateRequestStatus(QString eventId, qint64 requestId, RequestStatus status)
{
    co_return co_await m_client.updateRequestStatusOf(eventId, requestId, status);
}

QCoro::Task<ApiStatus> APIClientEventService::replyToMessage(QString eventId, qint64 messageId, QString content,
                                                             QString sessionId)
{
    co_return co_await m_client.replyToMessageOf(eventId, messageId, content, sessionId);
}

QCoro::Task<ApiStatus> APIClientEventService::setEventActive(QString eventId, bool active)
{
    co_return co_await m_client.setEventActive(eventId, active);
}

QCoro::Task<ApiStatus> APIClientEventService::updateNowPlaying(QString eventId, QString title, QString artist)
{
    co_return co_await m_client.updateNowPlayingOf(eventId, title, artist);
}

QCoro::Task<ApiResult<QList<ServerPlaylist>>> APIClientEventService::fetchPlaylists(bool includeTracks)
{
    co_return co_await m_client.fetchPlaylists(includeTracks);
}

QCoro::Task<ApiResult<QList<DJOwnedEvent>>> APIClientEventService::fetchEvents()
{
    co_return co_await m_client.fetchEvents();
}

// Unlike the base class, which hands `current` back, this answers with what the client's check
// yields. The token may thus differ from the one the caller holds, and the caller must handle an
// empty optional.
QCoro::Task<std::optional<QString>> APIClientEventService::liveChannelToken(QString current)
{
    Q_UNUSED(current) // the client reads the token source itself
    co_return co_await m_client.checkedAccessToken();
}

} // namespace jukora::live
