// EventSession: the connected event, connecting to it, switching, creating
// and reloading events.

#include "live/EventSession.h"

#include "live/AppStoreLog.h"
#include "live/EventServiceApi.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "live/SchedulerDelay.h"
#include "live/WebSocketManager.h"

#include "webservice/TokenSource.h"

#include "model/Json.h"

#include <QPointer>

#include <functional>

namespace jukora::live {

using detail::boolText;
using detail::logLine;
using detail::logStep;
using webservice::APIError;
using webservice::ApiFailure;
using webservice::ApiResult;

namespace {

// These spellings are compared with, and written to, activeDjSoftware in the saved preferences.
// Changing one makes entries stored under the old spelling count as not configured on this
// computer.
constexpr auto kRekordbox = "rekordbox";
constexpr auto kSerato = "serato";
constexpr auto kVirtualDJ = "virtualdj";

// What an attempt reports when the session went away in the middle of it, or
// its event stopped being the active one; the caller checks for both first
// and never looks at it.
ApiResult<DJEvent> abandoned()
{
    return APIError::unknownError();
}

// Names an API error for the log, with its details where it has some: a ServerError of status 503
// gives "serverError(503)". The switch has no default label, so a compiler that checks enum
// switches can point out a kind added later; the return after it serves only a value outside the
// enumerators.
QString apiErrorName(const webservice::APIError &error)
{
    using Kind = webservice::APIError::Kind;
    switch (error.kind()) {
    case Kind::ServerError: return QStringLiteral("serverError(%1)").arg(error.status());
    // The message goes in last, so that a percent sign inside it is not taken for a place still to
    // be filled.
    case Kind::ServerMessage: return QStringLiteral("serverMessage(%1, %2)").arg(error.status()).arg(error.message());
    case Kind::InvalidResponse: return QStringLiteral("invalidResponse");
    case Kind::Unauthorized: return QStringLiteral("unauthorized");
    case Kind::NotFound: return QStringLiteral("notFound");
    case Kind::NoActiveEvent: return QStringLiteral("noActiveEvent");
    case Kind::NotAuthenticated: return QStringLiteral("notAuthenticated");
    case Kind::InvalidURL: return QStringLiteral("invalidURL");
    case Kind::WrongCode: return QStringLiteral("wrongCode");
    case Kind::CodeExpired: return QStringLiteral("codeExpired");
    case Kind::TokenRefusedAgain:
        return QStringLiteral("tokenRefusedAgain");
    case Kind::UnknownError: return QStringLiteral("unknownError");
    }
    return QStringLiteral("unknownError");
}

// Returns a copy, not a pointer into the list, because callers pass the temporary list that
// loadAll() returns. A negative index means that no entry has the id.
std::optional<SavedEvent> savedEventWithId(const QList<SavedEvent> &events, const QString &id)
{
    const qsizetype index = indexOfSavedEvent(events, id);
    return index < 0 ? std::nullopt : std::optional<SavedEvent>(events.at(index));
}

} // namespace

// Asks the failure for each kind of error in turn; an accessor gives null when the failure is of
// another kind. The text is for the log, while the error shown to the DJ comes from
// localizedDescription().
QString plainDescription(const webservice::ApiFailure &failure)
{
    if (const auto *error = failure.apiError())
        return apiErrorName(*error);
    if (const auto *error = failure.decodeError())
        return QStringLiteral("decodingError(%1)").arg(error->describe());
    if (const auto *error = failure.transportError())
        return QStringLiteral("transportError(%1, %2)").arg(int(error->code)).arg(error->message);
    if (const auto *error = failure.encodeError())
        return QStringLiteral("encodingError(%1)").arg(error->message);
    return QStringLiteral("unknownError");
}

// The methods below count on m_settings following the store: saveSettings() reads the PIN through
// it before and after an update, and activeEventId() must give the new id as soon as
// setEventActive() has stored it.
EventSession::EventSession(EventSessionParts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_settings(parts.settings.current())
    , m_stats(EventStats::empty())
{
}

EventSession::~EventSession() = default;

// ---- Fields ----------------------------------------------------------------------

QString EventSession::serverBaseUrl() const
{
    return m_parts.api.serverBaseUrl();
}

QString EventSession::activeEventId() const
{
    return m_settings.activeEventId;
}

std::optional<SavedEvent> EventSession::activeSavedEvent() const
{
    const QString eventId = activeEventId();
    // No active event and an active event without a saved entry both give an empty optional. The
    // list is read from the preferences at each call, so a change stored a moment ago is seen.
    if (eventId.isEmpty())
        return std::nullopt;
    return savedEventWithId(SavedEvent::loadAll(m_parts.settings.preferences()), eventId);
}

// Signals even when the new record equals the old one, unlike the setters that compare first.
void EventSession::setEvent(std::optional<DJEvent> event)
{
    m_event = std::move(event);
    Q_EMIT eventChanged();
}

void EventSession::modifyEvent(const std::function<void(DJEvent &)> &change)
{
    // With no record loaded the change is dropped without a signal, so callers such as
    // setEventOffline() need not check for one first.
    if (!m_event)
        return;
    change(*m_event);
    Q_EMIT eventChanged();
}

void EventSession::setStats(const EventStats &stats)
{
    m_stats = stats;
    Q_EMIT statsChanged();
}

void EventSession::setGuestCount(qint64 count)
{
    if (m_guestCount == count)
        return;
    m_guestCount = count;
    Q_EMIT guestCountChanged();
}

void EventSession::setIsAuthenticated(bool authenticated)
{
    if (m_isAuthenticated == authenticated)
        return;
    m_isAuthenticated = authenticated;
    Q_EMIT isAuthenticatedChanged();
}

void EventSession::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    Q_EMIT isConnectingChanged();
}

void EventSession::setConnectionError(std::optional<QString> error)
{
    // Reset before anything else, so that an error set by the connect is not taken for an action's
    // and wiped by clearActionFailure().
    m_connectionErrorFromAction = false;
    // A failure gets a new number even when its text is the one already shown. If the same text
    // fails as number 4 and again as number 5, clearFailuresUpTo(4) leaves it standing, although
    // connectionErrorChanged was emitted only once.
    if (error)
        m_connectionErrorAt = ++m_failureCount;
    if (m_connectionError == error)
        return;
    m_connectionError = std::move(error);
    Q_EMIT connectionErrorChanged();
}

quint64 EventSession::showActionFailure(const QString &text)
{
    setConnectionError(text);
    // Must follow setConnectionError(), which resets this flag. The number returned is the one
    // this failure was counted under, the scale clearFailuresUpTo() compares with.
    m_connectionErrorFromAction = true;
    return m_connectionErrorAt;
}

void EventSession::clearActionFailure()
{
    if (m_connectionErrorFromAction)
        setConnectionError(std::nullopt);
}

void EventSession::clearFailuresUpTo(quint64 before)
{
    // Listeners are told first and whatever this session shows, since they may hold failures of
    // their own. The connection error goes only if it is not newer than the limit: with `before`
    // at 5, an error numbered 5 is cleared and one numbered 6 stays.
    Q_EMIT failuresAnswered(before);
    if (m_connectionError && m_connectionErrorAt <= before)
        setConnectionError(std::nullopt);
}

// Sends two signals with different meanings: cachedTracksChanged only when the list differs,
// cachedTracksAssigned at each call, so that a listener waiting for a load to finish hears of it
// even when the same tracks came back.
void EventSession::setCachedTracks(const QList<Track> &tracks)
{
    if (!(m_cachedTracks == tracks)) {
        m_cachedTracks = tracks;
        Q_EMIT cachedTracksChanged();
    }
    Q_EMIT cachedTracksAssigned();
}

void EventSession::setAvailableUpdate(std::optional<AppVersionResponse> update)
{
    m_availableUpdate = std::move(update);
    Q_EMIT availableUpdateChanged();
}

QVariant EventSession::eventValue() const
{
    // Without a record this is an invalid QVariant, which QML sees as undefined; the two getters
    // below do the same.
    return m_event ? QVariant::fromValue(*m_event) : QVariant();
}

QVariant EventSession::connectionErrorValue() const
{
    return m_connectionError ? QVariant(*m_connectionError) : QVariant();
}

QVariant EventSession::availableUpdateValue() const
{
    return m_availableUpdate ? QVariant::fromValue(*m_availableUpdate) : QVariant();
}

bool EventSession::storeRequestsOf(const QString &eventId, const QList<MusicRequest> &requests)
{
    // A reply can arrive after the DJ has moved to another event. The list is then dropped and
    // false returned, which is why refreshAll() can hand over requests and messages without
    // comparing ids itself.
    if (!isListOfActiveEvent(m_parts.settings, eventId))
        return false;
    m_parts.requestStore.setRequestsOf(eventId, requests);
    return true;
}

bool EventSession::storeMessagesOf(const QString &eventId, const QList<GuestMessage> &messages)
{
    if (!isListOfActiveEvent(m_parts.settings, eventId))
        return false;
    m_parts.messageStore.setMessagesOf(eventId, messages);
    return true;
}

// ---- Connecting -------------------------------------------------------------------

QCoro::Task<> EventSession::connectToEvent()
{
    // Runs one chain of attempts until the event is loaded, the chain gives up, the active event
    // is cleared or the session is gone. `self` is tested after signals and awaits because either
    // may let the session be destroyed, and touching a member after that would be invalid.
    QPointer<EventSession> self(this);
    // Sent before the checks below, so listeners also hear of a connect that is then skipped.
    Q_EMIT connectRequested();
    if (!self)
        co_return;
    QString eventId = activeEventId();
    if (eventId.isEmpty()) {
        logLine(QStringLiteral("connectToEvent: no activeEventId — skipping"));
        co_return;
    }
    // Only one chain runs at a time. A second call returns at once without waiting for the first,
    // so its caller must not take the return as a finished connect.
    if (m_isConnecting) {
        logLine(QStringLiteral("connectToEvent: already connecting — skipping re-entrant call"));
        co_return;
    }
    logLine(QStringLiteral("connectToEvent START for event: ") + eventId);
    setIsConnecting(true);
    setConnectionError(std::nullopt);
    Q_EMIT connectStarted(eventId);

    // The loop has no end condition of its own; it is left through the co_returns inside it.
    // Attempts count from 0 for the event at hand, so each event gets the full number of tries.
    for (int attempt = 0;; ++attempt) {
        // A switch of the active event while this chain runs (a retry pause,
        // a slow reply) had its own connect skipped as re-entrant: this chain
        // goes on with the new event, from its first attempt.
        if (activeEventId() != eventId) {
            eventId = activeEventId();
            if (eventId.isEmpty()) {
                logLine(QStringLiteral("connectToEvent: the active event was cleared — stopping"));
                setIsConnecting(false);
                co_return;
            }
            logLine(QStringLiteral("connectToEvent: active event changed, connecting to: ") + eventId);
            attempt = 0;
        }
        const ApiResult<DJEvent> loaded = co_await runConnectAttempt(attempt, eventId);
        if (!self)
            co_return;
        if (activeEventId() != eventId) {
            // The loop's increment turns -1 into 0, and the check at the top then takes over the
            // new event id or stops if there is none. The result is not looked at, and the
            // previous event's failure is neither shown nor followed by a pause.
            attempt = -1; // the attempt stopped, or what it loaded belongs to the previous event
            continue;
        }
        if (loaded) {
            completeConnect(*loaded, eventId);
            co_return;
        }
        const ApiFailure failure = loaded.failure();
        logStep(attempt, QStringLiteral("] ERROR: ") + plainDescription(failure));
        // A refused authorisation will not change by asking again.
        if (failure.is(APIError::Kind::Unauthorized) || attempt + 1 >= kMaxAttempts) {
            giveUpConnect(failure);
            co_return;
        }
        // The check above leaves only attempts with attempt + 1 < kMaxAttempts here, so
        // kRetryPauses needs at least kMaxAttempts - 1 entries. Raising the number of attempts
        // means adding pauses too.
        const std::chrono::milliseconds pause = kRetryPauses.at(attempt);
        // Whole seconds only: a pause of 1500 ms is logged as 1s.
        logStep(attempt, QStringLiteral("] retrying in %1s…").arg(pause.count() / 1000));
        co_await SchedulerDelay(m_parts.scheduler, pause);
        if (!self)
            co_return;
    }
}

QCoro::Task<ApiResult<DJEvent>> EventSession::runConnectAttempt(int attempt, QString eventId)
{
    // Goes through health check, authorisation, live channel, event record, requests, messages and
    // stats; a failure in any of these ends the attempt and is returned. The record, lists and
    // counters are held back until the stats have come, so an attempt that fails earlier leaves
    // those shown before in place. Tracks and preferences come last, and their failures do not
    // fail the connect. `eventId` is this attempt's own copy, which is what lets abandon() notice
    // a switch.
    QPointer<EventSession> self(this);
    EventServiceApi &api = m_parts.api;
    // After every reply: nothing more happens for an event that is no longer
    // the active one, and nothing of it is applied to the state or stored.
    const std::function<bool()> abandon = [&self, &eventId] { return !self || self->activeEventId() != eventId; };

    logStep(attempt, QStringLiteral("] health check…"));
    const ApiResult<bool> health = co_await api.checkHealth();
    if (abandon())
        co_return abandoned();
    if (!health)
        co_return health.failure();
    logStep(attempt, QStringLiteral("] health OK"));

    // An empty token authorises nothing: only a token with content counts.
    const std::optional<QString> token = m_parts.tokens.bearerTokenForCurrentServer();
    // Either way in sets isAuthenticated before any event data is loaded; giveUpConnect() takes it
    // back if the chain fails in the end.
    if (token && !token->isEmpty()) {
        setIsAuthenticated(true);
        logStep(attempt, QStringLiteral("] auth via Bearer token"));
    } else {
        logStep(attempt, QStringLiteral("] auth via PIN…"));
        const ApiResult<DJAuthResponse> auth = co_await api.authenticateWithPin(eventId, m_settings.djPin);
        if (abandon())
            co_return abandoned();
        if (!auth)
            co_return auth.failure();
        // The call itself went through, but the service said no. Returned as unauthorized, it
        // makes connectToEvent() give up at once instead of trying the same PIN again.
        if (!auth->success)
            co_return APIError::unauthorized();
        setIsAuthenticated(true);
        logStep(attempt, QStringLiteral("] PIN auth OK"));
    }

    // Listeners run before the channel opens, and one of them may switch the event or end the
    // session, hence the check before going on.
    Q_EMIT liveChannelOpening(eventId);
    if (abandon())
        co_return abandoned();
    // Opened before the record and lists are fetched, so that changes made during the loading can
    // arrive as pushes. The generation values taken below then settle which of the two is newer.
    m_parts.webSocket.open(api.serverBaseUrl(), eventId);
    logStep(attempt, QStringLiteral("] WebSocket connecting…"));
    logStep(attempt, QStringLiteral("] loading event data…"));

    // The channel is open: a count it pushes from now on is newer than the record's.
    const ReplyGeneration::Value guestCountAt = m_guestCounts.current();
    ApiResult<DJEvent> event = co_await api.fetchEvent(eventId);
    if (abandon())
        co_return abandoned();
    if (!event) {
        // Only NotFound leads to creating the event again. Any other failure, such as a lost
        // connection, says nothing about whether the event exists and is left to the retry chain.
        if (!event.failure().is(APIError::Kind::NotFound))
            co_return event.failure();
        event = co_await recreateEvent(attempt, eventId);
        if (abandon())
            co_return abandoned();
        if (!event)
            co_return event.failure();
        // The channel joined while the service did not know the event, so the
        // join went nowhere; join again now that the event exists.
        m_parts.webSocket.open(api.serverBaseUrl(), eventId);
    }
    logStep(attempt, QStringLiteral("] event OK: ") + event->eventName);

    // A push may bring newer lists than these meanwhile.
    const ReplyGeneration::Value requestsAt = m_requestLists.current();
    // Taken before the fetch starts, with a counter for each list. If this one stands at 7 here
    // and moves to 8 before the lists are stored, isCurrent(7) is false and the fetched messages
    // are dropped, while the requests can still be stored.
    const ReplyGeneration::Value messagesAt = m_messageLists.current();
    logStep(attempt, QStringLiteral("] loading requests…"));
    ApiResult<QList<MusicRequest>> requests = co_await api.fetchRequests(eventId);
    if (abandon())
        co_return abandoned();
    if (!requests)
        co_return requests.failure();
    logStep(attempt, QStringLiteral("] requests OK: %1").arg(requests->size()));

    logStep(attempt, QStringLiteral("] loading messages…"));
    ApiResult<QList<GuestMessage>> messages = co_await api.fetchMessages(eventId);
    if (abandon())
        co_return abandoned();
    if (!messages)
        co_return messages.failure();
    logStep(attempt, QStringLiteral("] messages OK: %1").arg(messages->size()));

    logStep(attempt, QStringLiteral("] loading stats…"));
    const ApiResult<EventStats> stats = co_await api.fetchEventStats(eventId);
    if (abandon())
        co_return abandoned();
    if (!stats)
        co_return stats.failure();
    logStep(attempt, QStringLiteral("] stats OK"));

    // What played before the connect is stale; the live channel brings the current track.
    DJEvent loaded = *event;
    loaded.nowPlaying.reset();
    // Nothing is awaited from here to setStats(), so no reply for another event can slip in
    // between the record, the lists and the counters.
    setEvent(loaded);
    if (m_guestCounts.isCurrent(guestCountAt))
        setGuestCount(loaded.guestCount);
    if (m_requestLists.isCurrent(requestsAt))
        storeRequestsOf(eventId, *requests);
    if (m_messageLists.isCurrent(messagesAt))
        storeMessagesOf(eventId, *messages);
    setStats(*stats);
    logStep(attempt, QStringLiteral("] event loaded, isActive=") + boolText(loaded.isActive));

    // Sent before tracks and preferences are fetched, so listeners can start on the record and
    // lists without waiting for them. A listener may also switch events, hence the check after it.
    Q_EMIT eventDataLoaded(eventId);
    if (abandon())
        co_return abandoned();

    logStep(attempt, QStringLiteral("] loading tracks…"));
    const ApiResult<QList<Track>> tracks = co_await api.fetchTracks(eventId);
    if (abandon())
        co_return abandoned();
    // A failed fetch leaves the cached tracks as they were, and the connect goes on.
    if (tracks) {
        setCachedTracks(*tracks);
        logStep(attempt, QStringLiteral("] tracks OK: %1").arg(tracks->size()));
    }

    const ApiResult<EventPreferences> preferences = co_await api.fetchPreferences(eventId);
    if (abandon())
        co_return abandoned();
    if (preferences)
        mergePreferencesFromServer(attempt, eventId, *preferences);
    // Comes after the merge because the service may have supplied software that this computer does
    // not have. It works on the stored entry, so it is run even when the preferences could not be
    // fetched.
    runDJSoftwareSafetyCheck(attempt, eventId);
    // This is the copy without nowPlaying; completeConnect() passes it on with the connected
    // signal.
    co_return loaded;
}

QCoro::Task<ApiResult<DJEvent>> EventSession::recreateEvent(int attempt, QString eventId)
{
    // Creates the event under its old id, reads the new record, then sends the saved preferences.
    // Failing at either of the first two steps fails the whole attempt, so the retry chain starts
    // again from the health check.
    QPointer<EventSession> self(this);
    EventServiceApi &api = m_parts.api;
    const std::function<bool()> abandon = [&self, &eventId] { return !self || self->activeEventId() != eventId; };
    logStep(attempt, QStringLiteral("] event not found on server, re-creating…"));

    const std::optional<SavedEvent> saved = savedEventWithId(SavedEvent::loadAll(m_parts.settings.preferences()), eventId);
    // The saved entry's name wins, then the one in the settings, then "DJ". An entry with an empty
    // djName and a settings name of "Ana" gives "Ana".
    QString djName = QStringLiteral("DJ");
    if (saved && !saved->djName.isEmpty())
        djName = saved->djName;
    else if (!m_settings.djName.isEmpty())
        djName = m_settings.djName;
    // There is no general setting to fall back on here, so without a saved name the event is
    // called "Event".
    const QString eventName = saved && !saved->eventName.isEmpty() ? saved->eventName : QStringLiteral("Event");
    const QString pin = creationPin();
    logStep(attempt, QStringLiteral("] re-creating with djName=%1, eventName=%2, id=%3").arg(djName, eventName, eventId));

    // Passing the id keeps the active id and the saved entry pointing at this event; without it
    // the service would make an event under another id.
    const ApiResult<CreateEventResponse> created = co_await api.createEvent(djName, eventName, pin, eventId);
    if (abandon())
        co_return abandoned();
    if (!created)
        co_return created.failure();

    // The answer to the creation is not a DJEvent, so the record the caller needs is fetched
    // separately.
    ApiResult<DJEvent> event = co_await api.fetchEvent(eventId);
    if (abandon())
        co_return abandoned();
    if (!event)
        co_return event.failure();

    if (saved && saved->preferences) {
        // The event's own preferences travel with it; a failure here only loses those.
        co_await api.updatePreferencesOf(*saved->preferences, eventId);
        if (abandon())
            co_return abandoned();
    }
    logStep(attempt, QStringLiteral("] event re-created OK"));
    co_return event;
}

// The service wants a PIN with every new event; a DJ who signs in by e-mail
// may never have typed one.
QString EventSession::creationPin() const
{
    return m_settings.djPin.isEmpty() ? recreationPin() : m_settings.djPin;
}

QString EventSession::recreationPin() const
{
    // An empty stored text counts as none.
    const std::optional<QString> stored = m_parts.settings.preferences().text(QString::fromLatin1(kRecreationPinKey));
    return stored && !stored->isEmpty() ? *stored : QString::fromLatin1(kDefaultRecreationPin);
}

// Starts from the service's copy and puts this computer's choices back on top. A field not named
// here therefore takes the service's value; one added later that should stay local has to be
// listed here.
EventPreferences EventSession::mergeServerPreferences(const EventPreferences &local, const EventPreferences &server)
{
    EventPreferences merged = server;
    // These choices belong to this computer.
    merged.activePlaylistId = local.activePlaylistId;
    merged.djSoftwarePlaylistId = local.djSoftwarePlaylistId;
    merged.djSoftwarePlaylistIds = local.djSoftwarePlaylistIds;
    merged.activeLibraryId = local.activeLibraryId;
    merged.libraryIds = local.libraryIds;
    // The local software wins only if one is set. With "serato" here and "rekordbox" from the
    // service the result is "serato"; with nothing set here it is "rekordbox", which
    // runDJSoftwareSafetyCheck() then tests when connecting.
    if (local.activeDjSoftware && !local.activeDjSoftware->isEmpty())
        merged.activeDjSoftware = local.activeDjSoftware;
    return merged;
}

// Reads, changes and writes back the whole saved list with no await in between, so no other
// coroutine's change can fall between the read and the write and be lost. Returns false, with
// nothing written, when the event has no saved entry.
bool EventSession::storeServerPreferences(const QString &eventId, const EventPreferences &server)
{
    platform::PreferencesStore &preferences = m_parts.settings.preferences();
    QList<SavedEvent> events = SavedEvent::loadAll(preferences);
    const qsizetype index = indexOfSavedEvent(events, eventId);
    if (index < 0)
        return false;
    SavedEvent &saved = events[index];
    // An entry without preferences is merged as if it held the defaults, so its playlist and
    // library fields come from those and not from the service.
    saved.preferences = mergeServerPreferences(saved.preferences.value_or(EventPreferences::defaults()), server);
    SavedEvent::saveAll(events, preferences);
    return true;
}

void EventSession::mergePreferencesFromServer(int attempt, const QString &eventId, const EventPreferences &server)
{
    if (!storeServerPreferences(eventId, server))
        return;
    // Logs what the service sent, which is not the stored value when this computer has its own
    // choice.
    logStep(attempt, QStringLiteral("] preferences merged from server (activeDjSoftware=%1)")
                         .arg(server.activeDjSoftware.value_or(QStringLiteral("nil"))));
}

// Makes sure the software named in the event's saved preferences has a source set up on this
// computer. If not, it moves to one that has, or turns the now-playing display off. Without an
// entry, preferences or a chosen software there is nothing to check and nothing is written.
void EventSession::runDJSoftwareSafetyCheck(int attempt, const QString &eventId)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_parts.settings.preferences());
    const qsizetype index = indexOfSavedEvent(events, eventId);
    if (index < 0 || !events.at(index).preferences || !events.at(index).preferences->activeDjSoftware)
        return;
    // A reference into `events`, so the edits below reach the list that saveAll() writes at the
    // end; a copy would lose them.
    EventPreferences &preferences = *events[index].preferences;
    const QString stored = *preferences.activeDjSoftware;

    // Either a path or a bookmark is enough for a program to count as set up.
    const bool rekordbox = !m_settings.lastRekordboxPath.isEmpty() || !m_settings.lastRekordboxBookmark.isEmpty();
    const bool serato = !m_settings.lastSeratoPath.isEmpty() || !m_settings.lastSeratoBookmark.isEmpty();
    const bool virtualDJ = !m_settings.lastVirtualDJBookmark.isEmpty() || !m_settings.lastVirtualDJPath.isEmpty();
    if (isConfiguredLocally(stored, rekordbox, serato, virtualDJ))
        return;

    // The first program set up wins, in the order rekordbox, VirtualDJ, Serato. With "serato"
    // stored, no Serato source and a VirtualDJ path, the preference becomes "virtualdj".
    std::optional<QString> fallback;
    if (rekordbox)
        fallback = QString::fromLatin1(kRekordbox);
    else if (virtualDJ)
        fallback = QString::fromLatin1(kVirtualDJ);
    else if (serato)
        fallback = QString::fromLatin1(kSerato);

    if (fallback) {
        logStep(attempt, QStringLiteral("] safety: '%1' not configured locally — falling back to '%2'").arg(stored, *fallback));
        preferences.activeDjSoftware = fallback;
    } else {
        logStep(attempt, QStringLiteral("] safety: '%1' not configured and no fallback — disabling nowPlaying").arg(stored));
        preferences.activeDjSoftware.reset();
        preferences.showNowPlaying = false;
    }
    // Done in both branches: a playlist id kept for the former software is not carried over once
    // that choice is replaced or removed.
    preferences.djSoftwarePlaylistId.reset();
    SavedEvent::saveAll(events, m_parts.settings.preferences());
}

