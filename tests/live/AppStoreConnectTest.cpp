// Connecting to the active event: the logged steps, the retries on the test
// clock, the authorisation, the re-creation of a lost event and what the
// chain does to the saved events.

#include "AppStoreFakes.h"

#include "live/SeenIds.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

namespace {

// Runs the connect chain of AppStore against fakes and checks what it logs, calls, stores and
// schedules. A test fills the rig's answers, token and saved events, builds the store with
// rig.make(), starts a log::Capture and then connects, so the captured lines begin with that
// connect. Because the fakes answer synchronously, connect() returns with the chain finished or
// waiting in a retry pause, and scheduler->advance() is what carries it on. Table-driven tests
// build a new rig for each case, so no state passes from one to the next. Merging of preferences
// and the DJ background set-up are also called directly, without the chain around them.
QStringList storeLines(const log::Capture &capture)
{
    QStringList out;
    for (const QString &line : capture.lines()) {
        // Lines of other components fall out here, so the exact list comparisons below depend on
        // the order of the store's own lines and not on what else logs meanwhile.
        if (line.startsWith(QStringLiteral("[AppStore]")))
            out << line;
    }
    return out;
}

void connect(AppStore &store)
{
    store.session()->connectToEvent(); // the fakes answer at once; only retry pauses wait for the clock
}

// A failure the chain retries, unlike a refused authorisation. Qt numbers ConnectionRefusedError
// 1, which is the 1 in the expected "transportError(1, Connection refused)".
ApiResult<bool> unreachable()
{
    return webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")};
}

} // namespace

TEST(AppStoreConnect, SuccessfulChainLogsEveryStepAndAppliesTheEvent)
{
    AppStoreRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    MusicRequest request = makeRequest(1);
    // The lambda holds its own copy, so the request served to the chain and the one compared at
    // the end are the same value.
    rig.api.requests = [request](QString) { return QList<MusicRequest> {request}; };
    rig.api.messages = [](QString) { return QList<GuestMessage> {makeMessage(1, QStringLiteral("Hi")), makeMessage(2, QStringLiteral("Yo"))}; };
    rig.api.event = [](QString id) {
        DJEvent e;
        e.id = id;
        e.eventName = QStringLiteral("Party");
        e.isActive = true;
        e.guestCount = 7;
        // Something the service still reports as playing. The store must drop it on connect, which
        // is checked below, while the guest count of the same record is taken over.
        e.nowPlaying = NowPlayingInfo {QStringLiteral("Old"), QStringLiteral("Track"), QStringLiteral("t")};
        return ApiResult<DJEvent>(e);
    };
    EventStats stats;
    stats.pendingCount = 1;
    rig.api.stats = [stats](QString) { return stats; };
    Track track;
    track.id = 10;
    rig.api.tracks = [track](QString) { return QList<Track> {track}; };
    // The "preferences merged" line needs a saved entry for the active id. Without one the chain
    // has nowhere to keep the service's preferences and logs no merge.
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))}, rig.prefs());
    AppStore &store = rig.make();

    log::Capture capture;
    connect(store);

    // The number in brackets is the attempt, counted from 0. Comparing the whole list fixes the
    // order of the steps: the socket connects before any event data loads, the load is complete
    // before "DONE", and the DJ set-up comes after that.
    EXPECT_EQ(storeLines(capture), (QStringList {
        "[AppStore] connectToEvent START for event: evt1",
        "[AppStore] [0] health check…",
        "[AppStore] [0] health OK",
        "[AppStore] [0] auth via Bearer token",
        "[AppStore] [0] WebSocket connecting…",
        "[AppStore] [0] loading event data…",
        "[AppStore] [0] event OK: Party",
        "[AppStore] [0] loading requests…",
        "[AppStore] [0] requests OK: 1",
        "[AppStore] [0] loading messages…",
        "[AppStore] [0] messages OK: 2",
        "[AppStore] [0] loading stats…",
        "[AppStore] [0] stats OK",
        "[AppStore] [0] event loaded, isActive=true",
        "[AppStore] [0] loading tracks…",
        "[AppStore] [0] tracks OK: 1",
        "[AppStore] [0] preferences merged from server (activeDjSoftware=nil)",
        "[AppStore] connectToEvent DONE ✓",
        "[AppStore] about to configureBridges…",
        "[AppStore] configureBridges done",
        "[AppStore] DJ background setup starting… thread=MAIN",
        "[AppStore] DJ bridge statuses refreshed",
        "[AppStore] starting polling (event active + showNowPlaying=true + software=nil)…",
        "[AppStore] DJ background setup done, polling started",
    }));
    EXPECT_FALSE(store.isConnecting());
    EXPECT_TRUE(store.isAuthenticated());
    EXPECT_FALSE(store.connectionError());
    ASSERT_TRUE(store.event());
    // The service's stale title is gone although the rest of the event was applied.
    EXPECT_FALSE(store.event()->nowPlaying);
    EXPECT_EQ(store.guestCount(), 7);
    EXPECT_EQ(store.requestStore()->requests(), QList<MusicRequest> {request});
    EXPECT_EQ(store.messageStore()->messages().size(), 2);
    EXPECT_EQ(store.stats(), stats);
    EXPECT_EQ(store.cachedTracks(), QList<Track> {track});
    EXPECT_TRUE(store.cdjLibrarySetupDone());
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("authenticateWithPin")).size(), 0);
    EXPECT_EQ(store.webSocket()->eventId(), QStringLiteral("evt1"));
    // No playlist id was set on the fake DJ program, so there is no checkEventPlaylist between the
    // refresh and the start of polling.
    EXPECT_EQ(rig.dj.calls, (QStringList {"configure", "refreshBridgeStatuses", "startPolling 3"}));
    EXPECT_TRUE(rig.dj.callback);
    EXPECT_TRUE(rig.cdj.callbacks.onTagAdded);
}

