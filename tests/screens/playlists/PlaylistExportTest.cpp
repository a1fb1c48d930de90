// The export sheet on fake targets (counts, the folder texts, the run in
// order with a failing target, a run that outlives its sheet), and the export
// service's guard for typed folders on real files.

#include "PlaylistsFakes.h"

#include "PlaylistExportSheet.h"

#include "djsoftware/PlaylistExportService.h"
#include "model/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;
using djsoftware::DJSoftwareType;
using namespace std::chrono_literals;

namespace {

// Ten tracks: seven with a file, of which two are also on Spotify; three
// Spotify-only tracks; none from Apple Music.
QList<Track> mixedTracks()
{
    // Ids 1 to 7 come from fileTrack with the source "serato" and a path as source id; ids 8 to 10
    // have the source "spotify" and no path. The tests rely on this split of 7 and 3.
    QList<Track> tracks;
    for (int i = 1; i <= 7; ++i)
        tracks << fileTrack(i, QStringLiteral("f%1").arg(i));
    for (int i = 8; i <= 10; ++i) {
        Track t = makeTrack(i, QStringLiteral("s%1").arg(i));
        t.source = QStringLiteral("spotify");
        t.sourceId = QStringLiteral("sp%1").arg(i);
        tracks << t;
    }
    return tracks;
}

// Holds what a sheet needs around it. The sheet sees later changes to `targets`, so the rig has to
// outlive any run it started. `sheet` is a QPointer and turns null once the sheet is deleted.
struct SheetRig {
    jukora::test::ScreenRig app;
    FakeExportTargets targets;
    QPointer<PlaylistExportSheet> sheet;

    // app.make has to come first, since the following lines take the scheduler and the settings
    // from it. The fake targets share that scheduler, so one advance() moves both the sheet's
    // world and the exports.
    PlaylistExportSheet &make(QList<Track> tracks, AppSettings settings = jukora::test::ScreenRig::defaultSettings())
    {
        app.make(settings);
        targets.clock = app.scheduler.get();
        sheet = PlaylistExportSheet::create(makePlaylist(1, QStringLiteral("Set"), QStringLiteral("spotify"), tracks),
                                            app.settings.get(), targets);
        return *sheet;
    }
};

// Returns the first row with this key, or an empty map. The tests use the empty map to prove that
// a row is absent; note that its values read as false and as empty text.
QVariantMap rowOf(const QVariantList &rows, const QString &key)
{
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("key")).toString() == key)
            return row.toMap();
    }
    return {};
}

} // namespace

// Changes the state of the fake targets and calls refresh() after each change, then looks at the
// rows the sheet offers.
TEST(PlaylistExportSheet, CountsNotesAndCanExportFollowTheTargetsState)
{
    SheetRig rig;
    PlaylistExportSheet &sheet = rig.make(mixedTracks());
    // The seven file tracks count for the DJ programs, the three Spotify tracks for the streaming
    // target.
    EXPECT_EQ(sheet.shownCount(DJSoftwareType::virtualDJ), 7);
    EXPECT_EQ(sheet.shownCount(DJSoftwareType::rekordbox), 7);
    EXPECT_EQ(sheet.shownCount(DJSoftwareType::spotify), 3);
    EXPECT_TRUE(sheet.showStreamingSection());
    const QVariantMap rb = rowOf(sheet.targetRows(), QStringLiteral("rekordbox"));
    EXPECT_FALSE(rb.value(QStringLiteral("badgeGreen")).toBool());
    // The note gives the number left out: 10 tracks less 7 with a file are 3.
    EXPECT_TRUE(rb.value(QStringLiteral("note")).toString().contains(QStringLiteral("3")));
    // With no Apple Music track the target appears in neither of the two lists.
    EXPECT_TRUE(rowOf(sheet.targetRows(), QStringLiteral("applemusic")).isEmpty());
    EXPECT_TRUE(rowOf(sheet.streamingRows(), QStringLiteral("applemusic")).isEmpty());
    // Tracks are there, but no target is ticked yet.
    EXPECT_FALSE(sheet.canExport());

    // rekordbox starts after its box was ticked: the row shows 0 and no note,
    // but the run is still possible and then reports the open program.
    sheet.setChosen(DJSoftwareType::rekordbox, true);
    rig.targets.rekordboxRunning = true;
    sheet.refresh();
    EXPECT_EQ(sheet.shownCount(DJSoftwareType::rekordbox), 0);
    EXPECT_TRUE(rowOf(sheet.targetRows(), QStringLiteral("rekordbox")).value(QStringLiteral("note")).toString().isEmpty());
    EXPECT_FALSE(rowOf(sheet.targetRows(), QStringLiteral("rekordbox")).value(QStringLiteral("checkable")).toBool());
    EXPECT_TRUE(sheet.canExport());

    // Signed out of Spotify: a hint and no checkbox.
    rig.targets.spotifyLoggedIn = false;
    // The login state is asked again here, as with the rekordbox flag above.
    sheet.refresh();
    const QVariantMap spotify = rowOf(sheet.streamingRows(), QStringLiteral("spotify"));
    EXPECT_FALSE(spotify.value(QStringLiteral("hint")).toString().isEmpty());
    EXPECT_FALSE(spotify.value(QStringLiteral("checkable")).toBool());

    // Without tracks, ticking every target is still not enough to export. The three DJ program
    // rows remain, while the streaming section disappears.
    SheetRig empty;
    PlaylistExportSheet &none = empty.make({});
    for (DJSoftwareType target : kExportTargetOrder)
        none.setChosen(target, true);
    EXPECT_FALSE(none.canExport());
    EXPECT_FALSE(none.showStreamingSection());
    EXPECT_EQ(none.targetRows().size(), 3);
}

