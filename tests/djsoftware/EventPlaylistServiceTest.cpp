// Confirming a request on the stand-in web service puts its track into the
// event playlist of the DJ program the event uses: a Serato crate, then,
// after the DJ switches the event to VirtualDJ, a VirtualDJ list.

#include "DJTestSupport.h"
#include "FakeRekordboxBridge.h"

#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJFiles.h"
#include "platform/StoredPath.h"

#include "StandInAppStoreTest.h"
#include "Waits.h"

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

// The settings, the saved event and the web service all have to use this same id to mean one
// event.
constexpr auto kPartyId = "dj-party";

// Returns a copy of the first request with this title, or nothing while it has not arrived, so
// tests can poll it. Titles must differ within a test, as a second request of the same name would
// not be found.
std::optional<MusicRequest> requestNamed(const AppStore &store, const QString &title)
{
    for (const MusicRequest &request : store.requestStore()->requests()) {
        if (request.title == title)
            return request;
    }
    return std::nullopt;
}

} // namespace

class EventPlaylistServiceTest : public StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(false, [this](AppSettings &s) {
            s.activeEventId = QString::fromLatin1(kPartyId);
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
            s.lastSeratoPath = m_serato.path();
            // The VirtualDJ folder is stored in the encoded form of storedPathData, whereas the
            // Serato path above is plain text.
            s.lastVirtualDJBookmark = platform::storedPathData(m_virtualDJHome.path());
        }));
    }

    // Switches the program by rewriting the saved event, creating it on the first call. A running
    // store is not told, so refreshDJSoftware has to be called afterwards.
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
        // Starts from the stored preferences and falls back to defaults only if there are none.
        // This keeps the playlist ids saved for the other program across a switch.
        EventPreferences preferences = events.first().preferences.value_or(EventPreferences::defaults());
        preferences.activeDjSoftware = software;
        events.first().preferences = preferences;
        SavedEvent::saveAll(events, m_preferences.store());
    }

    QString musicFile(const QString &name) const { return m_music.filePath(name); }

    QTemporaryDir m_music;
    QTemporaryDir m_serato;
    QTemporaryDir m_virtualDJHome;
    FakeRekordboxBridge m_rekordbox;
    SeratoBridge m_seratoBridge;
    VirtualDJBridge m_virtualDJBridge {1};
    // Declared after the bridges because it is built from them: members are created in the order
    // of declaration and destroyed in reverse.
    DJSoftwareManager m_dj {DJSoftwareManagerParts {m_rekordbox, m_seratoBridge, m_virtualDJBridge, m_events,
                                                    m_preferences.store(), m_settings, nullptr, QString()}};
};

