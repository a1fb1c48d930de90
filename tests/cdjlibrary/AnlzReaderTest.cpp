/*
 * Writes small analysis files into a temporary directory and checks what the reader makes of them.
 * Some tests hand a path straight to CDJAnlzCache; the others build a CDJTrack whose anlz map
 * names a DAT or EXT file and ask for the preview, beat grid, detailed waveform or cue list. The
 * cache keeps a file's sections until its modification time changes. Tests that rewrite a file
 * must therefore clear the cache or set the time themselves.
 */
#include "AnlzFixtures.h"
#include "Waits.h"

#include "cdjlibrary/AnlzReader.h"
#include "cdjlink/CDJRecords.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// GoogleTest builds a new fixture for each test, so the directory, the cache and the file counter
// start fresh.
class AnlzReaderTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFixture(path, bytes));
        return path;
    }
    // Empty content leaves the key out of the map. The counter gives each file a new path, so the
    // cache can't answer with the sections of a file written just before.
    CDJTrack trackWith(const QByteArray &dat, const QByteArray &ext = {})
    {
        CDJTrack track;
        track.id = 1;
        if (!dat.isEmpty())
            track.anlz.insert(u"DAT"_qs, write(u"t%1.DAT"_qs.arg(++files), dat));
        if (!ext.isEmpty())
            track.anlz.insert(u"EXT"_qs, write(u"t%1.EXT"_qs.arg(++files), ext));
        return track;
    }
    // ASSERT_ macros need a void function, and a failure here leaves only this helper, not the
    // calling test.
    void touch(const QString &path, qint64 secondsAhead)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(secondsAhead), QFileDevice::FileModificationTime));
    }

    // Fixed once per test, so two calls of touch with the same offset set the same time.
    const QDateTime base = QDateTime::currentDateTime();
    QTemporaryDir dir;
    CDJAnlzCache cache;
    int files = 0;
};

