/*
 * Runs a RekordboxBridge against a generated rekordbox database and checks each write twice, by
 * the bridge's own answer and by reading the rows back with SQL over the fixture's separate
 * connection. BridgeOnFixture ties the two together and lets a test switch the "rekordbox is
 * running" answer at will. The bridge's calls go through the shared RekordboxService and are
 * awaited one by one, except in the last test, which queues them on purpose. The error texts
 * depend on the stored interface language, so the tests that switch it hold a TestPreferences for
 * as long as they run.
 */
#include "RekordboxFixture.h"

#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "djsoftware/rekordbox/RekordboxErrors.h"
#include "model/AppSettings.h"
#include "platform/Log.h"
#include "TestPreferences.h"

#include <QCoroTask>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;

namespace {

// A bridge on a fresh fixture; rekordbox "runs" while `running` is true.
struct BridgeOnFixture {
    // The callback given to the bridge captures this, so the struct must stay where it was built:
    // in a copied or moved one the bridge would still read the old object's flag.
    explicit BridgeOnFixture(int tracks = 20, std::optional<int> played = std::nullopt)
        : fixture(tracks, played)
        , bridge(RekordboxService::shared(), [this](const QStringList &names) {
            // Keeps the program names the bridge asked about, so that a test can compare them with
            // rekordboxProgramNames().
            lastNames = names;
            return running;
        })
    {
        // Both paths are needed before the first call: with an empty support path alone the bridge
        // already reports itself unavailable.
        bridge.setDbPath(fixture.dbPath());
        bridge.setAppSupportPath(fixture.appSupportPath());
    }

    // The order of these members matters. The flag and the name list exist before the bridge
    // receives a callback that uses them, and the bridge is destroyed before the fixture whose
    // database it points to.
    test::RekordboxFixture fixture;
    // Read anew at each callback, so a test can flip it between two calls on the same bridge.
    bool running = false;
    QStringList lastNames;
    RekordboxBridge bridge;
};

} // namespace

// Takes one playlist through create, fill, reorder and remove, and looks at the database after the
// steps that change its order.
TEST(RekordboxBridgeTest, EventPlaylistRoadWritesTheRows)
{
    BridgeOnFixture f;
    ASSERT_TRUE(f.fixture.ok()) << f.fixture.error().toStdString();
    EXPECT_TRUE(test::awaitResult(f.bridge.isAvailable()));

    auto created = test::awaitResult(f.bridge.createPlaylist(QStringLiteral("Jukora Event")));
    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    const QString playlistId = created.value();
    // Joins the playlist to its parent folder, so a playlist created without a parent row gives no
    // result and fails the size check instead of passing with half the data.
    const auto playlist = f.fixture.rows(QStringLiteral("SELECT p.Name, p.Attribute, f.Name, f.Attribute, f.ParentID "
                                                        "FROM djmdPlaylist p JOIN djmdPlaylist f ON f.ID = p.ParentID "
                                                        "WHERE p.ID = ?"),
                                         {playlistId});
    ASSERT_EQ(playlist.size(), 1);
    EXPECT_EQ(playlist[0], (QVariantList {QStringLiteral("Jukora Event"), 0, QStringLiteral("Jukora"), 1,
                                          QStringLiteral("root")}));
    EXPECT_TRUE(test::awaitResult(f.bridge.playlistExists(playlistId)).value());

    // As the manager fills it: every track at position 0, then the vote order.
    for (const char *id : {"1003", "1001", "1002", "1001"})
        ASSERT_TRUE(test::awaitResult(f.bridge.addTrack(QString::fromLatin1(id), playlistId, 0)).ok());
    // Each insert at position 0 goes in front: 1003, then 1001 1003, then 1002 1001 1003. The
    // second 1001 moves the entry that is already there instead of adding another, which leaves
    // 1001 1002 1003.
    EXPECT_EQ(f.fixture.playlistContent(playlistId), (QStringList {"1001", "1002", "1003"}));
    ASSERT_TRUE(test::awaitResult(f.bridge.reorderPlaylist({"1002", "1003", "1001"}, playlistId)).ok());
    EXPECT_EQ(f.fixture.playlistContent(playlistId), (QStringList {"1002", "1003", "1001"}));
    // Positions at the bridge count from 0, so 3 in a list of three means behind the last: 1002
    // 1003 1001 1010. Taking out 1003 then leaves the three ids expected below.
    ASSERT_TRUE(test::awaitResult(f.bridge.addTrack(QStringLiteral("1010"), playlistId, 3)).ok());
    ASSERT_TRUE(test::awaitResult(f.bridge.removeTrack(QStringLiteral("1003"), playlistId)).ok());
    EXPECT_EQ(f.fixture.playlistContent(playlistId), (QStringList {"1002", "1001", "1010"}));
    // TrackNo counts from 1 and must have no gap after the removal, so the entries behind the
    // removed track have to be renumbered.
    EXPECT_EQ(f.fixture.rows(QStringLiteral("SELECT TrackNo FROM djmdSongPlaylist WHERE PlaylistID = ? ORDER BY TrackNo"),
                             {playlistId}),
              (QList<QVariantList> {{1}, {2}, {3}}));
    EXPECT_EQ(f.lastNames, rekordboxProgramNames());
}