// The names must match exactly, including case, so "Serato" is not "serato". A missing or unknown
// name counts as not configured, which sends the safety check to its fallback.
bool EventSession::isConfiguredLocally(const std::optional<QString> &software, bool rekordbox, bool serato, bool virtualDJ)
{
    if (!software)
        return false;
    if (*software == QLatin1String(kRekordbox))
        return rekordbox;
    if (*software == QLatin1String(kSerato))
        return serato;
    if (*software == QLatin1String(kVirtualDJ))
        return virtualDJ;
    return false;
}

void EventSession::completeConnect(const DJEvent &event, const QString &eventId)
{
    // Cleared before the signal, so that a listener that starts another connect from it is not
    // turned away as re-entrant.
    setIsConnecting(false);
    logLine(QStringLiteral("connectToEvent DONE ✓"));
    Q_EMIT connected(event, eventId);
}

void EventSession::giveUpConnect(const ApiFailure &failure)
{
    setIsConnecting(false);
    setConnectionError(failure.localizedDescription(m_parts.settings.preferences()));
    // An attempt may have signed in and failed later, say while loading the stats, so the flag can
    // still be true here and has to be taken back.
    setIsAuthenticated(false);
    logLine(QStringLiteral("connectToEvent FAILED: ") + failure.logText());
}

