/*
 * Checks CDJProDJLink, which claims a device number, tracks peers and decks and answers players:
 * first its packets byte for byte, then its reactions. A replaced transport collects outgoing
 * packets in a list, while incoming ones are built here and passed straight to handleAnnounce or
 * handleStatus, so most tests never start the announcer. The claim sequence test does start it, on
 * a queue of its own, and guards the list with a mutex. Order matters for decks: a player must
 * have announced itself by keep-alive before its status is heard.
 */
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"
#include "cdjlink/CDJProDJLink.h"
#include "cdjlink/CDJQueue.h"
#include "platform/Log.h"
#include "Waits.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

const CDJInterface kIface {QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                           QByteArray::fromHex("0a1b2c3d4e5f")};
const char *kNameHex = "4a756b6f7261204c696272617279000000000000";  // "Jukora Library" in 20 bytes
const char *kHeaderHex = "5173707431576d4a4f4c";                     // "Qspt1WmJOL"

// A packet written from its table: `length` zero bytes with hex fields at offsets.
QByteArray fromTable(qsizetype length, std::initializer_list<std::pair<int, const char *>> fields)
{
    QByteArray p(length, '\0');
    // Fields are laid down in order, so a later one would overwrite an earlier one where they
    // overlap; bytes that no field names are expected to be zero.
    for (const auto &[offset, hex] : fields) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        p.replace(offset, bytes.size(), bytes);
    }
    // replace lengthens the array when a field runs past its end, so it is cut back to the length
    // asked for.
    p.truncate(length);
    return p;
}

// One call of the transport with its four arguments, kept in the order of sending.
struct Sent {
    quint16 from;
    QByteArray bytes;
    QString host;
    quint16 port;
};

// Holds an announcer that is never started and whose packets end up in sent. The transport
// captures this, so a fixture has to stay where it was built.
struct AnnouncerFixture {
    explicit AnnouncerFixture(CDJLinkSettings settings = {})
        : library(std::make_shared<CDJLibrary>())
        , link(std::make_unique<CDJProDJLink>(kIface, std::move(settings), library))
    {
        link->setTransport([this](quint16 from, const QByteArray &bytes, const QString &host, quint16 port) {
            sent.append({from, bytes, host, port});
        });
    }
    // Must stay declared before link: members are initialised in this order, and link is built
    // from library.
    std::shared_ptr<CDJLibrary> library;
    std::unique_ptr<CDJProDJLink> link;
    QList<Sent> sent;
};

QByteArray keepaliveFrom(const char *name, quint8 number, quint8 typeByte)
{
    QByteArray p(54, '\0');
    p.replace(0, 10, QByteArray("Qspt1WmJOL"));
    p[0x0a] = 0x06;
    const QByteArray n(name);
    // Replaces as many bytes as it inserts, so the packet stays 54 long. A name of 20 characters
    // fills 0x0c to 0x1f and leaves no terminator.
    p.replace(0x0c, std::min<qsizetype>(n.size(), 20), n.left(20));
    p[0x24] = char(number);
    p[0x34] = char(typeByte);
    return p;
}

// The default of 48 is the shortest length at which a media query is still answered; 47 is
// dropped.
QByteArray statusFrom(quint8 type, qsizetype length = 48)
{
    QByteArray p(length, '\0');
    p.replace(0, 10, QByteArray("Qspt1WmJOL"));
    p[0x0a] = char(type);
    return p;
}

// Builds a player status of 204 bytes, the shortest that is read. Numbers are big-endian: track
// 4711 is 0x1267 and fills 0x2c to 0x2f as 00 00 12 67. The tempo is in hundredths of a BPM, so
// 12850 means 128.5, and 0xffff means no tempo. In flags, 0x08 is on-air and 0x20 is master; play
// state 3 reads as PLAY, 5 as PAUSE and 0 as empty.
QByteArray deckStatus(quint8 player, quint8 sourceDevice, quint8 slot, quint32 trackId, quint8 playState, quint8 flags,
                      quint16 tempo)
{
    QByteArray p = statusFrom(0x0a, 204);
    p[0x21] = char(player);
    p[0x28] = char(sourceDevice);
    p[0x29] = char(slot);
    p[0x2c] = char(trackId >> 24);
    p[0x2d] = char(trackId >> 16);
    p[0x2e] = char(trackId >> 8);
    p[0x2f] = char(trackId);
    p[0x7b] = char(playState);
    p[0x89] = char(flags);
    p[0x92] = char(tempo >> 8);
    p[0x93] = char(tempo);
    return p;
}

} // namespace