namespace {

// Goes through the stored settings because rekordboxErrorText takes only a code and a detail, no
// language. It saves a fresh AppSettings with nothing but the language set, so call it after a
// TestPreferences has been created.
void useLanguage(const char *language)
{
    AppSettings settings;
    settings.language = QString::fromLatin1(language);
    settings.save();
}

} // namespace

// The module names its failures by code; the DJ reads them in the interface language.
TEST(RekordboxErrorTexts, CodesReadInTheInterfaceLanguage)
{
    test::TestPreferences preferences;
    struct Case {
        const char *code;
        const char *detail;
        const char *german;
        const char *english;
    };
    // Each row holds a code, its detail and the full text in both languages. An empty detail must
    // leave no stray colon or bracket behind, as the row for "../en" shows.
    const Case cases[] = {
        {"track_not_found", "4711", "Track 4711 gibt es in der rekordbox-Bibliothek nicht.",
         "There is no track 4711 in the rekordbox library."},
        {"wrong_key", "", "Der Schlüssel öffnet die Datenbank nicht.", "The key does not open the database."},
        {"held_open", "wine, PID 7", "Ein anderes Programm hat die rekordbox-Datenbank geöffnet (wine, PID 7); Jukora "
         "ersetzt sie nicht, solange sie offen ist. Bitte das Programm (rekordbox) schließen und noch einmal versuchen.",
         "Another program has the rekordbox database open (wine, PID 7); Jukora does not replace it while it is open. "
         "Please quit that program (rekordbox) and try again."},
        // A detail is plain text, never a placeholder of its own.
        {"database_not_found", "/music/%1/master.db", "rekordbox-Datenbank nicht gefunden: /music/%1/master.db",
         "rekordbox database not found: /music/%1/master.db"},
        // A code this version does not know, or one that is no plain name, still shows.
        {"new_failure", "x", "rekordbox meldet einen Fehler: new_failure: x", "rekordbox reported an error: new_failure: x"},
        {"../en", "", "rekordbox meldet einen Fehler: ../en", "rekordbox reported an error: ../en"},
    };
    // Both languages run in the same process, so a text kept from the German round would fail the
    // English one. The first letter of the language code selects the expected column.
    for (const char *language : {"de", "en"}) {
        useLanguage(language);
        for (const Case &c : cases)
            EXPECT_EQ(rekordboxErrorText(QString::fromUtf8(c.code), QString::fromUtf8(c.detail)),
                      QString::fromUtf8(*language == 'd' ? c.german : c.english))
                << language << ' ' << c.code;
    }
}

