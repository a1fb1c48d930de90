/*
 * Checks interface selection and address arithmetic on plain data, then drives the UDP and TCP
 * sockets with raw BSD sockets over loopback. Sockets are opened inside queue.sync, and what their
 * callbacks record reaches the test thread through an atomic, a mutex or a later sync. The kernel
 * picks the ports, so a test asks the opened socket for its port before a client can reach it.
 * Sockets and connections are reset on the queue while the queue still exists. The queue tests at
 * the end pin the rule the others lean on: sync runs work on the queue and must not be nested.
 */
#include "cdjlink/CDJInterface.h"
#include "cdjlink/CDJQueue.h"
#include "cdjlink/CDJSockets.h"
#include "Waits.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QWaitCondition>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace jukora::cdjlink;

namespace {

using Family = CDJInterfaceEntry::Family;

// The hardware address stays empty here: it arrives in a separate link entry, and fromEntries
// joins the two by interface name.
CDJInterfaceEntry ipv4Entry(const char *name, const char *address, const char *mask, bool up = true,
                            bool loopback = false)
{
    return {QString::fromLatin1(name), Family::ipv4, up, loopback, QString::fromLatin1(address),
            QString::fromLatin1(mask), {}};
}
CDJInterfaceEntry linkEntry(const char *name, QByteArray mac)
{
    return {QString::fromLatin1(name), Family::link, true, false, {}, {}, std::move(mac)};
}
const QByteArray kMac = QByteArray::fromHex("0a1b2c3d4e5f");

// Keeps the order of the list, so comparing the names checks the ranking as well as the selection.
QStringList namesOf(const QList<CDJInterface> &list)
{
    QStringList out;
    for (const CDJInterface &i : list)
        out.append(i.name);
    return out;
}

// A plain client socket on loopback for talking to the sockets under test.
int loopbackSocket(int type)
{
    // The caller owns the descriptor and closes it.
    return ::socket(AF_INET, type, 0);
}
sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Waits on the test thread until `done` holds, pumping nothing (the queue runs on its own thread).
bool waitUntil(const std::function<bool()> &done, int ms = jukora::test::kGiveUpMs)
{
    // The condition is tested before the clock, so one that already holds returns at once. It runs
    // again about every 5 ms and has to do its own locking or go through queue.sync.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

TEST(CDJInterfaceTest, ChoiceRulesOverAnInjectedList)
{
    // The table of the platform this came from: en0 first, link-local last,
    // loopback and an interface with an all-zero hardware address left out.
    const QList<CDJInterfaceEntry> entries {
        ipv4Entry("en5", "169.254.3.4", "255.255.0.0"), linkEntry("en5", kMac),
        ipv4Entry("lo0", "127.0.0.1", "255.0.0.0", true, true), linkEntry("lo0", kMac),
        ipv4Entry("bridge0", "10.0.0.1", "255.255.255.0"), linkEntry("bridge0", QByteArray(6, '\0')),
        ipv4Entry("en0", "192.168.1.20", "255.255.255.0"), linkEntry("en0", kMac),
    };
    // en5 stands first in the input but has a 169.254 address, so en0 overtakes it. lo0 goes
    // despite its usable hardware address, because of the loopback flag.
    const QList<CDJInterface> chosen = CDJInterface::fromEntries(entries);
    EXPECT_EQ(namesOf(chosen), (QStringList {QStringLiteral("en0"), QStringLiteral("en5")}));
    EXPECT_EQ(chosen.first().mac, kMac);
    EXPECT_EQ(chosen.first().netmask, QStringLiteral("255.255.255.0"));

    // Plain text order within a kind; Linux names: wired, wireless, the rest.
    const QList<CDJInterfaceEntry> linux {
        ipv4Entry("en2", "10.0.2.1", "255.255.255.0"),    linkEntry("en2", kMac),
        ipv4Entry("docker0", "172.17.0.1", "255.255.0.0"), linkEntry("docker0", kMac),
        ipv4Entry("wlp2s0", "192.168.5.3", "255.255.255.0"), linkEntry("wlp2s0", kMac),
        ipv4Entry("en10", "10.0.10.1", "255.255.255.0"),  linkEntry("en10", kMac),
        ipv4Entry("enp3s0", "192.168.5.2", "255.255.255.0"), linkEntry("enp3s0", kMac),
        ipv4Entry("eth1", "10.1.0.2", "255.255.0.0", false), linkEntry("eth1", kMac),  // down
        ipv4Entry("tun0", "10.8.0.2", "255.255.255.0"),  // no hardware address
    };
    // Text order puts en10 before en2, since '1' sorts before '2', and enp3s0 after both, since
    // 'p' sorts after the digits. docker0 would lead in plain text order but belongs to the last
    // kind.
    EXPECT_EQ(namesOf(CDJInterface::fromEntries(linux)),
              (QStringList {QStringLiteral("en10"), QStringLiteral("en2"), QStringLiteral("enp3s0"),
                            QStringLiteral("wlp2s0"), QStringLiteral("docker0")}));

    // One interface with two addresses gives two entries.
    const QList<CDJInterfaceEntry> twoAddresses {ipv4Entry("eth0", "10.0.0.5", "255.0.0.0"),
                                                 ipv4Entry("eth0", "192.168.0.5", "255.255.255.0"),
                                                 linkEntry("eth0", kMac)};
    // The single link entry supplies the hardware address for both results.
    EXPECT_EQ(CDJInterface::fromEntries(twoAddresses).size(), 2);
}

TEST(CDJInterfaceTest, BroadcastBytesAndSubnet)
{
    CDJInterface i {QStringLiteral("eth0"), QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0"), kMac};
    EXPECT_EQ(i.broadcast(), QStringLiteral("10.1.255.255"));
    EXPECT_EQ(i.addressBytes(), QByteArray::fromHex("0a010203"));
    EXPECT_TRUE(i.containsHost(QStringLiteral("10.1.200.9")));
    EXPECT_FALSE(i.containsHost(QStringLiteral("10.2.0.1")));
    EXPECT_FALSE(i.containsHost(QStringLiteral("garbage")));
    i.netmask = QStringLiteral("nonsense");
    EXPECT_EQ(i.broadcast(), QStringLiteral("255.255.255.255"));
    EXPECT_FALSE(i.containsHost(QStringLiteral("10.1.2.4")));
    EXPECT_EQ(CDJInterface({{}, QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"), {}}).broadcast(),
              QStringLiteral("192.168.1.255"));
    // Parts that are not a number from 0 to 255 are left out, not replaced by zero, so the result
    // can be shorter than four bytes.
    EXPECT_EQ(dottedBytes(QStringLiteral("1.300.x.4")), QByteArray::fromHex("0104"));
}

TEST(CDJSocketsTest, UdpDeliversOnTheQueueFiltersPeersAndReportsBusyPorts)
{
    // Declared before the socket, so that it is destroyed after it. The mutex and the list come
    // before the socket too, because its callback holds references to them.
    CDJQueue queue(QStringLiteral("test.udp"));
    QMutex mutex;
    QList<QByteArray> received;
    std::atomic<bool> onQueue {true};
    std::unique_ptr<CDJUdpSocket> socket;
    CDJSocketError error;
    // Port 0 lets the kernel choose a free port, which keeps parallel test runs from colliding.
    queue.sync([&] {
        socket = CDJUdpSocket::open(0, QStringLiteral("Test"), [&](const QByteArray &bytes, const QString &host, quint16) {
            // Once false it stays false, so a single delivery on the wrong thread fails the test
            // even if later ones are right.
            onQueue = onQueue && queue.isCurrent();
            QMutexLocker locker(&mutex);
            // Payload and sender go into one string, so one comparison checks both.
            received.append(bytes + '@' + host.toLatin1());
        }, &error);
    });
    ASSERT_TRUE(socket) << error.description().toStdString();
    const quint16 port = socket->port();
    ASSERT_NE(port, 0);

    const int client = loopbackSocket(SOCK_DGRAM);
    const sockaddr_in to = loopbackAddress(port);
    ::sendto(client, "hello", 5, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ASSERT_TRUE(waitUntil([&] { QMutexLocker l(&mutex); return received.size() == 1; }));
    EXPECT_EQ(received.first(), QByteArray("hello@127.0.0.1"));
    EXPECT_TRUE(onQueue);

    // The filter returns true for hosts to accept, so this one turns away the test's own client.
    // Installing it through sync guarantees that it is in place before the next datagram is sent.
    queue.sync([&] { socket->setPeerFilter([](const QString &host) { return host != QLatin1String("127.0.0.1"); }); });
    ::sendto(client, "dropped", 7, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    QTest::qWait(100); // a short look: the filtered datagram never arrives
    {
        QMutexLocker locker(&mutex);
        EXPECT_EQ(received.size(), 1);
    }

    // A port that another program holds for itself: the bind fails with the port in the text.
    const int holder = loopbackSocket(SOCK_DGRAM);
    // Zeroed, this means port 0 on every local address. The kernel picks the port at bind, and
    // getsockname reads it back for the second attempt.
    sockaddr_in any {};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    socklen_t length = sizeof any;
    ::getsockname(holder, reinterpret_cast<sockaddr *>(&any), &length);
    const quint16 held = ntohs(any.sin_port);
    CDJSocketError busy;
    // The result is turned into a bool inside the lambda, so a socket that did open would also be
    // destroyed on the queue.
    const bool opened = queue.sync([&] { return bool(CDJUdpSocket::open(held, QStringLiteral("Zweiter"), {}, &busy)); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(busy.kind, CDJSocketError::Kind::bind);
    EXPECT_EQ(busy.description(),
              QStringLiteral("Port %1 belegt oder nicht bindbar (%2) – läuft rekordbox?").arg(held).arg(busy.message));
    ::close(holder);

    // Sending to something that is not an address fails and says so.
    EXPECT_FALSE(queue.sync([&] { return socket->send("x", QStringLiteral("not-an-ip"), 9); }));
    // The callback uses locals of this test, so the socket goes away on the queue before they do.
    queue.sync([&] { socket.reset(); });
    ::close(client);
}

TEST(CDJSocketsTest, ErrorTexts)
{
    // The fields are kind, port, message and error code. A failed create leaves the port out of
    // its text, whereas listen names it.
    EXPECT_EQ((CDJSocketError {CDJSocketError::Kind::create, 0, QStringLiteral("m"), 0}).description(),
              QStringLiteral("Socket konnte nicht erstellt werden: m"));
    EXPECT_EQ((CDJSocketError {CDJSocketError::Kind::listen, 1051, QStringLiteral("m"), 0}).description(),
              QStringLiteral("TCP 1051: m"));
    // The error code decides the hint for a failed bind: EACCES points to the missing privilege,
    // not to another program holding the port.
    const QString denied =
        CDJSocketError {CDJSocketError::Kind::bind, 2049, QStringLiteral("Permission denied"), EACCES}.description();
    EXPECT_TRUE(denied.contains(QStringLiteral("CAP_NET_BIND_SERVICE"))) << denied.toStdString();
    EXPECT_FALSE(denied.contains(QStringLiteral("rekordbox")));
}

TEST(CDJSocketsTest, TcpEchoCloseOnceAndSlowReaderIsCut)
{
    CDJQueue queue(QStringLiteral("test.tcp"));
    std::shared_ptr<CDJTcpConnection> connection;
    std::atomic<int> closes {0};
    std::unique_ptr<CDJTcpListener> listener;
    CDJSocketError error;
    // The handlers are attached inside the accept callback, before the client sends anything. From
    // here on the test reads connection only inside sync, so it needs no lock.
    queue.sync([&] {
        listener = CDJTcpListener::open(0, QStringLiteral("Test"), [&](const std::shared_ptr<CDJTcpConnection> &c) {
            connection = c;
            c->onData = [c](const QByteArray &bytes) { c->send(bytes.toUpper()); };
            c->onClose = [&closes] { ++closes; };
        }, &error);
    });
    ASSERT_TRUE(listener) << error.description().toStdString();

    const int client = loopbackSocket(SOCK_STREAM);
    const sockaddr_in to = loopbackAddress(listener->port());
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    ASSERT_EQ(::send(client, "ping", 4, 0), 4);
    char reply[8] = {};
    ASSERT_EQ(::recv(client, reply, sizeof reply, 0), 4);
    EXPECT_EQ(QByteArray(reply, 4), QByteArray("PING"));

    ::close(client);
    // The client's close reaches the server as end of stream, which fires onClose. The send and
    // close that follow hit a closed connection and must not raise the count again.
    ASSERT_TRUE(waitUntil([&] { return closes.load() == 1; }));
    queue.sync([&] {
        connection->send("late");  // closed: nothing happens
        connection->close();
    });
    EXPECT_EQ(closes.load(), 1);

    // A client that never reads: the capped queue cuts it off instead of blocking the thread.
    const int sleeper = loopbackSocket(SOCK_STREAM);
    // A small receive buffer makes the sleeper's side fill early, so the output backs up in the
    // connection's own queue.
    int small = 4096;
    ::setsockopt(sleeper, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(::connect(sleeper, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    // connect can return before the accept callback has run, and until then connection still holds
    // the first, closed one. Testing for non-null would therefore pass too early; isOpen waits for
    // the new one.
    ASSERT_TRUE(waitUntil([&] { return queue.sync([&] { return connection && connection->isOpen(); }); }));
    // Up to 64 blocks of 256 KiB, 16 MiB in all, are offered against a cap of 1 MiB. The lambda
    // occupies the queue's thread throughout, so send itself has to close the connection once the
    // cap is exceeded.
    const bool cut = queue.sync([&] {
        connection->setMaxQueuedBytes(1024 * 1024);
        connection->send(QByteArray());  // empty: nothing, still open
        const bool stillOpen = connection->isOpen();
        for (int i = 0; i < 64 && connection->isOpen(); ++i)
            connection->send(QByteArray(256 * 1024, 'x'));
        return stillOpen && !connection->isOpen();
    });
    EXPECT_TRUE(cut);
    // One close from the first client and one from the cut. No wait is needed, because onClose ran
    // before sync returned.
    EXPECT_EQ(closes.load(), 2);
    ::close(sleeper);
    queue.sync([&] {
        connection.reset();
        listener.reset();
    });
}

TEST(CDJSocketsTest, WriteDeadlineClosesAStalledConnection)
{
    CDJQueue queue(QStringLiteral("test.deadline"));
    std::shared_ptr<CDJTcpConnection> connection;
    std::atomic<bool> closed {false};
    std::unique_ptr<CDJTcpListener> listener = queue.sync([&] {
        return CDJTcpListener::open(0, QStringLiteral("Test"), [&](const std::shared_ptr<CDJTcpConnection> &c) {
            connection = c;
            c->onClose = [&closed] { closed = true; };
        }, nullptr);
    });
    ASSERT_TRUE(listener);
    const int sleeper = loopbackSocket(SOCK_STREAM);
    const sockaddr_in to = loopbackAddress(listener->port());
    ASSERT_EQ(::connect(sleeper, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    // A successful connect does not mean that the accept callback has run, so wait until it has
    // stored the connection.
    ASSERT_TRUE(waitUntil([&] { return queue.sync([&] { return bool(connection); }); }));
    queue.sync([&] {
        // The deadline is set before any data is queued. The 16 blocks add up to 4 MiB, and the
        // client reads none of it, so the writing stalls.
        connection->setWriteDeadlineMs(200);
        for (int i = 0; i < 16; ++i)
            connection->send(QByteArray(256 * 1024, 'x'));  // more than the kernel buffers take
    });
    // The close comes from the queue's thread at some later moment, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return closed.load(); }));
    ::close(sleeper);
    queue.sync([&] {
        connection.reset();
        listener.reset();
    });
}

TEST(CDJQueueTest, SyncRunsOnTheQueueAndReturnsValues)
{
    CDJQueue queue(QStringLiteral("test.sync"));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
}

// A nested sync would wait for the very thread it runs on and hang for good, so the process is
// expected to die with a message instead.
TEST(CDJQueueDeathTest, SyncFromTheQueueItselfIsFatal)
{
    // This style runs the test binary anew for the dying child instead of merely forking, which
    // matters once a process has threads. The queue is created inside the statement so that its
    // thread belongs to the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CDJQueue queue(QStringLiteral("test.nested"));
            queue.sync([&] { queue.sync([] {}); });
        },
        "synchronous call");
}