TEST(CDJProDJLinkTest, PacketsAreByteExact)
{
    AnnouncerFixture f;
    CDJProDJLink &l = *f.link;
    {
        QMutexLocker locker(&f.library->mutex());
        CDJTrack t;
        t.id = 1;
        // One track and two playlists, so that the two counts in the media response (at 0xa6 and
        // 0xac) differ and cannot be mixed up.
        f.library->update({t}, {{1, QStringLiteral("A"), {1}}, {2, QStringLiteral("B"), {}}});
    }
    struct Case {
        const char *what;
        QByteArray actual;
        QByteArray expected;
    };
    // The claim and keep-alive packets carry the name at 0x0c and their full length at 0x22: 002c
    // is 44, 0032 is 50, 0036 is 54. The others carry the name at 0x0b. In the hostname, display
    // settings, media, my settings and ack packets 0x22 holds the length without the first 36
    // bytes, for example 296 - 36 = 260 = 0104. The status packet is the exception, with its full
    // length of 56 (0038). A change to a packet's size has to change this field too.
    const Case cases[] = {
        {"claim start", l.buildClaimStart(2),
         fromTable(44, {{0, kHeaderHex}, {0x0a, "00"}, {0x0c, kNameHex}, {0x20, "0103002c"}, {0x24, "0204"},
                        {0x26, "0a1b2c3d4e5f"}})},
        {"claim number", l.buildClaimNumber(0x29, 5),
         fromTable(50, {{0, kHeaderHex}, {0x0a, "02"}, {0x0c, kNameHex}, {0x20, "01030032"}, {0x24, "c0a80114"},
                        {0x28, "0a1b2c3d4e5f"}, {0x2e, "29050401"}})},
        {"keep-alive", l.buildKeepalive(3),
         fromTable(54, {{0, kHeaderHex}, {0x0a, "06"}, {0x0c, kNameHex}, {0x20, "01030036"}, {0x24, "1101"},
                        {0x26, "0a1b2c3d4e5f"}, {0x2c, "c0a80114"}, {0x30, "0301"}, {0x34, "0408"}})},
        {"keep-alive capped", l.buildKeepalive(301).mid(0x30, 1), QByteArray::fromHex("ff")},
        {"hostname", l.buildHostname(),
         fromTable(296, {{0, kHeaderHex}, {0x0a, "11"}, {0x0b, kNameHex}, {0x1f, "010111"}, {0x22, "01041101"},
                         {0x28, "004a0075006b006f007200610020004c0069006200720061007200790000"}})},
        {"link reply", l.buildLinkReply(),
         fromTable(48, {{0, kHeaderHex}, {0x0a, "16"}, {0x0b, kNameHex}, {0x1f, "010111"}})},
        {"display settings", l.buildDisplaySettings(),
         fromTable(72, {{0, kHeaderHex}, {0x0a, "47"}, {0x0b, kNameHex}, {0x1f, "010111"}, {0x22, "00241104"},
                        {0x28, "12345678"}, {0x2f, "01010104010102"}})},
        {"media response", l.buildMediaResponse(),
         fromTable(192, {{0, kHeaderHex}, {0x0a, "06"}, {0x0b, kNameHex}, {0x1f, "010111"}, {0x22, "009c"},
                         {0x24, "0000001100000004"},
                         {0x2c, "004a0075006b006f007200610020004c0069006200720061007200790000"}, {0xa6, "0001"},
                         {0xaa, "0101"}, {0xac, "00000002"}})},
        {"status", l.buildStatus(),
         fromTable(56, {{0, kHeaderHex}, {0x0a, "29"}, {0x0b, kNameHex}, {0x1f, "010111"}, {0x22, "003811"},
                        {0x27, "c0"}, {0x29, "10"}, {0x31, "10"}, {0x35, "09ff"}})},
        {"my settings", l.buildMySettings(),
         fromTable(120, {{0, kHeaderHex}, {0x0a, "36"}, {0x0b, kNameHex}, {0x1f, "010111"}, {0x22, "00541104"},
                         {0x28, "1234567800000003"},
                         {0x30, "8183818881018281810101018280808180818000008100008181818081800000"},
                         {0x50, "81808383810000000000808185"}})},
        {"ack", l.buildAck(0x38),
         fromTable(40, {{0, kHeaderHex}, {0x0a, "38"}, {0x0b, kNameHex}, {0x1f, "010011"}, {0x22, "00041104"}})},
    };
    // Compared as hex text so that a failure prints both packets in readable form.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual.toHex().toStdString(), c.expected.toHex().toStdString()) << c.what;
}

