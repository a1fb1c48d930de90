// The playlist export per target: VirtualDJ list and order file, Serato
// crate, rekordbox through the bridge, streaming services by their ids.

#include "DJTestSupport.h"
#include "FakeRekordboxBridge.h"

#include "djsoftware/PlaylistExportService.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJFiles.h"
#include "model/AppSettings.h"

#include "TestPreferences.h"

#include <QCoroTask>
#include <functional>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;

namespace {

// A track known by its folderPath alone; source and sourceId keep their defaults. The defaults for
// bpm and key stand for a track without tempo or key, which the VirtualDJ list writes as
// bpm="0.000" and with no key attribute.
Track fileTrack(const QString &path, const QString &title = QStringLiteral("T"), double bpm = 0,
                const QString &key = QString())
{
    Track t;
    t.title = title;
    t.artist = QStringLiteral("A");
    t.bpm = bpm;
    t.keyNotation = key;
    t.folderPath = path;
    return t;
}

// A track without a folderPath, so an exporter has only source and sourceId to go by. The id
// doubles as the title.
Track sourceTrack(const QString &source, const QString &sourceId)
{
    Track t;
    t.title = sourceId;
    t.source = source;
    t.sourceId = sourceId;
    return t;
}

} // namespace

// The exports share one home folder and run in sequence: each check of the order file depends on
// what the step before left there or wrote into it.
TEST(PlaylistExport, VirtualDJList)
{
    QTemporaryDir home;
    // A real folder, so that the third track below names something that exists but is not a file.
    // The paths under /m are not created by the test and still count as exportable.
    QDir(home.path()).mkpath(QStringLiteral("folder"));
    const QList<Track> tracks {
        fileTrack(QStringLiteral("/m/a.mp3"), QStringLiteral("Rock & Roll \"Live\""), 127.5, QStringLiteral("8A")),
        fileTrack(QStringLiteral("/m/b.mp3"), QStringLiteral("It's"), 0),
        fileTrack(home.filePath(QStringLiteral("folder"))), // a folder is no file: skipped
        sourceTrack(QStringLiteral("spotify"), QStringLiteral("x")),
    };
    EXPECT_EQ(PlaylistExportService::exportableTrackCount(DJSoftwareType::virtualDJ, tracks), 2);

    // The colon and the slash in the name each turn into an underscore and the spaces stay, so
    // "Live: A/B" lands in "Live_ A_B.vdjfolder".
    const auto result = PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("Live: A/B"), std::nullopt, home.path());
    ASSERT_TRUE(result);
    // Exported and skipped add up to the tracks handed in: two files written, the folder and the
    // Spotify track left out.
    EXPECT_EQ(*result, (ExportResult {DJSoftwareType::virtualDJ, 2, 2, std::nullopt}));
    const QString file = home.filePath(QStringLiteral("MyLists/Live_ A_B.vdjfolder"));
    // Compared byte for byte: the ampersand and the double quotes are escaped, the apostrophe is
    // not, and bpm has three decimals (127.5 becomes 127.500).
    EXPECT_EQ(readBytes(file),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualFolder noDuplicates=\"yes\">\n"
                         "  <song path=\"/m/a.mp3\" artist=\"A\" title=\"Rock &amp; Roll &quot;Live&quot;\" bpm=\"127.500\" key=\"8A\" />\n"
                         "  <song path=\"/m/b.mp3\" artist=\"A\" title=\"It's\" bpm=\"0.000\" />\n"
                         "</VirtualFolder>\n"));
    EXPECT_TRUE(wellFormedXml(file));
    EXPECT_EQ(vdjfiles::readFolder(file).size(), 2);
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/order"))), QByteArray("Live_ A_B.vdjfolder"));

    // Exported again: the entry is already in the order file, which stays as
    // it is; the earlier list is kept as a backup copy.
    writeBytes(home.filePath(QStringLiteral("MyLists/order")), "a.vdjfolder\n\nLive_ A_B.vdjfolder\n");
    // mid(1) drops a.mp3, which leaves b.mp3 as the one exportable track. The new list therefore
    // holds 1 song and the backup the earlier 2, so the two cannot be mistaken for each other.
    ASSERT_TRUE(PlaylistExportService::exportToVirtualDJ(tracks.mid(1), QStringLiteral("Live: A/B"), std::nullopt, home.path()));
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/order"))), QByteArray("a.vdjfolder\n\nLive_ A_B.vdjfolder\n"));
    EXPECT_EQ(vdjfiles::readFolder(file + QStringLiteral(".jukora.bak")).size(), 2);
    EXPECT_EQ(vdjfiles::readFolder(file).size(), 1);

    // Now the name is missing from the order file, so it is appended. Only then is the file
    // rewritten: the blank line and the final newline go, and "Empty" follows as the last line
    // with no newline after it.
    writeBytes(home.filePath(QStringLiteral("MyLists/order")), "a.vdjfolder\n\nb.vdjfolder\n");
    // Exporting no tracks still succeeds and writes a well-formed list.
    ASSERT_TRUE(PlaylistExportService::exportToVirtualDJ({}, QStringLiteral("Empty"), std::nullopt, home.path()));
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/order"))), QByteArray("a.vdjfolder\nb.vdjfolder\nEmpty.vdjfolder"));
    EXPECT_TRUE(wellFormedXml(home.filePath(QStringLiteral("MyLists/Empty.vdjfolder"))));

    // Into a sub-folder: the order file is left alone.
    const auto sub = PlaylistExportService::exportToVirtualDJ({sourceTrack(QStringLiteral("x"), QStringLiteral("y"))},
                                                              QStringLiteral("Fri"), QStringLiteral(" Events\t"), home.path());
    // The blank and the tab around " Events" are trimmed, as the path below shows. A list in which
    // every track was skipped is still written and carries no error text, unlike the rekordbox and
    // streaming exports further down.
    EXPECT_EQ(*sub, (ExportResult {DJSoftwareType::virtualDJ, 0, 1, std::nullopt}));
    EXPECT_TRUE(wellFormedXml(home.filePath(QStringLiteral("MyLists/Events/Fri.vdjfolder"))));
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/order"))), QByteArray("a.vdjfolder\nb.vdjfolder\nEmpty.vdjfolder"));
}

