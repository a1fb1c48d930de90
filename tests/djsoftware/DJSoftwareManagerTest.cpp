// The DJ software manager with a fake rekordbox bridge, real Serato and
// VirtualDJ bridges on temporary folders, a fake VirtualDJ on a loopback
// port and a manual clock for polling.

#include "FakeEventService.h"
#include "DJTestSupport.h"
#include "FakeHttpServer.h"
#include "FakeRekordboxBridge.h"
#include "ManualScheduler.h"

#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/VirtualDJFiles.h"
#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"
#include "platform/StoredPath.h"

#include "TestPreferences.h"
#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;
using namespace std::chrono_literals;
using jukora::live::test::FakeEventService;
using jukora::live::test::ManualScheduler;
using jukora::test::FakeHttpServer;

namespace {

// Used both as the active event id in the settings and as the id of the saved event. The two must
// match, because the manager finds the chosen program through the saved event with the active id.
constexpr auto kEvent = "ev-1";

// Only the id, the track link and the votes matter to these tests. The title is derived from the
// id, so request 10 is called "Song 10".
MusicRequest requestFor(qint64 id, qint64 trackId, qint64 votes)
{
    MusicRequest r;
    r.id = id;
    r.trackId = trackId;
    r.voteCount = votes;
    r.title = QStringLiteral("Song %1").arg(id);
    return r;
}

// Stamps the current time, so two calls with the same title and artist still differ in their
// detection time. The polling test uses this to tell a new sample from a new song.
DJNowPlaying playing(const QString &title, const QString &artist)
{
    return {title, artist, QDateTime::currentDateTimeUtc()};
}

// Takes its argument by value, so the coroutine frame owns a copy and the caller may change its
// own variable afterwards. It never suspends, so the answer is ready as soon as the call returns.
QCoro::Task<DJResult<std::optional<DJNowPlaying>>> answerNow(std::optional<DJNowPlaying> answer)
{
    co_return answer;
}

} // namespace

// Fixture holding everything a manager is built from. Member order matters: the settings need the
// preferences' store, the VirtualDJ bridge needs the port of a server that is already up, and the
// manager comes last so that it is destroyed before the bridges, the settings and the clock.
class DJSoftwareManagerTest : public ::testing::Test {
protected:
    // Each test starts with one active event that uses rekordbox. A test for another program calls
    // useSoftware again and takes a fresh settings() copy where it needs one.
    void SetUp() override
    {
        m_settings.update([](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEvent); });
        useSoftware(QStringLiteral("rekordbox"));
    }

    // The active event, stored with the DJ software's raw value.
    void useSoftware(const std::optional<QString> &software)
    {
        SavedEvent event;
        event.id = QString::fromLatin1(kEvent);
        event.eventName = QStringLiteral("Summer Party");
        // Starts from the defaults on each call, so playlist ids that an earlier check stored are
        // not carried over into the event written here.
        EventPreferences preferences = EventPreferences::defaults();
        preferences.activeDjSoftware = software;
        event.preferences = preferences;
        SavedEvent::saveAll({event}, m_preferences.store());
    }

    // Reads back from the store and not from the manager, so a test sees what was really saved. It
    // dereferences the first event's preferences, so at least one event with preferences must be
    // stored.
    EventPreferences storedPreferences()
    {
        return *SavedEvent::loadAll(m_preferences.store()).first().preferences;
    }

    // Builds the manager on the first call only, which lets a test prepare folders, fakes and
    // settings before. A scheduler passed later, when a manager exists, is ignored; tests that
    // loop over cases reset m_manager to get a new one.
    DJSoftwareManager &manager(std::shared_ptr<live::Scheduler> scheduler = nullptr)
    {
        if (!m_manager) {
            m_manager = std::make_unique<DJSoftwareManager>(DJSoftwareManagerParts {
                m_rekordbox, m_serato, m_virtualDJ, m_api, m_preferences.store(), m_settings,
                scheduler ? scheduler : m_clock, m_home.path()});
        }
        return *m_manager;
    }

    // Returns a copy of the settings as they are now. A copy taken before an update keeps the old
    // active event, so tests call this again after each change they want the manager to be given.
    AppSettings settings() const { return m_settings.current(); }

    jukora::test::TestPreferences m_preferences;
    SettingsStore m_settings {m_preferences.store()};
    QTemporaryDir m_home;
    FakeHttpServer m_vdjServer;
    FakeRekordboxBridge m_rekordbox;
    SeratoBridge m_serato;
    // The port comes from the running fake server, so m_vdjServer has to be declared above this
    // member.
    VirtualDJBridge m_virtualDJ {QUrl(m_vdjServer.baseUrl()).port()};
    FakeEventService m_api;
    std::shared_ptr<ManualScheduler> m_clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<DJSoftwareManager> m_manager;
};