TEST(CDJProDJLinkTest, NamesNumbersAndCounts)
{
    CDJLinkSettings settings;
    // é and ü lie outside ASCII but fit in one UTF-16 unit each, so the two kinds of name field
    // must treat them differently.
    settings.deviceName = QStringLiteral("Café Bühne");
    settings.deviceNumber = 255;
    AnnouncerFixture accented(settings);
    // Outside ASCII: gone from the 20-byte fields (letters close up), kept in UTF-16.
    EXPECT_EQ(accented.link->buildKeepalive(1).mid(0x0c, 20), QByteArray("Caf Bhne").leftJustified(20, '\0'));
    EXPECT_EQ(accented.link->buildHostname().mid(0x28, 10), QByteArray::fromHex("00430061006600e90020"));
    // The final claim names D + 1 in eight bits.
    EXPECT_EQ(accented.link->buildClaimNumber(quint8(255 + 1), 6).at(0x2e), '\0');

    settings.deviceName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");  // 40 characters
    AnnouncerFixture longName(settings);
    EXPECT_EQ(longName.link->buildKeepalive(1).mid(0x0c, 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    const QByteArray media = longName.link->buildMediaResponse();
    // Each unit takes two bytes, so unit 32 starts at 31 * 2 = 62: 26 capitals, then a to f. The
    // media response cuts the name there and leaves the next unit zero, while the hostname packet
    // has room for unit 40, "n", at 39 * 2 = 78.
    EXPECT_EQ(media.mid(0x2c + 62, 2), QByteArray::fromHex("0066"));  // unit 32 is "f"
    EXPECT_EQ(media.mid(0x2c + 64, 2), QByteArray(2, '\0'));
    EXPECT_EQ(longName.link->buildHostname().mid(0x28 + 78, 2), QByteArray::fromHex("006e"));  // all 40 units

    // 70000 tracks report 65535; no playlists report 1.
    QList<CDJTrack> many;
    // The ids differ, so no two tracks can fall together and the count really passes the 16-bit
    // limit.
    for (quint32 i = 0; i < 70000; ++i) {
        CDJTrack t;
        t.id = i;
        many.append(t);
    }
    {
        QMutexLocker locker(&longName.library->mutex());
        longName.library->update(many, {});
    }
    const QByteArray full = longName.link->buildMediaResponse();
    EXPECT_EQ(full.mid(0xa6, 2), QByteArray::fromHex("ffff"));
    EXPECT_EQ(full.mid(0xac, 4), QByteArray::fromHex("00000001"));
}

TEST(CDJProDJLinkTest, PeersFromKeepalivesAndWhatIsDropped)
{
    AnnouncerFixture f;
    QList<QList<CDJPeer>> reports;
    f.link->onPeersChanged = [&reports](const QList<CDJPeer> &peers) { reports.append(peers); };
    log::Capture capture;

    f.link->handleAnnounce(keepaliveFrom("CDJ-3000", 2, 1).left(53), QStringLiteral("192.168.1.30"));  // short
    QByteArray foreign = keepaliveFrom("CDJ-3000", 2, 1);
    foreign[3] = 'X';
    f.link->handleAnnounce(foreign, QStringLiteral("192.168.1.30"));
    f.link->handleAnnounce(f.link->buildKeepalive(1), kIface.address);                                 // own
    f.link->handleAnnounce(keepaliveFrom("CDJ-3000", 2, 1), QStringLiteral("10.9.9.9"));               // other subnet
    QByteArray notKeepalive = keepaliveFrom("CDJ-3000", 2, 1);
    notKeepalive[0x0a] = 0x0a;
    f.link->handleAnnounce(notKeepalive, QStringLiteral("192.168.1.30"));
    EXPECT_TRUE(reports.isEmpty());

    f.link->handleAnnounce(keepaliveFrom("CDJ-3000", 2, 1), QStringLiteral("192.168.1.30"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last().first().kind, QStringLiteral("CDJ"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink INFO] Gerät: CDJ-3000 (CDJ, Nr. 2, Typbyte 0x1) @ 192.168.1.30")));

    // A known peer: number and time refresh, name stays, no report.
    f.link->handleAnnounce(keepaliveFrom("Renamed", 3, 1), QStringLiteral("192.168.1.30"));
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(f.link->peers().first().name, QStringLiteral("CDJ-3000"));
    EXPECT_EQ(f.link->peers().first().deviceNumber, 3);

    // The own keep-alive from another address of this computer reads as a rekordbox.
    f.link->handleAnnounce(f.link->buildKeepalive(1), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(reports.last().size(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] Ein anderes rekordbox ist im Netz")));

    // A 20-byte name without a terminator is read whole; invalid UTF-8 is replaced.
    f.link->handleAnnounce(keepaliveFrom("DJM-900NXS2-TWENTY!!", 33, 3), QStringLiteral("192.168.1.40"));
    EXPECT_EQ(reports.last().size(), 3);
    QByteArray broken = keepaliveFrom("XDJ", 4, 1);
    // 0x0f is the byte right after "XDJ", and 0xff cannot occur in valid UTF-8, so the decoder has
    // to put a replacement character there.
    broken[0x0f] = char(0xff);
    f.link->handleAnnounce(broken, QStringLiteral("192.168.1.41"));
    bool sawTwenty = false;
    bool sawReplacement = false;
    for (const CDJPeer &p : f.link->peers()) {
        sawTwenty = sawTwenty || (p.name == QStringLiteral("DJM-900NXS2-TWENTY!!") && p.kind == QStringLiteral("Mixer"));
        sawReplacement = sawReplacement || p.name.contains(QChar::ReplacementCharacter);
    }
    EXPECT_TRUE(sawTwenty);
    EXPECT_TRUE(sawReplacement);

    // With more than 255 peers the keep-alive says 255; the table itself is capped.
    for (int i = 0; i < 300; ++i)
        f.link->handleAnnounce(keepaliveFrom("CDJ", 1, 1), QStringLiteral("192.168.1.%1").arg(i % 256));
    EXPECT_EQ(f.link->peers().size(), CDJProDJLink::kMaxPeers);
}

TEST(CDJProDJLinkTest, DeviceKinds)
{
    struct Case {
        quint8 type;
        const char *name;
        const char *kind;
    };
    // Shows the order of the decisions. Type 4 wins whatever the name is, a telling name beats
    // types 1 and 2 ("rekordbox-pc" with 1, "Mixer" with 2), an unknown type such as 9 leaves it
    // to the name, and whatever remains is a CDJ.
    const Case cases[] = {{4, "anything", "rekordbox"}, {1, "rekordbox-pc", "rekordbox"}, {2, "XDJ-XZ", "CDJ"},
                          {3, "djm-900", "Mixer"},       {2, "Mixer", "Mixer"},          {1, "Player", "CDJ"},
                          {9, "DJM-A9", "Mixer"},        {9, "opus-quad", "CDJ"},        {0, "Other", "CDJ"}};
    for (const Case &c : cases)
        EXPECT_EQ(deviceKind(c.type, QString::fromLatin1(c.name)), QString::fromLatin1(c.kind)) << c.name;
}

TEST(CDJProDJLinkTest, StatusAnswersAndHandshake)
{
    AnnouncerFixture f;
    log::Capture capture;
    const QString player = QStringLiteral("192.168.1.31");

    f.link->handleStatus(statusFrom(0x05, 47), player);  // too short for a media query
    f.link->handleStatus(statusFrom(0x05, 33), player);  // below the minimum
    f.link->handleStatus(statusFrom(0x29), player);
    f.link->handleStatus(statusFrom(0x10), QStringLiteral("172.16.0.1"));  // other subnet: no answer
    EXPECT_TRUE(f.sent.isEmpty());

    // The query names its sender at 0x21 and the slot at 0x2f; both return in the log lines, and
    // the reply goes to the address the query came from.
    QByteArray query = statusFrom(0x05, 48);
    query[0x21] = 2;
    query[0x2f] = 4;
    f.link->handleStatus(query, player);
    ASSERT_EQ(f.sent.size(), 2);  // the media response goes out twice
    EXPECT_EQ(f.sent.at(0).bytes, f.link->buildMediaResponse());
    EXPECT_EQ(f.sent.at(1).bytes, f.sent.at(0).bytes);
    EXPECT_EQ(f.sent.at(0).host, player);
    EXPECT_EQ(f.sent.at(0).port, 50002);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink LINK] ← 0x05 Media-Query von Nr. 2 (Slot 4) @ 192.168.1.31")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink LINK] → 0x06 Media-Response (0 Tracks, Slot 4) an 192.168.1.31")));

    struct Answer {
        quint8 request;
        QByteArray reply;
    };
    // The expected replies come from the builders, whose bytes PacketsAreByteExact pins down, so
    // this checks which reply belongs to which request. The two acks carry the request type plus
    // one: 0x37 gives 0x38 and 0x48 gives 0x49.
    const Answer answers[] = {{0x10, f.link->buildHostname()},
                              {0x35, f.link->buildMySettings()},
                              {0x37, f.link->buildAck(0x38)},
                              {0x48, f.link->buildAck(0x49)}};
    for (const Answer &a : answers) {
        f.sent.clear();
        f.link->handleStatus(statusFrom(a.request), player);
        ASSERT_EQ(f.sent.size(), 1) << int(a.request);
        EXPECT_EQ(f.sent.first().bytes, a.reply) << int(a.request);
    }
    f.sent.clear();
    f.link->handleStatus(statusFrom(0x1c), player);
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] ← 0x1c \"media unavailable\" von 192.168.1.31 (Load abgelehnt)")));

    // The first 0x46 of a player gets a 0x16 (and another 3 s later), later ones a 0x47.
    EXPECT_FALSE(f.link->claimDone());
    // The first 0x46 also ends the claim, since a player that asks for the link has accepted the
    // device number.
    f.link->handleStatus(statusFrom(0x46), player);
    EXPECT_TRUE(f.link->claimDone());
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent.last().bytes, f.link->buildLinkReply());
    f.link->handleStatus(statusFrom(0x46), player);
    f.link->handleStatus(statusFrom(0x46), player);
    ASSERT_EQ(f.sent.size(), 3);
    EXPECT_EQ(f.sent.last().bytes, f.link->buildDisplaySettings());
    // The fourth packet comes from a timer. qWaitFor keeps the event loop running, without which
    // the timer could not fire.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.sent.size() == 4; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(f.sent.last().bytes, f.link->buildLinkReply());
    EXPECT_EQ(f.sent.last().host, player);
}