// Checks how a failure in the module arrives at the caller: as a bridge error of the fitting kind,
// with the module's text in the language stored at that moment.
TEST(RekordboxBridgeTest, ModuleFailuresBecomeTheBridgeErrors)
{
    test::TestPreferences preferences;
    BridgeOnFixture f;
    ASSERT_TRUE(f.fixture.ok());
    auto unknownTrack = test::awaitResult(f.bridge.addTrack(QStringLiteral("4711"), QStringLiteral("11"), 0));
    ASSERT_FALSE(unknownTrack.ok());
    EXPECT_EQ(unknownTrack.error().kind(), DJBridgeError::Kind::trackNotFound);
    // The module's sentence takes the place of the ID inside the bridge's own message, so both
    // parts have to be in the same language. No language has been saved yet, so this is also the
    // text for the default setting.
    EXPECT_EQ(unknownTrack.error().description(),
              QStringLiteral("Track nicht in der DJ-Software gefunden (ID: Track 4711 gibt es in der rekordbox-Bibliothek nicht.)"));
    useLanguage("en");
    unknownTrack = test::awaitResult(f.bridge.addTrack(QStringLiteral("4711"), QStringLiteral("11"), 0));
    ASSERT_FALSE(unknownTrack.ok());
    EXPECT_EQ(unknownTrack.error().description(),
              QStringLiteral("Track not found in the DJ software (ID: There is no track 4711 in the rekordbox library.)"));

    // The track exists but playlist 99 does not, so the kind must name the playlist.
    auto badOrder = test::awaitResult(f.bridge.reorderPlaylist({"1001"}, QStringLiteral("99")));
    ASSERT_FALSE(badOrder.ok());
    EXPECT_EQ(badOrder.error().kind(), DJBridgeError::Kind::playlistNotFound);

    // A name of nothing but blanks counts as no name.
    auto badName = test::awaitResult(f.bridge.createPlaylist(QStringLiteral("   ")));
    ASSERT_FALSE(badName.ok());
    EXPECT_EQ(badName.error().kind(), DJBridgeError::Kind::playlistCreationFailed);

    // A missing playlist is a valid answer, false, and not an error.
    EXPECT_FALSE(test::awaitResult(f.bridge.playlistExists(QStringLiteral("99"))).value());
    // None of the refused calls may have touched the playlist that was there before.
    EXPECT_EQ(f.fixture.playlistContent(QStringLiteral("11")), (QStringList {"1001", "1002", "1003"}));

    // A database that is not there: the module's failure, not a Python error.
    const QString goneFile = f.fixture.folder() + QStringLiteral("/gone/master.db");
    // The folder "gone" is never created, so the path cannot exist; the bridge takes the new path
    // for the calls that follow.
    f.bridge.setDbPath(goneFile);
    auto gone = test::awaitResult(f.bridge.addTrack(QStringLiteral("1001"), QStringLiteral("11"), 0));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().text(), QStringLiteral("rekordbox database not found: ") + goneFile);
    useLanguage("de");
    gone = test::awaitResult(f.bridge.addTrack(QStringLiteral("1001"), QStringLiteral("11"), 0));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().text(), QStringLiteral("rekordbox-Datenbank nicht gefunden: ") + goneFile);
    // Even without a database playlistExists gives a value, so callers can read false here without
    // an error branch.
    EXPECT_FALSE(test::awaitResult(f.bridge.playlistExists(QStringLiteral("11"))).value());
}