// Closes the channel first and clears the record last, so listeners of disconnected() can still
// read the event they are leaving. The active event id stays in the settings, and a later
// connectToEvent() goes back to the same event.
void EventSession::disconnectFromEvent()
{
    m_parts.webSocket.close();
    Q_EMIT disconnected();
    setIsAuthenticated(false);
    setEvent(std::nullopt);
}

// ---- Event maintenance --------------------------------------------------------------

QCoro::Task<> EventSession::refreshStats()
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<EventSession> self(this);
    // After the await `self` has to be tested before activeEventId(), which would otherwise read a
    // member of a destroyed session. A failed call leaves the old counters in place.
    const ApiResult<EventStats> stats = co_await m_parts.api.fetchEventStats(eventId);
    // The counters of an event that is no longer active are dropped.
    if (self && activeEventId() == eventId && stats)
        setStats(*stats);
}

QCoro::Task<> EventSession::refreshAll()
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<EventSession> self(this);
    EventServiceApi &api = m_parts.api;

    // The five reloads run side by side, each for the event active at the
    // start; each ignores its own failure, and a reply that arrives after
    // another event became active is dropped.
    auto requests = [](QPointer<EventSession> session, QString id,
                       QCoro::Task<ApiResult<QList<MusicRequest>>> call) -> QCoro::Task<> {
        // The session, id and call are parameters and not captures because the lambda is a
        // temporary: its captures would be gone after the statement, while parameters are kept in
        // the coroutine's frame until it ends.
        const ApiResult<QList<MusicRequest>> result = co_await std::move(call);
        if (session && result)
            session->storeRequestsOf(id, *result);
    }(self, eventId, api.fetchRequests(eventId));
    auto messages = [](QPointer<EventSession> session, QString id,
                       QCoro::Task<ApiResult<QList<GuestMessage>>> call) -> QCoro::Task<> {
        const ApiResult<QList<GuestMessage>> result = co_await std::move(call);
        if (session && result)
            session->storeMessagesOf(id, *result);
    }(self, eventId, api.fetchMessages(eventId));
    // setCachedTracks() and setStats() take no event id, so these two compare it themselves before
    // storing.
    auto tracks = [](QPointer<EventSession> session, QString id,
                     QCoro::Task<ApiResult<QList<Track>>> call) -> QCoro::Task<> {
        const ApiResult<QList<Track>> result = co_await std::move(call);
        if (session && session->activeEventId() == id && result)
            session->setCachedTracks(*result);
    }(self, eventId, api.fetchTracks(eventId));
    auto stats = [](QPointer<EventSession> session, QString id,
                    QCoro::Task<ApiResult<EventStats>> call) -> QCoro::Task<> {
        const ApiResult<EventStats> result = co_await std::move(call);
        if (session && session->activeEventId() == id && result)
            session->setStats(*result);
    }(self, eventId, api.fetchEventStats(eventId));
    auto preferences = [](QPointer<EventSession> session, QString id,
                          QCoro::Task<ApiResult<EventPreferences>> call) -> QCoro::Task<> {
        const ApiResult<EventPreferences> result = co_await std::move(call);
        // Merged as at connect: the playlist and library choices of this computer stay.
        if (session && session->activeEventId() == id && result)
            session->storeServerPreferences(id, *result);
    }(self, eventId, api.fetchPreferences(eventId));

    // A QCoro task starts running when it is created, so the five calls are already out. Awaiting
    // them in turn only holds refreshAll() back until the slowest has finished.
    co_await std::move(requests);
    co_await std::move(messages);
    co_await std::move(tracks);
    co_await std::move(stats);
    co_await std::move(preferences);
}