TEST(DJSoftwareManagerRules, PlaylistPositionAndBridgeTrackIds)
{
    // Votes 5, 3, 3, 1 at indexes 0 to 3. A new request with 3 votes goes to 1, ahead of its
    // equals; request 3, which is in the list already, gets its own place 2; a request with no
    // votes goes behind all four, at 4.
    const QList<MusicRequest> list {requestFor(1, 0, 5), requestFor(2, 0, 3), requestFor(3, 0, 3), requestFor(4, 0, 1)};
    EXPECT_EQ(DJSoftwareManager::playlistPosition(requestFor(9, 0, 3), list), 1);
    EXPECT_EQ(DJSoftwareManager::playlistPosition(list.at(2), list), 2);
    EXPECT_EQ(DJSoftwareManager::playlistPosition(requestFor(9, 0, 0), list), 4);

    // An empty rekordboxId must not pass for an id, and the sourceId "abc" must not stand in for
    // it because the track comes from another source. The next track, with no source set, does
    // give its sourceId "42".
    Track spotify;
    spotify.rekordboxId = QString();
    spotify.source = QStringLiteral("spotify");
    spotify.sourceId = QStringLiteral("abc");
    Track rekordbox;
    rekordbox.sourceId = QStringLiteral("42");
    Track file;
    file.folderPath = QStringLiteral("/Users/dj/a.mp3");
    Track relative;
    relative.source = QStringLiteral("serato");
    relative.sourceId = QStringLiteral("/m/b.mp3");
    struct Case {
        DJSoftwareType software;
        Track track;
        std::optional<QString> id;
    };
    // The same file has a different id in each program: for Serato "/Users/dj/a.mp3" loses its
    // leading slash, for VirtualDJ the path stays whole. A Serato track's sourceId is cut the same
    // way when there is no folder path. Spotify as the program gives no id even for a Spotify
    // track.
    const QList<Case> cases {
        {DJSoftwareType::rekordbox, spotify, std::nullopt},
        {DJSoftwareType::rekordbox, rekordbox, QStringLiteral("42")},
        {DJSoftwareType::serato, file, QStringLiteral("Users/dj/a.mp3")},
        {DJSoftwareType::serato, relative, QStringLiteral("m/b.mp3")},
        {DJSoftwareType::virtualDJ, file, QStringLiteral("/Users/dj/a.mp3")},
        {DJSoftwareType::spotify, spotify, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DJSoftwareManager::bridgeTrackId(c.software, c.track), c.id) << rawValue(c.software).toStdString();
}

TEST_F(DJSoftwareManagerTest, ConfigureFindsFoldersAndPicksTheBridge)
{
    // The fake reports a file, but the bridge is expected to be set to the folder around it,
    // "/found/rekordbox6". Nothing has to exist at these paths for the status to be autoDetected.
    m_rekordbox.foundDatabase = QStringLiteral("/found/rekordbox6/master.db");
    m_rekordbox.foundAppSupport = QStringLiteral("/found/support");
    // The manager got m_home as its home folder, so detection finds the folder made here and does
    // not depend on what the machine running the test has installed.
    QDir(m_home.path()).mkpath(QStringLiteral("Music/_Serato_"));
    DJSoftwareManager &dj = manager();
    // Until configure has run, the status is the default one, whatever could be found on disk.
    EXPECT_EQ(dj.rekordboxBridgeStatus(), BridgeStatus {});
    dj.configure(settings());
    EXPECT_EQ(dj.rekordboxBridgeStatus().kind, BridgeStatus::Kind::autoDetected);
    EXPECT_EQ(m_rekordbox.dbPath(), QStringLiteral("/found/rekordbox6"));
    EXPECT_EQ(dj.seratoBridgeStatus().kind, BridgeStatus::Kind::autoDetected);
    EXPECT_EQ(m_serato.basePath(), m_home.filePath(QStringLiteral("Music/_Serato_")));
    EXPECT_EQ(dj.virtualDJBridgeStatus().kind, BridgeStatus::Kind::notConfigured);

    // A picked rekordbox folder with its database in it; a typed path that cannot be read.
    QTemporaryDir picked;
    writeBytes(picked.filePath(QStringLiteral("master.db")), "x");
    m_settings.update([&picked](AppSettings &s) { s.lastRekordboxBookmark = platform::storedPathData(picked.path()); });
    dj.configure(settings());
    // With a picked folder the path handed to the bridge includes the file name, while detection
    // above handed over only the folder. The picked folder also wins over the database the fake
    // still reports as found.
    EXPECT_EQ(m_rekordbox.dbPath(), picked.filePath(QStringLiteral("master.db")));
    EXPECT_EQ(dj.rekordboxBridgeStatus().kind, BridgeStatus::Kind::configured);
    // The bookmark is cleared along with setting the typed path, so the typed path alone decides
    // the outcome.
    m_settings.update([](AppSettings &s) {
        s.lastRekordboxBookmark.clear();
        s.lastRekordboxPath = QStringLiteral("/nowhere/master.db");
        s.lastVirtualDJPath = QStringLiteral("/nowhere/VirtualDJ");
    });
    dj.configure(settings());
    // A typed path that cannot be read is kept and reported as accessDenied. It does not fall back
    // to the detected database, although the fake still offers one.
    EXPECT_EQ(m_rekordbox.dbPath(), QStringLiteral("/nowhere/master.db"));
    EXPECT_EQ(dj.rekordboxBridgeStatus().kind, BridgeStatus::Kind::accessDenied);
    EXPECT_EQ(dj.virtualDJBridgeStatus().kind, BridgeStatus::Kind::accessDenied);

    EXPECT_EQ(dj.activeBridge(settings()), &m_rekordbox);
    // An event set to Apple Music is served by the VirtualDJ bridge, so more than one raw value
    // can lead to the same bridge.
    useSoftware(QStringLiteral("applemusic"));
    EXPECT_EQ(dj.activeBridge(settings()), &m_virtualDJ);
    // Raw values must match exactly: "serato" names a program, but "Serato" and the empty string
    // do not, and the result is a null bridge rather than a default one.
    for (const char *none : {"", "Serato"}) {
        useSoftware(QString::fromLatin1(none));
        EXPECT_EQ(dj.activeBridge(settings()), nullptr) << none;
    }
    // The active id now belongs to no saved event, so there are no preferences to read a program
    // from.
    m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("elsewhere"); });
    EXPECT_EQ(dj.activeBridge(settings()), nullptr);
}

