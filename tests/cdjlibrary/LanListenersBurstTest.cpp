// Every listener a LAN host can reach, fed a burst of oversized requests and
// peers that never read: memory (the servers' own counts and the process's
// resident size) and the link log stay within their budgets, and every
// such peer is let go. Loopback only; waits for conditions, never for time.
#include "cdjlibrary/DBMessage.h"
#include "cdjlibrary/DBServer.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"
#include "cdjlink/CDJQueue.h"
#include "cdjlink/nfs/CDJNfsServer.h"
#include "cdjlink/nfs/RpcMessage.h"
#include "overlay/OverlayServer.h"
#include "SilentPeer.h"
#include "Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Every wait below is for a state (a reply, every peer flushed, every session
// closed). The deadline only ends a run whose server hangs: the burst takes
// about 18 s on a quiet machine and several times that on two busy cores.
constexpr int kGiveUpMs = jukora::test::kGiveUpMs;
constexpr timeval kSocketGiveUp {kGiveUpMs / 1000, 0};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

QByteArray bigEndianWords(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 v : values) {
        const quint32 n = htonl(v);
        out.append(reinterpret_cast<const char *>(&n), 4);
    }
    return out;
}

QByteArray rpcCall(quint32 xid, quint32 program, quint32 version, quint32 procedure, const QByteArray &arguments)
{
    return bigEndianWords({xid, 0, 2, program, version, procedure, 1, 0, 0, 0}) + arguments;
}

QByteArray xdrOpaque(const QByteArray &bytes)
{
    QByteArray out = bigEndianWords({quint32(bytes.size())}) + bytes;
    out.append((4 - bytes.size() % 4) % 4, '\0');
    return out;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// Sends one datagram; with `awaitReply`, waits for the answer, which tells
// that the server has handled everything queued before it. A datagram that
// met a full receive buffer is gone, so an unanswered one is sent again.
bool sendDatagram(quint16 port, const QByteArray &bytes, bool awaitReply = false)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    const timeval resend {2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &resend, sizeof resend);
    bool answered = !awaitReply;
    char reply[512];
    for (int attempt = 0; attempt == 0 || (!answered && attempt < kGiveUpMs / 2000); ++attempt) {
        ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        answered = answered || ::recv(fd, reply, sizeof reply, 0) > 0;
    }
    ::close(fd);
    return answered;
}

// Sends the bytes over TCP and reads until `replyBytes` came back.
qsizetype exchange(quint16 port, const QByteArray &bytes, qsizetype replyBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(port);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kSocketGiveUp, sizeof kSocketGiveUp);
    qsizetype received = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0
        && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        char reply[4096];
        while (received < replyBytes) {
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            if (n <= 0)
                break;
            received += n;
        }
    }
    ::close(fd);
    return received;
}

// The link log of this process, in a folder of its own.
class LinkLogFolder : public ::testing::Environment {
public:
    void SetUp() override { qputenv("XDG_STATE_HOME", m_dir.path().toLocal8Bit()); }
    static QString logFile() { return CDJLog::shared().filePath(); }

private:
    QTemporaryDir m_dir;
};

const auto *const g_linkLogFolder = ::testing::AddGlobalTestEnvironment(new LinkLogFolder);

qint64 linkLogBytes()
{
    const QString path = LinkLogFolder::logFile();
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral(".1")).size();
}

} // namespace

