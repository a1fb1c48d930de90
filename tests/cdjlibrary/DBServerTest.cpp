/*
 * Runs the database server on real loopback sockets and checks what a client sees. A client asks
 * the query port for the database port, gets its greeting echoed there and then sends requests.
 * The server lives on the thread of a CDJQueue, so the fixture creates, starts, stops and destroys
 * it through queue.sync(), while the blocking clients and the assertions run on the test thread.
 * Log lines cross between the two through SharedLog, and tests wait for them where no socket event
 * shows the progress. The last test starts the service through CDJLinkServer instead of the
 * fixture.
 */
#include "DBTestSupport.h"
#include "Waits.h"

#include "cdjlibrary/DBServer.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLinkServer.h"
#include "cdjlink/CDJQueue.h"
#include "live/ManualScheduler.h"

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

// A blocking loopback TCP client.
class DbClient {
public:
    explicit DbClient(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    ~DbClient() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool connected() const { return m_connected; }
    // Without MSG_NOSIGNAL, writing to a connection the server has already closed would raise
    // SIGPIPE and end the whole test program.
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }

    // What arrives until `bytes` are there, the peer closes or the window ends.
    // The window is long: it ends only a failing wait, or one for nothing.
    QByteArray receive(qsizetype bytes = -1, int windowMs = jukora::test::kGiveUpMs)
    {
        // With the default of -1 the condition is never met, so the call reads until the peer
        // closes or the window ends.
        return receiveUntil([bytes](const QByteArray &received) { return bytes >= 0 && received.size() >= bytes; },
                            windowMs);
    }
    QByteArray receiveUntil(const std::function<bool(const QByteArray &)> &done, int windowMs = jukora::test::kGiveUpMs)
    {
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        // The time left is worked out anew each round, so the window covers the whole call and not
        // each single wait.
        for (qint64 left = windowMs; left > 0 && !done(received); left = windowMs - clock.elapsed()) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                break;
            char buffer[65536];
            // Takes whatever has arrived, so the result can be longer than the caller asked for.
            // Surplus bytes are returned too and are not kept for the next call.
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero means an orderly close; a negative result, such as a reset connection, counts
            // as closed as well.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            received.append(buffer, n);
        }
        return received;
    }
    // Bytes that arrive while waiting are thrown away, so read expected answers first. A false
    // result takes the whole window, which is why tests that expect an open connection pass a
    // short one.
    bool closedByPeer(int windowMs = jukora::test::kGiveUpMs)
    {
        if (!m_closed)
            receive(-1, windowMs);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

// Log lines from the link thread, read by the test thread.
struct SharedLog {
    QStringList lines() const
    {
        QMutexLocker locker(&mutex);
        return all;
    }
    // Looks for the part anywhere in a line, and in lines logged before the call too. Polling is
    // needed because a client can see a reply or a close before the link thread has written its
    // log line.
    bool waitFor(const QString &part, int ms = jukora::test::kGiveUpMs) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (lines().filter(part).size() > 0)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    CDJDbLogSink sink()
    {
        // The sink keeps a pointer to this object, so the log has to outlive the server that
        // writes to it.
        return [this](const QString &tag, const QString &message) {
            QMutexLocker locker(&mutex);
            all.append(tag + u' ' + message);
        };
    }
    // Mutable so that the const readers can lock it.
    mutable QMutex mutex;
    QStringList all;
};

const QByteArray kGreeting = QByteArray::fromHex("1100000001");

quint16 freeTcpPort()
{
    // The zeroed address leaves the port at 0, which lets the system pick a free one;
    // getsockname() then tells which. The socket is closed before the return, so the port is not
    // reserved for the caller.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

class DBServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDJTrack t = CDJTrack::defaultValue();
        t.id = 7;
        t.title = u"Seven"_qs;
        // Track 7 is the one the metadata and tag requests below ask for.
        QMutexLocker locker(&library->mutex());
        library->update({t}, {});
    }
    // Not part of SetUp(), so that a test can set the scheduler first; it is handed over before
    // the server starts.
    void start()
    {
        const CDJInterface iface {u"lo"_qs, u"127.0.0.1"_qs, u"255.0.0.0"_qs, QByteArray(6, '\2')};
        const auto error = queue.sync([&] {
            // Both ports are 0, so the system chooses them and tests read them back with
            // queryPort() and databasePort().
            server = std::make_unique<CDJDbServer>(iface, library, CDJLinkSettings {}, CDJDbPorts {0, 0, {}}, log.sink());
            server->setScheduler(scheduler);
            return server->start();
        });
        ASSERT_FALSE(error) << error->description().toStdString();
    }
    void TearDown() override
    {
        // Has to happen before the members go: they are destroyed in reverse order, so the log
        // would vanish before the server that still holds its sink.
        queue.sync([&] { server.reset(); });
    }
    QByteArray portReply() const
    {
        const quint16 port = server->databasePort();
        // High byte first: port 40000 is 0x9C40 and gives 9c 40.
        return QByteArray(1, char(port >> 8)) + char(port & 0xFF);
    }

    CDJQueue queue {u"jukora.cdjlink.dbtest"_qs};
    std::shared_ptr<CDJLibrary> library = std::make_shared<CDJLibrary>();
    std::unique_ptr<CDJDbServer> server;
    SharedLog log;
    live::Scheduler *scheduler = nullptr;  // none: the real clock
};