QCoro::Task<webservice::ApiStatus> EventSession::callLive(QString eventId, bool live)
{
    // The online and offline calls in this class go through here, so that listeners see the same
    // sequence for each: liveCallSent, then liveCallAnswered, then liveConfirmed if the service
    // accepted. If the session is gone by the time of the answer, the signals are left out but the
    // caller still gets the result.
    QPointer<EventSession> self(this);
    Q_EMIT liveCallSent(eventId);
    // This is the service call that sets one event's flag, not this class's setEventActive(),
    // which makes a whole switch.
    const webservice::ApiStatus result = co_await m_parts.api.setEventActive(eventId, live);
    if (self) {
        Q_EMIT liveCallAnswered(eventId, result);
        if (result)
            Q_EMIT liveConfirmed(eventId, live);
    }
    co_return result;
}

QCoro::Task<webservice::ApiStatus> EventSession::setEventOffline()
{
    QPointer<EventSession> self(this);
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const webservice::ApiStatus result = co_await callLive(eventId, false);
    // Once another event is active, neither its state nor its polling is this call's.
    if (!self || activeEventId() != eventId)
        co_return result;
    if (result) {
        modifyEvent([](DJEvent &event) { event.isActive = false; });
        logLine(QStringLiteral("setEventOffline OK for ") + eventId);
    } else {
        logLine(QStringLiteral("setEventOffline FAILED: ") + plainDescription(result.failure()));
        // An answer lost on its way may have been done: the roster's line says so until a list tells.
        if (!ApiFailure(result.failure()).mayHaveActed())
            setConnectionError(result.failure().localizedDescription(m_parts.settings.preferences()));
    }
    // Sent after a failed call too, as long as the event is still active, so a listener has to
    // read the record or the result to know whether the event is offline.
    Q_EMIT wentOffline(eventId);
    co_return result;
}