TEST(LanListenersBurst, OverlayHttpAndWebSocket)
{
    overlay::OverlayServer server;
    // The pages stay while the burst arrives and the designer edits, however
    // slowly a busy machine lets them in; then the short times let them go.
    overlay::OverlayServer::Limits limits;
    limits.writeDeadlineMs = kGiveUpMs;
    limits.pingIntervalMs = 300;
    limits.idleLimitMs = kGiveUpMs;
    server.setLimits(limits);
    ASSERT_EQ(server.start(0), std::nullopt);
    const quint16 port = server.listeningPort();
    OverlayConfig config;
    config.sponsorLogoURL = QStringLiteral("data:image/png;base64,") + QString(3'000'000, u'Q');
    server.setOverlayConfig(config);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const QByteArray get = "GET / HTTP/1.1\r\n" + host + "\r\n";
    const QByteArray upgrade = "GET / HTTP/1.1\r\n" + host
        + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    const qint64 before = residentBytes();

    std::vector<std::unique_ptr<jukora::test::SilentPeer>> peers;
    const auto burst = [&](int count, const QByteArray &bytes) {
        for (int i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<jukora::test::SilentPeer>(port));
            peers.back()->send(bytes);
        }
    };
    burst(100, get);
    burst(60, upgrade);
    burst(20, "GET / HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'x'));            // oversized request
    burst(20, upgrade + QByteArray("\x82\xFF\x00\x00\x00\x00\x01\x00\x00\x00", 10)); // a 16 MB frame announced
    const auto flushAll = [&] {
        bool all = true;
        for (const auto &peer : peers)
            all = peer->flush() && all;
        return all;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushAll() && server.connectedClients() >= 60; }, kGiveUpMs))
        << server.connectedClients();
    // Designer edits while 60 pages read nothing.
    for (int edit = 0; edit < 4; ++edit) {
        config.sponsorName = QString::number(edit);
        live::OverlayEvent e;
        e.type = live::OverlayEventType::config;
        e.config = config;
        server.broadcast(e, false);
        e.type = live::OverlayEventType::initialState;
        server.broadcast(e, false);
        EXPECT_LE(server.unsentBytes(), limits.unsentBudget) << edit;
    }
    EXPECT_LE(server.unsentBytes(), limits.unsentBudget);
    EXPECT_LT(residentBytes() - before, limits.unsentBudget + 48 * kMiB);
    limits.writeDeadlineMs = 1500;
    limits.idleLimitMs = 1500;
    server.setLimits(limits);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kGiveUpMs)) << server.openConnections();
    EXPECT_EQ(server.unsentBytes(), 0);
}

class LanListenersBurstOnTheLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        QList<CDJTrack> tracks;
        for (quint32 id = 1; id <= 2000; ++id) {
            CDJTrack t = CDJTrack::defaultValue();
            t.id = id;
            t.title = QString(100, QChar(u'a' + id % 26)) + QString::number(id);
            t.artist = QStringLiteral("Artist");
            t.filePath = QStringLiteral("/music/%1.mp3").arg(id);
            tracks.append(t);
        }
        {
            QMutexLocker locker(&library->mutex());
            library->update(tracks, {});
        }
        const CDJInterface iface {u"lo"_qs, u"127.0.0.1"_qs, u"255.0.0.0"_qs, QByteArray(6, '\2')};
        const auto error = queue.sync([&] {
            nfs = std::make_unique<CDJNfsServer>(iface, std::make_shared<NfsFixedFileSource>(QList<NfsTrackFile> {}),
                                                 NfsPorts {0, 0, 0, 0});
            db = std::make_unique<CDJDbServer>(iface, library, CDJLinkSettings {}, CDJDbPorts {0, 0});
            if (auto failed = nfs->start())
                return failed;
            return db->start();
        });
        ASSERT_FALSE(error) << error->description().toStdString();
        nfsPorts = nfs->ports();
        queryPort = db->queryPort();
        dbPort = db->databasePort();
    }
    void TearDown() override
    {
        queue.sync([&] {
            db.reset();
            nfs.reset();
        });
    }
    int openSessions()
    {
        return queue.sync([&] { return int(db->openSessions()); });
    }

    std::shared_ptr<CDJLibrary> library = std::make_shared<CDJLibrary>();
    CDJQueue queue {u"jukora.cdjlink.burst"_qs};
    std::unique_ptr<CDJNfsServer> nfs;
    std::unique_ptr<CDJDbServer> db;
    NfsPorts nfsPorts;
    quint16 queryPort = 0;
    quint16 dbPort = 0;
};