// While rekordbox runs, the calls that would change the database fail with softwareRunning and
// leave no trace, whereas look-ups still answer.
TEST(RekordboxBridgeTest, WritesAreRefusedWhileRekordboxRunsAndReadsGoOn)
{
    BridgeOnFixture f;
    ASSERT_TRUE(f.fixture.ok());
    f.running = true;
    // The ASSERT inside leaves only this lambda, not the test, so a failing check does not stop
    // the calls after it. It also needs the lambda to return void.
    const auto expectRunning = [](const DJStatus &status) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), DJBridgeError::softwareRunning(DJSoftwareType::rekordbox));
    };
    expectRunning(test::awaitResult(f.bridge.addTrack(QStringLiteral("1005"), QStringLiteral("11"), 0)));
    expectRunning(test::awaitResult(f.bridge.removeTrack(QStringLiteral("1001"), QStringLiteral("11"))));
    expectRunning(test::awaitResult(f.bridge.reorderPlaylist({"1003"}, QStringLiteral("11"))));
    // createPlaylist returns an id or an error, not a plain status, so the helper above does not
    // fit and the kind is checked by hand.
    auto created = test::awaitResult(f.bridge.createPlaylist(QStringLiteral("Jukora Event")));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().kind(), DJBridgeError::Kind::softwareRunning);
    EXPECT_EQ(f.fixture.playlistContent(QStringLiteral("11")), (QStringList {"1001", "1002", "1003"}));
    EXPECT_TRUE(f.fixture.rows(QStringLiteral("SELECT ID FROM djmdPlaylist WHERE Name = 'Jukora Event'")).isEmpty());

    EXPECT_TRUE(test::awaitResult(f.bridge.playlistExists(QStringLiteral("11"))).value());
    auto playlists = test::awaitResult(f.bridge.listPlaylists(f.bridge.dbPath(), f.bridge.appSupportPath()));
    ASSERT_TRUE(playlists.ok());
    EXPECT_EQ(playlists->size(), 4);

    // A file rekordbox knows gets its id; a new one is not added.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("New.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3");
    file.close();
    Track track;
    track.title = QStringLiteral("New");
    track.artist = QStringLiteral("Someone");
    track.folderPath = file.fileName();
    // An unknown file is no error while rekordbox runs: the result is ok and holds no id, so
    // callers have to check both levels.
    auto none = test::awaitResult(f.bridge.getOrCreateContentId(track));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::nullopt);
    // The same track is asked for again with rekordbox closed, and now a row is made for it.
    f.running = false;
    track.bpm = 128;
    track.durationSeconds = 245;
    auto made = test::awaitResult(f.bridge.getOrCreateContentId(track));
    ASSERT_TRUE(made.ok()) << made.error().description().toStdString();
    ASSERT_TRUE(made.value());
    // The database keeps the tempo in hundredths, so 128 is stored as 12800, while the length
    // stays in whole seconds.
    EXPECT_EQ(f.fixture.rows(QStringLiteral("SELECT Title, BPM, Length, FolderPath FROM djmdContent WHERE ID = ?"),
                             {*made.value()}),
              (QList<QVariantList> {{QStringLiteral("New"), 12800, 245, file.fileName()}}));
}

TEST(RekordboxBridgeTest, UnconfiguredBridgeIsUnavailable)
{
    BridgeOnFixture f;
    // Only the support path is emptied and the database path stays valid, so one missing path is
    // enough to make the bridge unavailable.
    f.bridge.setAppSupportPath({});
    log::Capture capture;
    EXPECT_FALSE(test::awaitResult(f.bridge.isAvailable()));
    auto created = test::awaitResult(f.bridge.createPlaylist(QStringLiteral("x")));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().description(), QStringLiteral("Rekordbox ist nicht verfügbar oder nicht konfiguriert."));
    // Now playing differs from createPlaylist here: it succeeds with no track instead of failing.
    auto playing = test::awaitResult(f.bridge.getCurrentlyPlaying());
    ASSERT_TRUE(playing.ok());
    EXPECT_EQ(playing.value(), std::nullopt);
    EXPECT_FALSE(test::awaitResult(f.bridge.playlistExists(QStringLiteral("11"))).value());
    // The calls above must not write a single log line.
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(u'\n').toStdString();
}