QCoro::Task<webservice::ApiStatus> EventSession::takeEventOffline(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // The active event takes the longer way because its shown record and the connection error have
    // to follow. For any other event neither is touched, and telling a failure is left to the
    // caller.
    if (eventId == activeEventId())
        co_return co_await setEventOffline();
    const webservice::ApiStatus result = co_await callLive(eventId, false);
    logLine(QStringLiteral("takeEventOffline %1 for %2")
                .arg(result ? QStringLiteral("OK") : plainDescription(result.failure()), eventId));
    co_return result;
}

QCoro::Task<webservice::ApiStatus> EventSession::setEventOnline()
{
    QPointer<EventSession> self(this);
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const webservice::ApiStatus result = co_await callLive(eventId, true);
    // A switch during the call makes this the answer for a former event. The caller still gets it,
    // but the record and error now shown belong to another event and are left alone.
    if (!self || activeEventId() != eventId)
        co_return result;
    if (result) {
        modifyEvent([](DJEvent &event) { event.isActive = true; });
        logLine(QStringLiteral("setEventOnline OK for ") + eventId);
    } else {
        logLine(QStringLiteral("setEventOnline FAILED: ") + plainDescription(result.failure()));
        // An answer lost on its way may have been done: the roster's line says so until a list tells.
        if (!ApiFailure(result.failure()).mayHaveActed())
            setConnectionError(result.failure().localizedDescription(m_parts.settings.preferences()));
    }
    // As with wentOffline, this also follows a failed call.
    Q_EMIT wentOnline(eventId);
    co_return result;
}