TEST(CDJProDJLinkTest, DeckStatesLabelsAndChanges)
{
    AnnouncerFixture f;
    {
        QMutexLocker locker(&f.library->mutex());
        CDJTrack t;
        t.id = 4711;
        t.title = QStringLiteral("Song");
        t.artist = QStringLiteral("Artist");
        f.library->update({t}, {});
    }
    QList<CDJDeckState> changes;
    f.link->onDeckChanged = [&changes](const CDJDeckState &d) { changes.append(d); };
    log::Capture capture;
    const QString player = QStringLiteral("192.168.1.32");

    // A player that has not announced itself on the interface is not heard;
    // neither is a mixer's address.
    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x08 | 0x20, 12850), player);
    f.link->handleAnnounce(keepaliveFrom("DJM-900", 33, 3), QStringLiteral("192.168.1.33"));
    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x08 | 0x20, 12850), QStringLiteral("192.168.1.33"));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(f.link->decks().isEmpty());
    f.link->handleAnnounce(keepaliveFrom("CDJ-3000", 2, 1), player);

    // 203 bytes, one short of a full status, are dropped even from a known player.
    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x08 | 0x20, 12850).left(203), player);
    EXPECT_TRUE(changes.isEmpty());

    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x08 | 0x20, 12850), player);
    // The one report carries the decoded state: 12850 / 100 = 128.5 BPM, with both flags set.
    ASSERT_EQ(changes.size(), 1);
    const CDJDeckState d = changes.last();
    EXPECT_TRUE(d.fromLibrary && d.isPlaying && d.onAir && d.isMaster);
    EXPECT_EQ(d.bpm, 128.5);
    EXPECT_TRUE(capture.contains(
        QStringLiteral("[CDJLink NOW] Player 2: PLAY Artist – Song (ID 4711) ON-AIR MASTER 128.5 BPM")));

    // Tempo and master alone: stored, not reported.
    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x08, 0xffff), player);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(f.link->decks().value(2).bpm.has_value());
    EXPECT_FALSE(f.link->decks().value(2).isMaster);

    // On-air alone is a change; the line has no BPM part without a tempo.
    f.link->handleStatus(deckStatus(2, 17, 4, 4711, 3, 0x00, 0xffff), player);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink NOW] Player 2: PLAY Artist – Song (ID 4711) ")));

    // The same id from a USB stick of device 2.
    f.link->handleStatus(deckStatus(3, 2, 3, 4711, 5, 0, 0xffff), player);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink NOW] Player 3: PAUSE ID 4711 von Nr. 2/USB ")));
    f.link->handleStatus(deckStatus(4, 0, 0, 0, 0, 0, 0xffff), player);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink NOW] Player 4: leer kein Track ")));
    // The three statuses came from one address with player numbers 2, 3 and 4: decks are kept by
    // number and not by address.
    EXPECT_EQ(f.link->decks().size(), 3);
}

