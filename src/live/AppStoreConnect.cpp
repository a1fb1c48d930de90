// AppStore: connecting to the active event.

#include "AppStore.h"

#include "live/AppStoreSupport.h"
#include "live/SchedulerDelay.h"

#include <QPointer>

namespace jukora::live {

using detail::boolText;
using detail::indexOfSavedEvent;
using detail::logLine;
using detail::logStep;
using webservice::APIError;
using webservice::ApiFailure;
using webservice::ApiResult;

namespace {

// Takes the store from an active event id to a live session, and retries when a step fails.
// connectToEvent loops over runConnectAttempt, which checks the service, authenticates, opens the
// live channel, loads the event with its lists and returns either the event or a failure;
// completeConnect or giveUpConnect then ends the chain. The store can be destroyed and the active
// event can change during any co_await, so the code checks a QPointer and compares ids before it
// goes on. Saved events are read as a whole list from the preferences, changed in memory and
// written back whole. completeConnect finally hands over to the DJ software setup, which runs on
// by itself.
constexpr auto kRekordbox = "rekordbox";
constexpr auto kSerato = "serato";
constexpr auto kVirtualDJ = "virtualdj";

// What an attempt reports when the store went away in the middle of it, or
// its event stopped being the active one; the caller checks for both first
// and never looks at it.
ApiResult<DJEvent> abandoned()
{
    return APIError::unknownError();
}

std::optional<SavedEvent> savedEventWithId(const QList<SavedEvent> &events, const QString &id)
{
    // A negative index means the event is not saved here. The result is a copy, so callers may
    // pass a temporary list.
    const qsizetype index = indexOfSavedEvent(events, id);
    return index < 0 ? std::nullopt : std::optional<SavedEvent>(events.at(index));
}

// A free function, so that the pointer is copied into the coroutine frame. A lambda that was
// itself a coroutine would read its capture through the closure object, which may be gone after a
// suspension.
QCoro::Task<std::optional<CDJEventPlaylist>> loadEventPlaylistOf(QPointer<AppStore> store)
{
    if (!store)
        co_return std::nullopt;
    co_return co_await store->loadCDJEventPlaylist();
}

} // namespace

QCoro::Task<> AppStore::connectToEvent()
{
    // Qt clears this pointer when the store is destroyed. The coroutine frame can outlive the
    // store, so self is tested after a co_await before any member is used.
    QPointer<AppStore> self(this);
    // Done once per store, and before the checks below, so the library is wired up even with no
    // active event. A second run would connect the signals twice and sync twice for each write.
    if (!m_cdjLibrarySetupDone) {
        setCdjLibrarySetupDone(true);
        setupCDJLibraryCallbacks();
    }
    QString eventId = activeEventId();
    if (eventId.isEmpty()) {
        logLine(QStringLiteral("connectToEvent: no activeEventId — skipping"));
        co_return;
    }
    if (m_isConnecting) {
        logLine(QStringLiteral("connectToEvent: already connecting — skipping re-entrant call"));
        co_return;
    }
    logLine(QStringLiteral("connectToEvent START for event: ") + eventId);
    // No co_await lies between the test above and this line, so a second call cannot slip in while
    // this one is suspended. From here on, each exit with the store still alive has to reset the
    // flag, or later connects would be skipped as re-entrant.
    setIsConnecting(true);
    setConnectionError(std::nullopt);
    m_requestActionErrorsAt.clear();
    if (!m_requestActionErrors.isEmpty()) {
        m_requestActionErrors.clear();
        emit requestActionErrorsChanged();
    }

    // The loop has no end condition; it is left by co_return on success, on giving up, on a
    // cleared event or on the loss of the store.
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
            // The loop's ++attempt turns -1 into 0 on continue. The head of the loop then sees the
            // changed id and takes it over, or stops if it is now empty. No retry pause is spent
            // on this path.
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
            // With attempt counted from 0, the last one allowed is kMaxAttempts - 1; its failure
            // ends here and is the one shown to the user.
            giveUpConnect(failure);
            co_return;
        }
        // The first failure (attempt 0) uses entry 0. The highest index that gets here is
        // kMaxAttempts - 2, so kRetryPauses needs at least kMaxAttempts - 1 entries; raise both
        // together.
        const std::chrono::milliseconds pause = kRetryPauses.at(attempt);
        // Whole seconds by integer division: a pause of 1500 ms is logged as 1s.
        logStep(attempt, QStringLiteral("] retrying in %1s…").arg(pause.count() / 1000));
        co_await SchedulerDelay(m_scheduler, pause);
        // Only the store's life is tested here; a change of event during the pause is caught at
        // the head of the loop.
        if (!self)
            co_return;
    }
}

