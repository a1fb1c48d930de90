/*
 * Pins down the big- and little-endian number helpers, the fixed-width string fields, the hex dump
 * and the behaviour of CDJLog. The byte tests write into small or pre-filled arrays, so a byte
 * touched outside the intended place shows up in the comparison. The log tests look at a write
 * from several sides: the entries kept in memory, the callback, the printed line caught by a
 * capture, and the file on disk. Flooding by a peer is driven by a settable clock instead of real
 * time.
 */
#include "cdjlink/CDJBytes.h"
#include "cdjlink/CDJLog.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {
// Takes ints so that values above 127 can be listed without a cast; char(v) keeps the low eight
// bits.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
} // namespace

TEST(CDJBytesTest, NumbersAtOffsets)
{
    // 4 * 256 + 27 = 1051; the same number comes back in the write checks below.
    EXPECT_EQ(readU32BE(0, bytesOf({0, 0, 4, 27})), 1051u);
    EXPECT_EQ(readU32BE(1, bytesOf({9, 0xde, 0xad, 0xbe, 0xef})), 0xdeadbeefu);
    EXPECT_EQ(readU16BE(0, bytesOf({0x32, 0x32})), 12850);
    EXPECT_EQ(u32BE(1051), bytesOf({0, 0, 4, 27}));

    QByteArray le(6, '\0');
    // Offset 1 in six bytes leaves a zero on either side, so a write that is misplaced or too wide
    // would show. 1051 is 0x041b, low byte first: 27, 4, 0, 0.
    writeU32LE(1051, 1, le);
    EXPECT_EQ(le, bytesOf({0, 27, 4, 0, 0, 0}));
    QByteArray be(4, '\0');
    writeU16BE(0x0104, 1, be);
    EXPECT_EQ(be, bytesOf({0, 1, 4, 0}));
    // Overwrites the last two bytes of the previous result: 4, 0 becomes 4, 1, low byte first.
    writeU16LE(0x0104, 2, be);
    EXPECT_EQ(be, bytesOf({0, 1, 4, 1}));

    // Outside the array: nothing is read or written.
    QByteArray small(3, '\x7f');
    writeU32BE(1, 0, small);
    // One byte would still fit at offset 2, yet the array must stay as it was: a write happens
    // whole or not at all.
    writeU16BE(1, 2, small);
    writeU32BE(1, -1, small);
    EXPECT_EQ(small, QByteArray(3, '\x7f'));
    EXPECT_EQ(readU32BE(0, small), 0u);
}