TEST(AppStoreConnect, AbsentOrEmptyTokenAuthorisesByPin)
{
    const struct {
        const char *name;
        std::optional<QString> token;
        bool byPin;
    } cases[] = {
        {"no token", std::nullopt, true},
        {"empty token", QString(""), true},
        {"token", QStringLiteral("abc"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = c.token;
        AppStore &store = rig.make();
        log::Capture capture;
        connect(store);
        // Both ways end authenticated, so the recorded call and the PIN log line are what tell
        // them apart. The call is written as event id, then PIN.
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("authenticateWithPin")),
                  c.byPin ? QStringList {"authenticateWithPin evt1 4321"} : QStringList {});
        EXPECT_EQ(capture.contains(QStringLiteral("[AppStore] [0] PIN auth OK")), c.byPin);
        EXPECT_TRUE(store.isAuthenticated());
    }
}

TEST(AppStoreConnect, RefusedPinGivesUpAtOnce)
{
    AppStoreRig rig;
    // The call itself succeeds, but the default-constructed response grants nothing. The chain has
    // to turn that into an unauthorized error itself.
    rig.api.pinAuth = [](QString, QString) { return ApiResult<DJAuthResponse>(DJAuthResponse {}); };
    AppStore &store = rig.make();
    log::Capture capture;
    connect(store);

    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("checkHealth")).size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [0] ERROR: unauthorized")));
    EXPECT_FALSE(capture.contains(QStringLiteral("retrying")));
    // Nothing waits on the clock: an unauthorized error ends the connect on attempt 0, where a
    // transport error would have left a 1000ms pause.
    EXPECT_EQ(rig.scheduler->pendingCount(), 0u);
    // The expected text comes from the same localisation and preferences as the store's, so the
    // test does not depend on one language.
    EXPECT_EQ(store.connectionError(), webservice::ApiFailure(APIError::unauthorized()).localizedDescription(rig.prefs()));
    EXPECT_FALSE(store.isAuthenticated());
    EXPECT_FALSE(store.isConnecting());
}

