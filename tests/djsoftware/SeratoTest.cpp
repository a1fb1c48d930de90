// Serato crates byte for byte, the crate reader's scanning rule, the safe
// rewrite, history sessions and the bridge's playlist operations.

#include "DJTestSupport.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/SeratoBridge.h"
#include "platform/RegularFile.h"

#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;

namespace {

// The expected bytes are spelled out instead of being built with chunk() and utf16(): a mistake
// made alike in those helpers and in the bridge would otherwise go unnoticed.
const char *const kHeaderHex = "76 72 73 6E 00 00 00 32 00 2F 00 53 00 65 00 72 00 61 00 74 00 6F 00 20 00 53 00 63 "
                               "00 72 00 61 00 74 00 63 00 68 00 4C 00 69 00 76 00 65 00 20 00 43 00 72 00 61 00 74 00 65";
const char *const kEntryHex = "6F 74 72 6B 00 00 00 1E 70 74 72 6B 00 00 00 16 00 4D 00 75 00 73 00 69 00 63 00 2F 00 61 "
                              "00 2E 00 6D 00 70 00 33";

// "m/🎧 𝄞.mp3" in big-endian UTF-16, written out by hand.
const QString kBeyondBmpPath = QString::fromUtf8("m/\xF0\x9F\x8E\xA7 \xF0\x9D\x84\x9E.mp3");
// The length is given because the bytes contain zeros, the very first included, and a constructor
// that looks for a terminator would stop there. The last character is written \x33 since "\x003"
// would be read as a single escape. 11 UTF-16 units, two pairs among them, make 22 bytes.
const QByteArray kBeyondBmpPathBytes("\x00m\x00/\xD8\x3C\xDF\xA7\x00 \xD8\x34\xDD\x1E\x00.\x00m\x00p\x00\x33", 22);

// Builds tag, length and value: the length is four bytes, big-endian, and counts the value only,
// so a 10-byte value gives 00 00 00 0A. The tag is copied as exactly four bytes, which lets the
// numeric history tags with their zero bytes through. Chunks nest by passing one as the value of
// another.
QByteArray chunk(const char *tag, const QByteArray &value)
{
    QByteArray out(tag, 4);
    const quint32 n = quint32(value.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out + value;
}

// Big-endian UTF-16 without byte order mark or terminator: "a" becomes 00 61. QChar is one code
// unit, so a character outside the BMP comes out as its two surrogates in order.
QByteArray utf16(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

// Blocks until the task is done while events go on being handled, so a test body can stay an
// ordinary function. The task is moved in and cannot be used again.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST(SeratoCrate, GoldenBytes)
{
    EXPECT_EQ(SeratoBridge::makeCrateHeader(), hexBytes(kHeaderHex));
    EXPECT_EQ(SeratoBridge::makeCrateHeader().size(), 58);
    EXPECT_EQ(SeratoBridge::makeTrackEntry(QStringLiteral("Music/a.mp3")), hexBytes(kEntryHex));
    // A track entry is two chunks deep, the path in "ptrk" and that in "otrk", so the outer length
    // is the inner one plus 8.
    EXPECT_EQ(SeratoBridge::makeTrackEntry(kBeyondBmpPath), chunk("otrk", chunk("ptrk", kBeyondBmpPathBytes)));

    QTemporaryDir dir;
    const QString crate = dir.filePath(QStringLiteral("a.crate"));
    ASSERT_TRUE(SeratoBridge::writeCrate(crate, {QStringLiteral("Music/a.mp3")}));
    const QByteArray written = readBytes(crate);
    // 58 bytes of header and 38 of entry.
    EXPECT_EQ(written.size(), 96);
    EXPECT_EQ(written, hexBytes(kHeaderHex) + hexBytes(kEntryHex));
}

TEST(SeratoCrate, ScanningRule)
{
    const QByteArray header = SeratoBridge::makeCrateHeader();
    const QByteArray a = utf16(QStringLiteral("a.mp3"));
    // An odd-length value whose bytes hold a whole "ptrk" chunk: skipped as one.
    const QByteArray hidden = chunk("ptrk", a) + QByteArray(1, 'x');
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList paths;
    };
    // The scan looks for "ptrk" wherever it stands, which is why several cases have no header or
    // outer chunk. A length that does not fit makes it go on inside: "overrun" claims 65535 bytes
    // where 18 follow, and the chunk in those 18 is found. A value that fits but is odd or cannot
    // be decoded is dropped as a whole. The literals holding zeros need their explicit size.
    const QList<Case> cases {
        {"header only", header, {}},
        {"eight bytes", QByteArray("ptrk\0\0\0\0", 8), {}},
        {"nine bytes, a one-byte value", QByteArray("ptrk\0\0\0\x01", 8) + 'x', {}},
        {"zero length is stepped over", header + chunk("ptrk", {}) + chunk("ptrk", a), {"a.mp3"}},
        // The outer length runs past the end; the inner "ptrk" is still found.
        {"overrun", header + QByteArray("ptrk\0\0\xFF\xFF", 8) + chunk("ptrk", a), {"a.mp3"}},
        {"largest length", QByteArray("ptrk\xFF\xFF\xFF\xFF", 8) + chunk("ptrk", a), {"a.mp3"}},
        {"value reaching exactly to the end", header + chunk("ptrk", a), {"a.mp3"}},
        {"value one byte past the end", header + chunk("ptrk", a).chopped(1), {}},
        {"odd length is dropped", header + chunk("ptrk", a.left(3)) + chunk("ptrk", a), {"a.mp3"}},
        {"a tag inside an undecodable value is not seen", chunk("ptrk", hidden) + chunk("ptrk", a), {"a.mp3"}},
        {"control characters at the ends", chunk("ptrk", utf16(QStringLiteral("\u200Ba.mp3")) + QByteArray(2, '\0')), {"a.mp3"}},
        {"only control characters", chunk("ptrk", QByteArray("\0\x01\0\x0A", 4)), {""}},
        {"no slash is added", chunk("ptrk", utf16(QStringLiteral("Users/dj/a.mp3"))), {"Users/dj/a.mp3"}},
        {"unknown chunks", header + chunk("osrt", chunk("tvcn", utf16(QStringLiteral("song")))) + chunk("otrk", chunk("ptrk", a)), {"a.mp3"}},
        {"unpaired surrogate", chunk("ptrk", QByteArray("\xD8\x00\x00\x61", 4)), {}},
        // U+1F3A7 as the pair D83C DFA7, then U+1D11E as D834 DD1E.
        {"outside the BMP", header + chunk("otrk", chunk("ptrk", kBeyondBmpPathBytes)), {kBeyondBmpPath}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scanCratePaths(c.bytes), c.paths) << c.name;

    // Order and duplicates must survive the round trip, hence x.flac twice.
    const QStringList round {QStringLiteral("Users/dj/Ä b.mp3"), QStringLiteral("x.flac"), QStringLiteral("x.flac")};
    EXPECT_EQ(scanCratePaths(SeratoBridge::crateBytes(round)), round);

    QTemporaryDir dir;
    // No value, as opposed to an empty list, tells an unreadable crate from one without tracks.
    // SeratoBridge::readCrate differs: for a missing file it gives an empty list.
    EXPECT_EQ(readCratePaths(dir.filePath(QStringLiteral("missing.crate"))), std::nullopt);
    EXPECT_EQ(readCratePaths(dir.path()), std::nullopt); // a folder is no crate
}

TEST(SeratoCrate, AFileReadInBlocksGivesTheSameAsItsBytes)
{
    // The file is read a block at a time: lead-ins of every length around
    // the block size put tags, lengths and values across a block's edge, and
    // one value is longer than a block.
    const QString longPath = QString(40000, u'x') + QStringLiteral(".mp3");
    // The middle chunk claims 4294967295 bytes, more than the file has, so the scan must carry on
    // right after that length. longPath has 40004 characters and so 80008 bytes, more than one
    // block of 65536.
    const QByteArray body = chunk("ptrk", utf16(QStringLiteral("a.mp3"))) + QByteArray("ptrk\xFF\xFF\xFF\xFF", 8)
        + chunk("otrk", chunk("ptrk", utf16(longPath))) + chunk("ptrk", utf16(QStringLiteral("b.mp3")));
    const QStringList expected {QStringLiteral("a.mp3"), longPath, QStringLiteral("b.mp3")};
    QTemporaryDir dir;
    const QString crate = dir.filePath(QStringLiteral("lead.crate"));
    // 3 * 65536 - 5 puts the start of the first tag 5 bytes before a later edge. The loop runs
    // from 24 bytes before the first edge to 4 behind it, and so moves that edge byte by byte
    // through the first entry (18 bytes) and into the false length after it.
    QList<int> leads {0, 3 * 65536 - 5};
    for (int lead = 65536 - 24; lead <= 65536 + 4; ++lead)
        leads << lead;
    for (const int lead : leads) {
        // The filler is the tag's own first letter, so the scan meets a false start at every byte
        // and directly before the real tag.
        const QByteArray bytes = QByteArray(lead, 'p') + body;
        QFile file(crate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Checked in memory first, so a failure in the next line alone points to the reading in
        // blocks.
        EXPECT_EQ(scanCratePaths(bytes), expected) << lead;
        EXPECT_EQ(readCratePaths(crate), std::optional<QStringList>(expected)) << lead;
    }
    // The last bytes of a file that ends inside a value.
    QFile file(crate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The last value claims 10 bytes and 9 are left, so b.mp3 is dropped while the two paths
    // before it stay.
    file.write(QByteArray(65530, 'p') + body.chopped(1));
    file.close();
    EXPECT_EQ(readCratePaths(crate), std::optional<QStringList>(expected.mid(0, 2)));
}

TEST(SeratoCrate, RewriteKeepsABackupAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString crate = dir.filePath(QStringLiteral("x.crate"));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList()); // missing reads as empty
    ASSERT_TRUE(SeratoBridge::writeCrate(crate, {QStringLiteral("one.mp3")}));
    // The first write replaced nothing, so there is nothing to back up.
    EXPECT_FALSE(QFileInfo::exists(crate + QStringLiteral(".jukora.bak")));
    ASSERT_TRUE(SeratoBridge::writeCrate(crate, {QStringLiteral("two.mp3")}));
    EXPECT_EQ(scanCratePaths(readBytes(crate + QStringLiteral(".jukora.bak"))), QStringList {"one.mp3"});
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {"two.mp3"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no ".x.crate.tmp" left

    // A folder that cannot be written keeps the crate as it was.
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const DJStatus refused = SeratoBridge::writeCrate(crate, {QStringLiteral("three.mp3")});
    // Given back before anything is checked, so that the temporary folder can be removed however
    // the checks turn out.
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits, so the refusal can only be expected for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(refused);
        EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {"two.mp3"});
    }
}

TEST(SeratoHistory, LastEntryOfTheNewestSession)
{
    // Builds one history entry: numbered fields in an "adat" chunk within an "oent" chunk, with 6
    // for the title and 7 for the artist. Without an artist the field is left out altogether
    // rather than written empty.
    auto entry = [](const QString &title, std::optional<QString> artist) {
        QByteArray fields = chunk("\0\0\0\x01", utf16(QStringLiteral("/x.mp3")));
        fields += chunk("\0\0\0\x06", utf16(title));
        if (artist)
            fields += chunk("\0\0\0\x07", utf16(*artist));
        return chunk("oent", chunk("adat", fields));
    };
    const QByteArray start = chunk("vrsn", utf16(QStringLiteral("1.0/Serato Scratch LIVE Review")));
    // A session that has just begun holds its version and no entry yet.
    EXPECT_EQ(SeratoBridge::parseHistorySession(start), std::nullopt);
    const auto last = SeratoBridge::parseHistorySession(start + entry(QStringLiteral("Old"), QStringLiteral("A"))
                                                        + entry(QStringLiteral("New"), std::nullopt));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->title, QStringLiteral("New"));
    // A missing artist reads as an empty string and does not discard the entry; a missing title,
    // tested next, does.
    EXPECT_EQ(last->artist, QString());
    // The last entry has no title: nothing, even though an earlier one has.
    QByteArray untitled = chunk("oent", chunk("adat", chunk("\0\0\0\x07", utf16(QStringLiteral("B")))));
    EXPECT_EQ(SeratoBridge::parseHistorySession(entry(QStringLiteral("Old"), QStringLiteral("A")) + untitled), std::nullopt);

    // Sorted by number: as text, "10.session" would come before "2.session" and 9 would pass for
    // the newest.
    EXPECT_EQ(SeratoBridge::sortedSessionNames({"10.session", "9.session", "2.session"}),
              (QStringList {"2.session", "9.session", "10.session"}));

    QTemporaryDir dir;
    SeratoBridge bridge;
    bridge.setCustomBasePath(dir.path());
    // No history is a successful answer with nothing playing, not an error.
    EXPECT_EQ(*run(bridge.getCurrentlyPlaying()), std::nullopt); // no history folder
    // Folder names as a case-insensitive file system may have left them.
    writeBytes(dir.filePath(QStringLiteral("history/sessions/9.session")), start + entry(QStringLiteral("Nine"), QStringLiteral("A")));
    writeBytes(dir.filePath(QStringLiteral("history/sessions/10.session")), start + entry(QStringLiteral("Ten"), QStringLiteral("B")));
    // Both sessions end in a full entry, so the title tells which file was chosen: 10 over 9.
    const auto playing = *run(bridge.getCurrentlyPlaying());
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->title, QStringLiteral("Ten"));
    EXPECT_EQ(playing->artist, QStringLiteral("B"));
}

// A session file is read whole, so one past the cap (a damaged or foreign
// file) is not read at all: nothing plays rather than memory running out.
TEST(SeratoHistory, ASessionPastTheCapIsNotRead)
{
    // Placed at the very end of the file, so its title can only turn up if the file was read to
    // the last byte.
    const QByteArray last = chunk("oent", chunk("adat", chunk("\0\0\0\x06", utf16(QStringLiteral("Huge")))));
    // The limit is inclusive: a file of exactly kHistoryFileCap bytes is read, and one byte more
    // is too many.
    const struct {
        const char *name;
        qint64 size;
        std::optional<QString> title;
    } cases[] = {
        {"at the cap", platform::kHistoryFileCap, QStringLiteral("Huge")},
        {"one byte past it", platform::kHistoryFileCap + 1, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("History/Sessions/1.session"));
        writeBytes(path, chunk("vrsn", utf16(QStringLiteral("2.0/Serato Scratch LIVE Review"))));
        {
            // Zeros up to the last entry, as a hole: nothing is written to disk.
            QFile file(path);
            // ReadWrite keeps the version chunk written above, where WriteOnly alone would
            // truncate the file. Growing it to the size less the entry and writing the entry there
            // makes the total exactly c.size.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(c.size - last.size()));
            ASSERT_TRUE(file.seek(c.size - last.size()));
            ASSERT_EQ(file.write(last), last.size());
        }
        // The inner scope has closed the file by now, so the buffered entry is on disk and
        // counted.
        ASSERT_EQ(QFileInfo(path).size(), c.size);
        SeratoBridge bridge;
        bridge.setCustomBasePath(dir.path());
        bridge.setHistoryReadTimeout(std::chrono::milliseconds(jukora::test::kGiveUpMs)); // a slow read is not the cap
        const auto playing = *run(bridge.getCurrentlyPlaying());
        EXPECT_EQ(playing ? std::optional<QString>(playing->title) : std::nullopt, c.title);
    }
}

// One crate is carried through all the steps, so each expected list follows from the one before.
TEST(SeratoBridge, EventPlaylistCrates)
{
    QTemporaryDir dir;
    SeratoBridge bridge;
    bridge.setCustomBasePath(dir.path());
    EXPECT_TRUE(run(bridge.isAvailable()));

    // The event name is the service's text: it must not leave the crate folder.
    const QString crate = *run(bridge.createPlaylist(QStringLiteral("../Event")));
    // The slash becomes an underscore and the dots stay, so "../Event" is only part of a file
    // name. "Jukora%%" puts the crate below the Jukora parent. The path returned is the playlist
    // id the other calls take.
    EXPECT_EQ(crate, dir.filePath(QStringLiteral("SubCrates/Jukora%%.._Event.crate")));
    EXPECT_EQ(readBytes(crate), SeratoBridge::makeCrateHeader());
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("SubCrates/Jukora.crate"))), SeratoBridge::makeCrateHeader());
    ASSERT_TRUE(run(bridge.addTrack(QStringLiteral("a"), crate, 0)));
    EXPECT_EQ(*run(bridge.createPlaylist(QStringLiteral("../Event"))), crate); // again: the same crate, content kept
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {"a"});

    ASSERT_TRUE(run(bridge.addTrack(QStringLiteral("b"), crate, 99))); // past the end: appended
    // Inserted at index 1 of a, b, which gives a, c, b.
    ASSERT_TRUE(run(bridge.addTrack(QStringLiteral("c"), crate, 1)));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), (QStringList {"a", "c", "b"}));
    // Taken out before it is put in at 0, so b is not listed twice.
    ASSERT_TRUE(run(bridge.addTrack(QStringLiteral("b"), crate, 0))); // already there: moved
    EXPECT_EQ(*SeratoBridge::readCrate(crate), (QStringList {"b", "a", "c"}));
    ASSERT_TRUE(run(bridge.removeTrack(QStringLiteral("a"), crate)));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), (QStringList {"b", "c"}));
    // The given list replaces the content as it is: d was not in the crate before, and its double
    // is kept.
    ASSERT_TRUE(run(bridge.reorderPlaylist({"c", "d", "d"}, crate)));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), (QStringList {"c", "d", "d"}));
    // An empty order leaves a crate with only its header; the file itself is not removed.
    ASSERT_TRUE(run(bridge.reorderPlaylist({}, crate)));
    EXPECT_EQ(readBytes(crate), SeratoBridge::makeCrateHeader());

    QFile::remove(crate);
    // A deleted crate is answered with false, not with an error.
    EXPECT_FALSE(*run(bridge.playlistExists(crate)));
}

TEST(SeratoBridge, FindsTheCrateFolderInAnyCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Subcrates"));
    SeratoBridge bridge;
    bridge.setCustomBasePath(dir.path());
    const QString crate = *run(bridge.createPlaylist(QStringLiteral("Party")));
    // The id carries the folder's spelling as found on disk, "Subcrates", and not "SubCrates",
    // which the bridge uses when it makes the folder itself.
    EXPECT_EQ(crate, dir.filePath(QStringLiteral("Subcrates/Jukora%%Party.crate")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("SubCrates"))));
}
