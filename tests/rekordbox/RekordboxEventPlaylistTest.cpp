// Confirming a request on the stand-in web service puts its track into the
// event playlist of a rekordbox database (a generated fixture), through the
// real manager, bridge, service and module.

#include "RekordboxFixture.h"

#include "AppStoreFakes.h"

#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "live/EventServiceApi.h"
#include "platform/SecretBackend.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include "StandInService.h"
#include "TestPreferences.h"
#include "Waits.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace jukora::djsoftware;

namespace {

constexpr auto kEventId = "rb-party";

std::optional<MusicRequest> requestTitled(const AppStore &store, const QString &title)
{
    for (const MusicRequest &request : store.requestStore()->requests()) {
        if (request.title == title)
            return request;
    }
    return std::nullopt;
}

} // namespace

TEST(RekordboxEventPlaylistTest, ConfirmedRequestsLandInTheRekordboxPlaylist)
{
    jukora::test::RekordboxFixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    jukora::test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    jukora::test::StandInService service;
    ASSERT_TRUE(service.start());
    settings.update([&](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::dedicated;
        s.dedicatedServerURL = service.base();
        s.activeEventId = QString::fromLatin1(kEventId);
        s.djName = QStringLiteral("DJ Live");
        s.djPin = QStringLiteral("2580");
        s.lastRekordboxPath = fixture.dbPath();
        s.lastRekordboxAppSupportPath = fixture.appSupportPath();
    });
    platform::MemorySecretBackend secrets;
    webservice::KeychainService keychain {secrets};
    webservice::UnavailableAppleSignIn apple;
    webservice::APIClient client;
    webservice::AuthStore auth {keychain, client, apple, settings};
    client.setTokenSource(&auth);
    APIClientEventService events {client};
    RekordboxBridge rekordbox(RekordboxService::shared(), [](const QStringList &) { return false; });
    SeratoBridge serato;
    VirtualDJBridge virtualDJ {1};
    DJSoftwareManager dj {DJSoftwareManagerParts {rekordbox, serato, virtualDJ, events, preferences.store(), settings,
                                                  nullptr, QString()}};
    FakeNotifier notifier;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeContests contests;
    FakeAds ads;
    FakeOverlay overlay;

    ASSERT_TRUE(service.signIn(auth, QStringLiteral("dj@example.com")));
    ASSERT_TRUE(service.createEvent(client, QString::fromLatin1(kEventId), QStringLiteral("DJ Live"),
                                    QStringLiteral("Summer Party")));
    // The event's library holds two tracks of the DJ's rekordbox collection.
    QJsonArray tracks;
    tracks.append(QJsonObject {{"title", "Track 5"}, {"artist", "Artist 5"}, {"rekordboxId", "1005"}});
    tracks.append(QJsonObject {{"title", "Track 7"}, {"artist", "Artist 2"}, {"rekordboxId", "1007"}});
    const auto imported = service.call("POST", QStringLiteral("/api/events/%1/tracks").arg(QString::fromLatin1(kEventId)),
                                       {{"tracks", tracks}}, *auth.bearerTokenForCurrentServer());
    ASSERT_LT(imported.status, 300) << imported.raw.toStdString();
    QList<SavedEvent> saved = SavedEvent::loadAll(preferences.store());
    if (saved.isEmpty()) {
        SavedEvent event;
        event.id = QString::fromLatin1(kEventId);
        event.eventName = QStringLiteral("Summer Party");
        event.djName = QStringLiteral("DJ Live");
        saved.append(event);
    }
    EventPreferences eventPreferences = saved.first().preferences.value_or(EventPreferences::defaults());
    eventPreferences.activeDjSoftware = QStringLiteral("rekordbox");
    saved.first().preferences = eventPreferences;
    SavedEvent::saveAll(saved, preferences.store());

    AppStore store(AppStoreServices {events, auth, notifier, dj, cdj, cdjLog, contests, ads, overlay,
                                     preferences.store(), settings, nullptr});
    QCoro::waitFor(store.connectToEvent());
    ASSERT_TRUE(store.isAuthenticated());
    QCoro::waitFor(store.refreshDJSoftware(QStringLiteral("Summer Party")));
    ASSERT_TRUE(dj.djSoftwarePlaylistId()) << dj.lastError().value_or(QString()).toStdString();
    const QString playlistId = *dj.djSoftwarePlaylistId();
    EXPECT_EQ(fixture.rows(QStringLiteral("SELECT Name FROM djmdPlaylist WHERE ID = ?"), {playlistId}).value(0),
              QVariantList {QStringLiteral("Summer Party")});

    const auto ask = [&service](const char *title, const char *artist, const char *device) {
        return service.guestPost(QString::fromLatin1(kEventId), QStringLiteral("requests"),
                                 {{"title", title}, {"artist", artist}, {"guestName", "Mia"},
                                  {"deviceId", device}, {"sessionId", QStringLiteral("session-") + device}});
    };
    ASSERT_EQ(ask("Track 7", "Artist 2", "device-aaaa").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestTitled(store, QStringLiteral("Track 7")).has_value(); }, jukora::test::kGiveUpMs));
    QCoro::waitFor(store.confirmRequest(*requestTitled(store, QStringLiteral("Track 7"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.playlistContent(playlistId) == QStringList {"1007"}; }, jukora::test::kGiveUpMs))
        << fixture.playlistContent(playlistId).join(u',').toStdString() << dj.lastError().value_or(QString()).toStdString();

    ASSERT_EQ(ask("Track 5", "Artist 5", "device-bbbb").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestTitled(store, QStringLiteral("Track 5")).has_value(); }, jukora::test::kGiveUpMs));
    QCoro::waitFor(store.confirmRequest(*requestTitled(store, QStringLiteral("Track 5"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.playlistContent(playlistId).size() == 2; }, jukora::test::kGiveUpMs))
        << dj.lastError().value_or(QString()).toStdString();
    QStringList content = fixture.playlistContent(playlistId);
    content.sort();
    EXPECT_EQ(content, (QStringList {"1005", "1007"}));
    EXPECT_EQ(dj.lastError(), std::nullopt);
    store.disconnectFromEvent();
}