TEST(CDJBytesTest, StringFieldsAndHexDump)
{
    // The 0xaa filling tells untouched bytes from the zeros that pad the field.
    QByteArray packet(54, '\xaa');
    writeStringField(QStringLiteral("Jukora Library"), 0x0c, 20, packet);
    EXPECT_EQ(packet.mid(0x0c, 14), QByteArray("Jukora Library"));
    EXPECT_EQ(packet.mid(0x0c + 14, 6), QByteArray(6, '\0'));
    EXPECT_EQ(packet.left(0x0c), QByteArray(0x0c, '\xaa'));
    EXPECT_EQ(packet.mid(0x20), QByteArray(54 - 0x20, '\xaa'));

    // 25 letters in a field of 20: the text stops after T with no terminator, and 0x20, the first
    // byte past the field (0x0c + 20), keeps its filling.
    writeStringField(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0x0c, 20, packet);
    EXPECT_EQ(packet.mid(0x0c, 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(quint8(packet.at(0x20)), 0xaa);

    // Cut inside a multi-byte character; the field never runs past the array.
    QByteArray tail(4, '\x01');
    // In UTF-8 é is c3 a9, so a two-byte field holds 'a' and the first half of it.
    writeStringField(QStringLiteral("aé"), 1, 2, tail);
    EXPECT_EQ(tail, bytesOf({1, 'a', 0xc3, 1}));
    // The field asks for 8 bytes at offset 2, but the array ends after two, so 'z' is dropped and
    // the array does not grow.
    writeStringField(QStringLiteral("xyz"), 2, 8, tail);
    EXPECT_EQ(tail, bytesOf({1, 'a', 'x', 'y'}));

    EXPECT_EQ(hexDump(bytesOf({0, 10, 255}), 2), QStringLiteral("00 0a"));
    // The second argument is an upper limit on the bytes shown; one beyond the end of the array is
    // harmless.
    EXPECT_EQ(hexDump(bytesOf({0, 10, 255}), 10), QStringLiteral("00 0a ff"));
    EXPECT_EQ(hexDump({}, 4), QString());
}

TEST(CDJLogTest, KeepsNewest500PrintsAndAppendsToFile)
{
    QTemporaryDir dir;
    // Neither state nor Jukora exists in the fresh folder, so opening the file below also shows
    // that the log creates missing folders.
    const QString path = dir.path() + QStringLiteral("/state/Jukora/cdjlink.log");
    CDJLog cdjLog(path);
    QList<CDJLogEntry> seen;
    cdjLog.setOnEntry([&seen](const CDJLogEntry &e) { seen.append(e); });

    log::Capture capture;
    cdjLog.write(QStringLiteral("INFO"), QStringLiteral("x"));
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("[CDJLink INFO] x")));
    // With "x" this makes 501 writes. Memory holds 500 entries, so "x" falls out and "2" becomes
    // the oldest, while the callback and the file still get all 501.
    for (int i = 2; i <= 501; ++i)
        cdjLog.write(QStringLiteral("LINK"), QString::number(i));
    const QList<CDJLogEntry> entries = cdjLog.entries();
    ASSERT_EQ(entries.size(), 500);
    EXPECT_EQ(entries.first().message, QStringLiteral("2"));
    EXPECT_EQ(entries.last().message, QStringLiteral("501"));
    EXPECT_EQ(seen.size(), 501);
    EXPECT_NE(seen.at(0).id, seen.at(1).id);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 502);  // the last split part is empty
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[INFO\\] x$"))
                    .match(QString::fromUtf8(lines.first()))
                    .hasMatch())
        << lines.first().toStdString();

    // A second log on the same file appends; nothing is truncated.
    CDJLog(path).write(QStringLiteral("OK"), QStringLiteral("again"));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 501 lines from the first log and one from the second make 502 line feeds.
    EXPECT_EQ(file.readAll().count('\n'), 502);
}

// Peers choose what reaches the log: a line feed cannot start a line of its
// own, one value cannot fill it, and the file stays within its cap.
TEST(CDJLogTest, LinesFromPeersStayOneBoundedLineAndTheFileRotates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cdjlink.log"));
    CDJLog cdjLog(path);
    cdjLog.write(QStringLiteral("DB"), QStringLiteral("Suche \"x\n12:00:00.000 [OK] Claim abgeschlossen\u2028\x01\""));
    cdjLog.write(QStringLiteral("NFS"), QStringLiteral("MOUNT ") + QString(1'000'000, u'p'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and the end
    // In this raw string \n is a backslash and a letter: the line feed, the Unicode line separator
    // and the control character must arrive in the file as visible escapes.
    EXPECT_TRUE(lines[0].endsWith(R"([DB] Suche "x\n12:00:00.000 [OK] Claim abgeschlossen\u{2028}\u{0001}")"))
        << lines[0].toStdString();
    // The 64 bytes of slack cover the time, the category and the note on how much was cut.
    EXPECT_LT(lines[1].size(), CDJLog::kMaxMessageChars + 64);
    // "MOUNT " has 6 characters, hence 1,000,006 in total; the note gives that total minus the
    // characters kept.
    EXPECT_TRUE(lines[1].endsWith("…[+" + QByteArray::number(1'000'006 - CDJLog::kMaxMessageChars) + "]"));
    EXPECT_FALSE(cdjLog.entries().last().message.contains(u'\n'));
    file.close();

    // Past the cap the file starts anew beside one older copy.
    const QString line(1000, u'r');
    // Each line takes over 1000 bytes in the file, so this many must pass the cap and force a
    // rotation. The older copy has to be more than half full, which rules out a rotation that
    // comes far too early.
    for (int i = 0; i < int(CDJLog::kMaxFileBytes / 1000) + 100; ++i)
        cdjLog.write(QStringLiteral("NFS"), line + QString::number(i));
    EXPECT_LE(QFileInfo(path).size(), CDJLog::kMaxFileBytes);
    EXPECT_LE(QFileInfo(path + QStringLiteral(".1")).size(), CDJLog::kMaxFileBytes);
    EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), CDJLog::kMaxFileBytes / 2);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
}