QCoro::Task<EventSwitchOutcome> EventSession::setEventActive(SavedEvent event)
{
    // The steps run in a fixed order: old event offline, new id stored, saved entry updated, new
    // event online, connect. After each await the switch checks whether a newer one has begun and,
    // if so, ends without further steps. Refused calls do not stop it; they are reported in the
    // outcome.
    QPointer<EventSession> self(this);
    // A later switch supersedes this one: once it began, this one neither
    // makes its event active nor connects, whatever it still awaited.
    const ReplyGeneration::Value switchAt = m_eventSwitches.bump();
    const std::function<bool()> superseded = [&self, switchAt] { return !self || !self->m_eventSwitches.isCurrent(switchAt); };
    // The answer of an overtaken switch. Only `superseded` is filled in, so a caller has to look
    // at that before the other fields.
    EventSwitchOutcome overtaken;
    overtaken.superseded = true;
    EventSwitchOutcome outcome;
    const QString oldId = activeEventId();
    const QString newId = event.id;
    // Without a former event, or when the event is switched to itself, no offline call is made and
    // previousEventId stays unset.
    if (!oldId.isEmpty() && oldId != newId) {
        // A failure does not stop the switch; the caller tells it.
        outcome.previousEventId = oldId;
        outcome.previousOffline = co_await callLive(oldId, false);
        if (superseded())
            co_return overtaken;
        // The record shown until the connect is the old event's: it says
        // offline once the service took it offline.
        if (outcome.previousOffline && m_event && m_event->id == oldId)
            modifyEvent([](DJEvent &shown) { shown.isActive = false; });
    }
    // From here on a connect attempt still running for the old event finds itself abandoned at its
    // next check, and its chain goes on with the new id. It must come before connectToEvent(),
    // which reads the id from the settings.
    m_parts.settings.update([&newId](AppSettings &s) { s.activeEventId = newId; });

    SavedEvent used = event;
    used.lastUsedAt = json::nowIso8601();
    SavedEvent::upsert(used, m_parts.settings.preferences());

    outcome.online = co_await callLive(newId, true);
    if (superseded())
        co_return overtaken;
    if (!outcome.online)
        logLine(QStringLiteral("setEventActive: online FAILED for %1: %2")
                    .arg(newId, plainDescription(outcome.online.failure())));
    // The connect goes ahead either way: it loads the new event's lists and
    // its record, which says whether the service has it online.
    co_await connectToEvent();
    // connectToEvent() may have returned at once because another chain was running, so the record
    // can still be the old event's. That is why its id is compared before isActive is believed.
    if (superseded())
        co_return overtaken;
    // An answer lost on its way: the record read since tells.
    if (!outcome.online && m_event && m_event->id == newId && m_event->isActive)
        outcome.online = webservice::Done {};
    co_return outcome;
}