TEST(AppStoreConnect, FailingHealthCheckRetriesAfterOneThenThreeSeconds)
{
    AppStoreRig rig;
    rig.api.health = unreachable;
    AppStore &store = rig.make();
    log::Capture capture;
    // Counts changes of the flag over the whole connect, pauses included.
    QSignalSpy connecting(&store, &AppStore::isConnectingChanged);
    connect(store);

    EXPECT_EQ(rig.api.calls.size(), 1);
    EXPECT_EQ(rig.scheduler->pendingDelays(), (std::vector<std::chrono::milliseconds> {1000ms}));
    // Stopping 1ms short and then adding the last one pins the pause exactly: still 1 call at
    // 999ms, 2 calls at 1000ms. The second pause is tested the same way with 2999ms and 1ms.
    rig.scheduler->advance(999ms);
    EXPECT_EQ(rig.api.calls.size(), 1);
    rig.scheduler->advance(1ms);
    EXPECT_EQ(rig.api.calls.size(), 2);
    EXPECT_EQ(rig.scheduler->pendingDelays(), (std::vector<std::chrono::milliseconds> {3000ms}));
    // A pause counts as connecting. This is what makes a second connectToEvent during the wait
    // skip itself.
    EXPECT_TRUE(store.isConnecting());
    rig.scheduler->advance(2999ms);
    EXPECT_EQ(rig.api.calls.size(), 2);
    rig.scheduler->advance(1ms);
    EXPECT_EQ(rig.api.calls, (QStringList {"checkHealth", "checkHealth", "checkHealth"}));
    // 1000ms + 3000ms = 4000ms for three attempts. The third failure schedules nothing more and
    // ends the connect.
    EXPECT_EQ(rig.scheduler->now(), 4000ms);
    EXPECT_EQ(rig.scheduler->pendingCount(), 0u);

    EXPECT_EQ(storeLines(capture), (QStringList {
        "[AppStore] connectToEvent START for event: evt1",
        "[AppStore] [0] health check…",
        "[AppStore] [0] ERROR: transportError(1, Connection refused)",
        "[AppStore] [0] retrying in 1s…",
        "[AppStore] [1] health check…",
        "[AppStore] [1] ERROR: transportError(1, Connection refused)",
        "[AppStore] [1] retrying in 3s…",
        "[AppStore] [2] health check…",
        "[AppStore] [2] ERROR: transportError(1, Connection refused)",
        "[AppStore] connectToEvent FAILED: Connection refused",
    }));
    // The user sees a localised message, while the FAILED log line carries the raw text of the
    // transport error.
    EXPECT_EQ(store.connectionError(), localizedString(QStringLiteral("error_action_no_connection"), rig.prefs()));
    EXPECT_FALSE(store.isAuthenticated());
    EXPECT_FALSE(store.isConnecting());
    // One change to true at the start and one to false after the last attempt. The flag does not
    // flicker between retries.
    EXPECT_EQ(connecting.count(), 2);
}

TEST(AppStoreConnect, FailedMessageLoadRepeatsTheWholeChain)
{
    AppStoreRig rig;
    int messageCalls = 0;
    rig.api.messages = [&messageCalls](QString) -> ApiResult<QList<GuestMessage>> {
        // The counter is raised after the comparison: call 0 fails with 503, and call 1, made by
        // the retry, returns an empty list.
        if (messageCalls++ == 0)
            return APIError::serverError(503);
        return QList<GuestMessage>();
    };
    AppStore &store = rig.make();
    log::Capture capture;
    connect(store);
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [0] ERROR: serverError(503)")));
    EXPECT_FALSE(store.event()); // nothing applied before the failing step
    // Exactly the first retry pause, so attempt 1 runs inside this call.
    rig.scheduler->advance(1s);

    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("checkHealth")).size(), 2);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("authenticateWithPin")).size(), 2);
    // The trailing space matters: without it the prefix would also match "fetchEventStats" and the
    // count would be too high.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchEvent ")).size(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [1] WebSocket connecting…")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] connectToEvent DONE ✓")));
    EXPECT_TRUE(store.event());
}