TEST(CDJProDJLinkTest, ClaimBurstCycles)
{
    AnnouncerFixture f;
    // 250 calls against a limit of 200, so the last 50 must send nothing.
    for (int i = 0; i < 250; ++i)
        f.link->sendClaimBurst();
    ASSERT_EQ(f.sent.size(), 200);  // the burst ends after 200 packets
    const QByteArray numbers = QByteArray::fromHex("1112292a2b2c");
    for (int i = 0; i < 200; ++i) {
        const QByteArray &p = f.sent.at(i).bytes;
        // Each of the six numbers goes out twice in a row, so a round takes 12 packets: i = 0 and
        // 1 give 0x11, i = 2 and 3 give 0x12, and i = 12 starts again at 0x11.
        EXPECT_EQ(p.at(0x2e), numbers.at((i / 2) % 6)) << i;
        // The byte after the number counts the rounds from 1. The last packet has i = 199, and 1 +
        // 199 / 12 is 17 in whole numbers.
        EXPECT_EQ(int(p.at(0x2f)), 1 + i / 12) << i;
    }
    EXPECT_EQ(int(f.sent.last().bytes.at(0x2f)), 17);

    AnnouncerFixture linked;
    // A 0x46 ends the claim, so a burst afterwards must stay silent. Its 0x16 reply is cleared
    // away first so that the list shows the burst alone.
    linked.link->handleStatus(statusFrom(0x46), QStringLiteral("192.168.1.33"));
    linked.sent.clear();
    linked.link->sendClaimBurst();
    EXPECT_TRUE(linked.sent.isEmpty());
    linked.link->sendStatus();
    // One status call sends two packets, the first of them to the subnet's broadcast address and
    // the status port 50002.
    ASSERT_EQ(linked.sent.size(), 2);
    EXPECT_EQ(linked.sent.first().host, QStringLiteral("192.168.1.255"));
    EXPECT_EQ(linked.sent.first().port, 50002);
}