QCoro::Task<ApiResult<SavedEvent>> EventSession::createEvent(SavedEvent source, QString eventName)
{
    // Makes a new event from `source` and saves it, without making it active or connecting to it.
    // That is left to the caller.
    QPointer<EventSession> self(this);
    const ApiResult<CreateEventResponse> created
        = co_await m_parts.api.createEvent(m_settings.djName, eventName, creationPin(), std::nullopt);
    if (!created)
        co_return created.failure();
    if (!self)
        co_return APIError::unknownError();

    const SavedEvent copy = source.copyAsNew(eventName, created->id);
    // Saved before the preferences are sent: the event exists at the service by now, so a failure
    // of that second call must not cost the DJ the entry. Its result is not looked at.
    SavedEvent::upsert(copy, m_parts.settings.preferences());
    if (copy.preferences) {
        // The copy's preferences belong to the new event, not to the active one.
        co_await m_parts.api.updatePreferencesOf(*copy.preferences, copy.id);
    }
    // Only the local copy is used after the last await, so the session need not be tested again.
    co_return copy;
}

void EventSession::applyEventSoftwareSettings(const EventPreferences &preferences)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_parts.settings.preferences());
    const QString eventId = activeEventId();
    // Without an active event the lookup is skipped and nothing is stored.
    const qsizetype index = eventId.isEmpty() ? -1 : indexOfSavedEvent(events, eventId);
    if (index < 0)
        return;
    SavedEvent &saved = events[index];
    // Replaces the preferences as a whole, with no merge, so the caller has to pass a full set.
    // The two names are kept in the entry as well, where recreateEvent() reads them, and have to
    // be changed along with it.
    saved.preferences = preferences;
    saved.eventName = preferences.eventName;
    saved.djName = preferences.djName;
    SavedEvent::saveAll(events, m_parts.settings.preferences());
}

void EventSession::saveSettings(const SettingsStore::Change &change)
{
    // Copied before the update, because afterwards m_settings already shows the new PIN and there
    // would be nothing to compare with.
    const QString previousPin = m_settings.djPin;
    m_parts.settings.update(change);
    const QString pin = m_settings.djPin;
    // A change of other settings ends here, and so does clearing the PIN: an empty one is not sent
    // to the events.
    if (pin.isEmpty() || pin == previousPin)
        return;
    // Every saved event gets the new PIN, one after the other; failures are skipped.
    [](QPointer<EventSession> self, QString pin, QList<SavedEvent> events) -> QCoro::Task<> {
        // Nobody awaits this task; it runs on by itself after saveSettings() has returned. It
        // works through the list as it was at the change, so events saved later are not covered,
        // and it stops before the next call once the session is gone.
        for (const SavedEvent &event : events) {
            if (!self)
                co_return;
            co_await self->m_parts.api.updateDJPin(pin, event.id);
        }
    }(QPointer<EventSession>(this), pin, SavedEvent::loadAll(m_parts.settings.preferences()));
}

} // namespace jukora::live

#include "moc_EventSession.cpp"

