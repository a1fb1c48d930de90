// A playlist exported to VirtualDJ and Serato under a temporary home and read
// back by independent readers (xmllint, Python's XML and a crate reader of its
// own), then found again by the rematch's library load.

#include "PlaylistsFakes.h"
#include "Waits.h"

#include "RematchSheet.h"

#include "TestPreferences.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/PlaylistExportService.h"
#include "librarysources/LocalLibraryLoader.h"
#include "matching/ITunesLibraryService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;
using djsoftware::PlaylistExportService;

namespace {

// Blocks until the program ends or kGiveUpMs passes, then returns its standard output as UTF-8
// lines. The exit code goes out through the pointer, which may be null when the caller needs only
// the lines.
QStringList runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(jukora::test::kGiveUpMs);
    // After a crash exitCode() carries no meaning, so -1 is reported and a check for 0 fails.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Skipping empty parts drops the piece behind the last line break, so the result can be
    // compared directly with a list of paths.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lets the script read one exported file; `kind` selects the format it expects ("vdjfolder" or
// "crate"), and it prints one path per line in the order of the file.
QStringList pythonRead(const QString &kind, const QString &path)
{
    int code = -1;
    const QStringList out = runTool(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral(JUKORA_PLAYLISTS_TEST_DIR "/read_exports.py"), kind, path}, &code);
    // EXPECT rather than ASSERT: gtest's fatal checks return without a value and don't compile in
    // a function that returns a list. The output goes back even after a failure.
    EXPECT_EQ(code, 0) << kind.toStdString();
    return out;
}

// Replaces the file's content and returns true only if every byte was accepted.
bool writeText(const QString &path, const QByteArray &text)
{
    // QFile::open creates the file but not its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// Both exports run first; then each file is checked by outside tools, and last the same two
// folders are loaded as a DJ library. The later steps need the files of the earlier ones, hence
// the ASSERTs on the export results.
TEST(ExportRoundTrip, IndependentReadersAndTheLibraryLoadFindTheExportedFiles)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The names carry what encodings and XML trip over: umlauts, an en dash, an emoji outside the
    // BMP, and "&", "<" and ">". The audio files are not created; the exports work from the paths
    // alone.
    const QString music = home.filePath(QStringLiteral("Müsik/Ünïcode – Bänd"));
    const QStringList files = {music + QStringLiteral("/Ann - Éte.mp3"), music + QStringLiteral("/Bob & Co - <Live> 🎧.flac")};
    QList<Track> tracks;
    for (int i = 0; i < files.size(); ++i) {
        Track t = makeTrack(i + 1, QStringLiteral("T%1").arg(i));
        t.folderPath = files.at(i);
        tracks << t;
    }
    // Placed between the two real tracks, so the readers also show that leaving out an entry keeps
    // the order of the rest.
    tracks.insert(1, makeTrack(9, QStringLiteral("No file"))); // skipped by both exports

    const QString vdjHome = home.filePath(QStringLiteral("VirtualDJ"));
    const QString serato = home.filePath(QStringLiteral("_Serato_"));
    const auto vdj = PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("Gig: Nacht"), std::nullopt, vdjHome);
    ASSERT_TRUE(vdj);
    EXPECT_EQ(vdj->exported, 2);
    EXPECT_EQ(vdj->skipped, 1);
    const auto crate = PlaylistExportService::exportToSerato(tracks, QStringLiteral("Gig: Nacht"), std::nullopt, serato);
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->exported, 2);

    // The colon of "Gig: Nacht" becomes an underscore in the file name; the crate below follows
    // the same rule.
    const QString list = vdjHome + QStringLiteral("/MyLists/Gig_ Nacht.vdjfolder");
    int lint = -1;
    // With --noout xmllint prints no document, so its exit code alone tells whether the XML is
    // well formed.
    runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), list}, &lint);
    EXPECT_EQ(lint, 0);
    EXPECT_EQ(pythonRead(QStringLiteral("vdjfolder"), list), files);
    // The list must also be named, with its extension, on a line of its own in the order file.
    QFile order(vdjHome + QStringLiteral("/MyLists/order"));
    ASSERT_TRUE(order.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(order.readAll()).split(QLatin1Char('\n')).contains(QStringLiteral("Gig_ Nacht.vdjfolder")));

    const QString cratePath = serato + QStringLiteral("/SubCrates/Gig_ Nacht.crate");
    EXPECT_EQ(pythonRead(QStringLiteral("crate"), cratePath), files);
    // The program's own crate reader has to agree with the Python one. The expected value is
    // wrapped in an optional, so a failed read can't pass as an empty list.
    EXPECT_EQ(djsoftware::readCratePaths(cratePath), std::optional<QStringList>(files));

    // A small VirtualDJ database of the same files.
    QByteArray database = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"8\">\n";
    for (const QString &file : files) {
        // toHtmlEscaped replaces "&", "<", ">" and the double quote, which is enough inside a
        // double-quoted attribute. The title is the file name without its last suffix, as in "Ann
        // - Éte".
        database += "<Song FilePath=\"" + file.toHtmlEscaped().toUtf8() + "\" FileSize=\"1\">\n"
                    "<Tags Author=\"Ann\" Title=\"" + QFileInfo(file).completeBaseName().toHtmlEscaped().toUtf8()
                    + "\" />\n</Song>\n";
    }
    database += "</VirtualDJ_Database>\n";
    ASSERT_TRUE(writeText(vdjHome + QStringLiteral("/database.xml"), database));
    runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), vdjHome + QStringLiteral("/database.xml")}, &lint);
    EXPECT_EQ(lint, 0);

    AppSettings settings;
    // The load finds the database and the crate through these two stored paths alone.
    settings.lastVirtualDJPath = vdjHome;
    settings.lastSeratoPath = serato;
    jukora::test::TestPreferences preferences;
    LocalRematchLibraries libraries(librarysources::LibraryServices::application(), preferences.store());
    const RematchLibrary library = QCoro::waitFor(libraries.load(DJMatchSource::all, settings));
    QStringList found;
    for (const RekordboxTrack &t : library.tracks) {
        // A track without a path would add an empty entry and break the comparison with `files`,
        // rather than vanish from it.
        found << t.folderPath.value_or(QString());
        EXPECT_TRUE(t.djSource.isEmpty());
    }
    // VirtualDJ first (database order), the crate's copies are the same keys.
    EXPECT_EQ(found, files);
}