TEST(PlaylistExport, SeratoCrate)
{
    QTemporaryDir serato;
    // The second track has no folderPath: for the source "serato" the sourceId is itself the file
    // path, so it counts as exportable. The Spotify id is no path and is skipped.
    const QList<Track> tracks {fileTrack(QStringLiteral("/Users/dj/Music/a.mp3")), sourceTrack(QStringLiteral("serato"), QStringLiteral("/m/b.mp3")),
                               sourceTrack(QStringLiteral("spotify"), QStringLiteral("x"))};
    EXPECT_EQ(PlaylistExportService::exportableTrackCount(DJSoftwareType::serato, tracks), 2);
    const auto result = PlaylistExportService::exportToSerato(tracks, QStringLiteral("Live: A/B"), std::nullopt, serato.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ExportResult {DJSoftwareType::serato, 2, 1, std::nullopt}));
    const QString crate = serato.filePath(QStringLiteral("SubCrates/Live_ A_B.crate"));
    EXPECT_EQ(readBytes(crate), SeratoBridge::crateBytes({"/Users/dj/Music/a.mp3", "/m/b.mp3"})); // leading slash kept

    // Below a parent crate, which is made once, header only.
    ASSERT_TRUE(PlaylistExportService::exportToSerato(tracks, QStringLiteral("Friday"), QStringLiteral(" Events "), serato.path()));
    // The parent's name is trimmed, and the child's file name joins both with "%%", giving
    // "Events%%Friday.crate". The parent gets no tracks of its own.
    EXPECT_EQ(readBytes(serato.filePath(QStringLiteral("SubCrates/Events.crate"))), SeratoBridge::makeCrateHeader());
    EXPECT_EQ(SeratoBridge::readCrate(serato.filePath(QStringLiteral("SubCrates/Events%%Friday.crate")))->size(), 2);
    // Gives the parent content of its own, so that the next export would be caught if it wrote the
    // header-only crate over it.
    writeBytes(serato.filePath(QStringLiteral("SubCrates/Events.crate")), SeratoBridge::crateBytes({"kept"}));
    // Exporting no tracks replaces Friday with an empty crate, which is why the two earlier paths
    // are then looked for in the backup.
    ASSERT_TRUE(PlaylistExportService::exportToSerato({}, QStringLiteral("Friday"), QStringLiteral("Events"), serato.path()));
    EXPECT_EQ(*SeratoBridge::readCrate(serato.filePath(QStringLiteral("SubCrates/Events.crate"))), QStringList {"kept"});

    // Named like one of the DJ's own crates: that crate survives as a backup.
    EXPECT_EQ(*SeratoBridge::readCrate(serato.filePath(QStringLiteral("SubCrates/Events%%Friday.crate.jukora.bak"))),
              (QStringList {"/Users/dj/Music/a.mp3", "/m/b.mp3"}));
}