// One pass through the whole connect sequence. Health, authentication, event, requests, messages
// and stats are required, and a failure in one of them is returned for the caller to retry; tracks
// and preferences are optional. The id is taken by value so the frame owns it across suspensions,
// and abandon may hold references because it lives in that same frame.
QCoro::Task<ApiResult<DJEvent>> AppStore::runConnectAttempt(int attempt, QString eventId)
{
    QPointer<AppStore> self(this);
    EventServiceApi &api = m_services.api;
    // After every reply: nothing more happens for an event that is no longer
    // the active one, and nothing of it is applied to the state or stored.
    const auto abandon = [&self, &eventId] { return !self || self->activeEventId() != eventId; };

    logStep(attempt, QStringLiteral("] health check…"));
    const ApiResult<bool> health = co_await api.checkHealth();
    if (abandon())
        co_return abandoned();
    if (!health)
        co_return health.failure();
    logStep(attempt, QStringLiteral("] health OK"));

    // An empty token authorises nothing: only a token with content counts.
    const std::optional<QString> token = m_services.tokens.bearerTokenForCurrentServer();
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
        // The request went through but the PIN was refused. Reporting this as unauthorized makes
        // connectToEvent give up at once instead of retrying.
        if (!auth->success)
            co_return APIError::unauthorized();
        setIsAuthenticated(true);
        logStep(attempt, QStringLiteral("] PIN auth OK"));
    }

    // Handlers go in before open(), so that nothing the channel delivers early goes unheard.
    // Opening it before the lists are fetched also covers changes that happen while those requests
    // are under way.
    setupWebSocketCallbacks();
    m_webSocket->open(api.serverBaseUrl(), eventId);
    logStep(attempt, QStringLiteral("] WebSocket connecting…"));
    logStep(attempt, QStringLiteral("] loading event data…"));

    ApiResult<DJEvent> event = co_await api.fetchEvent(eventId);
    if (abandon())
        co_return abandoned();
    if (!event) {
        // Only a missing event leads to re-creation; any other failure goes back to the retry
        // loop.
        if (!event.failure().is(APIError::Kind::NotFound))
            co_return event.failure();
        event = co_await recreateEvent(attempt, eventId);
        if (abandon())
            co_return abandoned();
        if (!event)
            co_return event.failure();
        // The channel joined while the service did not know the event, so the
        // join went nowhere; join again now that the event exists.
        m_webSocket->open(api.serverBaseUrl(), eventId);
    }
    logStep(attempt, QStringLiteral("] event OK: ") + event->eventName);

    // A push may bring newer lists than these meanwhile.
    const ReplyGeneration::Value requestsAt = m_requestLists.current();
    // Both markers are taken before the first list request. Taken after a reply, they would
    // already include a push that arrived during the wait, and the older fetched list would
    // overwrite it.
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
    // The required replies are all in, and no co_await interrupts the writes that follow. An
    // attempt that failed earlier has therefore not replaced the event, lists or stats with a
    // partial set.
    setEvent(loaded);
    setGuestCount(loaded.guestCount);
    // Each list is judged by its own marker: if a push replaced the requests meanwhile, the
    // fetched requests are dropped while the fetched messages can still be applied.
    if (m_requestLists.isCurrent(requestsAt))
        m_requestStore->setRequests(*requests);
    if (m_messageLists.isCurrent(messagesAt))
        m_messageStore->setMessagesOf(eventId, *messages);
    setStats(*stats);
    logStep(attempt, QStringLiteral("] event loaded, isActive=") + boolText(loaded.isActive));

    loadExportedRequestIds();

    logStep(attempt, QStringLiteral("] loading tracks…"));
    const ApiResult<QList<Track>> tracks = co_await api.fetchTracks(eventId);
    if (abandon())
        co_return abandoned();
    // A failure here does not fail the connect; the cached tracks simply stay as they were.
    if (tracks) {
        setCachedTracks(*tracks);
        logStep(attempt, QStringLiteral("] tracks OK: %1").arg(tracks->size()));
    }

    const ApiResult<EventPreferences> preferences = co_await api.fetchPreferences(eventId);
    if (abandon())
        co_return abandoned();
    if (preferences)
        mergePreferencesFromServer(attempt, eventId, *preferences);
    // Has to follow the merge, which can bring in a DJ program chosen on another computer and not
    // set up on this one. It runs even when the preferences could not be fetched.
    runDJSoftwareSafetyCheck(attempt, eventId);
    co_return loaded;
}