TEST_F(AnlzReaderTest, SplitsFilesIntoSectionsAndStopsAtTheFirstBrokenOne)
{
    const QByteArray good = previewSection("PWAV", QByteArray(4, 'a'));
    QByteArray tooShort = anlzSection("PQTZ", {}, {});
    // Bytes 8 to 11 hold the total length. 11 is one less than the tag and the two length fields
    // take.
    tooShort.replace(8, 4, be32(11));
    QByteArray pastEnd = anlzSection("PWV3", {}, QByteArray(4, 'x'));
    // This section starts at 28 + 24 = 52. In 32 bits 0xFFFFFFF0 + 52 would come out as 36, which
    // looks like a place inside the file.
    pastEnd.replace(8, 4, be32(0xFFFFFFF0));  // the sum would wrap in 32 bits
    struct Case {
        const char *name;
        QByteArray file;
        QStringList tags;
    };
    // Sections before a broken one are kept, and reading doesn't resume behind it: the second good
    // one after tooShort must not appear.
    const Case cases[] = {
        {"two sections", anlzFile({good, anlzSection("PQTZ", be32(0), {})}), {u"PWAV"_qs, u"PQTZ"_qs}},
        {"length under 12", anlzFile({good, tooShort, good}), {u"PWAV"_qs}},
        {"length past the end", anlzFile({good, pastEnd}), {u"PWAV"_qs}},
        {"header length past the end", QByteArray("PMAI") + be32(0xFFFFFFFF) + be32(0) + good, {}},
        {"not an analysis file", QByteArray("PMAX") + QByteArray(40, '\0'), {}},
        {"under 12 bytes", QByteArray("PMAI") + be32(12), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tags;
        for (const CDJAnlzSection &section : cache.sections(write(u"f.DAT"_qs, c.file)))
            tags.append(section.fourcc);
        EXPECT_EQ(tags, c.tags);
        // The cases share one path, and two quick writes can carry the same modification time.
        // Without this the cache could answer with the previous case's sections.
        cache.clear();
    }
    EXPECT_TRUE(cache.sections({}).isEmpty());
    EXPECT_TRUE(cache.sections(dir.filePath(u"missing.DAT"_qs)).isEmpty());
}

TEST_F(AnlzReaderTest, ReadsAFileAgainOnlyWhenItsModificationTimeChanges)
{
    const QString path = write(u"a.DAT"_qs, anlzFile({previewSection("PWAV", "a")}));
    touch(path, -100);
    ASSERT_EQ(cache.sections(path).size(), 1);

    // Same time: the cached sections, although the file changed.
    write(u"a.DAT"_qs, anlzFile({previewSection("PWAV", "a"), previewSection("PWV2", "b")}));
    // The write has set a new time; putting the old one back is what makes the file look
    // unchanged.
    touch(path, -100);
    EXPECT_EQ(cache.sections(path).size(), 1);
    touch(path, -50);
    EXPECT_EQ(cache.sections(path).size(), 2);

    // A file that is not an analysis file is not kept: once valid, it is read.
    const QString other = write(u"b.DAT"_qs, QByteArray("JUNK") + QByteArray(20, '\0'));
    // Both reads of this file see the same time, so the second one succeeds only if the empty
    // result was not kept.
    touch(other, -100);
    EXPECT_TRUE(cache.sections(other).isEmpty());
    write(u"b.DAT"_qs, anlzFile({previewSection("PWAV", "a")}));
    touch(other, -100);
    EXPECT_EQ(cache.sections(other).size(), 1);
    // A section's bytes include its tag and header, not only the body.
    EXPECT_EQ(cache.section(other, u"PWAV"_qs)->bytes, previewSection("PWAV", "a"));
    EXPECT_FALSE(cache.section(other, u"PWV2"_qs));
}

TEST_F(AnlzReaderTest, PreviewSplitsColumnsAndAppendsTheTinyPreview)
{
    // 400 columns announced, 100 present; the tiny preview fills bytes 800 on.
    QByteArray columns(100, char(0x21));
    // In binary 0xE5 is 111 00101: the low five bits give 5 and the upper three give 7, written as
    // 05 07. The other columns, 0x21, give 01 01.
    columns[0] = char(0xE5);
    const QByteArray tiny(100, char(0x07));
    const auto full = previewWaveform(trackWith(anlzFile({previewSection("PWAV", columns, 400),
                                                          previewSection("PWV2", tiny)})),
                                      cache);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->size(), 900);
    EXPECT_EQ(full->left(4).toHex(' '), "05 07 01 01");
    // Two bytes per column: the 100 present fill bytes 0 to 199, and the 300 missing ones stay
    // zero up to byte 799.
    EXPECT_EQ(full->mid(200, 600), QByteArray(600, '\0'));
    EXPECT_EQ(full->mid(800), tiny);

    const auto alone = previewWaveform(trackWith(anlzFile({previewSection("PWAV", columns)})), cache);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->mid(800), QByteArray(100, '\0'));

    // The tiny preview only adds to the main one and gives no waveform by itself.
    EXPECT_FALSE(previewWaveform(trackWith(anlzFile({previewSection("PWV2", tiny)})), cache));
    CDJTrack noFile;
    // The key is present but holds no path, unlike the missing key that trackWith leaves.
    noFile.anlz.insert(u"DAT"_qs, std::nullopt);
    EXPECT_FALSE(previewWaveform(noFile, cache));
}

TEST_F(AnlzReaderTest, BeatGridIsRewrittenLittleEndianWithItsHeader)
{
    const auto grid = beatGrid(trackWith(anlzFile({beatGridSection({{1, 12800, 500}, {2, 12800, 969}})})), cache);
    ASSERT_TRUE(grid);
    // The header is 20 bytes: 0x80000, the count 2, then 0x20 for the 32 bytes of two 16-byte
    // entries, and two ones. In the first entry beat 1 is 01 00, tempo 12800 (0x3200) is 00 32 and
    // time 500 (0x1F4) is f4 01 00 00, followed by eight ff bytes.
    EXPECT_EQ(grid->toHex(' '),
              hexBytes("00 00 08 00 02 00 00 00 20 00 00 00 01 00 00 00 01 00 00 00"
                       "01 00 00 32 f4 01 00 00 ff ff ff ff ff ff ff ff"
                       "02 00 00 32 c9 03 00 00 ff ff ff ff ff ff ff ff")
                  .toHex(' '));
    EXPECT_FALSE(beatGrid(trackWith(anlzFile({beatGridSection({})})), cache));
    // More beats announced than present: none, not a partial grid.
    EXPECT_FALSE(beatGrid(trackWith(anlzFile({beatGridSection({{1, 12800, 500}}, 3)})), cache));
    // At 8 bytes per beat this count makes 2^33 bytes, which would wrap to 0 in 32 bits and pass
    // as fitting.
    EXPECT_FALSE(beatGrid(trackWith(anlzFile({beatGridSection({{1, 12800, 500}}, 0x40000000)})), cache));
}