// Runs the same load twice, first on a library export that exists and then on a path without a
// file.
TEST(ExportRoundTrip, TheMusicLibrarySourceReadsTheExportTheLibraryScreensStored)
{
    jukora::test::TestPreferences preferences;
    matching::ITunesLibraryService &music = matching::ITunesLibraryService::shared();
    LocalRematchLibraries libraries(librarysources::LibraryServices::application(), preferences.store());
    // The service is a shared instance, so it is reset ahead of each load; the second load must
    // not answer from what the first one read.
    const auto load = [&music, &libraries] {
        music.reset();
        return QCoro::waitFor(libraries.load(DJMatchSource::iTunes, AppSettings()));
    };

    matching::setMusicLibraryExportPath(preferences.store(), QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml"));
    const RematchLibrary library = load();
    QStringList titles;
    for (const RekordboxTrack &t : library.tracks)
        titles << t.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Night Drive"))) << titles.join(u'|').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Tour Film"))); // a film is no song
    EXPECT_TRUE(library.emptySources.isEmpty());

    // An export that is not there: nothing, and the sheet says why.
    QTemporaryDir dir;
    // The temporary folder is new and empty, so this path names no file.
    matching::setMusicLibraryExportPath(preferences.store(), dir.filePath(QStringLiteral("Library.xml")));
    const RematchLibrary missing = load();
    EXPECT_TRUE(missing.tracks.isEmpty());
    ASSERT_EQ(missing.emptySources.size(), 1);
    // The text starts with the raw value of the source, "Music.app", and the reason follows the
    // colon.
    EXPECT_TRUE(missing.emptySources.first().startsWith(QStringLiteral("Music.app: ")));
    // Leaves the shared instance reset for tests that run later in the same process.
    music.reset();
}
