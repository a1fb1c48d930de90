// Track files: tags read with TagLib from MP3, FLAC and WAV files made at run
// time (FIFOs, unreadable and unknown files not opened), many files at once
// with their progress, the file-name rule with its track numbers, and the
// matching's crate tracks taking the files' tags.

#include "AudioFixtures.h"

#include "djsoftware/SeratoBridge.h"
#include "librarysources/SeratoCrates.h"
#include "librarysources/TrackFiles.h"

#include <QMutex>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::librarysources;
using jukora::test::FixtureTags;

namespace {

// The arguments go straight into the aggregate, so their order must follow its fields. A genre
// left out becomes a null QString, which compares equal to an empty one, so the cases for files
// without a genre need not name it.
AudioFileTags expectedTags(QString title, QString artist, qint64 duration, std::optional<double> bpm, QString key,
                           QString genre = QString())
{
    return AudioFileTags {std::move(title), std::move(artist), duration, bpm, std::move(key), std::move(genre)};
}

} // namespace

namespace jukora::librarysources {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// AudioFileTags; in the unnamed namespace above it would not be found. A missing tempo prints as
// "-" and so differs from a tempo of 0.
void PrintTo(const AudioFileTags &t, std::ostream *out)
{
    *out << '{' << t.title.toStdString() << " | " << t.artist.toStdString() << " | " << t.duration << " s | "
         << (t.bpm ? std::to_string(*t.bpm) : std::string("-")) << " BPM | " << t.key.toStdString() << " | "
         << t.genre.toStdString() << '}';
}
} // namespace jukora::librarysources