// Creates the event again under its old id, so the locally saved entry still matches, and returns
// it as freshly fetched. Called by runConnectAttempt when the service answers NotFound.
QCoro::Task<ApiResult<DJEvent>> AppStore::recreateEvent(int attempt, QString eventId)
{
    QPointer<AppStore> self(this);
    EventServiceApi &api = m_services.api;
    const auto abandon = [&self, &eventId] { return !self || self->activeEventId() != eventId; };
    logStep(attempt, QStringLiteral("] event not found on server, re-creating…"));

    const std::optional<SavedEvent> saved = savedEventWithId(SavedEvent::loadAll(m_services.preferences), eventId);
    // The saved name wins, then the one in the settings, then "DJ". Empty text counts as missing:
    // an empty saved name with "Resident" in the settings gives "Resident".
    QString djName = QStringLiteral("DJ");
    if (saved && !saved->djName.isEmpty())
        djName = saved->djName;
    else if (!m_settings.djName.isEmpty())
        djName = m_settings.djName;
    const QString eventName = saved && !saved->eventName.isEmpty() ? saved->eventName : QStringLiteral("Event");
    const QString pin = m_settings.djPin.isEmpty() ? recreationPin() : m_settings.djPin;
    logStep(attempt, QStringLiteral("] re-creating with djName=%1, eventName=%2, id=%3").arg(djName, eventName, eventId));

    const ApiResult<CreateEventResponse> created = co_await api.createEvent(djName, eventName, pin, eventId);
    if (abandon())
        co_return abandoned();
    if (!created)
        co_return created.failure();

    // The creation reply serves only as a success check; reading the event back gives the caller
    // the same kind of result as an ordinary fetch.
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

QString AppStore::recreationPin() const
{
    const std::optional<QString> stored = m_services.preferences.text(QString::fromLatin1(kRecreationPinKey));
    return stored && !stored->isEmpty() ? *stored : QString::fromLatin1(kDefaultRecreationPin);
}

// Starts from the server's copy and puts the machine-bound fields back. A new preference field
// therefore follows the server unless it is added here. The playlist and library ids are taken
// from local even when unset, but the DJ program only when local names one: local "serato" beats
// server "rekordbox", while an empty local value leaves "rekordbox".
EventPreferences AppStore::mergeServerPreferences(const EventPreferences &local, const EventPreferences &server)
{
    EventPreferences merged = server;
    // These choices belong to this computer.
    merged.activePlaylistId = local.activePlaylistId;
    merged.djSoftwarePlaylistId = local.djSoftwarePlaylistId;
    merged.djSoftwarePlaylistIds = local.djSoftwarePlaylistIds;
    merged.activeLibraryId = local.activeLibraryId;
    merged.libraryIds = local.libraryIds;
    if (local.activeDjSoftware && !local.activeDjSoftware->isEmpty())
        merged.activeDjSoftware = local.activeDjSoftware;
    return merged;
}

// Returns false and writes nothing when the event is not saved on this computer.
bool AppStore::storeServerPreferences(const QString &eventId, const EventPreferences &server)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_services.preferences);
    const qsizetype index = indexOfSavedEvent(events, eventId);
    if (index < 0)
        return false;
    // A reference into the list, so that saveAll below writes the changed entry.
    SavedEvent &saved = events[index];
    // An event without stored preferences merges the defaults as its local side.
    saved.preferences = mergeServerPreferences(saved.preferences.value_or(EventPreferences::defaults()), server);
    SavedEvent::saveAll(events, m_services.preferences);
    return true;
}

void AppStore::mergePreferencesFromServer(int attempt, const QString &eventId, const EventPreferences &server)
{
    if (!storeServerPreferences(eventId, server))
        return;
    // The value logged is the server's; the merged one may have kept the local choice.
    logStep(attempt, QStringLiteral("] preferences merged from server (activeDjSoftware=%1)")
                         .arg(server.activeDjSoftware.value_or(QStringLiteral("nil"))));
}