TEST(AppStoreConnect, SwitchingTheEventDuringARetryPauseConnectsTheNewEvent)
{
    AppStoreRig rig;
    int healthCalls = 0;
    // Refuses the first health check to open a pause, then answers, so that the attempt after the
    // pause can run through to the end.
    rig.api.health = [&healthCalls]() -> ApiResult<bool> {
        if (healthCalls++ == 0)
            return unreachable();
        return true;
    };
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1")), makeSavedEvent(QStringLiteral("evt2"))}, rig.prefs());
    AppStore &store = rig.make();
    connect(store);
    // The switch below means something only while the first connect is waiting, so the test stops
    // here if no pause is open.
    ASSERT_EQ(rig.scheduler->pendingDelays(), (std::vector<std::chrono::milliseconds> {1000ms}));

    // The DJ picks another event while the first connect waits to retry; the
    // switch's own connect is skipped because one is running.
    store.session()->setEventActive(makeSavedEvent(QStringLiteral("evt2")));
    ASSERT_EQ(store.settings().activeEventId, QStringLiteral("evt2"));
    rig.scheduler->advance(1s);

    // The retry reads the active id afresh instead of keeping the one it started with. No evt1
    // call appears either, because attempt 0 ended at the health check, before authorisation.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchEvent ")), QStringList {"fetchEvent evt2"});
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("authenticateWithPin")), QStringList {"authenticateWithPin evt2 4321"});
    ASSERT_TRUE(store.event());
    EXPECT_EQ(store.event()->id, QStringLiteral("evt2"));
    EXPECT_EQ(store.webSocket()->eventId(), QStringLiteral("evt2"));
    EXPECT_FALSE(store.isConnecting());
    // No retry waits: only the gathered writes of what was seen of evt2's lists.
    EXPECT_EQ(rig.scheduler->pendingDelays(),
              (std::vector<std::chrono::milliseconds> {live::SeenIds::kWriteDelay, live::SeenIds::kWriteDelay}));
}

TEST(AppStoreConnect, ClearingTheActiveEventDuringARetryPauseEndsTheConnect)
{
    AppStoreRig rig;
    rig.api.health = unreachable;
    AppStore &store = rig.make();
    connect(store);
    // Changed through the settings owner while the chain waits. The pause is not cancelled by
    // this; the chain notices the missing id when it wakes.
    rig.settings->update([](AppSettings &s) { s.activeEventId.clear(); });
    rig.scheduler->advance(1s);

    // Still the one check from before the pause: the woken chain finds no active event and ends
    // before it asks the service anything.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("checkHealth")).size(), 1);
    EXPECT_FALSE(store.isConnecting());
    EXPECT_FALSE(store.event());
    EXPECT_EQ(rig.scheduler->pendingCount(), 0u);
}

TEST(AppStoreConnect, GuardsAndOneTimeSetUp)
{
    {
        SCOPED_TRACE("no active event");
        AppStoreRig rig;
        // Default settings name no active event, which is the guard under test. The library is
        // switched on to show that its set-up does not depend on an event.
        AppSettings settings;
        settings.cdjLibraryEnabled = true;
        AppStore &store = rig.make(settings);
        log::Capture capture;
        connect(store);
        EXPECT_EQ(storeLines(capture), QStringList {"[AppStore] connectToEvent: no activeEventId — skipping"});
        // The set-up for the players comes before the guard: callbacks, settings, a sync and one
        // message update happen even though the connect itself is skipped.
        EXPECT_TRUE(store.cdjLibrarySetupDone());
        EXPECT_TRUE(rig.cdj.callbacks.onTrackPlayed);
        EXPECT_EQ(rig.cdj.calls, (QStringList {"applySettings", "scheduleSync 0 0"}));
        EXPECT_EQ(rig.cdj.messageUpdates.size(), 1);
        EXPECT_FALSE(store.isConnecting());
        EXPECT_TRUE(rig.api.calls.isEmpty());
    }
    {
        SCOPED_TRACE("already connecting");
        AppStoreRig rig;
        // Leaves the first connect in its retry pause, so that the second one meets a chain still
        // running.
        rig.api.health = unreachable;
        AppStore &store = rig.make();
        connect(store);
        ASSERT_TRUE(store.isConnecting());
        // Started after the first connect, so the list below holds the lines of the second call
        // alone.
        log::Capture capture;
        connect(store);
        EXPECT_EQ(storeLines(capture),
                  QStringList {"[AppStore] connectToEvent: already connecting — skipping re-entrant call"});
        EXPECT_EQ(rig.api.calls.size(), 1);
    }
}