TEST_F(DJSoftwareManagerTest, RefreshShowsWhatEachProgramHolds)
{
    QTemporaryDir serato;
    // Empty files are enough here, because the crates are counted by file and not by content.
    writeBytes(serato.filePath(QStringLiteral("Subcrates/a.crate")), "");
    writeBytes(serato.filePath(QStringLiteral("Subcrates/b.crate")), "");
    QTemporaryDir vdj;
    // Two folder files and one m3u make the three playlists expected below, so both kinds of file
    // count.
    writeBytes(vdj.filePath(QStringLiteral("MyLists/a.vdjfolder")), vdjfiles::folderText({}));
    writeBytes(vdj.filePath(QStringLiteral("MyLists/b.vdjfolder")), vdjfiles::folderText({}));
    writeBytes(vdj.filePath(QStringLiteral("MyLists/c.m3u")), "");
    // One program is set through a typed path and the other through a bookmark, so the refresh is
    // tried with both ways of storing a folder.
    m_settings.update([&](AppSettings &s) {
        s.lastSeratoPath = serato.path();
        s.lastVirtualDJBookmark = platform::storedPathData(vdj.path());
    });
    useSoftware(QStringLiteral("virtualdj"));
    // A title on the master deck is what later turns on the now playing part of the VirtualDJ
    // status.
    m_vdjServer.reply("GET", "/query?script=deck%20master%20get_title", {200, "Track", "text/plain"});
    m_rekordbox.foundDatabase = QStringLiteral("/found/master.db");
    // The database is found but the bridge says it is not available, which has to end as
    // unreachable and not as a failed database.
    m_rekordbox.available = false;

    DJSoftwareManager &dj = manager();
    dj.configure(settings());
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.seratoBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::connected, BridgeStatus::Found::ofCrates(2)}));
    // Right after the refresh the count is there but the now playing flag is not. The refresh does
    // not wait for the answer to the deck query.
    EXPECT_EQ(dj.virtualDJBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(3)}));
    EXPECT_EQ(dj.rekordboxBridgeStatus().kind, BridgeStatus::Kind::unreachable);
    EXPECT_EQ(dj.playlistStatus(), QStringLiteral("Keine Playlist zugewiesen"));
    // Runs the event loop until the HTTP answer has come in and set the flag. Comparing the whole
    // status afterwards shows that the late answer kept the count of 3.
    ASSERT_TRUE(QTest::qWaitFor([&dj] { return dj.virtualDJBridgeStatus().detail.nowPlaying; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(dj.virtualDJBridgeStatus(),
              (BridgeStatus {BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(3, true)}));

    // One crate is counted; with none the status tells no count.
    QFile::remove(serato.filePath(QStringLiteral("Subcrates/b.crate")));
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.seratoBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::connected, BridgeStatus::Found::ofCrates(1)}));
    QFile::remove(serato.filePath(QStringLiteral("Subcrates/a.crate")));
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.seratoBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::connected, {}}));

    m_rekordbox.available = true;
    // The fake maps a playlist id to its track ids, so one entry, even an empty one, counts as one
    // playlist.
    m_rekordbox.playlists.insert(QStringLiteral("7"), {});
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.rekordboxBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::connected, BridgeStatus::Found::ofPlaylists(1)}));
    // The bridge stays available and only the listing fails, which gives dbAccessFailed; the error
    // text goes to the log and not into the status kind.
    m_rekordbox.listFailure = DJBridgeError::other(QStringLiteral("database is locked"));
    log::Capture log;
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.rekordboxBridgeStatus().kind, BridgeStatus::Kind::dbAccessFailed);
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] rekordbox listPlaylists error: database is locked")));

    // The Serato folder is gone: unreachable.
    QDir(serato.path()).removeRecursively();
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.seratoBridgeStatus().kind, BridgeStatus::Kind::unreachable);
}

// A picked rekordbox folder without master.db: the bridge line names the
// missing database (as the settings' folder row does), not an unreadable one,
// and the reader is not asked; with the database there, the reader's own
// failure still reads as an unreadable database.
TEST_F(DJSoftwareManagerTest, AFolderWithoutTheDatabaseIsNamedSo)
{
    QTemporaryDir picked;
    m_settings.update([&picked](AppSettings &s) { s.lastRekordboxBookmark = platform::storedPathData(picked.path()); });
    m_rekordbox.available = true;
    // If the reader were asked, it would fail with this text and give the same kind,
    // dbAccessFailed. Only missingDatabaseIn and the list of calls can show that the missing file
    // was noticed first.
    m_rekordbox.listFailure = DJBridgeError::other(QStringLiteral("unable to open database file"));
    DJSoftwareManager &dj = manager();
    dj.configure(settings());
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    // The kind is shared with a database that cannot be read. The folder in missingDatabaseIn sets
    // the two apart and is part of the comparison.
    BridgeStatus missing {BridgeStatus::Kind::dbAccessFailed, {}};
    missing.missingDatabaseIn = picked.path();
    EXPECT_EQ(dj.rekordboxBridgeStatus(), missing);
    // The status keeps data and not finished text, so the same status reads correctly after the
    // language changes, without another refresh.
    for (const char *language : {"de", "en"}) {
        m_settings.update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        EXPECT_EQ(
            dj.rekordboxBridgeStatus().displayText(m_preferences.store()),
            localizedString(QStringLiteral("settings_masterdb_not_found"), m_preferences.store()).arg(picked.path()))
            << language;
    }
    // The fake logs each call as its name followed by its arguments, so the entry has to be put
    // together with the folder's path.
    EXPECT_FALSE(m_rekordbox.calls.contains(QStringLiteral("listPlaylists ") + picked.path()));

    // The same folder now holds the file, so the refresh does reach the reader. Its failure gives
    // the plain status, with missingDatabaseIn left unset.
    writeBytes(picked.filePath(QStringLiteral("master.db")), "x");
    dj.configure(settings());
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    EXPECT_EQ(dj.rekordboxBridgeStatus(), (BridgeStatus {BridgeStatus::Kind::dbAccessFailed, {}}));
    EXPECT_EQ(dj.rekordboxBridgeStatus().displayText(m_preferences.store()),
              localizedString(QStringLiteral("rekordbox_status_db_failed"), m_preferences.store()));

    // Read: the line says what it found.
    m_rekordbox.listFailure.reset();
    m_rekordbox.playlists.insert(QStringLiteral("7"), {});
    QCoro::waitFor(dj.refreshBridgeStatuses(settings()));
    // The line is put together from the connected text and the count in brackets, with the count
    // in the form for one playlist.
    EXPECT_EQ(dj.rekordboxBridgeStatus().displayText(m_preferences.store()),
              localizedString(QStringLiteral("rekordbox_status_connected"), m_preferences.store())
                  + QStringLiteral(" (")
                  + localizedCount(QStringLiteral("dj_bridge_playlists"), 1, m_preferences.store()) + QLatin1Char(')'));
}

