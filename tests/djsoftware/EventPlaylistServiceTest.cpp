// Confirming a request on the stand-in web service puts its track into the
// event playlist of the DJ program the event uses: a Serato crate, then,
// after the DJ switches the event to VirtualDJ, a VirtualDJ list.

#include "AppStoreFakes.h"
#include "DJTestSupport.h"
#include "FakeRekordboxBridge.h"

#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJFiles.h"
#include "live/EventServiceApi.h"
#include "platform/SecretBackend.h"
#include "platform/StoredPath.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include "StandInService.h"
#include "TestPreferences.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;

namespace {

constexpr auto kPartyId = "dj-party";

std::optional<MusicRequest> requestNamed(const AppStore &store, const QString &title)
{
    for (const MusicRequest &request : store.requestStore()->requests()) {
        if (request.title == title)
            return request;
    }
    return std::nullopt;
}

} // namespace

class EventPlaylistServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_service.start());
        m_settings.update([this](AppSettings &s) {
            s.developerModeEnabled = true;
            s.serverMode = ServerMode::dedicated;
            s.dedicatedServerURL = m_service.base();
            s.activeEventId = QString::fromLatin1(kPartyId);
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
            s.lastSeratoPath = m_serato.path();
            s.lastVirtualDJBookmark = platform::storedPathData(m_virtualDJHome.path());
        });
        m_client.setTokenSource(&m_auth);
    }

    void useSoftware(const QString &software)
    {
        QList<SavedEvent> events = SavedEvent::loadAll(m_preferences.store());
        if (events.isEmpty()) {
            SavedEvent saved;
            saved.id = QString::fromLatin1(kPartyId);
            saved.eventName = QStringLiteral("Summer Party");
            saved.djName = QStringLiteral("DJ Live");
            events.append(saved);
        }
        EventPreferences preferences = events.first().preferences.value_or(EventPreferences::defaults());
        preferences.activeDjSoftware = software;
        events.first().preferences = preferences;
        SavedEvent::saveAll(events, m_preferences.store());
    }

    QString musicFile(const QString &name) const { return m_music.filePath(name); }

    jukora::test::TestPreferences m_preferences;
    SettingsStore m_settings {m_preferences.store()};
    jukora::test::StandInService m_service;
    platform::MemorySecretBackend m_secrets;
    webservice::KeychainService m_keychain {m_secrets};
    webservice::UnavailableAppleSignIn m_apple;
    webservice::APIClient m_client;
    webservice::AuthStore m_auth {m_keychain, m_client, m_apple, m_settings};
    APIClientEventService m_events {m_client};
    QTemporaryDir m_music;
    QTemporaryDir m_serato;
    QTemporaryDir m_virtualDJHome;
    FakeRekordboxBridge m_rekordbox;
    SeratoBridge m_seratoBridge;
    VirtualDJBridge m_virtualDJBridge {1};
    DJSoftwareManager m_dj {DJSoftwareManagerParts {m_rekordbox, m_seratoBridge, m_virtualDJBridge, m_events,
                                                    m_preferences.store(), m_settings, nullptr, QString()}};
    FakeNotifier m_notifier;
    FakeCDJLibrary m_cdj;
    FakeCDJLog m_cdjLog;
    FakeContests m_contests;
    FakeAds m_ads;
    FakeOverlay m_overlay;
};

TEST_F(EventPlaylistServiceTest, ConfirmedRequestsLandInTheEventPlaylist)
{
    ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
    ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(kPartyId), QStringLiteral("DJ Live"),
                                      QStringLiteral("Summer Party")));
    // The event's library: two tracks with files on this computer.
    QJsonArray tracks;
    for (const char *title : {"First Song", "Second Song"}) {
        const QString file = musicFile(QString::fromLatin1(title) + QStringLiteral(".mp3"));
        writeBytes(file, "audio");
        tracks.append(QJsonObject {{"title", title}, {"artist", "Guest Artist"}, {"folderPath", file}});
    }
    const auto imported = m_service.call("POST", QStringLiteral("/api/events/%1/tracks").arg(QString::fromLatin1(kPartyId)),
                                         {{"tracks", tracks}}, *m_auth.bearerTokenForCurrentServer());
    ASSERT_LT(imported.status, 300) << imported.raw.toStdString();
    useSoftware(QStringLiteral("serato"));

    AppStore store(AppStoreServices {m_events, m_auth, m_notifier, m_dj, m_cdj, m_cdjLog, m_contests, m_ads, m_overlay,
                                     m_preferences.store(), m_settings, nullptr});
    QCoro::waitFor(store.connectToEvent());
    ASSERT_TRUE(store.isAuthenticated());
    ASSERT_EQ(store.cachedTracks().size(), 2);
    QCoro::waitFor(store.refreshDJSoftware(QStringLiteral("Summer Party")));
    const QString crate = m_serato.filePath(QStringLiteral("SubCrates/Jukora%%Summer Party.crate"));
    EXPECT_EQ(m_dj.djSoftwarePlaylistId(), crate);
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList());

    auto ask = [this](const char *title, const char *device) {
        return m_service.guestPost(QString::fromLatin1(kPartyId), QStringLiteral("requests"),
                                   {{"title", title}, {"artist", "Guest Artist"}, {"guestName", "Mia"},
                                    {"deviceId", device}, {"sessionId", QStringLiteral("session-") + device}});
    };
    ASSERT_EQ(ask("First Song", "device-aaaa").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestNamed(store, QStringLiteral("First Song")).has_value(); }, 5000));
    const MusicRequest first = *requestNamed(store, QStringLiteral("First Song"));
    ASSERT_NE(first.trackId, 0);
    QCoro::waitFor(store.confirmRequest(first));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {musicFile(QStringLiteral("First Song.mp3")).mid(1)});
    EXPECT_EQ(m_dj.lastError(), std::nullopt);

    // The DJ moves the event to VirtualDJ: a list of its own, the crate is left
    // alone. The changed request list brings the confirmed requests in order
    // into the new list, so it holds both tracks.
    useSoftware(QStringLiteral("virtualdj"));
    QCoro::waitFor(store.refreshDJSoftware(QStringLiteral("Summer Party")));
    const QString list = m_virtualDJHome.filePath(QStringLiteral("MyLists/Jukora Summer Party.vdjfolder"));
    EXPECT_EQ(m_dj.djSoftwarePlaylistId(), list);
    ASSERT_EQ(ask("Second Song", "device-bbbb").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestNamed(store, QStringLiteral("Second Song")).has_value(); }, 5000));
    QCoro::waitFor(store.confirmRequest(*requestNamed(store, QStringLiteral("Second Song"))));
    ASSERT_TRUE(QTest::qWaitFor([&list] { return vdjfiles::readFolder(list).size() == 2; }, 5000));
    QStringList paths;
    for (const VDJFolderSong &song : vdjfiles::readFolder(list))
        paths.append(song.path);
    paths.sort();
    EXPECT_EQ(paths, (QStringList {musicFile(QStringLiteral("First Song.mp3")), musicFile(QStringLiteral("Second Song.mp3"))}));
    EXPECT_TRUE(wellFormedXml(list));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {musicFile(QStringLiteral("First Song.mp3")).mid(1)});

    const EventPreferences stored = *SavedEvent::loadAll(m_preferences.store()).first().preferences;
    EXPECT_EQ(stored.djSoftwarePlaylistIds.value(QStringLiteral("serato")), crate);
    EXPECT_EQ(stored.djSoftwarePlaylistIds.value(QStringLiteral("virtualdj")), list);
    store.disconnectFromEvent();
}
