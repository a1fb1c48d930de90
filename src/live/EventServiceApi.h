#pragma once

#include "webservice/ApiResult.h"

#include "model/DJEvent.h"
#include "model/DJLibrary.h"
#include "model/EventPreferences.h"
#include "model/MusicRequest.h"
#include "model/Track.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::live {

// The calls of the web-service client that the live objects make. Every call
// of an event names its event: an operation takes the id once when it starts
// (its EventTicket), so a switch of the active event while it waits cannot
// redirect its later calls; an empty id fails with noActiveEvent. The
// application hands the objects the shared client (APIClientEventService);
// tests hand them a fake.
class EventServiceApi {
public:
    virtual ~EventServiceApi() = default;

    // The base URL the client sends requests to now; the live channel goes there too.
    virtual QString serverBaseUrl() const = 0;

    virtual QCoro::Task<webservice::ApiResult<bool>> checkHealth() = 0;
    virtual QCoro::Task<webservice::ApiResult<DJAuthResponse>> authenticateWithPin(QString eventId, QString pin) = 0;
    virtual QCoro::Task<webservice::ApiResult<DJEvent>> fetchEvent(QString eventId) = 0;
    // POST /api/events without bearer; existingId re-creates an event the service lost.
    virtual QCoro::Task<webservice::ApiResult<CreateEventResponse>> createEvent(QString djName, QString eventName, QString djPin,
                                                                                std::optional<QString> existingId) = 0;
    // All statuses.
    virtual QCoro::Task<webservice::ApiResult<QList<MusicRequest>>> fetchRequests(QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<GuestMessage>>> fetchMessages(QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiResult<EventStats>> fetchEventStats(QString eventId) = 0;
    // Without search or source filter.
    virtual QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracks(QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferences(QString eventId) = 0;
    // The preference body of the client's updatePreferences, for the named event.
    virtual QCoro::Task<webservice::ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> updateDJPin(QString pin, QString eventId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> updateRequestStatus(QString eventId, qint64 requestId,
                                                                   RequestStatus status) = 0;
    // The DJ's answer to a guest message, into the guest's conversation.
    virtual QCoro::Task<webservice::ApiStatus> replyToMessage(QString eventId, qint64 messageId, QString content,
                                                              QString sessionId) = 0;
    virtual QCoro::Task<webservice::ApiStatus> setEventActive(QString eventId, bool active) = 0;
    virtual QCoro::Task<webservice::ApiStatus> updateNowPlaying(QString eventId, QString title, QString artist) = 0;
    virtual QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists(bool includeTracks) = 0;
    // The DJ's events as the service lists them, each saying whether it is live.
    virtual QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> fetchEvents() = 0;
    // The access token the live channel's join carries: `current` as the
    // service still takes it, or renewed when it has run out. The client
    // checks it with the service; a service that never lets tokens run out
    // (the tests' fakes) hands back `current`.
    virtual QCoro::Task<std::optional<QString>> liveChannelToken(QString current) { co_return current; }
};

// The calls above on the application's web-service client.
class APIClientEventService final : public EventServiceApi {
public:
    explicit APIClientEventService(webservice::APIClient &client);

    QString serverBaseUrl() const override;
    QCoro::Task<webservice::ApiResult<bool>> checkHealth() override;
    QCoro::Task<webservice::ApiResult<DJAuthResponse>> authenticateWithPin(QString eventId, QString pin) override;
    QCoro::Task<webservice::ApiResult<DJEvent>> fetchEvent(QString eventId) override;
    QCoro::Task<webservice::ApiResult<CreateEventResponse>> createEvent(QString djName, QString eventName, QString djPin,
                                                                        std::optional<QString> existingId) override;
    QCoro::Task<webservice::ApiResult<QList<MusicRequest>>> fetchRequests(QString eventId) override;
    QCoro::Task<webservice::ApiResult<QList<GuestMessage>>> fetchMessages(QString eventId) override;
    QCoro::Task<webservice::ApiResult<EventStats>> fetchEventStats(QString eventId) override;
    QCoro::Task<webservice::ApiResult<QList<Track>>> fetchTracks(QString eventId) override;
    QCoro::Task<webservice::ApiResult<EventPreferences>> fetchPreferences(QString eventId) override;
    QCoro::Task<webservice::ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) override;
    QCoro::Task<webservice::ApiStatus> updateDJPin(QString pin, QString eventId) override;
    QCoro::Task<webservice::ApiStatus> updateRequestStatus(QString eventId, qint64 requestId, RequestStatus status) override;
    QCoro::Task<webservice::ApiStatus> replyToMessage(QString eventId, qint64 messageId, QString content,
                                                      QString sessionId) override;
    QCoro::Task<webservice::ApiStatus> setEventActive(QString eventId, bool active) override;
    QCoro::Task<webservice::ApiStatus> updateNowPlaying(QString eventId, QString title, QString artist) override;
    QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists(bool includeTracks) override;
    QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> fetchEvents() override;
    QCoro::Task<std::optional<QString>> liveChannelToken(QString current) override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::live