// Follows the folder texts from the stored settings into the sheet and back.
TEST(PlaylistExportSheet, FoldersLoadTrimmedSaveAndAnEmptyTextKeepsTheStoredOne)
{
    SheetRig rig;
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    settings.playlistExportFolders = {{QStringLiteral("virtualdj"), QStringLiteral("Old")},
                                      {QStringLiteral("serato"), QStringLiteral("Crates")}};
    PlaylistExportSheet &sheet = rig.make(mixedTracks(), settings);
    EXPECT_EQ(sheet.property("vdjFolder").toString(), QStringLiteral("Old"));
    // A target without a stored folder starts with an empty text.
    EXPECT_EQ(sheet.property("rbFolder").toString(), QString());

    // Blank after trimming, so saving leaves the stored "Old" in place.
    sheet.setFolderText(DJSoftwareType::virtualDJ, QStringLiteral(" \t"));
    // Trimming takes spaces and tabs but stops at a line break. The leading tab and space go,
    // while the space before "\n" is no longer at the end and stays: "Gigs \n".
    sheet.setFolderText(DJSoftwareType::serato, QStringLiteral("\t Gigs \n"));
    sheet.setFolderText(DJSoftwareType::rekordbox, QStringLiteral("  RB  "));
    sheet.saveFolders();
    // Read from the settings store, not from the sheet, to see what was really saved.
    const QMap<QString, QString> stored = rig.app.settings->current().playlistExportFolders;
    EXPECT_EQ(stored.value(QStringLiteral("virtualdj")), QStringLiteral("Old"));
    EXPECT_EQ(stored.value(QStringLiteral("serato")), QStringLiteral("Gigs \n")); // line breaks stay
    EXPECT_EQ(stored.value(QStringLiteral("rekordbox")), QStringLiteral("RB"));
    // Trimming applies to the saved value; the text in the field stays as typed.
    EXPECT_EQ(sheet.property("rbFolder").toString(), QStringLiteral("  RB  "));
}