TEST(TrackFileTags, TaggedFilesOfEachKindGiveTheirTags)
{
    QTemporaryDir dir;
    const FixtureTags killers {QStringLiteral("Mr. Brightside"), QStringLiteral("The Killers"), QStringLiteral("148"),
                               QStringLiteral("1A"), QStringLiteral("Indie Rock")};
    const QString mp3 = dir.filePath(QStringLiteral("01 - The Killers - Mr. Brightside.mp3"));
    ASSERT_TRUE(test::writeTaggedMp3(mp3, 4, killers));
    const QString flac = dir.filePath(QStringLiteral("b.flac"));
    ASSERT_TRUE(test::writeTaggedFlac(flac, 7, {QStringLiteral("Café del Mar"), QStringLiteral("Energy 52"),
                                                QStringLiteral("127,5"), QStringLiteral("Am"), QStringLiteral("Deep House")}));
    const QString wav = dir.filePath(QStringLiteral("c.wav"));
    ASSERT_TRUE(test::writeTaggedWav(wav, 3, {QStringLiteral("Intro"), QString(), QStringLiteral("0"), QString()}));
    const QString untagged = dir.filePath(QStringLiteral("d.mp3"));
    ASSERT_TRUE(test::writeBytes(untagged, test::silentMp3Frames(2)));
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    // These bytes are written again as notes.txt below. Under the .mp3 name they give a result
    // with empty fields and duration 0, under .txt no result, so the two cases differ by the file
    // name alone.
    ASSERT_TRUE(test::writeBytes(junk, "not audio at all"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(test::writeBytes(text, "not audio at all"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp3"));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. A reader that opened it would hang the test instead of failing it. Mode 0600 lets
    // the owner read it, so permissions are not what keeps it closed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A missing value means the path gave no result; a value with empty fields means a file that
    // was accepted but held no tags. The untagged and junk files need the second, the FIFO, the
    // folder and the missing path the first.
    struct Case {
        const char *name;
        QString path;
        std::optional<AudioFileTags> tags;
    };
    const Case cases[] = {
        {"mp3 with ID3v2", mp3, expectedTags("Mr. Brightside", "The Killers", 4, 148.0, "1A", "Indie Rock")},
        {"flac, decimal comma", flac, expectedTags("Café del Mar", "Energy 52", 7, 127.5, "Am", "Deep House")},
        {"wav, zero tempo is none", wav, expectedTags("Intro", "", 3, std::nullopt, "")},
        {"no tags: duration only", untagged, expectedTags("", "", 2, std::nullopt, "")},
        {"junk named .mp3: nothing in it", junk, expectedTags("", "", 0, std::nullopt, "")},
        {"not an audio file", text, std::nullopt},
        {"fifo never opened", fifo, std::nullopt},
        {"folder", dir.path(), std::nullopt},
        {"missing", dir.filePath(QStringLiteral("gone.mp3")), std::nullopt},
        {"empty path", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFileTags(c.path), c.tags);
    }
    // A duration by itself does not name a track: the untagged file has a result with 2 seconds in
    // it, and namesTrack still says no.
    EXPECT_TRUE(namesTrack(readFileTags(mp3)));
    EXPECT_FALSE(namesTrack(readFileTags(untagged)));

    // The genre reaches a track that has none (and so its upload record); a
    // list's own genre stays.
    RekordboxTrack bare;
    applyFileTags(bare, *readFileTags(mp3), false);
    EXPECT_EQ(bare.genre, QStringLiteral("Indie Rock"));
    RekordboxTrack named;
    named.genre = QStringLiteral("Pop");
    applyFileTags(named, *readFileTags(mp3), false);
    EXPECT_EQ(named.genre, QStringLiteral("Pop"));
}

TEST(TrackFileTags, ManyFilesKeepOrderReadEachOnceAndReportProgress)
{
    QTemporaryDir dir;
    QStringList paths;
    // The number in the title ties a result to its place in the list, so a result that lands in
    // the wrong slot shows up in the comparison below.
    for (int i = 0; i < 250; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.mp3").arg(i));
        ASSERT_TRUE(test::writeTaggedMp3(path, 1, {QStringLiteral("T%1").arg(i), QStringLiteral("A"), {}, {}}));
        paths.append(path);
    }
    // The list now grows to 252 entries but 251 distinct paths: 250 files, plus the missing one.
    // The repeated path gets a result in its own slot, yet it does not count in the progress
    // total; the missing path does.
    paths.append(paths.first()); // named twice
    paths.append(dir.filePath(QStringLiteral("missing.mp3")));

    QMutex lock;
    QList<QPair<qsizetype, qsizetype>> reports;
    const QList<std::optional<AudioFileTags>> tags = readFileTagsOf(paths, [&](qsizetype done, qsizetype total) {
        // The lock guards the list of reports, so the callback may come from several threads at
        // once. For the same reason the checks below look for the highest count instead of
        // trusting the last report to hold it.
        const QMutexLocker locked(&lock);
        reports.append({done, total});
    });
    ASSERT_EQ(tags.size(), 252);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(tags[i] ? tags[i]->title : QString(), QStringLiteral("T%1").arg(i));
    EXPECT_EQ(tags[250], tags[0]);
    EXPECT_FALSE(tags[251]);

    // 251 distinct files: every second one reported (a hundredth, rounded
    // down), the last one always; never more than the total.
    ASSERT_FALSE(reports.isEmpty());
    qsizetype highest = 0;
    for (const auto &[done, total] : std::as_const(reports)) {
        EXPECT_EQ(total, 251);
        EXPECT_LE(done, total);
        highest = std::max(highest, done);
    }
    EXPECT_EQ(highest, 251);
    // 251 / 100 gives a step of 2, so the reports are 2, 4, up to 250, which makes 125, and then
    // 251 itself.
    EXPECT_EQ(reports.size(), 125 + 1);
    EXPECT_TRUE(readFileTagsOf({}).isEmpty());
}

TEST(TrackFileNames, LeadingTrackNumbersAreNeverArtists)
{
    struct Case {
        const char *path;
        const char *title;
        const char *artist;
    };
    // With a second " - " in the name, a leading number is dropped and artist and title remain.
    // With one, "12" and "007" are still dropped as track numbers, but "311" and "A1" stay as
    // artists. "01 50 Cent" loses just its first number, and underscores read as spaces.
    const Case cases[] = {
        {"/m/01 - The Killers - Mr. Brightside.mp3", "Mr. Brightside", "The Killers"},
        {"/m/01. The Killers - Mr. Brightside.mp3", "Mr. Brightside", "The Killers"},
        {"/m/01 The Killers - Mr. Brightside.mp3", "Mr. Brightside", "The Killers"},
        {"/m/01_The_Killers_-_Mr_Brightside.mp3", "Mr Brightside", "The Killers"},
        {"/m/1. Intro.mp3", "Intro", ""},
        {"/m/01 - Mr. Brightside.mp3", "Mr. Brightside", ""},
        {"/m/12 - Mr. Brightside.mp3", "Mr. Brightside", ""},
        {"/m/007 - Skyfall.mp3", "Skyfall", ""},
        {"/m/A1 - Artist - Title.mp3", "Title", "Artist"},
        {"/m/B2. Artist - Title.mp3", "Title", "Artist"},
        {"/m/01 50 Cent - In Da Club.mp3", "In Da Club", "50 Cent"},
        // Names that start with a number stay names.
        {"/m/50 Cent - In Da Club.mp3", "In Da Club", "50 Cent"},
        {"/m/3 Doors Down - Kryptonite.mp3", "Kryptonite", "3 Doors Down"},
        {"/m/311 - Amber.mp3", "Amber", "311"},
        {"/m/A1 - Caught in the Middle.mp3", "Caught in the Middle", "A1"},
        {"/m/808 State - Pacific.mp3", "Pacific", "808 State"},
        {"/m/1999.mp3", "1999", ""},
        {"/m/01.mp3", "01", ""},
        {"/m/10cc - Dreadlock Holiday.mp3", "Dreadlock Holiday", "10cc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The parentheses around the expected value are needed: without them the preprocessor
        // would split the macro's argument at the comma inside the braces.
        EXPECT_EQ(parseTrackFileName(QString::fromUtf8(c.path)),
                  (TrackNameParts {QString::fromUtf8(c.title), QString::fromUtf8(c.artist)}));
    }
}

TEST(TrackFileTags, LoaderCrateTracksTakeTheFilesTags)
{
    QTemporaryDir dir;
    const QString tagged = dir.filePath(QStringLiteral("01 - The Killers - Mr. Brightside.mp3"));
    ASSERT_TRUE(test::writeTaggedMp3(tagged, 4, {QStringLiteral("Mr. Brightside"), QStringLiteral("The Killers"),
                                                 QStringLiteral("148"), QStringLiteral("1A")}));
    const QString untitled = dir.filePath(QStringLiteral("02 - Daft Punk - One More Time.mp3"));
    // The artist tag is there to be passed over. Without a title tag both names come from the file
    // name, so "Ignored" must not appear beside a title taken from elsewhere, while tempo and
    // duration are still the file's.
    ASSERT_TRUE(test::writeTaggedMp3(untitled, 5, {QString(), QStringLiteral("Ignored"), QStringLiteral("123"), {}}));
    // This file is never written. Its crate entry must still give a track, named from the path and
    // with duration 0, instead of being dropped.
    const QString missing = dir.filePath(QStringLiteral("03 - Gone - Away.mp3"));
    const QString crate = dir.filePath(QStringLiteral("a.crate"));
    ASSERT_TRUE(test::writeBytes(crate, djsoftware::SeratoBridge::crateBytes({tagged, untitled, missing})));

    const QList<RekordboxTrack> tracks = parseCrateTracks(crate);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0].title, QStringLiteral("Mr. Brightside"));
    EXPECT_EQ(tracks[0].artist, QStringLiteral("The Killers"));
    EXPECT_EQ(tracks[0].duration, 4);
    EXPECT_EQ(tracks[0].bpm, 148.0);
    EXPECT_EQ(tracks[0].key, QStringLiteral("1A"));
    EXPECT_EQ(tracks[0].contentId, tagged);
    // No title tag: names from the file name, the rest from the file.
    EXPECT_EQ(tracks[1].title, QStringLiteral("One More Time"));
    EXPECT_EQ(tracks[1].artist, QStringLiteral("Daft Punk"));
    EXPECT_EQ(tracks[1].duration, 5);
    EXPECT_EQ(tracks[1].bpm, 123.0);
    EXPECT_EQ(tracks[2].title, QStringLiteral("Away"));
    EXPECT_EQ(tracks[2].artist, QStringLiteral("Gone"));
    EXPECT_EQ(tracks[2].duration, 0);
}