// Covers three ways to a rekordbox id: the track's own rekordboxId, the sourceId of a track from
// rekordbox, and a lookup by file path through getOrCreateContentId. The same bridge serves every
// export here, so its state carries over from one step to the next.
TEST(PlaylistExport, Rekordbox)
{
    FakeRekordboxBridge bridge;
    Track withId = sourceTrack(QStringLiteral("serato"), QStringLiteral("/m/1.mp3"));
    withId.rekordboxId = QStringLiteral("11");
    Track failing = sourceTrack(QStringLiteral("rekordbox"), QStringLiteral("22"));
    Track byFile = fileTrack(QStringLiteral("/m/3.mp3"));
    bridge.contentIds.insert(QStringLiteral("/m/3.mp3"), QStringLiteral("33"));
    bridge.failingTracks.insert(QStringLiteral("22"));
    const QList<Track> five {withId, sourceTrack(QStringLiteral("spotify"), QStringLiteral("s")), failing, byFile,
                             sourceTrack(QStringLiteral("applemusic"), QStringLiteral("1"))};
    // Counted from the tracks alone, without the bridge, so track 22 is included although adding
    // it will fail.
    EXPECT_EQ(PlaylistExportService::exportableTrackCount(DJSoftwareType::rekordbox, five), 3);

    const auto result = QCoro::waitFor(PlaylistExportService::exportToRekordbox(five, QStringLiteral("Live: A/B"), bridge));
    ASSERT_TRUE(result);
    // Skipped covers both kinds: the two streaming tracks that have no id to add and track 22,
    // which the bridge refused. One failed addition does not end the export.
    EXPECT_EQ(*result, (ExportResult {DJSoftwareType::rekordbox, 2, 3, std::nullopt}));
    // The position goes up with each id tried, not with each success: after 22 fails at 1, track
    // 33 is still sent with 2, and the fake clamps that to the end of its one-track list. The name
    // arrives unchanged, since no file is named after it.
    EXPECT_EQ(bridge.calls, (QStringList {"createPlaylist Live: A/B", "addTrack 11 1 0", "addTrack 22 1 1", "addTrack 33 1 2"}));

    // Every addition fails: the last failure's text.
    bridge.failingTracks = {QStringLiteral("11"), QStringLiteral("22")};
    // "/m/none.mp3" has no entry in contentIds, so it is skipped without an addTrack call. That
    // leaves 22 as the last refusal, and its id rather than 11 appears in the text.
    const auto failed = QCoro::waitFor(PlaylistExportService::exportToRekordbox({withId, failing, fileTrack(QStringLiteral("/m/none.mp3"))},
                                                                               QStringLiteral("X"), bridge));
    EXPECT_EQ(failed->exported, 0);
    EXPECT_EQ(failed->skipped, 3);
    EXPECT_EQ(failed->error, QStringLiteral("Export fehlgeschlagen: Track nicht in der DJ-Software gefunden (ID: 22)"));

    // With nothing to add, the result still holds a value; the reason is in its error field.
    const auto nothing = QCoro::waitFor(PlaylistExportService::exportToRekordbox({sourceTrack(QStringLiteral("spotify"), QStringLiteral("s"))},
                                                                                QStringLiteral("X"), bridge));
    EXPECT_EQ(nothing->error, QStringLiteral("Keine exportierbaren Tracks (kein Dateipfad)"));

    // Here the call as a whole fails and there is no ExportResult, in contrast to the cases above,
    // where one is returned with an error text.
    bridge.available = false;
    const auto unavailable = QCoro::waitFor(PlaylistExportService::exportToRekordbox({withId}, QStringLiteral("X"), bridge));
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().kind(), DJBridgeError::Kind::softwareNotAvailable);
}