// The first rig runs all targets with one failing; the second deletes its sheet in the middle of a
// run.
TEST(PlaylistExportSheet, RunsInOrderAFailingTargetBecomesItsRedLineAndTheRunOutlivesTheSheet)
{
    SheetRig rig;
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    settings.lastVirtualDJPath = QStringLiteral("/home/dj/VirtualDJ");
    settings.lastSeratoPath = QStringLiteral("/home/dj/_Serato_");
    settings.lastRekordboxPath = QStringLiteral("/home/dj/master.db");
    settings.playlistExportFolders = {{QStringLiteral("rekordbox"), QStringLiteral("Typed")}};
    PlaylistExportSheet &sheet = rig.make(mixedTracks(), settings);
    for (DJSoftwareType target : kExportTargetOrder)
        sheet.setChosen(target, true);
    // Typed but not saved by the test: the run takes the text of the field and trims it to
    // "Gigs/2026".
    sheet.setFolderText(DJSoftwareType::virtualDJ, QStringLiteral("  Gigs/2026 "));
    rig.targets.throwingTarget = QStringLiteral("serato");
    // Only the awaited targets use the delay. VirtualDJ and Serato answer at once, rekordbox and
    // Spotify take 10 ms each, so 20 of the 50 ms below are needed.
    rig.targets.delay = 10ms;

    sheet.runExport();
    // The run is now waiting on the test clock and can't finish until advance() is called.
    EXPECT_TRUE(sheet.isExporting());
    rig.app.scheduler->advance(50ms);
    EXPECT_EQ(rig.targets.calls, (QStringList {
        QStringLiteral("virtualdj Set Gigs/2026 /home/dj/VirtualDJ"),
        QStringLiteral("serato Set <none> /home/dj/_Serato_"),
        QStringLiteral("rekordbox Set /home/dj/master.db "), // the typed rekordbox folder is not passed
        QStringLiteral("spotify Set"),
    }));
    // The failing Serato export still has a result and does not stop the targets after it.
    ASSERT_EQ(sheet.results().size(), 4);
    EXPECT_FALSE(sheet.results().at(0).error);
    EXPECT_EQ(sheet.results().at(1).software, DJSoftwareType::serato);
    EXPECT_EQ(sheet.results().at(1).exported, 0);
    // An outright failure counts the whole playlist as skipped: 0 exported, 10 skipped.
    EXPECT_EQ(sheet.results().at(1).skipped, 10);
    EXPECT_EQ(sheet.results().at(1).error, QStringLiteral("Datenträger voll"));
    EXPECT_TRUE(sheet.showResults());
    EXPECT_FALSE(sheet.isExporting());

    // rekordbox running at its turn; the sheet closes while Spotify answers.
    SheetRig second;
    PlaylistExportSheet &other = second.make(mixedTracks());
    other.setChosen(DJSoftwareType::rekordbox, true);
    other.setChosen(DJSoftwareType::spotify, true);
    // Set after the box was ticked and without a refresh, so the run itself has to notice it.
    second.targets.rekordboxRunning = true;
    second.targets.delay = 10ms;
    other.runExport();
    // The Spotify export is still waiting here. When the clock moves on, the run resumes without
    // its sheet and must not touch it.
    delete second.sheet.data();
    second.app.scheduler->advance(20ms);
    // Only Spotify was called; rekordbox was running at its turn and was left out.
    EXPECT_EQ(second.targets.calls, QStringList {QStringLiteral("spotify Set")});
}

// The two exports treat a typed folder differently: VirtualDJ refuses a path that leads out,
// Serato flattens it into a file name.
TEST(PlaylistExportService, TypedFoldersStayInsideTheListAndCrateFolders)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QList<Track> tracks = {fileTrack(1, QStringLiteral("one"))};
    using djsoftware::PlaylistExportService;

    // Covers climbing at the start, climbing after a harmless first part ("a/../../b" ends one
    // level above its start), an absolute path, and a backslash as separator.
    for (const QString &bad : {QStringLiteral("../.."), QStringLiteral("a/../../b"), QStringLiteral("/tmp/x"),
                               QStringLiteral("..\\up")}) {
        const auto refused = PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("L"), bad, home.path());
        EXPECT_FALSE(refused) << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("L.vdjfolder"))));
    // A nested relative folder is fine, and its missing levels are created below MyLists.
    ASSERT_TRUE(PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("L"), QStringLiteral("a/b"), home.path()));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("MyLists/a/b/L.vdjfolder"))));

    const QString serato = home.filePath(QStringLiteral("_Serato_"));
    // Slashes become underscores, so "../../Evil" turns into the plain name ".._.._Evil". "%%"
    // then joins the parent crate and its child in one file name.
    ASSERT_TRUE(PlaylistExportService::exportToSerato(tracks, QStringLiteral("Set"), QStringLiteral("../../Evil"), serato));
    // The names begin with a dot and count as hidden on Unix; without QDir::Hidden entryList would
    // leave them out.
    const QStringList crates = QDir(serato + QStringLiteral("/SubCrates")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(crates.contains(QStringLiteral(".._.._Evil%%Set.crate"))) << crates.join(u' ').toStdString();
    // The parent crate gets a file of its own beside the child's.
    EXPECT_TRUE(crates.contains(QStringLiteral(".._.._Evil.crate")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Evil.crate"))));

    // No folder set: a clear error, nothing written at the root of the disk.
    EXPECT_EQ(PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("L"), std::nullopt, QString()).error().description(),
              QStringLiteral("Kein VirtualDJ-Ordner eingestellt"));
    EXPECT_FALSE(PlaylistExportService::exportToSerato(tracks, QStringLiteral("L"), std::nullopt, QString()));
}