TEST(CDJProDJLinkTest, ClaimSequenceOnTheQueueAndStopDuringIt)
{
    CDJQueue queue(QStringLiteral("test.claim"));
    // The transport appends on the queue's thread while the test reads on its own, so the list
    // needs a lock.
    QMutex mutex;
    QList<Sent> sent;
    auto library = std::make_shared<CDJLibrary>();
    std::unique_ptr<CDJProDJLink> link;
    const auto transport = [&](quint16 from, const QByteArray &bytes, const QString &host, quint16 port) {
        QMutexLocker locker(&mutex);
        sent.append({from, bytes, host, port});
    };
    // The link is built, started, stopped and destroyed on the queue, so its timers belong to that
    // thread. sync hands the result of start back to the test.
    const std::optional<CDJSocketError> error = queue.sync([&] {
        // These zeros are the ports bound locally. The packets still go to the real destination
        // ports, as the check for 50000 shows.
        link = std::make_unique<CDJProDJLink>(kIface, CDJLinkSettings {}, library, CDJLinkPorts {0, 0, 0});
        link->setTransport(transport);
        return link->start();
    });
    ASSERT_FALSE(error) << error->description().toStdString();
    // The timers come up after the claim has run, so four of them mean it is finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sync([&] { return link->timerCount() == 4; }); }, jukora::test::kGiveUpMs));
    {
        QMutexLocker locker(&mutex);
        // 6 claim starts and 72 claim numbers, then the final claim with D + 1.
        ASSERT_GE(sent.size(), 79);
        int starts = 0;
        for (int i = 0; i < 78; ++i)
            starts += sent.at(i).bytes.at(0x0a) == 0x00;
        EXPECT_EQ(starts, 6);
        // The default device number is 17, so D + 1 is 18.
        EXPECT_EQ(sent.at(78).bytes, link->buildClaimNumber(18, 6));
        EXPECT_EQ(sent.at(0).host, QStringLiteral("192.168.1.255"));
        EXPECT_EQ(sent.at(0).port, 50000);
    }
    queue.sync([&] { link->stop(); });
    EXPECT_EQ(queue.sync([&] { return link->timerCount(); }), 0);

    // Stopped during the claim: nothing more goes out and no timer starts.
    queue.sync([&] {
        sent.clear();
        // Assigning destroys the stopped first link here on the queue, and the new one starts a
        // fresh claim.
        link = std::make_unique<CDJProDJLink>(kIface, CDJLinkSettings {}, library, CDJLinkPorts {0, 0, 0});
        link->setTransport(transport);
        link->start();
    });
    QTest::qWait(700); // some of the claim goes out (however much: what counts is after the stop)
    queue.sync([&] { link->stop(); });
    qsizetype count = 0;
    {
        QMutexLocker locker(&mutex);
        count = sent.size();
    }
    QTest::qWait(700); // a short look: nothing more goes out
    {
        QMutexLocker locker(&mutex);
        EXPECT_EQ(sent.size(), count);
    }
    EXPECT_EQ(queue.sync([&] { return link->timerCount(); }), 0);
    // Destroyed on the queue, where it was made. Left to the end of the test, the link would be
    // destroyed on the test's thread instead.
    queue.sync([&] { link.reset(); });
}