namespace {

// Plays the service's part: notes the ids it was given and reports all of them as added. The
// strings are taken by value so that the coroutine frame owns them; seen is a bare pointer and
// must outlive the task.
QCoro::Task<DJResult<qint64>> countIds(QStringList *seen, QString, QStringList ids)
{
    *seen = ids;
    co_return qint64(ids.size());
}

} // namespace

TEST(PlaylistExport, StreamingServicesTakeTheirOwnIds)
{
    QList<Track> ten;
    // Indexes 0, 3, 6 and 9 become Spotify tracks, the other six are files.
    for (int i = 0; i < 10; ++i)
        ten.append(i % 3 == 0 ? sourceTrack(QStringLiteral("spotify"), QString::number(i)) : fileTrack(QStringLiteral("/m/x.mp3")));
    Track empty = sourceTrack(QStringLiteral("spotify"), QString());
    // A Spotify track with an empty id must not be sent. It takes the place of a file, so the
    // split is 4 exported against 5 files and this one, 6 skipped.
    ten[1] = empty;
    QStringList seen;
    // Not a coroutine itself: it only starts countIds and hands back the task, so its capture is
    // not read after a suspension.
    PlaylistExportService::StreamingPlaylistCreator create = [&seen](QString name, QStringList ids) {
        return countIds(&seen, std::move(name), std::move(ids));
    };
    const auto result = QCoro::waitFor(PlaylistExportService::exportToStreaming(DJSoftwareType::spotify, ten, QStringLiteral("P"), create));
    EXPECT_EQ(seen, (QStringList {"0", "3", "6", "9"}));
    EXPECT_EQ(*result, (ExportResult {DJSoftwareType::spotify, 4, 6, std::nullopt}));

    // Emptied so that ids left from the Spotify export cannot hide whether any were passed this
    // time.
    seen.clear();
    const auto none = QCoro::waitFor(PlaylistExportService::exportToStreaming(DJSoftwareType::appleMusic, ten, QStringLiteral("P"), create));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(*none, (ExportResult {DJSoftwareType::appleMusic, 0, 10, QStringLiteral("Keine Apple Music-Tracks in dieser Playlist")}));
}

