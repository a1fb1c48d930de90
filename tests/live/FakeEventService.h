#pragma once

// A fake of the web service's event calls and of the DJ's bearer token.

#include "live/EventServiceApi.h"

#include "webservice/TokenSource.h"

#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

// One printer of QString for every test helper header a test includes.
#ifndef JUKORA_TEST_QSTRING_PRINTER
#define JUKORA_TEST_QSTRING_PRINTER
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

namespace jukora::live::test {

class ManualScheduler;

using webservice::APIError;
using webservice::ApiResult;
using webservice::ApiStatus;
using webservice::Done;

// Answers every call with what its handler returns and notes the call
// ("fetchEvent evt1") in `calls`. Replies come at once, or, with a reply
// delay, on the test clock one at a time in the order of the calls: each
// reply the delay after the call or after the reply before it, whichever is
// later. The handler runs when the reply comes.
class FakeEventService : public EventServiceApi {
public:
    QStringList calls;
    QString baseUrl; // empty: the live channel is never opened for real
    ManualScheduler *clock = nullptr; // set by the rigs
    std::chrono::milliseconds replyDelay {0};
    // The next setEventActive calls answer these long after they were made,
    // one each in call order, out of turn with the other replies.
    QList<std::chrono::milliseconds> switchHolds;
    // Replies to guests' messages answer this long after they were made (on
    // the test clock), each on its own: a reply stays on its way meanwhile.
    std::chrono::milliseconds replyToMessageHold {0};
    // Request status changes likewise.
    std::chrono::milliseconds statusHold {0};

    std::function<ApiResult<bool>()> health = [] { return true; };
    std::function<ApiResult<DJAuthResponse>(QString, QString)> pinAuth = [](QString, QString) {
        DJAuthResponse answer;
        answer.success = true;
        return ApiResult<DJAuthResponse>(answer);
    };
    std::function<ApiResult<DJEvent>(QString)> event = [](QString id) {
        DJEvent e;
        e.id = id;
        e.eventName = QStringLiteral("Party");
        e.isActive = true;
        e.guestCount = 7;
        return ApiResult<DJEvent>(e);
    };
    std::function<ApiResult<CreateEventResponse>(QString, QString, QString, std::optional<QString>)> create =
        [](QString dj, QString name, QString, std::optional<QString> id) {
            return ApiResult<CreateEventResponse>(CreateEventResponse {id.value_or(QStringLiteral("new-id")), dj, name});
        };
    // The loads of an event's data, each given the event asked for.
    std::function<ApiResult<QList<MusicRequest>>(QString)> requests = [](QString) { return QList<MusicRequest>(); };
    std::function<ApiResult<QList<GuestMessage>>(QString)> messages = [](QString) { return QList<GuestMessage>(); };
    std::function<ApiResult<EventStats>(QString)> stats = [](QString) { return EventStats(); };
    std::function<ApiResult<QList<Track>>(QString)> tracks = [](QString) { return QList<Track>(); };
    std::function<ApiResult<EventPreferences>(QString)> preferences = [](QString) { return EventPreferences::defaults(); };
    std::function<ApiStatus()> status = [] { return Done {}; };      // every call that answers nothing
    std::function<ApiStatus(QString, bool)> switchAnswer;            // setEventActive's, when set (else `status`)
    std::function<ApiResult<QList<ServerPlaylist>>()> playlists = [] { return QList<ServerPlaylist>(); };
    // The DJ's events as the service lists them.
    std::function<ApiResult<QList<DJOwnedEvent>>()> eventList = [] { return QList<DJOwnedEvent>(); };
    // When set, fetchEvents is this call instead (a screen's fake of its own
    // calls answers it, with its own waits and notes).
    std::function<QCoro::Task<ApiResult<QList<DJOwnedEvent>>>()> eventListCall;

    QList<EventPreferences> sentPreferences;
    // The event each updateRequestStatus, replyToMessage and updateNowPlaying
    // named, in call order.
    QStringList sentFor;

    QString serverBaseUrl() const override { return baseUrl; }
    QCoro::Task<ApiResult<bool>> checkHealth() override;
    QCoro::Task<ApiResult<DJAuthResponse>> authenticateWithPin(QString eventId, QString pin) override;
    QCoro::Task<ApiResult<DJEvent>> fetchEvent(QString eventId) override;
    QCoro::Task<ApiResult<CreateEventResponse>> createEvent(QString djName, QString eventName, QString djPin,
                                                            std::optional<QString> existingId) override;
    QCoro::Task<ApiResult<QList<MusicRequest>>> fetchRequests(QString eventId) override;
    QCoro::Task<ApiResult<QList<GuestMessage>>> fetchMessages(QString eventId) override;
    QCoro::Task<ApiResult<EventStats>> fetchEventStats(QString eventId) override;
    QCoro::Task<ApiResult<QList<Track>>> fetchTracks(QString eventId) override;
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferences(QString eventId) override;
    QCoro::Task<ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) override;
    QCoro::Task<ApiStatus> updateDJPin(QString pin, QString eventId) override;
    QCoro::Task<ApiStatus> updateRequestStatus(QString eventId, qint64 requestId, RequestStatus status) override;
    QCoro::Task<ApiStatus> replyToMessage(QString eventId, qint64 messageId, QString content, QString sessionId) override;
    QCoro::Task<ApiStatus> setEventActive(QString eventId, bool active) override;
    QCoro::Task<ApiStatus> updateNowPlaying(QString eventId, QString title, QString artist) override;
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylists(bool includeTracks) override;
    QCoro::Task<ApiResult<QList<DJOwnedEvent>>> fetchEvents() override;

    // The calls whose text starts with the prefix.
    QStringList callsStartingWith(const QString &prefix) const;

private:
    // Waits for this call's turn on the test clock; returns at once without a delay.
    QCoro::Task<> reply();

    std::chrono::milliseconds m_lastReplyDue {0};
};

class FakeTokens : public webservice::TokenSource {
public:
    std::optional<QString> bearer;
    std::optional<QString> bearerTokenForCurrentServer() const override { return bearer; }
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override { co_return std::nullopt; }
    void setAccessToken(const QString &token) override { bearer = token; }
};

} // namespace jukora::live::test