TEST(RekordboxBridgeTest, NowPlayingComesFromTheHistory)
{
    // Marks content 1004 as played; the fixture names that track "Track 4" by "Artist 4", which is
    // what the bridge has to return.
    BridgeOnFixture f(20, 1004);
    ASSERT_TRUE(f.fixture.ok()) << f.fixture.error().toStdString();
    // The capture has to exist before the call, because the first expected line is logged ahead of
    // the service's answer.
    log::Capture capture;
    auto playing = test::awaitResult(f.bridge.getCurrentlyPlaying());
    ASSERT_TRUE(playing.ok()) << playing.error().description().toStdString();
    ASSERT_TRUE(playing.value());
    EXPECT_EQ(playing.value()->title, QStringLiteral("Track 4"));
    EXPECT_EQ(playing.value()->artist, QStringLiteral("Artist 4"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[RekordboxBridge] getCurrentlyPlaying: calling service.getNowPlaying… thread=MAIN")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[RekordboxBridge] getCurrentlyPlaying: service returned")));
}

TEST(RekordboxBridgeTest, ArgumentTexts)
{
    // A whole tempo gets one decimal (128 becomes "128.0"), existing decimals stay (99.99), and
    // zero or a negative tempo becomes an empty text.
    const std::pair<double, const char *> tempos[] = {{128, "128.0"}, {124.5, "124.5"}, {0, ""}, {-3, ""}, {99.99, "99.99"}};
    for (const auto &[bpm, text] : tempos)
        EXPECT_EQ(RekordboxBridge::tempoText(bpm), QString::fromLatin1(text)) << bpm;
    EXPECT_EQ(RekordboxBridge::trackIdsJson({}), QStringLiteral("[]"));
    // The ids are written as JSON strings, not as numbers.
    EXPECT_EQ(RekordboxBridge::trackIdsJson({"12", "34"}), QStringLiteral("[\"12\",\"34\"]"));
}

TEST(RekordboxBridgeTest, CallsWaitInLineAndKeepThePathsTheyStartedWith)
{
    BridgeOnFixture f;
    test::RekordboxFixture other;
    ASSERT_TRUE(f.fixture.ok());
    ASSERT_TRUE(other.ok());
    // Start-up is finished first, so that the blocking job below is what the later calls wait
    // behind.
    ASSERT_TRUE(test::awaitResult(RekordboxService::shared().ensureInitialized()).ok());

    // Hold the Python thread so that the bridge's calls queue up behind it.
    QSemaphore release;
    // Blocks the Python thread until the test releases the semaphore. It is captured by reference,
    // so it has to outlive the job, and awaiting any of the results before the release would never
    // end.
    std::function<RekordboxResult<DJDone>(PythonSession &)> hold = [&release](PythonSession &) -> RekordboxResult<DJDone> {
        release.acquire();
        return DJDone {};
    };
    auto held = RekordboxService::shared().safePythonCall<DJDone>(std::move(hold));
    auto first = f.bridge.addTrack(QStringLiteral("1009"), QStringLiteral("11"), 0);
    auto second = f.bridge.addTrack(QStringLiteral("1008"), QStringLiteral("11"), 0);
    // The manager points the bridge elsewhere while both wait.
    f.bridge.setDbPath(other.dbPath());
    // Both waiting calls were made with the old paths and must still write there.
    f.bridge.setAppSupportPath(other.appSupportPath());
    release.release();

    EXPECT_TRUE(test::awaitResult(std::move(held)).ok());
    EXPECT_TRUE(test::awaitResult(std::move(first)).ok());
    EXPECT_TRUE(test::awaitResult(std::move(second)).ok());
    // First 1009 goes in front, then 1008 in front of it. The reverse order, 1009 before 1008,
    // would mean that the calls had overtaken each other.
    EXPECT_EQ(f.fixture.playlistContent(QStringLiteral("11")), (QStringList {"1008", "1009", "1001", "1002", "1003"}));
    EXPECT_EQ(other.playlistContent(QStringLiteral("11")), (QStringList {"1001", "1002", "1003"}));
}