TEST(AppStoreConnect, LostEventIsRecreated)
{
    // The cases give the order in which the PIN is found. With a saved event and full settings
    // 4321 wins although 2468 is stored too; with only the stored one 2468 is used; with neither,
    // 0859. The expected call reads DJ name, event name, PIN and id.
    const struct {
        const char *name;
        bool savedEvent;
        AppSettings settings;
        std::optional<QString> storedPin;
        QString expectedCreate;
    } cases[] = {
        {"nothing known", false, AppSettings(), std::nullopt, QStringLiteral("createEvent DJ|Event|0859|evt1")},
        {"PIN from the preferences", false, AppSettings(), QStringLiteral("2468"), QStringLiteral("createEvent DJ|Event|2468|evt1")},
        {"saved event and settings", true, AppStoreRig::defaultSettings(), QStringLiteral("2468"),
         QStringLiteral("createEvent Saved DJ|Saved evt1|4321|evt1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppSettings settings = c.settings;
        // Set for every case, since a default AppSettings has no active event and the connect
        // would be skipped.
        settings.activeEventId = QStringLiteral("evt1");
        if (c.storedPin)
            rig.prefs().setText(QString::fromLatin1(EventSession::kRecreationPinKey), *c.storedPin);
        EventPreferences preferences;
        preferences.welcomeMessage = QStringLiteral("Hello");
        if (c.savedEvent)
            SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), preferences)}, rig.prefs());
        bool created = false;
        // Answers "not found" until the create call has run, so the chain's first fetch triggers
        // the re-creation and its second finds the event. That gives the two fetches counted
        // below, both within attempt 0.
        rig.api.event = [&created](QString id) -> ApiResult<DJEvent> {
            if (!created)
                return APIError::notFound();
            DJEvent e;
            e.id = id;
            e.eventName = QStringLiteral("Back");
            return e;
        };
        // The id is dereferenced without a check: the chain must pass the lost event's id, so that
        // the event comes back under the same one.
        rig.api.create = [&created](QString dj, QString name, QString, std::optional<QString> id) {
            created = true;
            return ApiResult<CreateEventResponse>(CreateEventResponse {*id, dj, name});
        };
        AppStore &store = rig.make(settings);
        log::Capture capture;
        connect(store);

        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("createEvent")), QStringList {c.expectedCreate});
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchEvent ")).size(), 2);
        EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [0] event not found on server, re-creating…")));
        EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [0] event re-created OK")));
        EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] [0] event OK: Back")));
        // Only a saved event has preferences to send back to the re-created one. In the other
        // cases there is nothing to restore and no call is made.
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updatePreferences")).size(), c.savedEvent ? 1 : 0);
        // Goes through every captured line, not just the store's, because a PIN must not reach the
        // log from any component.
        for (const QString &line : capture.lines())
            EXPECT_FALSE(line.contains(QStringLiteral("4321")) || line.contains(QStringLiteral("0859"))) << line.toStdString();
        EXPECT_TRUE(capture.contains(QStringLiteral("connectToEvent DONE")));
    }
}