TEST_F(DBServerTest, PortQueryIsAnsweredOnceTheWholeRequestIsThere)
{
    start();
    DbClient split(server->queryPort());
    ASSERT_TRUE(split.connected());
    // The cut falls inside the four length bytes. Together they say 0x0000000e = 14, the length of
    // "RemoteDBServer". Nothing should come before the rest is sent, so this wait is kept to 150
    // ms.
    split.send(QByteArray::fromHex("000000"));
    EXPECT_TRUE(split.receive(-1, 150).isEmpty());
    split.send(QByteArray::fromHex("0e") + "RemoteDBServer");
    EXPECT_EQ(split.receive(2), portReply());
    EXPECT_TRUE(split.closedByPeer());
    EXPECT_TRUE(log.waitFor(u"fragt DB-Port (\"RemoteDBServer\") → "_qs));

    DbClient empty(server->queryPort());
    // A length of zero is a whole request with an empty name and is answered like the others.
    empty.send(QByteArray(4, '\0'));
    EXPECT_EQ(empty.receive(2), portReply());
    EXPECT_TRUE(log.waitFor(u"DB CDJ 127.0.0.1 fragt DB-Port (\"\") → "_qs));

    // A name longer than any service name: cut off without an answer.
    DbClient hostile(server->queryPort());
    hostile.send(QByteArray::fromHex("7fffffff") + QByteArray(64, 'x'));
    EXPECT_TRUE(hostile.receive().isEmpty());
    EXPECT_TRUE(hostile.closedByPeer());
    EXPECT_TRUE(log.waitFor(u"WARN CDJ 127.0.0.1: Port-Anfrage mit 2147483647 B Namen → Verbindung getrennt"_qs));
}