// Replaces a chosen DJ program that has no path or bookmark on this computer, and stores the
// result. It works on the saved event, so completeConnect picks up the correction when it loads
// the list again.
void AppStore::runDJSoftwareSafetyCheck(int attempt, const QString &eventId)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_services.preferences);
    const qsizetype index = indexOfSavedEvent(events, eventId);
    // Nothing to correct if the event is not saved, has no preferences or names no program.
    if (index < 0 || !events.at(index).preferences || !events.at(index).preferences->activeDjSoftware)
        return;
    EventPreferences &preferences = *events[index].preferences;
    const QString stored = *preferences.activeDjSoftware;

    const bool rekordbox = !m_settings.lastRekordboxPath.isEmpty() || !m_settings.lastRekordboxBookmark.isEmpty();
    const bool serato = !m_settings.lastSeratoPath.isEmpty() || !m_settings.lastSeratoBookmark.isEmpty();
    const bool virtualDJ = !m_settings.lastVirtualDJBookmark.isEmpty() || !m_settings.lastVirtualDJPath.isEmpty();
    if (isConfiguredLocally(stored, rekordbox, serato, virtualDJ))
        return;

    // Order of preference: rekordbox, VirtualDJ, Serato. With "serato" stored and only a VirtualDJ
    // path set, the result is "virtualdj". Serato comes last, and completeConnect marks it as
    // unsupported for polling.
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
        // Needed as well as the reset: completeConnect rules out only "serato", so an unset
        // program would still pass as supported.
        preferences.showNowPlaying = false;
    }
    // The single playlist id belonged to the replaced program. The ids kept per program in
    // djSoftwarePlaylistIds are left alone.
    preferences.djSoftwarePlaylistId.reset();
    SavedEvent::saveAll(events, m_services.preferences);
}

// The comparison is exact and case-sensitive. An unknown name counts as not configured, so the
// safety check replaces it.
bool AppStore::isConfiguredLocally(const std::optional<QString> &software, bool rekordbox, bool serato, bool virtualDJ)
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

// Ends the chain on success. The connecting flag drops first, because the DJ setup started at the
// end may still be waiting for the DJ program long afterwards.
void AppStore::completeConnect(const DJEvent &event, const QString &eventId)
{
    setIsConnecting(false);
    logLine(QStringLiteral("connectToEvent DONE ✓"));
    logLine(QStringLiteral("about to configureBridges…"));
    m_services.djManager.configure(m_settings);
    logLine(QStringLiteral("configureBridges done"));

    QPointer<AppStore> self(this);
    // The manager keeps this callback, so it holds a QPointer and does nothing once the store is
    // gone.
    m_services.djManager.setOnNowPlayingUpdated([self](std::optional<NowPlayingInfo> info) {
        if (self)
            self->handleDJNowPlaying(std::move(info));
    });

    // Read again from storage, since the attempt may have just merged or corrected the
    // preferences.
    const std::optional<SavedEvent> saved = savedEventWithId(SavedEvent::loadAll(m_services.preferences), eventId);
    DJBackgroundSetup setup;
    setup.eventId = eventId;
    setup.settings = m_settings;
    setup.eventName = event.eventName;
    setup.active = event.isActive;
    if (saved) {
        const EventPreferences effective = saved->effectivePreferences();
        setup.software = effective.activeDjSoftware;
        setup.showNowPlaying = effective.showNowPlaying;
    }
    // An unset program differs from "serato" and so counts as supported.
    setup.supported = setup.software != std::optional<QString>(QString::fromLatin1(kSerato));
    runDJBackgroundSetup(std::move(setup)); // runs on; nobody waits for it
}

void AppStore::giveUpConnect(const ApiFailure &failure)
{
    setIsConnecting(false);
    setConnectionError(failure.localizedDescription(m_services.preferences));
    // The attempt may have authenticated before a later step failed, so the flag has to be taken
    // back.
    setIsAuthenticated(false);
    logLine(QStringLiteral("connectToEvent FAILED: ") + failure.logText());
}

void AppStore::setupCDJLibraryCallbacks()
{
    connect(m_requestStore, &RequestStore::requestsWritten, this, &AppStore::syncCDJLibrary);
    connect(m_messageStore, &MessageStore::messagesWritten, this, &AppStore::pushMessagesToCDJLibrary);
    // The signals above report only later writes; this call and the sync at the end carry over
    // what is already there.
    pushMessagesToCDJLibrary();

    QPointer<AppStore> self(this);
    CDJLibraryCallbacks callbacks;
    callbacks.onNowPlaying = [self](QString title, QString artist) {
        if (self)
            self->handleCDJNowPlaying(title, artist);
    };
    callbacks.onTrackPlayed = [self](QString rekordboxId) {
        if (self)
            self->handleCDJTrackPlayed(rekordboxId);
    };
    callbacks.onTagAdded = [self](QString rekordboxId) {
        if (self)
            self->handleCDJTagAdded(rekordboxId);
    };
    callbacks.eventPlaylistLoader = [self] { return loadEventPlaylistOf(self); };
    // Set before the settings are applied, so that whatever applySettings triggers finds its
    // handlers in place.
    m_services.cdjLibrary.setCallbacks(std::move(callbacks));
    m_services.cdjLibrary.applySettings(m_settings);
    syncCDJLibrary();
}

} // namespace jukora::live