TEST(CDJProDJLinkTest, PeersExpireAfterEightSecondsOfSilence)
{
    AnnouncerFixture f;
    QDateTime now = QDateTime::currentDateTime();
    f.link->setClock([&now] { return now; });
    QList<QList<CDJPeer>> reports;
    f.link->onPeersChanged = [&reports](const QList<CDJPeer> &peers) { reports.append(peers); };
    f.link->handleAnnounce(keepaliveFrom("CDJ-A", 1, 1), QStringLiteral("192.168.1.30"));
    f.link->handleAnnounce(keepaliveFrom("CDJ-B", 2, 1), QStringLiteral("192.168.1.31"));
    // CDJ-C is heard 3 s after the others, so it must outlive them.
    now = now.addMSecs(3000);
    f.link->handleAnnounce(keepaliveFrom("CDJ-C", 3, 1), QStringLiteral("192.168.1.32"));
    ASSERT_EQ(reports.size(), 3);
    log::Capture capture;
    now = now.addMSecs(5000);  // A and B heard exactly 8 s ago: they stay
    f.link->expirePeers();
    EXPECT_EQ(reports.size(), 3);
    // 8001 ms for A and B but 5001 for C, so the limit itself still counts as present.
    now = now.addMSecs(1);
    f.link->expirePeers();
    ASSERT_EQ(reports.size(), 4);  // both go with one report
    EXPECT_EQ(reports.last().size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] Gerät weg: CDJ-A @ 192.168.1.30")));
    // The keep-alive counts the peers left plus this computer.
    EXPECT_EQ(f.link->buildKeepalive(f.link->peers().size() + 1).at(0x30), 2);
}