TEST_F(DJSoftwareManagerTest, EventPlaylistFollowsTheRequests)
{
    DJSoftwareManager &dj = manager();
    // Requests point to tracks by trackId: 1 and 2 lead to the rekordbox ids 101 and 102, while 3
    // leads to a track the program has no id for.
    Track a;
    a.id = 1;
    a.rekordboxId = QStringLiteral("101");
    Track b;
    b.id = 2;
    b.rekordboxId = QStringLiteral("102");
    Track spotify;
    spotify.id = 3;
    spotify.source = QStringLiteral("spotify");
    spotify.sourceId = QStringLiteral("s");
    const QList<Track> tracks {a, b, spotify};

    // Nothing known yet: nothing happens.
    QCoro::waitFor(dj.addTrackToEventPlaylist(requestFor(1, 1, 0), {}, tracks, settings()));
    EXPECT_TRUE(m_rekordbox.calls.isEmpty());

    // No playlist id is stored yet, so the check creates a list and the fake names it "1".
    const live::EventPlaylistCheck check = QCoro::waitFor(dj.checkEventPlaylist(QStringLiteral("Summer Party"), settings()));
    ASSERT_EQ(check.playlistId, QStringLiteral("1"));
    EXPECT_EQ(dj.playlistStatus(), QStringLiteral("Playlist erstellt"));
    // The id is saved in two places, in the map by program and in the single field. Both have to
    // change together whenever a list is made.
    EXPECT_EQ(storedPreferences().djSoftwarePlaylistIds.value(QStringLiteral("rekordbox")), QStringLiteral("1"));
    EXPECT_EQ(storedPreferences().djSoftwarePlaylistId, QStringLiteral("1"));

    const MusicRequest first = requestFor(10, 1, 2);
    const MusicRequest second = requestFor(11, 2, 5);
    QCoro::waitFor(dj.addTrackToEventPlaylist(first, {first}, tracks, settings()));
    // With 5 votes against 2 the second request belongs at position 0, so 102 ends up above 101
    // although it was added later.
    QCoro::waitFor(dj.addTrackToEventPlaylist(second, {first, second}, tracks, settings()));
    QCoro::waitFor(dj.addTrackToEventPlaylist(requestFor(12, 3, 9), {}, tracks, settings())); // no rekordbox id
    EXPECT_EQ(m_rekordbox.playlists.value(QStringLiteral("1")), (QStringList {"102", "101"}));
    // Request 10 now has 7 votes and passes request 11 with 5. The order comes from the votes in
    // the list handed over, not from those known when the tracks were added.
    QCoro::waitFor(dj.reorderEventPlaylist({requestFor(10, 1, 7), second}, tracks, settings()));
    EXPECT_EQ(m_rekordbox.playlists.value(QStringLiteral("1")), (QStringList {"101", "102"}));
    QCoro::waitFor(dj.removeTrackFromEventPlaylist(first, tracks, settings()));
    EXPECT_EQ(m_rekordbox.playlists.value(QStringLiteral("1")), QStringList {"102"});
    EXPECT_EQ(dj.lastError(), std::nullopt);

    // A failing bridge call leaves its text.
    m_rekordbox.failingTracks.insert(QStringLiteral("101"));
    QCoro::waitFor(dj.addTrackToEventPlaylist(first, {first}, tracks, settings()));
    EXPECT_EQ(dj.lastError(), QStringLiteral("Track nicht in der DJ-Software gefunden (ID: 101)"));
    m_rekordbox.failingTracks.clear();

    // The playlist was deleted in the DJ program: a new one replaces it everywhere.
    m_rekordbox.playlists.clear();
    // This unrelated list makes the next id differ from the old one. With no lists at all the fake
    // hands out "1" again, as the tests further down rely on, and a new list could not be told
    // from the deleted one.
    m_rekordbox.playlists.insert(QStringLiteral("x"), {});
    const live::EventPlaylistCheck again = QCoro::waitFor(dj.checkEventPlaylist(QStringLiteral("Summer Party"), settings()));
    EXPECT_EQ(again.playlistId, QStringLiteral("2"));
    EXPECT_EQ(storedPreferences().djSoftwarePlaylistIds.value(QStringLiteral("rekordbox")), QStringLiteral("2"));

    // Filling: every track that has an id in the program at the top, then the
    // vote order; the result says which requests went over and which did not
    // (no id in the program; no library track at all).
    struct FillCase {
        const char *name;
        QList<MusicRequest> confirmed;
        QList<qint64> exported;
        QList<qint64> notInLibrary;
        QStringList calls;
    };
    // Two ways to have no id: request 12 leads to track 3, which is in the library but has no
    // rekordbox id, and request 13 leads to track 99, which is not in the library.
    const MusicRequest spotifyOnly = requestFor(12, 3, 9);
    const MusicRequest noTrack = requestFor(13, 99, 1);
    // The calls read as track, playlist, position. Adding 102 and then 101, both at position 0,
    // leaves 101 on top, so the reorder at the end is what brings the list into vote order. In the
    // second case request 12 has the most votes but takes no place, since it cannot be exported.
    const FillCase fills[] = {
        {"all linked",
         {first, second},
         {11, 10},
         {},
         {"addTrack 102 2 0", "addTrack 101 2 0", "reorderPlaylist 102,101 2"}},
        {"some linked",
         {first, second, spotifyOnly, noTrack},
         {11, 10},
         {12, 13},
         {"addTrack 102 2 0", "addTrack 101 2 0", "reorderPlaylist 102,101 2"}},
    };
    for (const FillCase &c : fills) {
        SCOPED_TRACE(c.name);
        // The fake keeps logging across rounds, so the log is emptied to compare only the calls of
        // this fill.
        m_rekordbox.calls.clear();
        const live::EventPlaylistSync filled = QCoro::waitFor(dj.syncEventPlaylist(c.confirmed, tracks, settings()));
        EXPECT_EQ(filled.error, std::nullopt);
        EXPECT_EQ(filled.exported, c.exported);
        QList<qint64> leftOut;
        for (const MusicRequest &request : filled.notInLibrary)
            leftOut << request.id;
        EXPECT_EQ(leftOut, c.notInLibrary);
        EXPECT_EQ(m_rekordbox.calls, c.calls);
    }
    // No track has an id in the program: a failure, not a filled playlist, and nothing is sent.
    m_rekordbox.calls.clear();
    const live::EventPlaylistSync nothingMatched
        = QCoro::waitFor(dj.syncEventPlaylist({spotifyOnly, noTrack}, tracks, settings()));
    ASSERT_TRUE(nothingMatched.error);
    EXPECT_TRUE(nothingMatched.exported.isEmpty());
    // The requests that were left out come back in the order they were passed in, so a screen can
    // list them.
    EXPECT_EQ(nothingMatched.notInLibrary, (QList<MusicRequest> {spotifyOnly, noTrack}));
    EXPECT_EQ(nothingMatched.error->description,
              QStringLiteral("Keine Tracks mit passender DJ-Software-Zuordnung gefunden."));
    EXPECT_EQ(dj.lastError(), QStringLiteral("Keine Tracks mit passender DJ-Software-Zuordnung gefunden."));
    EXPECT_TRUE(m_rekordbox.calls.isEmpty());

    m_rekordbox.available = false;
    // An unreachable program gives no id even though one is stored, and playlistFound turns false.
    // No new list is made just because the old one could not be looked up.
    EXPECT_EQ(QCoro::waitFor(dj.checkEventPlaylist(QStringLiteral("Summer Party"), settings())).playlistId, std::nullopt);
    EXPECT_EQ(dj.playlistStatus(), QStringLiteral("DJ-Software nicht erreichbar"));
    EXPECT_FALSE(dj.playlistFound());

    useSoftware(std::nullopt);
    // With no program chosen there is no bridge to ask. The fill has to return an error, because
    // an empty result without one would look like a finished export.
    const auto failure = QCoro::waitFor(dj.syncEventPlaylist({first}, tracks, settings())).error;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description, QStringLiteral("Rekordbox ist nicht verfügbar oder nicht konfiguriert."));
}