TEST(AppStoreConnect, ServerPreferencesAreMergedKeepingThisComputersChoices)
{
    // Where both sides set a field the values differ, so each check below shows which side it came
    // from. Playlist and library choices stay local; the vote limit and welcome text follow the
    // service.
    EventPreferences local;
    local.activePlaylistId = 5;
    local.djSoftwarePlaylistId = QStringLiteral("pl-local");
    local.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("rb-1")}};
    local.activeLibraryId = 9;
    local.libraryIds = {9, 10};
    local.maxVotesPerGuest = 1;

    EventPreferences server;
    server.activePlaylistId = 77;
    server.activeLibraryId = 1;
    server.maxVotesPerGuest = 42;
    server.welcomeMessage = QStringLiteral("Welcome");
    server.activeDjSoftware = QStringLiteral("virtualdj");

    const EventPreferences merged = EventSession::mergeServerPreferences(local, server);
    EXPECT_EQ(merged.activePlaylistId, 5);
    EXPECT_EQ(merged.djSoftwarePlaylistId, QStringLiteral("pl-local"));
    EXPECT_EQ(merged.djSoftwarePlaylistIds, local.djSoftwarePlaylistIds);
    EXPECT_EQ(merged.activeLibraryId, 9);
    EXPECT_EQ(merged.libraryIds, local.libraryIds);
    EXPECT_EQ(merged.maxVotesPerGuest, 42);
    EXPECT_EQ(merged.welcomeMessage, QStringLiteral("Welcome"));
    EXPECT_EQ(merged.activeDjSoftware, QStringLiteral("virtualdj")); // none was chosen here
    local.activeDjSoftware = QStringLiteral("serato");
    // The program follows the local choice once there is one: "serato" now wins over the service's
    // "virtualdj", which was taken above while the local field was unset.
    EXPECT_EQ(EventSession::mergeServerPreferences(local, server).activeDjSoftware, QStringLiteral("serato"));

    // Without a saved event for the active id the service's preferences are kept nowhere.
    AppStoreRig rig;
    rig.api.preferences = [server](QString) { return server; };
    // The active id is evt1, but only "other" is saved. Comparing the whole list at the end shows
    // both that "other" is unchanged and that no entry for evt1 was added.
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("other"), local)}, rig.prefs());
    AppStore &store = rig.make();
    log::Capture capture;
    connect(store);
    EXPECT_FALSE(capture.contains(QStringLiteral("preferences merged")));
    EXPECT_EQ(SavedEvent::loadAll(rig.prefs()), QList<SavedEvent> {makeSavedEvent(QStringLiteral("other"), local)});
}

TEST(AppStoreConnect, DJProgramNotConfiguredHereFallsBack)
{
    // A stored program that is not set up here gives way to one that is. With both rekordbox and
    // Serato configured, "spotify" falls back to rekordbox. With none configured the program is
    // cleared and now playing is switched off.
    const struct {
        const char *name;
        QString stored;
        bool rekordbox, serato, virtualDJ;
        std::optional<QString> expected;
        bool showNowPlaying;
        QString line;
    } cases[] = {
        {"serato with only VirtualDJ", "serato", false, false, true, QStringLiteral("virtualdj"), true,
         "[AppStore] [0] safety: 'serato' not configured locally — falling back to 'virtualdj'"},
        {"streaming program", "spotify", true, true, false, QStringLiteral("rekordbox"), true,
         "[AppStore] [0] safety: 'spotify' not configured locally — falling back to 'rekordbox'"},
        {"nothing configured", "rekordbox", false, false, false, std::nullopt, false,
         "[AppStore] [0] safety: 'rekordbox' not configured and no fallback — disabling nowPlaying"},
        {"configured", "serato", false, true, false, QStringLiteral("serato"), true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppSettings settings = AppStoreRig::defaultSettings();
        // A program counts as configured once its path, or for Serato its bookmark, is in the
        // settings.
        if (c.rekordbox)
            settings.lastRekordboxPath = QStringLiteral("/music/rekordbox");
        if (c.serato)
            settings.lastSeratoBookmark = QByteArray("bookmark");
        if (c.virtualDJ)
            settings.lastVirtualDJPath = QStringLiteral("/music/vdj");
        EventPreferences preferences;
        preferences.activeDjSoftware = c.stored;
        preferences.djSoftwarePlaylistId = QStringLiteral("pl");
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), preferences)}, rig.prefs());
        // With the service's preferences failing, no merge touches the saved entry, so any
        // difference afterwards comes from the fallback. It also shows that the fallback runs
        // despite this failure.
        rig.api.preferences = [](QString) { return ApiResult<EventPreferences>(APIError::serverError(500)); };
        AppStore &store = rig.make(settings);
        log::Capture capture;
        connect(store);

        const EventPreferences after = *SavedEvent::loadAll(rig.prefs()).first().preferences;
        EXPECT_EQ(after.activeDjSoftware, c.expected);
        EXPECT_EQ(after.showNowPlaying, c.showNowPlaying);
        if (c.line.isEmpty()) {
            EXPECT_FALSE(capture.contains(QStringLiteral("safety")));
            EXPECT_EQ(after.djSoftwarePlaylistId, QStringLiteral("pl"));
        } else {
            EXPECT_TRUE(capture.lines().contains(c.line));
            // The playlist id belonged to the program that was dropped, so it goes too, including
            // when no other program takes over.
            EXPECT_FALSE(after.djSoftwarePlaylistId);
        }
    }
}

