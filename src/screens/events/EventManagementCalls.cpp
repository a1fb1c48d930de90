/*
 * Forwards the calls of the event screen's interface to one web-service client. The coroutines
 * await the client's own task and hand its ApiResult or ApiStatus back unchanged; failures are
 * neither retried nor reported here. The client is held by reference, so it has to outlive this
 * object and the calls still running on it.
 */
#include "EventManagementCalls.h"

#include "webservice/APIClient.h"
#include "webservice/ServerTarget.h"

namespace jukora::events {

using webservice::ApiResult;
using webservice::ApiStatus;

APIClientEventManagement::APIClientEventManagement(webservice::APIClient &client)
    : m_client(client)
{
}

QString APIClientEventManagement::serverBaseUrl() const
{
    // Read anew on each call rather than kept, so a link built later starts with the target that
    // is current then.
    return webservice::ServerTarget::current().baseUrl;
}

QCoro::Task<ApiResult<QList<DJOwnedEvent>>> APIClientEventManagement::fetchEvents()
{
    co_return co_await m_client.fetchEvents();
}

QCoro::Task<ApiResult<QList<DJProfileEntry>>> APIClientEventManagement::fetchProfiles()
{
    co_return co_await m_client.fetchProfiles();
}

QCoro::Task<ApiResult<QList<ServerPlaylist>>> APIClientEventManagement::fetchPlaylists()
{
    // False leaves the tracks out, as the interface promises.
    co_return co_await m_client.fetchPlaylists(false);
}

QCoro::Task<ApiResult<QList<DJLibrary>>> APIClientEventManagement::fetchLibraries()
{
    co_return co_await m_client.fetchLibraries();
}

QCoro::Task<ApiResult<QString>> APIClientEventManagement::uploadImage(QByteArray image, QString type, QString eventId)
{
    // The client takes an optional event id. It is filled here whatever the id holds, since this
    // call names its event.
    const std::optional<QString> target = eventId;
    co_return co_await m_client.uploadImage(image, type, target);
}

QCoro::Task<ApiResult<CreateEventResponse>> APIClientEventManagement::createEventForProfile(QString eventName, QString djPin,
                                                                                          qint64 profileId,
                                                                                          std::optional<QString> startsAt)
{
    co_return co_await m_client.createEventForProfile(eventName, djPin, profileId, startsAt);
}

QCoro::Task<ApiResult<EventPreferences>> APIClientEventManagement::fetchPreferencesOf(QString eventId)
{
    co_return co_await m_client.fetchPreferencesOf(eventId);
}

QCoro::Task<ApiStatus> APIClientEventManagement::updatePreferencesOf(EventPreferences preferences, QString eventId)
{
    co_return co_await m_client.updateTemplatePreferences(preferences, eventId);
}

QCoro::Task<ApiStatus> APIClientEventManagement::setEventActive(QString eventId, bool active)
{
    co_return co_await m_client.setEventActive(eventId, active);
}

} // namespace jukora::events

#include "moc_EventManagementCalls.cpp"