TEST_F(DJSoftwareManagerTest, PollingReportsChangesOnly)
{
    DJSoftwareManager &dj = manager();
    QList<std::optional<NowPlayingInfo>> reported;
    // An empty optional in this list stands for a report that nothing is playing; a missing entry
    // means that the sample brought no change.
    dj.setOnNowPlayingUpdated([&reported](std::optional<NowPlayingInfo> info) { reported.append(info); });
    std::optional<DJNowPlaying> answer = playing(QStringLiteral("A"), QStringLiteral("X"));
    // While this is set, the bridge's answer stays open until the test releases it. While it is
    // empty, the bridge answers at once.
    std::optional<HeldAnswer> held;
    // Captures by reference, so each sample reads what answer and held contain at that moment.
    // Changing them between two clock steps decides what the next sample finds.
    m_rekordbox.nowPlaying = [&]() -> QCoro::Task<DJResult<std::optional<DJNowPlaying>>> {
        if (held)
            return held->wait();
        return answerNow(answer);
    };

    log::Capture log;
    dj.startPolling(settings(), 0); // below one second: one second
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] polling starting for rekordbox, interval=1s")));
    EXPECT_TRUE(dj.isPolling());
    // The clock has not moved yet: the first sample is taken inside startPolling itself, and its
    // result is reported and sent to the server before the call returns.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.at(0)->trackTitle, QStringLiteral("A"));
    EXPECT_TRUE(parseIsoDateTime(reported.at(0)->updatedAt));
    EXPECT_EQ(m_api.calls, QStringList {"updateNowPlaying A|X"});

    answer = playing(QStringLiteral("A"), QStringLiteral("X")); // a new detection time only
    m_clock->advance(1s);
    EXPECT_EQ(reported.size(), 1);
    // The same title with another artist counts as a change, so the comparison must cover both
    // fields but leave out the detection time.
    answer = playing(QStringLiteral("A"), QStringLiteral("Y"));
    m_clock->advance(1s);
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(m_api.calls.last(), QStringLiteral("updateNowPlaying A|Y"));
    answer.reset();
    m_clock->advance(1s);
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported.last(), std::nullopt);
    EXPECT_EQ(m_api.calls.size(), 2); // nothing playing is never sent

    // A bridge that does not answer within five seconds counts as nothing playing.
    answer = playing(QStringLiteral("B"), QString());
    m_clock->advance(1s);
    EXPECT_EQ(dj.currentlyPlaying()->title, QStringLiteral("B"));
    // The next sample begins one second later and then hangs. The five seconds count from that
    // sample: after 4999 ms "B" still stands, and one more millisecond clears it.
    held.emplace();
    m_clock->advance(1s);
    EXPECT_TRUE(held->waiting());
    m_clock->advance(4999ms);
    EXPECT_TRUE(dj.currentlyPlaying());
    m_clock->advance(1ms);
    EXPECT_EQ(dj.currentlyPlaying(), std::nullopt);
    // The answer comes after its sample was given up. If it were taken, a song would reappear that
    // polling has already reported as ended.
    held->release(playing(QStringLiteral("late"), QString())); // dropped
    EXPECT_EQ(dj.currentlyPlaying(), std::nullopt);
    held.reset();

    // Started twice: one loop; stopped: no more samples.
    dj.startPolling(settings(), 2);
    dj.startPolling(settings(), 2);
    // Counted after both starts, so the samples they take at once are included. One loop adds
    // exactly one call in the next two seconds; two loops would add two.
    const qsizetype before = m_rekordbox.calls.count(QStringLiteral("getCurrentlyPlaying"));
    m_clock->advance(2s);
    EXPECT_EQ(m_rekordbox.calls.count(QStringLiteral("getCurrentlyPlaying")), before + 1);
    dj.stopPolling();
    EXPECT_FALSE(dj.isPolling());
    m_clock->advance(10s);
    EXPECT_EQ(m_rekordbox.calls.count(QStringLiteral("getCurrentlyPlaying")), before + 1);
    // Stopping also has to take back the waiting timer, not just ignore it when it fires.
    EXPECT_EQ(m_clock->pendingCount(), 0u);

    // Serato has a bridge but cannot tell what is playing, so polling is skipped with its own log
    // line, different from the one for no active bridge below.
    useSoftware(QStringLiteral("serato"));
    dj.startPolling(settings(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] polling skipped — Serato does not support Now Playing")));
    EXPECT_FALSE(dj.isPolling());
    m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("elsewhere"); });
    dj.startPolling(settings(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] polling skipped — no active bridge")));
}