TEST(AppStoreConnect, FailedTrackLoadKeepsTracksAndCompletes)
{
    AppStoreRig rig;
    rig.api.tracks = [](QString) { return ApiResult<QList<Track>>(APIError::serverError(500)); };
    AppStore &store = rig.make();
    Track track;
    track.id = 4;
    // Set before connecting, so that there is an earlier list to lose. A failed track load must
    // leave it alone and, unlike a failed message load, must not repeat the chain.
    store.setCachedTracks({track});
    log::Capture capture;
    connect(store);
    EXPECT_EQ(store.cachedTracks(), QList<Track> {track});
    EXPECT_FALSE(capture.contains(QStringLiteral("tracks OK")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] connectToEvent DONE ✓")));
}

TEST(AppStoreConnect, BackgroundSetupDecidesOnPolling)
{
    const struct {
        const char *name;
        std::optional<QString> software;
        bool active;
        std::optional<QString> knownPlaylist;
        QStringList djCalls;
        QString lastLine;
    } cases[] = {
        {"serato is not polled", QStringLiteral("serato"), true, std::nullopt, {"refreshBridgeStatuses"},
         "[AppStore] polling skipped — active=true, showNowPlaying=true, supported=false"},
        {"offline event", std::nullopt, false, std::nullopt, {"refreshBridgeStatuses"},
         "[AppStore] polling skipped — active=false, showNowPlaying=true, supported=true"},
        {"known playlist is checked", QStringLiteral("rekordbox"), true, QStringLiteral("pl-1"),
         {"refreshBridgeStatuses", "checkEventPlaylist Party", "startPolling 3"},
         "[AppStore] DJ background setup done, polling started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.dj.playlistId = c.knownPlaylist;
        AppStore &store = rig.make();
        // Passed straight to the set-up without a connect before it, which is why the expected
        // calls lack "configure".
        DeckHandOff::DJBackgroundSetup setup;
        setup.eventId = QStringLiteral("evt1");
        setup.eventName = QStringLiteral("Party");
        setup.software = c.software;
        setup.active = c.active;
        setup.showNowPlaying = true;
        // An unset program differs from "serato" and so counts as supported. The offline case
        // therefore logs supported=true and is held back by active=false alone.
        setup.supported = c.software != std::optional<QString>(QStringLiteral("serato"));
        log::Capture capture;
        store.deck()->runDJBackgroundSetup(setup);
        EXPECT_EQ(rig.dj.calls, c.djCalls);
        // The set-up's decision on polling is its last line, so this one line tells whether
        // polling started and, if not, which condition stood in the way.
        EXPECT_EQ(storeLines(capture).last(), c.lastLine);
        EXPECT_EQ(capture.contains(QStringLiteral("DJ playlist checked/created")), c.knownPlaylist.has_value());
    }
}