TEST_F(EventPlaylistServiceTest, ConfirmedRequestsLandInTheEventPlaylist)
{
    // Signing in and creating the event come first, since the track import below needs both the
    // token and the event.
    ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
    ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(kPartyId), QStringLiteral("DJ Live"),
                                      QStringLiteral("Summer Party")));
    // The event's library: two tracks with files on this computer.
    QJsonArray tracks;
    // Each title also names its file, so "First Song" becomes First Song.mp3 in the music folder,
    // and that path travels to the service as folderPath.
    for (const char *title : {"First Song", "Second Song"}) {
        const QString file = musicFile(QString::fromLatin1(title) + QStringLiteral(".mp3"));
        writeBytes(file, "audio");
        tracks.append(QJsonObject {{"title", title}, {"artist", "Guest Artist"}, {"folderPath", file}});
    }
    const auto imported = m_service.call("POST", QStringLiteral("/api/events/%1/tracks").arg(QString::fromLatin1(kPartyId)),
                                         {{"tracks", tracks}}, *m_auth.bearerTokenForCurrentServer());
    ASSERT_LT(imported.status, 300) << imported.raw.toStdString();
    useSoftware(QStringLiteral("serato"));

    AppStore store(services(m_dj));
    QCoro::waitFor(store.session()->connectToEvent());
    ASSERT_TRUE(store.isAuthenticated());
    ASSERT_EQ(store.cachedTracks().size(), 2);
    QCoro::waitFor(store.deck()->refreshDJSoftware(QStringLiteral("Summer Party")));
    // Serato reads the %% in a crate's file name as the step from a parent crate to its child,
    // here Summer Party inside Jukora.
    const QString crate = m_serato.filePath(QStringLiteral("SubCrates/Jukora%%Summer Party.crate"));
    EXPECT_EQ(m_dj.djSoftwarePlaylistId(), crate);
    // The crate is already written before any request is confirmed, and it reads as an empty list
    // rather than as no crate.
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList());

    // Sends a request as a guest would, with title and artist but no track id. The session id is
    // derived from the device, so "device-aaaa" gives "session-device-aaaa", and two devices count
    // as two guests.
    auto ask = [this](const char *title, const char *device) {
        return m_service.guestPost(QString::fromLatin1(kPartyId), QStringLiteral("requests"),
                                   {{"title", title}, {"artist", "Guest Artist"}, {"guestName", "Mia"},
                                    {"deviceId", device}, {"sessionId", QStringLiteral("session-") + device}});
    };
    ASSERT_EQ(ask("First Song", "device-aaaa").status, 201);
    // The service has accepted the request, but the store learns of it later, so this keeps the
    // event loop running until it shows up or the time limit ends.
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestNamed(store, QStringLiteral("First Song")).has_value(); }, jukora::test::kGiveUpMs));
    const MusicRequest first = *requestNamed(store, QStringLiteral("First Song"));
    // The guest sent no track id, so a value other than 0 must have come from matching the request
    // with the imported library.
    ASSERT_NE(first.trackId, 0);
    QCoro::waitFor(store.requests()->confirmRequest(first));
    // The crate holds the path without its leading slash, hence mid(1): /tmp/a/First Song.mp3 is
    // stored as tmp/a/First Song.mp3. The VirtualDJ list further down keeps the full path.
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {musicFile(QStringLiteral("First Song.mp3")).mid(1)});
    EXPECT_EQ(m_dj.lastError(), std::nullopt);

    // The DJ moves the event to VirtualDJ: a list of its own, the crate is left
    // alone. The changed request list brings the confirmed requests in order
    // into the new list, so it holds both tracks.
    useSoftware(QStringLiteral("virtualdj"));
    QCoro::waitFor(store.deck()->refreshDJSoftware(QStringLiteral("Summer Party")));
    const QString list = m_virtualDJHome.filePath(QStringLiteral("MyLists/Jukora Summer Party.vdjfolder"));
    EXPECT_EQ(m_dj.djSoftwarePlaylistId(), list);
    ASSERT_EQ(ask("Second Song", "device-bbbb").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return requestNamed(store, QStringLiteral("Second Song")).has_value(); }, jukora::test::kGiveUpMs));
    QCoro::waitFor(store.requests()->confirmRequest(*requestNamed(store, QStringLiteral("Second Song"))));
    // Waiting for the second confirmation does not cover the first song, which was confirmed under
    // Serato and reaches this list by another way, so the file is read again until it holds two.
    ASSERT_TRUE(QTest::qWaitFor([&list] { return vdjfiles::readFolder(list).size() == 2; }, jukora::test::kGiveUpMs));
    QStringList paths;
    for (const VDJFolderSong &song : vdjfiles::readFolder(list))
        paths.append(song.path);
    // Sorting makes the comparison independent of the order in the file; only the set of paths is
    // checked here.
    paths.sort();
    EXPECT_EQ(paths, (QStringList {musicFile(QStringLiteral("First Song.mp3")), musicFile(QStringLiteral("Second Song.mp3"))}));
    EXPECT_TRUE(wellFormedXml(list));
    // The crate must still hold just the first song: nothing confirmed after the switch may reach
    // it.
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {musicFile(QStringLiteral("First Song.mp3")).mid(1)});

    // Read back from the store, not from memory. Both ids are kept side by side under the raw
    // program name, so the switch to VirtualDJ has not overwritten the crate.
    const EventPreferences stored = *SavedEvent::loadAll(m_preferences.store()).first().preferences;
    EXPECT_EQ(stored.djSoftwarePlaylistIds.value(QStringLiteral("serato")), crate);
    EXPECT_EQ(stored.djSoftwarePlaylistIds.value(QStringLiteral("virtualdj")), list);
    store.session()->disconnectFromEvent();
}
