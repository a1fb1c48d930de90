// The fields of AppStore: which assignments notify, and the work that follows
// the assignment of the overlay configuration, the event and the track list.

#include "AppStoreFakes.h"

#include "model/LocalizedString.h"
#include "model/StoredDocument.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

// Sets up a settings record with one event and a non-default overlay setup, builds the store, then
// checks both sides: the values are readable from the store at once, while the fakes for overlay,
// player library and API have recorded no calls.
TEST(AppStoreState, ConstructionLoadsSettingsAndStartsNothing)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    OverlayConfig config;
    config.port = 9100;
    config.showGuestCount = true;
    // The configuration sits inside the settings record as encoded bytes, so the equality check
    // below also covers decoding them during construction.
    settings.overlayConfigData = json::encodeToBytes(config);
    AppStore &store = rig.make(settings);

    EXPECT_EQ(store.settings().activeEventId, QStringLiteral("evt1"));
    EXPECT_EQ(store.overlayConfig(), config);
    EXPECT_EQ(store.stats(), EventStats::empty());
    EXPECT_EQ(store.selectedNavigation(), AppStore::NavigationItem::dashboard);
    EXPECT_FALSE(store.event());
    // The overlay server keeps its own default until told otherwise, nothing is pushed or started.
    EXPECT_EQ(rig.overlay.config, OverlayConfig());
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    EXPECT_TRUE(rig.overlay.started.isEmpty());
    EXPECT_TRUE(rig.cdj.calls.isEmpty());
    EXPECT_TRUE(rig.api.calls.isEmpty());
    // A pending entry here would mean that construction alone had queued delayed work on the
    // scheduler.
    EXPECT_EQ(rig.scheduler->pendingCount(), 0u);
}

// Each spy is created just before its own assignments, so its count covers those steps only.
TEST(AppStoreState, ValueFieldsNotifyOnlyOnChange)
{
    AppStoreRig rig;
    AppStore &store = rig.make();

    QSignalSpy navigation(&store, &AppStore::selectedNavigationChanged);
    // Dashboard is already the selection after construction, so this assignment changes nothing
    // and must stay silent.
    store.setSelectedNavigation(AppStore::NavigationItem::dashboard);
    EXPECT_EQ(navigation.count(), 0);
    store.setSelectedNavigation(AppStore::NavigationItem::moderation);
    EXPECT_EQ(navigation.count(), 1);

    QSignalSpy exported(&store, &AppStore::exportedRequestIdsChanged);
    // The ids form a set that starts empty: assigning {} changes nothing, {1, 2} is the one
    // change, and {2, 1} is equal because order does not count. That gives one signal for three
    // assignments.
    store.setExportedRequestIds({});
    store.setExportedRequestIds({1, 2});
    store.setExportedRequestIds({2, 1});
    EXPECT_EQ(exported.count(), 1);

    // Settings follow the settings store: an unchanged record notifies no one,
    // a change notifies once and is stored at once.
    QSignalSpy settings(&store, &AppStore::settingsChanged);
    rig.settings->update([](AppSettings &s) { s.djName = QStringLiteral("DJ Test"); });
    EXPECT_EQ(settings.count(), 0);
    rig.settings->update([](AppSettings &s) { s.djName = QStringLiteral("Other"); });
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(store.settings().djName, QStringLiteral("Other"));
    // Loading afresh from the preferences, rather than asking the store, shows that the new name
    // was written and not merely held in memory.
    EXPECT_EQ(AppSettings::load(rig.prefs()).djName, QStringLiteral("Other"));

    // The guest count changes only through the live channel, and only by the
    // active event's channel.
    rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); });
    // The signals below are emitted by hand on the store's socket object, with no connection
    // opened. They reach the store only once these callbacks are set up.
    liveChannelOf(store).setupWebSocketCallbacks();
    QSignalSpy guests(&store, &AppStore::guestCountChanged);
    // The count starts at 0, so a report of 0 for the active event is no change.
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 0);
    EXPECT_EQ(guests.count(), 0);
    // The value 9 would be a change, so silence here shows that the event id decides: evt0 is not
    // the active event evt1.
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt0"), 9);
    EXPECT_EQ(guests.count(), 0);
    // The first 5 replaces 0 and notifies; the second equals the stored value and does not, so the
    // spy ends at 1.
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 5);
    Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 5);
    EXPECT_EQ(guests.count(), 1);
}

// Unlike the fields that compare first, these three signal even when the new value equals the old
// one. Code listening to them must cope with repeated notifications.
TEST(AppStoreState, EventStatsAndUpdateNotifyOnEveryAssignment)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    QSignalSpy event(&store, &AppStore::eventChanged);
    QSignalSpy stats(&store, &AppStore::statsChanged);
    QSignalSpy update(&store, &AppStore::availableUpdateChanged);
    // Both rounds assign what the store already holds, no event and empty stats, yet each spy
    // counts 2.
    for (int i = 0; i < 2; ++i) {
        store.setEvent(std::nullopt);
        store.setStats(EventStats::empty());
        store.setAvailableUpdate(std::nullopt);
    }
    EXPECT_EQ(event.count(), 2);
    EXPECT_EQ(stats.count(), 2);
    EXPECT_EQ(update.count(), 2);
    // Read through Qt's property system, a missing event appears as a null variant rather than a
    // default-built event.
    EXPECT_TRUE(store.property("event").isNull());
}

