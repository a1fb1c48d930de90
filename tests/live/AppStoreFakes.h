#pragma once

// A rig that builds an AppStore on the fakes of its collaborators, for tests
// of the store itself (its construction, its wiring and the live channel).
// Tests of one live object build that object with LiveObjectsRig instead
// (LiveObjectsRig.h).

#include "FakeDJSoftware.h"
#include "FakeEventService.h"
#include "FakeNeighbours.h"
#include "FakeOverlay.h"
#include "LiveRecords.h"
#include "ManualScheduler.h"
#include "TestPreferences.h"

#include "live/AppStore.h"
#include "live/LiveChannelRouter.h"

namespace jukora::live::test {

// Everything an AppStore needs, faked, on a fresh preferences store.
struct AppStoreRig {
    jukora::test::TestPreferences preferences;
    FakeEventService api;
    FakeTokens tokens;
    FakeNotifier notifier;
    FakeDJManager dj;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeContests contests;
    FakeAds ads;
    FakeOverlay overlay;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppStore> store;

    // Stores the settings (active event "evt1" unless the test says otherwise)
    // and builds the settings store and the store.
    AppStore &make(AppSettings settings = defaultSettings());
    static AppSettings defaultSettings();
    platform::PreferencesStore &prefs() { return preferences.store(); }
};

// The live channel's router the store made: its handlers are installed by each
// connect's live-channel step, or by a test that starts from that step.
LiveChannelRouter &liveChannelOf(AppStore &store);

} // namespace jukora::live::test