TEST_F(DJSoftwareManagerTest, DeckLoadRetriesAndKeepsThePollingInterval)
{
    // The real clock: the pauses are short, the polling interval long.
    DJSoftwareManager &dj = manager(std::make_shared<live::QtScheduler>());
    QTemporaryDir music;
    const QString file = music.filePath(QStringLiteral("a.mp3"));
    writeBytes(file, "x");
    Track track;
    track.id = 5;
    track.title = QStringLiteral("Five");
    track.folderPath = file;
    const QList<Track> tracks {track};
    log::Capture log;

    // The kept failure reads in the interface language; the log line stays as written.
    const auto speak = [this](const char *language) {
        m_settings.update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
    };
    speak("de");
    // The event still uses rekordbox, which cannot load into a deck, so the load fails before any
    // file path is looked up.
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 5, 0), 1, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("Deck-Loading nur mit VirtualDJ verfuegbar"));
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] FAIL: activeBridge=rekordbox, activeEventId=ev-1")));
    speak("en");
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 5, 0), 1, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("Loading into a deck works only with VirtualDJ"));

    useSoftware(QStringLiteral("virtualdj"));
    // Track 99 is not in the library, so no path can be found. The load stops there, with nothing
    // sent to VirtualDJ.
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 99, 0), 1, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("File path for the track not found"));
    speak("de");
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 99, 0), 1, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("Dateipfad fuer Track nicht gefunden"));
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] FAIL: track=not found, resolvedFilePath=nil, trackId=99, tracks.count=1")));

    // Empty title and artist are valid answers for an idle deck and keep polling supplied with
    // replies during the load.
    m_vdjServer.reply("GET", "/query?script=deck%20master%20get_title", {200, "", "text/plain"});
    m_vdjServer.reply("GET", "/query?script=deck%20master%20get_artist", {200, "", "text/plain"});
    dj.startPolling(settings(), 10);
    // The replies are used in order: the first try gets "false", the retry after the pause gets
    // "true", and the load as a whole counts as a success.
    m_vdjServer.reply("POST", "/execute", {200, "false", "text/plain"});
    m_vdjServer.reply("POST", "/execute", {200, "true", "text/plain"});
    EXPECT_TRUE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 5, 0), 2, tracks, settings())));
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] First attempt failed, retrying after 500ms…")));
    EXPECT_TRUE(log.contains(QStringLiteral("[DJManager] SUCCESS: loaded '%1' to deck 2").arg(file)));
    // The success also clears the text left by the failed loads above, so an old error does not
    // stay on screen.
    EXPECT_EQ(dj.lastError(), std::nullopt);
    // The load paused polling. Afterwards it must run again with the interval of 10 it was started
    // with, not with a default.
    EXPECT_TRUE(dj.isPolling());
    EXPECT_EQ(dj.pollingInterval(), 10);

    // This time no "true" follows, so the retry fails as well and the method gives up with a text
    // of its own.
    m_vdjServer.reply("POST", "/execute", {200, "false", "text/plain"});
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 5, 0), 2, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("VirtualDJ konnte den Track nicht laden"));
    speak("en");
    m_vdjServer.reply("POST", "/execute", {200, "false", "text/plain"});
    EXPECT_FALSE(QCoro::waitFor(dj.loadRequestToDeck(requestFor(1, 5, 0), 2, tracks, settings())));
    EXPECT_EQ(dj.lastError(), QStringLiteral("VirtualDJ could not load the track"));
    dj.stopPolling();
}