TEST_F(AnlzReaderTest, DetailedWaveformIsCutToWhatTheSectionHolds)
{
    const QByteArray entries = hexBytes("01 02 03 04 05");
    EXPECT_EQ(detailWaveform(trackWith({}, anlzFile({scrollSection(entries)})), cache), entries);
    QByteArray overstated = scrollSection(entries);
    // In this section bytes 12 to 15 hold the entry size and 16 to 19 the entry count. The five
    // bytes present limit the result, whatever the two announce.
    overstated.replace(16, 4, be32(0xFFFFFFFF));  // size × count far beyond the section
    EXPECT_EQ(detailWaveform(trackWith({}, anlzFile({overstated})), cache), entries);
    overstated.replace(12, 4, be32(0xFFFFFFFF));  // … and beyond 63 bits
    EXPECT_EQ(detailWaveform(trackWith({}, anlzFile({overstated})), cache), entries);
    EXPECT_FALSE(detailWaveform(trackWith({}, anlzFile({scrollSection({})})), cache));
}

TEST_F(AnlzReaderTest, CueEntriesCarryTheirFixedBytesAndColors)
{
    struct Case {
        const char *name;
        QByteArray entry;
        // Bytes 32 and 33 are 88 13 for a loop end of 5000 (0x1388) and ff ff without a loop. Byte
        // 34 is a memory cue's colour id, or ff for a hot cue; byte 35 is 00 for the loop and ff
        // otherwise.
        const char *at32to35;
        // A hot cue's colour code, then red, green and blue: code 42 is 2a. An unknown code such
        // as 99 keeps its number and gets green, 00 ff 00; a memory cue has zeros here.
        const char *at78to81;
    };
    const Case cases[] = {
        {"memory cue, colour id 3", cueEntry(0, 1, 1000, -1, 3), "ff ff 03 ff", "00 00 00 00"},
        {"hot cue, code 42 (override)", cueEntry(1, 1, 1000, -1, 42), "ff ff ff ff", "2a ff 00 00"},
        {"hot cue, code 32 (override)", cueEntry(1, 1, 1000, -1, 32), "ff ff ff ff", "20 ff e8 00"},
        {"hot cue, code 5", cueEntry(2, 1, 1000, -1, 5), "ff ff ff ff", "05 50 b4 ff"},
        {"hot cue, code 99 (unknown)", cueEntry(3, 1, 1000, -1, 99), "ff ff ff ff", "63 00 ff 00"},
        {"loop", cueEntry(1, 2, 1000, 5000, 1), "88 13 ff 00", "01 30 5a ff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.entry.size(), 124);
        EXPECT_EQ(c.entry.mid(0, 4).toHex(' '), "7c 00 00 00");
        EXPECT_EQ(c.entry.mid(10, 6).toHex(' '), "e8 03 e8 03 00 00");
        EXPECT_EQ(c.entry.mid(32, 4).toHex(' '), c.at32to35);
        EXPECT_EQ(c.entry.mid(78, 4).toHex(' '), c.at78to81);
        EXPECT_EQ(quint8(c.entry[52]), 0x42);
        EXPECT_EQ(quint8(c.entry[74]), 0x2C);
    }
    // A negative time is raised to 0, while -1 as the loop end stays ff ff ff ff and means no
    // loop.
    EXPECT_EQ(cueEntry(0, 1, -5, -1, 0).mid(12, 8).toHex(' '), "00 00 00 00 ff ff ff ff");
}

TEST_F(AnlzReaderTest, CueListPrefersTheTracksOwnCuesOverTheAnalysisFile)
{
    // The comment of the first cue takes ten bytes, four UTF-16 units and a terminator, so its
    // colour code lies that much further back than in the entries without one.
    const QByteArray ext = anlzFile({cueListSection(1, {{1, 0, 2000, 0, 0, u"Drop"_qs, 42, 0xff, 0, 0},
                                                        {0, 0, 3000, 0, 0, {}, 0, 0, 0, 0},
                                                        {0, 2, 4000, 8000, 4, {}, 0, 0, 0, 0},
                                                        {2, 3, 5000, 0, 0, {}, 5, 0, 0, 0}})});
    CDJTrack track = trackWith({}, ext);

    // From the file: the type-0 hot cue becomes type 1, the type-0 memory cue is skipped.
    const auto fromFile = cueList(track, cache);
    ASSERT_TRUE(fromFile);
    ASSERT_EQ(fromFile->count, 3);
    // Entries are 124 bytes each, so 124 + n and 248 + n address the second and third. Bytes 4 and
    // 5 hold the hot cue number, byte 6 the type.
    const QByteArray &b = fromFile->bytes;
    EXPECT_EQ(b.mid(4, 3).toHex(' '), "01 00 01");
    EXPECT_EQ(b.mid(78, 4).toHex(' '), "2a ff 00 00");  // colour code read behind the comment
    EXPECT_EQ(b.mid(124 + 4, 3).toHex(' '), "00 00 02");
    EXPECT_EQ(b.mid(124 + 16, 4).toHex(' '), "40 1f 00 00");
    EXPECT_EQ(quint8(b[124 + 34]), 4);
    EXPECT_EQ(b.mid(248 + 4, 3).toHex(' '), "02 00 03");

    // The track's own cues: memory cue and a loop on hot cue 2; cues of kind 10 and up are not cues.
    track.cues = {{0, 1500, 0, 0, {}}, {3, 2500, 5000, 6, {}}, {12, 100, 0, 0, {}}};
    // Kind 3 comes out as hot cue 2, and its end at 5000 behind the start at 2500 makes it type 2.
    // The file's three cues are not mixed in.
    const auto fromTrack = cueList(track, cache);
    ASSERT_TRUE(fromTrack);
    ASSERT_EQ(fromTrack->count, 2);
    EXPECT_EQ(fromTrack->bytes.mid(4, 3).toHex(' '), "00 00 01");
    EXPECT_EQ(fromTrack->bytes.mid(124 + 4, 3).toHex(' '), "02 00 02");
    EXPECT_EQ(fromTrack->bytes.mid(124 + 12, 8).toHex(' '), "c4 09 00 00 88 13 00 00");

    track.cues = {{10, 100, 0, 0, {}}};
    // The list isn't empty, but kind 10 leaves no usable cue in it, so the three from the file are
    // taken again.
    EXPECT_EQ(cueList(track, cache)->count, 3);
}

TEST_F(AnlzReaderTest, CueListStopsASectionAtItsFirstMalformedEntry)
{
    QByteArray section = cueListSection(0, {{1, 1, 1000, 0, 0, {}, 1, 0, 0, 0}, {2, 1, 2000, 0, 0, {}, 2, 0, 0, 0}});
    // The second entry's length runs past the section.
    const qsizetype second = 20 + cueEntrySection({1, 1, 1000, 0, 0, {}, 1, 0, 0, 0}).size();
    // The list header takes 20 bytes and the first entry 44 + 12 = 56, so the second starts at 76.
    // Its length field is 8 bytes further in.
    section.replace(second + 8, 4, be32(0x7FFFFFFF));
    const auto cues = cueList(trackWith({}, anlzFile({section, cueListSection(1, {}, 5)})), cache);
    ASSERT_TRUE(cues);
    // The first entry survives the broken second one. The other section announces five cues and
    // holds none, which adds nothing and does no harm.
    EXPECT_EQ(cues->count, 1);
    EXPECT_FALSE(cueList(trackWith({}, anlzFile({cueListSection(0, {}, 0)})), cache));
}

// A FIFO or a device named like an analysis file gives nothing at once,
// without waiting for a writer or reading the device.
TEST_F(AnlzReaderTest, OpensOnlyRegularFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("ANLZ0000.DAT"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("ANLZ0000.EXT"));
    // The link has the name of an analysis file but leads to a character device whose reads never
    // reach an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    CDJAnlzCache cache;
    for (const QString &path : {fifo, zero}) {
        // Opening a FIFO for reading normally blocks until a writer comes, so the call runs on its
        // own thread where the test can time it.
        auto done = std::async(std::launch::async, [&cache, path] { return cache.sections(path); });
        const bool ended = done.wait_for(std::chrono::milliseconds(jukora::test::kGiveUpMs)) == std::future_status::ready;
        if (!ended) { // let a reader that waits on the FIFO go, so the fault fails instead of hanging
            // With O_NONBLOCK this open fails at once if nobody reads, so it can't hang itself. If
            // a reader waits, opening and closing the write end releases it, and get() below can
            // return.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_TRUE(ended) << path.toStdString();
        EXPECT_TRUE(done.get().isEmpty()) << path.toStdString();
    }
}

} // namespace