TEST_F(DBServerTest, SilentPortQueryConnectionsAreClosedAfterTenSecondsEach)
{
    live::test::ManualScheduler clock;  // used on the link thread only
    scheduler = &clock;
    start();
    const auto advance = [&](int ms) { queue.sync([&] { clock.advance(std::chrono::milliseconds(ms)); }); };
    // Connections are accepted on the link thread, so the clock may move only once their timers
    // are set; otherwise a timer would start late. The final comparison is exact, so a timer too
    // many fails as well.
    const auto waitForTimers = [&](std::size_t count) {
        QElapsedTimer limit;
        limit.start();
        while (queue.sync([&] { return clock.pendingCount(); }) < count && limit.elapsed() < jukora::test::kGiveUpMs)
            QThread::msleep(5);
        return queue.sync([&] { return clock.pendingCount(); }) == count;
    };

    DbClient early(server->queryPort());
    ASSERT_TRUE(waitForTimers(1));
    advance(6000);
    DbClient late(server->queryPort());
    DbClient asking(server->queryPort());
    // Times on the manual clock: early was accepted at 0, late and asking at 6000. Early is
    // therefore due at 10000, reached by 6000 + 3999 + 1, and late at 16000.
    ASSERT_TRUE(waitForTimers(3));
    asking.send(QByteArray(4, '\0'));
    EXPECT_EQ(asking.receive(2), portReply());

    // The clock is ours: a close that came too early would be sent while
    // advance() runs on the link thread, so a short look finds it.
    advance(3999);
    EXPECT_FALSE(early.closedByPeer(1'000));
    advance(1);  // ten seconds after it was accepted
    EXPECT_TRUE(early.closedByPeer());
    EXPECT_FALSE(late.closedByPeer(1'000));
    advance(6000);
    EXPECT_TRUE(late.closedByPeer());
    EXPECT_TRUE(asking.closedByPeer());
    // The answered connection must not leave a timer behind either.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(DBServerTest, GreetingIsEchoedAndRequestsAreAnsweredInOrder)
{
    start();
    DbClient alone(server->databasePort());
    alone.send(kGreeting);
    EXPECT_EQ(alone.receive(kGreeting.size()), kGreeting);

    // Greeting and two requests in one segment; a teardown between them gets nothing.
    DbClient batched(server->databasePort());
    batched.send(kGreeting + requestBytes(1, 0x0000, {CDJOutArg::i32(0x11)})
                 + requestBytes(2, 0x0100, {}) + requestBytes(3, 0x2002, {CDJOutArg::i32(menuArg(1)), CDJOutArg::i32(7)}));
    // The 17 is the server's own value and not an echo of the 0x11 sent above: the request without
    // arguments in the next test gets it too.
    const QByteArray setup = buildDbMessage(1, 0x4000, {CDJOutArg::i32(0), CDJOutArg::i32(17)});
    const QByteArray meta = buildDbMessage(3, 0x4000, {CDJOutArg::i32(0x2002), CDJOutArg::i32(16)});
    // Transaction 2 has no reply, so the answers to 1 and 3 must follow each other directly behind
    // the greeting.
    EXPECT_EQ(batched.receive(5 + setup.size() + meta.size()).toHex(' '), (kGreeting + setup + meta).toHex(' '));
    EXPECT_FALSE(batched.closedByPeer(300));

    // The render of the parked list arrives as one group: header, 16 rows, footer.
    batched.send(requestBytes(4, 0x3000, {CDJOutArg::i32(menuArg(1)), CDJOutArg::i32(0), CDJOutArg::i32(0),
                                          CDJOutArg::i32(0), CDJOutArg::i32(16), CDJOutArg::i32(0)}));
    const QByteArray footer = buildDbMessage(4, 0x4201, {});
    const QByteArray rows = batched.receiveUntil([&](const QByteArray &r) { return r.endsWith(footer); });
    // These bytes are the transaction field (11, then 4) and the type field (10, then 0x4101) of a
    // row. Header and footer have other types and are not counted; 16 matches the number the
    // metadata reply announced.
    EXPECT_EQ(rows.count(QByteArray::fromHex("1100000004104101")), 16);
    EXPECT_TRUE(rows.endsWith(footer));
}

TEST_F(DBServerTest, AnOutOfStepStreamEndsOnlyItsOwnSession)
{
    start();
    DbClient good(server->databasePort());
    good.send(kGreeting);
    // Waiting for the echo settles that this client is session #1, so the next one is the #2 named
    // in the log lines.
    good.receive(5);
    DbClient bad(server->databasePort());
    bad.send(kGreeting + QByteArray::fromHex("1100000000"));
    EXPECT_EQ(bad.receive(5), kGreeting);
    EXPECT_TRUE(bad.closedByPeer());
    EXPECT_TRUE(log.waitFor(u"ERR #2 Parser: Desync(reason: \"Magic falsch: 00 00 00 00\") – Session beendet"_qs));
    EXPECT_TRUE(log.waitFor(u"DB Session #2 von 127.0.0.1 beendet"_qs));

    // A request that announces more than a message may hold is out of step too.
    DbClient huge(server->databasePort());
    // The tag list length is ffffffff. The session has to end at once instead of waiting for that
    // many bytes.
    huge.send(kGreeting + QByteArray::fromHex("11872349ae1100000001101000 0f0114ffffffff").replace(' ', ""));
    huge.receive(5);
    EXPECT_TRUE(huge.closedByPeer());

    // The first session still answers after two others were cut off.
    good.send(requestBytes(9, 0x0000, {}));
    const QByteArray answer = buildDbMessage(9, 0x4000, {CDJOutArg::i32(0), CDJOutArg::i32(17)});
    EXPECT_EQ(good.receive(answer.size()), answer);
}

TEST_F(DBServerTest, SessionsAreNumberedAndStopClosesEveryConnection)
{
    start();
    auto first = std::make_unique<DbClient>(server->databasePort());
    auto second = std::make_unique<DbClient>(server->databasePort());
    auto third = std::make_unique<DbClient>(server->databasePort());
    ASSERT_TRUE(log.waitFor(u"Session #3 von"_qs));
    // Destroying the client closes its socket. Waiting for the end of #2 before the next
    // connection shows that a freed number is not given out again: the newcomer is #4.
    second.reset();
    ASSERT_TRUE(log.waitFor(u"Session #2 von 127.0.0.1 beendet"_qs));
    DbClient fourth(server->databasePort());
    ASSERT_TRUE(log.waitFor(u"Session #4 von"_qs));
    DbClient query(server->queryPort());
    // This client sends nothing and the test has no log line to wait for, so the pause gives the
    // link thread time to accept it before the stop.
    QThread::msleep(50);

    queue.sync([&] { server->stop(); });
    // The count must be zero as soon as stop() has returned, without further waiting.
    EXPECT_EQ(queue.sync([&] { return server->openSessions(); }), 0);
    EXPECT_TRUE(first->closedByPeer());
    EXPECT_TRUE(fourth.closedByPeer());
    EXPECT_TRUE(query.closedByPeer());
    for (const char *line : {"Session #1 von 127.0.0.1 beendet", "Session #3 von 127.0.0.1 beendet",
                             "Session #4 von 127.0.0.1 beendet"})
        EXPECT_TRUE(log.waitFor(QString::fromUtf8(line))) << line;

    ASSERT_FALSE(queue.sync([&] { return server->start(); }));
    // The port is read again, since a restart with port 0 may get a different one.
    DbClient again(server->databasePort());
    again.send(kGreeting);
    EXPECT_EQ(again.receive(5), kGreeting);
}

TEST(DBServerLinkTest, RegistersWithTheLinkServerAndTakesTagsOnlyFromDiscoveredPlayers)
{
    CDJLinkServer link(CDJLinkSettings {}, {0, 0, 0});
    link.setInterfaceSource([] {
        return QList<CDJInterface> {{u"lo"_qs, u"127.0.0.1"_qs, u"255.0.0.0"_qs, QByteArray::fromHex("020000000001")}};
    });
    // Atomic, so that the callback may count on another thread than the one reading it.
    std::atomic<int> changes {0};
    link.setOnTagListChanged([&](const QList<quint32> &) { ++changes; });
    {
        CDJTrack t = CDJTrack::defaultValue();
        t.id = 7;
        QMutexLocker locker(&link.library()->mutex());
        link.library()->update({t}, {});
    }
    // The query port must be known before the start; a port found free can be
    // taken by another test before the server binds it, so a few tries.
    CDJDbPorts ports;
    std::optional<CDJLinkServerError> failed;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ports = CDJDbPorts {freeTcpPort(), freeTcpPort(), {}};
        // The factory is built from the ports, so each attempt needs a new one before start().
        link.setDatabaseServiceFactory(CDJDbServer::factory(ports));
        failed = link.start();
        if (!failed)
            break;
    }
    ASSERT_FALSE(failed);
    ASSERT_TRUE(link.hasDatabaseService());

    DbClient query(ports.portQuery);
    // Here the length is 15, as it includes the closing zero byte.
    query.send(QByteArray::fromHex("0000000f") + "RemoteDBServer" + '\0');
    const QByteArray port = query.receive(2);
    ASSERT_EQ(port.size(), 2);
    // Without the casts to quint8 a byte such as 0x9c could be sign-extended where char is signed
    // and spoil the port.
    EXPECT_EQ(quint16(quint8(port[0]) << 8 | quint8(port[1])), ports.database.value());

    // This host never announced itself as a player: its tag is answered and dropped.
    DbClient db(*ports.database);
    db.send(kGreeting + requestBytes(1, 0x3002, {CDJOutArg::i32(menuArg(1)), CDJOutArg::i32(7), CDJOutArg::i32(1)}));
    const QByteArray answer = buildDbMessage(1, 0x4000, {CDJOutArg::i32(0x3002), CDJOutArg::i32(0)});
    // Receiving the answer first makes sure the request has been handled; only then do an empty
    // tag list and a zero count prove anything.
    EXPECT_EQ(db.receive(5 + answer.size()), kGreeting + answer);
    EXPECT_TRUE(link.library()->tagList().isEmpty());
    EXPECT_EQ(changes.load(), 0);
    // Stopping the link server has to end the database sessions too.
    link.stop();
    EXPECT_TRUE(db.closedByPeer());
}

} // namespace
