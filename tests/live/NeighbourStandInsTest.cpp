// The stand-ins for the neighbours this build does not contain yet: each call
// does nothing, says so in one line, and fails where a caller would report success.

#include "AppStoreFakes.h"

#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/OverlayServerApi.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;

// The capture is in place before the first call, so comparing its whole list checks the order of
// the log lines and also fails on an extra or repeated one.
TEST(NeighbourStandIns, DJSoftwareManagerFailsWhatWouldLookDone)
{
    jukora::test::TestPreferences preferences;
    UnavailableDJSoftwareManager manager;
    log::Capture capture;
    const EventPlaylistCheck check = QCoro::waitFor(manager.checkEventPlaylist(QStringLiteral("Party"), AppSettings()));
    EXPECT_FALSE(check.playlistId);
    EXPECT_EQ(check.error, UnavailableDJSoftwareManager::notAvailableError());
    EXPECT_EQ(QCoro::waitFor(manager.syncEventPlaylist({}, {}, AppSettings())).error,
              UnavailableDJSoftwareManager::notAvailableError());
    // Polling returns nothing to inspect here, so its log line is the only evidence the test has.
    manager.startPolling(AppSettings(), 3);
    EXPECT_EQ(capture.lines(), (QStringList {"[DJManager] not available in this build: checkEventPlaylist",
                                             "[DJManager] not available in this build: syncEventPlaylist",
                                             "[DJManager] not available in this build: startPolling"}));
    // The text must differ from the bare key, so an untranslated key used as the description fails
    // here.
    EXPECT_NE(UnavailableDJSoftwareManager::notAvailableError().description, QStringLiteral("djsoftware_not_available"));
}

TEST(NeighbourStandIns, ExportWithoutDJSoftwareFails)
{
    jukora::test::TestPreferences preferences;
    live::test::FakeEventService api;
    live::test::FakeTokens tokens;
    live::test::FakeNotifier notifier;
    UnavailableDJSoftwareManager dj;
    UnavailableCDJLibraryManager cdj;
    UnavailableCDJLog cdjLog;
    UnavailableContestService contests;
    UnavailableAdService ads;
    UnavailableOverlayServer overlay;
    AppSettings settings;
    settings.activeEventId = QStringLiteral("evt1");
    // Saved before SettingsStore is built on the same preferences, so evt1 is there whenever the
    // settings are read.
    settings.save(preferences.store());
    SettingsStore settingsStore(preferences.store());
    // Locals are destroyed in reverse order, so the services declared above outlive the store that
    // receives them.
    AppStore store(AppStoreServices {api, tokens, notifier, dj, cdj, cdjLog, contests, ads, overlay, preferences.store(),
                                     settingsStore, std::make_shared<live::test::ManualScheduler>()});
    // One confirmed request gives the export something to send, so an empty list cannot explain
    // the outcome.
    store.requestStore()->setRequests({live::test::makeRequest(1, RequestStatus::confirmed)});

    const std::optional<ExportFailure> failure = QCoro::waitFor(store.requests()->exportConfirmedRequests()).failure;
    // ASSERT rather than EXPECT, because the next check dereferences the optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(describe(*failure), UnavailableDJSoftwareManager::notAvailableError().description);
    // A failed export must leave request 1 unmarked, or it would look delivered.
    EXPECT_TRUE(store.exportedRequestIds().isEmpty());

    // The overlay never runs, so enabling it starts nothing that looks alive.
    OverlayConfig config;
    config.enabled = true;
    store.setOverlayConfig(config);
    // Started after the config is set, so the start line checked below can only come from later
    // calls.
    log::Capture capture;
    store.overlayFeed()->updateOverlayConfig();
    EXPECT_FALSE(overlay.isRunning());
    EXPECT_TRUE(capture.contains(QStringLiteral("[Overlay] not available in this build: start")));

    cdjLog.log(QStringLiteral("TAG"), QStringLiteral("text"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLog] not available in this build: log TAG text")));
}

// An explicit rekordboxId wins; otherwise sourceId serves, but only when the source is rekordbox.
TEST(NeighbourStandIns, RekordboxIdComesFromTheTrackRecord)
{
    Track fromRekordbox;
    fromRekordbox.id = 1;
    fromRekordbox.source = QStringLiteral("rekordbox");
    fromRekordbox.sourceId = QStringLiteral("123");
    Track withId;
    withId.id = 2;
    withId.source = QStringLiteral("rekordbox");
    withId.sourceId = QStringLiteral("123");
    withId.rekordboxId = QStringLiteral("456");
    Track serato;
    serato.id = 3;
    serato.source = QStringLiteral("serato");
    serato.sourceId = QStringLiteral("/music/a.mp3");
    const QList<Track> tracks {fromRekordbox, withId, serato};
    EXPECT_EQ(rekordboxIdOfTrack(1, tracks), QStringLiteral("123"));
    EXPECT_EQ(rekordboxIdOfTrack(2, tracks), QStringLiteral("456"));
    // Track 3 has a sourceId too, but it is a file path from serato, so the result is empty.
    EXPECT_FALSE(rekordboxIdOfTrack(3, tracks));
    // No track has id 4; an unknown id also gives an empty result.
    EXPECT_FALSE(rekordboxIdOfTrack(4, tracks));
}