// Only the change signal depends on a difference. The broadcast and the write to the preferences
// happen on every assignment.
TEST(AppStoreState, EqualOverlayConfigStillReachesServerAndSettings)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    QSignalSpy changed(&store, &AppStore::overlayConfigChanged);

    OverlayConfig config = store.overlayConfig();
    store.setOverlayConfig(config);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(rig.overlay.broadcasts.size(), 1);
    EXPECT_EQ(rig.overlay.broadcasts.first().type, OverlayEventType::config);
    EXPECT_EQ(rig.overlay.broadcasts.first().config, config);
    EXPECT_EQ(AppSettings::load(rig.prefs()).overlayConfig(), config);
    // Equality alone could be met by defaults standing in for a missing record; non-empty bytes
    // prove that one was written.
    EXPECT_FALSE(AppSettings::load(rig.prefs()).overlayConfigData.isEmpty());

    config.port = 9001;
    store.setOverlayConfig(config);
    EXPECT_EQ(changed.count(), 1);
    // A real change must arrive in three places with the same port: the overlay server, the
    // settings held by the store and the stored preferences.
    EXPECT_EQ(rig.overlay.config.port, 9001);
    EXPECT_EQ(store.settings().overlayConfig().port, 9001);
    EXPECT_EQ(AppSettings::load(rig.prefs()).overlayConfig().port, 9001);
}

TEST(AppStoreState, UndecodableOverlayConfigIsKeptBeforeTheFirstChangeReplacesIt)
{
    // Written by a build that lacked one key: it reads as the defaults, and
    // the first change must not lose its saved themes silently.
    QJsonObject stored = OverlayConfig().toJson();
    stored.remove(QStringLiteral("sponsorScale"));
    // This value survives only in the raw bytes, since the decoded configuration falls back to
    // defaults as a whole, not just for the missing key.
    stored.insert(QStringLiteral("sponsorName"), QStringLiteral("Club Mate"));
    const QByteArray old = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.overlayConfigData = old;
    AppStoreRig rig;
    AppStore &store = rig.make(settings);
    EXPECT_EQ(store.overlayConfig(), OverlayConfig());

    OverlayConfig changed = store.overlayConfig();
    changed.port = 9100;
    store.setOverlayConfig(changed);
    const QStringList copies = unreadableCopyKeys(rig.prefs(), QStringLiteral("overlayConfigData.unreadable"));
    ASSERT_EQ(copies.size(), 1);
    // The copy must match the old record byte for byte, because the new configuration has by now
    // taken its place under the original key.
    EXPECT_EQ(rig.prefs().bytes(copies.first()), old);
    EXPECT_EQ(AppSettings::load(rig.prefs()).overlayConfig().port, 9100);

    store.setOverlayConfig(changed);  // what is stored now reads: no further copy
    EXPECT_EQ(unreadableCopyKeys(rig.prefs(), QStringLiteral("overlayConfigData.unreadable")).size(), 1);
}

TEST(AppStoreState, EventDrivesOverlayLiveDataAndLibraryOnlineFlag)
{
    const struct {
        const char *name;
        std::optional<bool> isActive; // nothing: no event
        bool liveData;
        QString online;
    } cases[] = {
        {"no event", std::nullopt, true, QStringLiteral("setEventOnline 0")},
        {"offline event", false, false, QStringLiteral("setEventOnline 0")},
        {"online event", true, true, QStringLiteral("setEventOnline 1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppStore &store = rig.make();
        // Starting from the opposite value means the check passes only if setEvent really writes
        // the flag.
        rig.overlay.liveData = !c.liveData;
        std::optional<DJEvent> event;
        if (c.isActive) {
            event = DJEvent();
            event->isActive = *c.isActive;
        }
        store.setEvent(event);
        EXPECT_EQ(rig.overlay.liveData, c.liveData);
        // Comparing the whole list also rules out extra calls: one assignment leads to exactly one
        // online message. Without an event the library goes offline although live data is on, so
        // the two flags cannot be derived from each other.
        EXPECT_EQ(rig.cdj.calls, QStringList {c.online});
    }
}

TEST(AppStoreState, TrackListSyncsTheLibraryWhenTheSourceIsOn)
{
    Track track;
    track.id = 3;
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "source on" : "source off");
        AppStoreRig rig;
        AppSettings settings = AppStoreRig::defaultSettings();
        settings.cdjLibraryEnabled = enabled;
        AppStore &store = rig.make(settings);
        QSignalSpy changed(&store, &AppStore::cachedTracksChanged);
        store.setCachedTracks({track});
        // The repeated, equal list raises no second signal but still requests a sync, hence one
        // signal and two syncs with the source on, and none with it off.
        store.setCachedTracks({track});
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(rig.cdj.calls.count(QStringLiteral("scheduleSync 0 1")), enabled ? 2 : 0);
    }
}

TEST(AppStoreState, ExportErrorTexts)
{
    jukora::test::TestPreferences preferences;
    const ExportError running = ExportError::djSoftwareRunning(QStringLiteral("Rekordbox"));
    EXPECT_EQ(running.description(),
              localizedString(QStringLiteral("export_error_dj_software_running")).arg(QStringLiteral("Rekordbox")));
    // If the text had no placeholder, both sides of the comparison above would lack the name and
    // still agree, so its presence is checked separately.
    EXPECT_TRUE(running.description().contains(QStringLiteral("Rekordbox")));
    EXPECT_NE(running, ExportError::djSoftwareRunning(QStringLiteral("Serato")));
    EXPECT_EQ(ExportError::noRequests().description(), localizedString(QStringLiteral("export_error_no_requests")));
    // A lookup that merely handed back its key would satisfy the previous line on both sides; this
    // one demands a real text.
    EXPECT_NE(ExportError::noRequests().description(), QStringLiteral("export_error_no_requests"));
}