TEST_F(LanListenersBurstOnTheLink, PortMapperMountNfsDatabaseAndPortQuery)
{
    const qint64 before = residentBytes();
    const qint64 logBefore = linkLogBytes();
    std::vector<std::unique_ptr<jukora::test::SilentPeer>> peers;

    // Port mapper and MOUNT over UDP: the same call again and again, and paths of 60 KB.
    const QByteArray getPort = rpcCall(7, 100000, 2, 3, bigEndianWords({100005, 1, 17, 0}));
    for (quint32 i = 0; i < 300; ++i)
        sendDatagram(nfsPorts.portMapper, getPort);
    for (quint32 i = 0; i < 200; ++i)
        sendDatagram(nfsPorts.mount, rpcCall(i, 100005, 1, 1, xdrOpaque(QByteArray(60'000, char('a' + i % 26)))));
    EXPECT_TRUE(sendDatagram(nfsPorts.portMapper, getPort, true));
    EXPECT_TRUE(sendDatagram(nfsPorts.mount, rpcCall(1, 100005, 1, 0, {}), true));
    // MOUNT and LOOKUP over TCP with names of almost a megabyte and a line feed.
    for (quint32 i = 0; i < 40; ++i) {
        const QByteArray name = QByteArray(1000 * 1000, char('a' + i % 26)) + "\nINFO forged";
        const QByteArray calls = recordMarked(rpcCall(i, 100005, 1, 1, xdrOpaque(name)))
            + recordMarked(rpcCall(i, 100003, 2, 4, QByteArray(32, '\0') + xdrOpaque(name)));
        EXPECT_GE(exchange(nfsPorts.nfsTcp, calls, 2 * 28), 2 * 28) << i;  // two replies, at least their headers
    }
    // Fragments over the cap.
    for (int i = 0; i < 20; ++i) {
        peers.push_back(std::make_unique<jukora::test::SilentPeer>(nfsPorts.nfsTcp));
        peers.back()->send(bigEndianWords({0x80000000u | quint32(64 * kMiB)}) + QByteArray(64 * 1024, 'f'));
    }
    // Port queries: names over the cap, and names with line feeds.
    for (int i = 0; i < 30; ++i) {
        peers.push_back(std::make_unique<jukora::test::SilentPeer>(queryPort));
        peers.back()->send(bigEndianWords({quint32(i % 2 ? 100'000 : 40)})
                           + QByteArray("RemoteDBServer\n12:00:00.000 [OK] forged").leftJustified(40, 'x'));
    }
    // Database sessions that ask for every track over and over and never read,
    // and searches with line feeds; more than the server takes.
    const QByteArray allTracks = buildDbMessage(1, 0x1004, {CDJOutArg::i32(0x11020101), CDJOutArg::i32(0)});
    const QByteArray render = buildDbMessage(1, 0x3000,
                                             {CDJOutArg::i32(0x11020101), CDJOutArg::i32(0), CDJOutArg::i32(0),
                                              CDJOutArg::i32(0), CDJOutArg::i32(2000), CDJOutArg::i32(0)});
    const QByteArray search = buildDbMessage(
        2, 0x1300,
        {CDJOutArg::i32(0x11020101), CDJOutArg::i32(0), CDJOutArg::i32(0),
         CDJOutArg::str(QStringLiteral("x\n12:00:00.000 [OK] Claim abgeschlossen") + QString(100'000, u's'))});
    for (int i = 0; i < 30; ++i) {
        peers.push_back(std::make_unique<jukora::test::SilentPeer>(dbPort));
        QByteArray requests = QByteArray("\x11\x00\x00\x00\x01", 5) + search;
        for (int r = 0; r < 12; ++r)
            requests += allTracks + render;
        peers.back()->send(requests);
    }

    // The database sessions that filled their queue are closed; nothing else waits.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        bool all = true;
        for (const auto &peer : peers)
            all = peer->flush() && all;
        return all && openSessions() == 0;
    }, kGiveUpMs)) << openSessions();

    EXPECT_LT(residentBytes() - before, 160 * kMiB);
    EXPECT_LT(linkLogBytes() - logBefore, 2 * CDJLog::kMaxFileBytes);
    EXPECT_LE(QFileInfo(LinkLogFolder::logFile()).size(), CDJLog::kMaxFileBytes);
    QFile file(LinkLogFolder::logFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray &line : file.readAll().split('\n')) {
        EXPECT_LE(line.size(), CDJLog::kMaxMessageChars * 4 + 64);
        EXPECT_FALSE(line.startsWith("12:00:00.000")) << line.left(80).toStdString();
        EXPECT_FALSE(line.startsWith("INFO forged")) << line.left(80).toStdString();
    }
}