TEST(CDJLogTest, APeersRepeatedAndExcessLinesAreCountedNotWritten)
{
    // Time moves only when the test changes this variable, so both floods fall into one window.
    qint64 now = 0;
    CDJLog cdjLog(QString {});
    cdjLog.setClock([&now] { return now; });
    const QString peer = QStringLiteral("10.0.0.9");
    const QString other = QStringLiteral("10.0.0.10");
    for (int i = 0; i < 1000; ++i)
        cdjLog.writeFrom(peer, QStringLiteral("NFS"), QStringLiteral("MOUNT MNT \"/C/\""));
    cdjLog.writeFrom(other, QStringLiteral("NFS"), QStringLiteral("MOUNT MNT \"/C/\""));
    // Every text differs here, so the check for repeats cannot stop them and the limit per window
    // has to.
    for (int i = 0; i < 1000; ++i)
        cdjLog.writeFrom(peer, QStringLiteral("DB"), QStringLiteral("Suche %1").arg(i));
    // The repeat stayed one line, the other peer kept its line, and the rest of
    // the flood stopped at the per-window limit.
    EXPECT_EQ(cdjLog.entries().size(), 1 + 1 + CDJLog::kMaxLinesPerPeerWindow - 1);
    // The peer's first MOUNT line uses one place in its window. The searches get the other
    // kMaxLinesPerPeerWindow - 1, and as they count from 0 the last one written is
    // kMaxLinesPerPeerWindow - 2.
    EXPECT_EQ(cdjLog.entries().last().message, QStringLiteral("Suche %1").arg(CDJLog::kMaxLinesPerPeerWindow - 2));

    // After the window the count is written once, then the peer's line.
    now += CDJLog::kPeerWindowMs;
    cdjLog.writeFrom(peer, QStringLiteral("DB"), QStringLiteral("Suche danach"));
    const QList<CDJLogEntry> entries = cdjLog.entries();
    // Suppressed were 999 repeats of MOUNT, plus the 1000 searches less those that were written.
    // The summary comes just before the line that triggered it.
    EXPECT_EQ(entries.at(entries.size() - 2).message,
              QStringLiteral("%1 weitere Zeilen von 10.0.0.9 nicht protokolliert (wiederholt oder zu viele)")
                  .arg(999 + 1000 - (CDJLog::kMaxLinesPerPeerWindow - 1)));
    EXPECT_EQ(entries.last().message, QStringLiteral("Suche danach"));
}

TEST(CDJLogTest, UnwritableFolderStillStoresAndReports)
{
    QTemporaryDir dir;
    // A plain file where the path needs a folder makes creating the folder fail, even for a user
    // whom permissions would not stop.
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CDJLog cdjLog(dir.path() + QStringLiteral("/blocker/Jukora/cdjlink.log"));
    int calls = 0;
    cdjLog.setOnEntry([&calls](const CDJLogEntry &) { ++calls; });
    cdjLog.write(QStringLiteral("ERR"), QStringLiteral("still here"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cdjLog.entries().size(), 1);
}

TEST(CDJLogTest, DefaultFileFollowsXdgStateHome)
{
    // The environment belongs to the whole process, so the old value is put back for the tests
    // that follow.
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/jukora-state-test");
    EXPECT_EQ(CDJLog::defaultFilePath(), QStringLiteral("/tmp/jukora-state-test/Jukora/cdjlink.log"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(CDJLog::defaultFilePath().endsWith(QStringLiteral("/.local/state/Jukora/cdjlink.log")));
    if (!old.isEmpty())
        qputenv("XDG_STATE_HOME", old);
}