// What a failed export tells the DJ reads in the interface language; paths,
// ids and the texts of the layers below stay as they are.
TEST(PlaylistExport, FailuresReadInTheInterfaceLanguage)
{
    jukora::test::TestPreferences preferences;
    QTemporaryDir home;
    // A folder where the list file belongs: the export leaves it alone.
    const QString blocked = vdjfiles::listFolder(home.path()) + QStringLiteral("/Blocked.vdjfolder");
    ASSERT_TRUE(QDir().mkpath(blocked));
    const QList<Track> one {fileTrack(QStringLiteral("/m/a.mp3"))};
    // An export can fail in two shapes: a value that carries an error text, or no value and an
    // error to describe. Both become one string here, and "(no error)" makes an export that
    // unexpectedly succeeds show up as a mismatch.
    const auto failureOf = [](const DJResult<ExportResult> &result) {
        return result ? result->error.value_or(QStringLiteral("(no error)")) : result.error().description();
    };
    FakeRekordboxBridge bridge;
    bridge.failingTracks.insert(QStringLiteral("22"));
    QStringList unused;
    PlaylistExportService::StreamingPlaylistCreator create = [&unused](QString name, QStringList ids) {
        return countIds(&unused, std::move(name), std::move(ids));
    };

    struct Case {
        // A function rather than a finished string, so that the export runs anew after each change
        // of language.
        std::function<QString()> run;
        QString german;
        QString english;
    };
    // The lambdas capture by reference, so home, one, bridge and create have to stay alive until
    // the loops below are done.
    const Case cases[] = {
        {[&] { return failureOf(PlaylistExportService::exportToVirtualDJ(one, QStringLiteral("P"), std::nullopt, QString())); },
         QStringLiteral("Kein VirtualDJ-Ordner eingestellt"), QStringLiteral("No VirtualDJ folder set")},
        {[&] { return failureOf(PlaylistExportService::exportToVirtualDJ(one, QStringLiteral("P"), QStringLiteral("a/../../x"), home.path())); },
         QStringLiteral("Unterordner darf kein \"..\" enthalten: a/../../x"),
         QStringLiteral("The subfolder must not contain \"..\": a/../../x")},
        {[&] { return failureOf(PlaylistExportService::exportToVirtualDJ(one, QStringLiteral("Blocked"), std::nullopt, home.path())); },
         QStringLiteral("Datei wird nicht ersetzt: ") + blocked + QStringLiteral(": keine gewoehnliche Datei"),
         QStringLiteral("Not replacing the file ") + blocked + QStringLiteral(": not a regular file")},
        {[&] { return failureOf(PlaylistExportService::exportToSerato(one, QStringLiteral("P"), std::nullopt, QString())); },
         QStringLiteral("Kein Serato-Ordner eingestellt"), QStringLiteral("No Serato folder set")},
        {[&] {
             // The bridge refuses this id, so the text is made of two parts, the export's own and
             // the bridge error's, and both have to change language.
             const Track failing = sourceTrack(QStringLiteral("rekordbox"), QStringLiteral("22"));
             return failureOf(QCoro::waitFor(PlaylistExportService::exportToRekordbox({failing}, QStringLiteral("X"), bridge)));
         },
         QStringLiteral("Export fehlgeschlagen: Track nicht in der DJ-Software gefunden (ID: 22)"),
         QStringLiteral("Export failed: Track not found in the DJ software (ID: 22)")},
        {[&] {
             // Has neither a rekordbox id nor a file path, so nothing is left to add.
             const Track streaming = sourceTrack(QStringLiteral("spotify"), QStringLiteral("s"));
             return failureOf(QCoro::waitFor(PlaylistExportService::exportToRekordbox({streaming}, QStringLiteral("X"), bridge)));
         },
         QStringLiteral("Keine exportierbaren Tracks (kein Dateipfad)"), QStringLiteral("No tracks to export (no file path)")},
        {[&] {
             // The only track is a file, so no Spotify id remains.
             return failureOf(QCoro::waitFor(PlaylistExportService::exportToStreaming(DJSoftwareType::spotify, one,
                                                                                      QStringLiteral("P"), create)));
         },
         QStringLiteral("Keine Spotify-Tracks in dieser Playlist"), QStringLiteral("No Spotify tracks in this playlist")},
    };
    // The exports take no language argument; they are reached only through the saved settings, so
    // save() has to come before the cases run.
    for (const char *language : {"de", "en"}) {
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
        for (const Case &c : cases) {
            // The first letter decides: 'd' from "de" picks the German text, anything else the
            // English one.
            const QString expected = *language == 'd' ? c.german : c.english;
            EXPECT_EQ(c.run(), expected) << language;
        }
    }
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}