// A new event playlist is made for the event the check began for: when the
// DJ switched to an event of another program meanwhile, the id is stored for
// the first event only and the new event keeps the list it has.
TEST_F(DJSoftwareManagerTest, ANewPlaylistBelongsToTheEventItWasMadeFor)
{
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "switch while the list is made" : "no switch");
        // Each round needs a manager without the playlist id it learned in the round before.
        m_manager.reset();
        m_settings.update([](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEvent); });
        useSoftware(QStringLiteral("rekordbox"));
        QList<SavedEvent> events = SavedEvent::loadAll(m_preferences.store());
        SavedEvent other;
        other.id = QStringLiteral("ev-2");
        other.eventName = QStringLiteral("Other");
        EventPreferences vdj = EventPreferences::defaults();
        vdj.activeDjSoftware = QStringLiteral("virtualdj");
        other.preferences = vdj;
        events.append(other);
        SavedEvent::saveAll(events, m_preferences.store());
        m_rekordbox.playlists.clear();
        // The fake waits on the test's own clock, so the creation stays open until the clock is
        // advanced and the switch can be placed exactly in between.
        m_rekordbox.clock = m_clock.get();
        m_rekordbox.createDelay = 10ms;
        DJSoftwareManager &dj = manager();

        std::optional<live::EventPlaylistCheck> check;
        // The lambda captures nothing and takes all it needs as parameters, because the lambda
        // object is gone before the coroutine ends, while parameters live in its frame. The
        // settings are copied and keep naming the first event. The coroutine starts at once and
        // goes on though its task is dropped; check is filled when it finishes.
        [](DJSoftwareManager &m, AppSettings s, std::optional<live::EventPlaylistCheck> &out) -> QCoro::Task<> {
            out = co_await m.checkEventPlaylist(QStringLiteral("Summer Party"), s);
        }(dj, settings(), check);
        if (switched) {
            m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("ev-2"); });
            // Moves the manager to the second event while the list for the first is still being
            // made.
            dj.configure(settings());
        }
        m_clock->advance(10ms);

        ASSERT_TRUE(check);
        EXPECT_EQ(check->playlistId, QStringLiteral("1"));
        const QList<SavedEvent> stored = SavedEvent::loadAll(m_preferences.store());
        // The list belongs to the first event in both rounds: a switch must neither lose the id
        // nor file it under the event that is active by then.
        EXPECT_EQ(stored.at(0).preferences->djSoftwarePlaylistIds.value(QStringLiteral("rekordbox")), QStringLiteral("1"));
        EXPECT_EQ(stored.at(1).preferences->djSoftwarePlaylistIds, (QMap<QString, QString> {}));
        EXPECT_EQ(stored.at(1).preferences->djSoftwarePlaylistId, std::nullopt);
        // The manager shows the id of the active event. After the switch that event has no list,
        // so the value stays empty although the check itself returned "1".
        EXPECT_EQ(dj.djSoftwarePlaylistId(), switched ? std::nullopt : std::optional<QString>(QStringLiteral("1")));
    }
}

// Adding, removing and reordering wait for the DJ program; an answer that
// comes after the DJ switched events is the old event's and leaves the line
// the program shows for the new one as it is, a failure as well as a success.
TEST_F(DJSoftwareManagerTest, LateEditsOfTheEventPlaylistLeaveTheNewEventsLine)
{
    Track a;
    a.id = 1;
    a.rekordboxId = QStringLiteral("101");
    const QList<Track> tracks {a};
    const MusicRequest request = requestFor(10, 1, 2);
    const struct {
        const char *name;
        // Each edit gets the settings by value, so it keeps the event it began with. The lambdas
        // below refer to request and tracks, which therefore have to outlive the edit.
        std::function<QCoro::Task<>(DJSoftwareManager &, AppSettings)> edit;
        std::optional<QString> lineWithoutSwitch;
    } cases[] = {
        {"add, refused",
         [&](DJSoftwareManager &dj, AppSettings s) { return dj.addTrackToEventPlaylist(request, {request}, tracks, s); },
         QStringLiteral("Track nicht in der DJ-Software gefunden (ID: 101)")},
        {"remove", [&](DJSoftwareManager &dj, AppSettings s) { return dj.removeTrackFromEventPlaylist(request, tracks, s); },
         std::nullopt},
        {"reorder", [&](DJSoftwareManager &dj, AppSettings s) { return dj.reorderEventPlaylist({request}, tracks, s); },
         std::nullopt},
    };
    for (const auto &c : cases) {
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (switched ? ", switch before the answer" : ", no switch"));
            m_manager.reset();
            m_settings.update([](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEvent); });
            useSoftware(QStringLiteral("rekordbox"));
            m_rekordbox.playlists.clear(); // the check makes list 1
            // Makes the add fail, while the remove and the reorder are still expected to succeed.
            // The cases so cover both a late failure and a late success.
            m_rekordbox.failingTracks = {QStringLiteral("101")};
            DJSoftwareManager &dj = manager();
            ASSERT_EQ(QCoro::waitFor(dj.checkEventPlaylist(QStringLiteral("Summer Party"), settings())).playlistId,
                      QStringLiteral("1"));
            // Without a switch a successful edit has to clear this line. If the line started out
            // empty, the test could not tell clearing it from leaving it alone.
            dj.setLastError(QStringLiteral("an earlier line"));
            m_rekordbox.clock = m_clock.get();
            // Set only after the check has made the list, so that just the edit is held back until
            // the clock moves.
            m_rekordbox.editDelay = 10ms;

            c.edit(dj, settings());
            if (switched) {
                // configure is not called here, so the active id in the settings is the only sign
                // of the switch. The edit has to compare it with its own event when the answer
                // arrives.
                m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("ev-2"); });
                dj.setLastError(QStringLiteral("the new event's line"));
            }
            m_clock->advance(10ms);

            EXPECT_EQ(dj.lastError(), switched ? std::optional<QString>(QStringLiteral("the new event's line"))
                                               : c.lineWithoutSwitch);
            // The fake is shared by all rounds, so its delay is taken back before the next one
            // begins.
            m_rekordbox.editDelay = 0ms;
        }
    }
}

// Checks of the event playlist wait for the DJ program. One answered after
// the DJ switched to another event checks the list of the event it began for
// and leaves the status the screens show of the new event's list alone.
TEST_F(DJSoftwareManagerTest, ChecksAnsweredAfterASwitchKeepToTheirOwnEventsList)
{
    // Both events use the same program but different lists. The program alone therefore cannot
    // show that the event has changed.
    const auto eventWithList = [](const QString &id, const QString &list) {
        SavedEvent e;
        e.id = id;
        e.eventName = QStringLiteral("Party ") + id;
        EventPreferences p = EventPreferences::defaults();
        p.activeDjSoftware = QStringLiteral("rekordbox");
        p.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), list}};
        e.preferences = p;
        return e;
    };
    for (const bool fullRefresh : {false, true}) {
        SCOPED_TRACE(fullRefresh ? "the statuses' refresh" : "the playlist check");
        m_manager.reset();
        m_settings.update([](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEvent); });
        SavedEvent::saveAll({eventWithList(QString::fromLatin1(kEvent), QStringLiteral("1")),
                             eventWithList(QStringLiteral("ev-2"), QStringLiteral("2"))},
                            m_preferences.store());
        // Only list "1" exists in the program. A late check that looked at the new event's list
        // "2" would not find it, and the expectations below would break.
        m_rekordbox.playlists = {{QStringLiteral("1"), {}}};
        DJSoftwareManager &dj = manager();
        dj.configure(settings());
        ASSERT_EQ(dj.djSoftwarePlaylistId(), QStringLiteral("1"));
        m_rekordbox.clock = m_clock.get();
        m_rekordbox.checkDelay = 10ms;

        // Filled only by the playlist check. The refresh returns no such result, so it is tested
        // through the manager's state alone.
        std::optional<live::EventPlaylistCheck> check;
        if (fullRefresh) {
            dj.refreshBridgeStatuses(settings());
        } else {
            [](DJSoftwareManager &m, AppSettings s, std::optional<live::EventPlaylistCheck> &out) -> QCoro::Task<> {
                out = co_await m.checkEventPlaylist(QStringLiteral("Party"), s);
            }(dj, settings(), check);
        }
        m_settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("ev-2"); });
        dj.configure(settings());
        ASSERT_EQ(dj.djSoftwarePlaylistId(), QStringLiteral("2"));
        // Well beyond the delay of 10 ms, so that several delayed answers in a row would also have
        // come in.
        m_clock->advance(100ms);

        if (!fullRefresh) {
            ASSERT_TRUE(check);
            EXPECT_EQ(check->playlistId, QStringLiteral("1"));
        }
        // This manager has not yet set a playlist status for the second event, so any text here
        // would come from the late answer for the first.
        EXPECT_EQ(dj.playlistStatus(), std::nullopt);
        EXPECT_EQ(dj.djSoftwarePlaylistId(), QStringLiteral("2"));
        const QList<SavedEvent> stored = SavedEvent::loadAll(m_preferences.store());
        // The first event keeps list "1": the late check found it and did not put a new list in
        // its place.
        EXPECT_EQ(stored.at(0).preferences->djSoftwarePlaylistIds.value(QStringLiteral("rekordbox")), QStringLiteral("1"));
        m_rekordbox.checkDelay = 0ms;
    }
}

// A deck load pauses polling; it goes on afterwards only as it was.
TEST_F(DJSoftwareManagerTest, DeckLoadResumesPollingOnlyAsItWas)
{
    const struct {
        const char *name;
        // Runs while the load is waiting, between the pause of polling and its possible return.
        // The two fields below tell whether polling runs after the load and with which interval, 0
        // when it does not.
        std::function<void(DJSoftwareManager &, SettingsStore &)> meanwhile;
        bool pollingAfter;
        qint64 intervalAfter;
    } cases[] = {
        {"nothing happens", [](DJSoftwareManager &, SettingsStore &) {}, true, 10},
        {"leave the event (disconnect)", [](DJSoftwareManager &dj, SettingsStore &) { dj.stopPolling(); }, false, 0},
        {"switch the event",
         [](DJSoftwareManager &, SettingsStore &s) { s.update([](AppSettings &a) { a.activeEventId = QStringLiteral("ev-2"); }); },
         false, 0},
        {"polling started again meanwhile",
         [](DJSoftwareManager &dj, SettingsStore &s) { dj.startPolling(s.current(), 4); }, true, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_manager.reset();
        m_settings.update([](AppSettings &s) { s.activeEventId = QString::fromLatin1(kEvent); });
        useSoftware(QStringLiteral("virtualdj"));
        DJSoftwareManager &dj = manager();
        QTemporaryDir music;
        const QString file = music.filePath(QStringLiteral("a.mp3"));
        writeBytes(file, "x");
        Track track;
        track.id = 5;
        track.folderPath = file;

        dj.startPolling(settings(), 10);
        ASSERT_TRUE(dj.isPolling());
        m_vdjServer.reply("POST", "/execute", {200, "true", "text/plain"});
        // The task is kept, because its result is needed later. Polling stops before the load
        // waits for the first time, so the pause can be seen as soon as the call returns.
        QCoro::Task<bool> load = dj.loadRequestToDeck(requestFor(1, 5, 0), 1, {track}, settings());
        EXPECT_FALSE(dj.isPolling());
        c.meanwhile(dj, m_settings);
        // Lets the load's pause on the manual clock run out. The HTTP request itself is real and
        // finishes in the event loop that waitFor runs.
        m_clock->advance(300ms);
        // The load succeeds in each case, even after leaving or switching the event; what happened
        // meanwhile decides only whether polling goes on.
        EXPECT_TRUE(QCoro::waitFor(std::move(load)));

        EXPECT_EQ(dj.isPolling(), c.pollingAfter);
        EXPECT_EQ(dj.pollingInterval(), c.intervalAfter);
        // The manual clock outlives the manager of this round, so polling is ended here and leaves
        // no timer behind for the next round.
        dj.stopPolling();
    }
}
