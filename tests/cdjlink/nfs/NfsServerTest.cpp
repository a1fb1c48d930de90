/*
 * Exercises the running file service over real loopback sockets: replies per port, the subnet
 * check, TCP framing, cleanup after a failed start and the cut-off of a peer that does not read.
 * The fixture's start() creates the server on its queue and stores the error and the bound ports,
 * so a test calls it before it uses either. Client then sends hand-built RPC messages to those
 * ports and collects what comes back within a time window. Silence is a result too, so several
 * checks wait out a window to show that nothing was sent.
 */
#include "NfsTestSupport.h"
#include "Waits.h"

#include "cdjlink/CDJQueue.h"
#include "cdjlink/nfs/CDJNfsServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

// The host must be a dotted address, as inet_pton resolves no names. Port 0 lets the kernel choose
// one on bind.
sockaddr_in ipv4(const char *host, quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

// A plain blocking client socket on a loopback address of the test's choice.
class Client {
public:
    // Binding to `from` fixes the source address, which is what the server's subnet check sees.
    Client(int type, const char *from = "127.0.0.1") : m_fd(::socket(AF_INET, type, 0))
    {
        const sockaddr_in local = ipv4(from, 0);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local);
    }
    ~Client() { ::close(m_fd); }

    bool connectTo(quint16 port)
    {
        const sockaddr_in to = ipv4("127.0.0.1", port);
        return ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    void sendTo(quint16 port, const QByteArray &bytes)
    {
        const sockaddr_in to = ipv4("127.0.0.1", port);
        ::sendto(m_fd, bytes.constData(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    // MSG_NOSIGNAL keeps a send to a connection the server has closed from ending the whole test
    // run with SIGPIPE.
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }

    // Everything that arrives within the window, one entry per datagram or read.
    QList<QByteArray> receive(int windowMs = 300)
    {
        QList<QByteArray> received;
        QElapsedTimer clock;
        clock.start();
        // The window covers the whole call and is not restarted by each arrival. On UDP it is
        // waited out in full, which is how a surplus copy of a reply would be caught.
        for (qint64 left = windowMs; left > 0; left = windowMs - clock.elapsed()) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                break;
            // Larger than any UDP payload, so a datagram is not cut short.
            QByteArray buffer(65536, Qt::Uninitialized);
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            // 0 is an orderly close and -1 covers a reset; both count as closed. A mere timeout
            // leaves the loop above and does not set the flag, so closedByPeer() means something
            // only after receive().
            if (n <= 0) {
                m_closed = true;
                break;
            }
            received.append(buffer.first(n));
        }
        return received;
    }
    bool closedByPeer() const { return m_closed; }

    // Waits, without reading, until the server has closed the connection: a
    // close with requests still unread on its side resets the connection,
    // which shows before the replies waiting here are read.
    bool waitUntilReset(int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            pollfd p {m_fd, POLLRDHUP, 0};
            // The poll runs in slices of 100 ms so that the limit is checked again between them.
            // POLLERR and POLLHUP are reported without being asked for.
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP)))
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

} // namespace

// Owns one server per test. The queue is declared before the server and so outlives it, and
// TearDown() destroys the server on that queue, also when an ASSERT has ended the test early.
class NfsServerTest : public ::testing::Test {
protected:
    void start(const QString &address = u"127.0.0.1"_qs, const QString &netmask = u"255.0.0.0"_qs,
               NfsPorts ports = {0, 0, 0, 0}, QList<NfsTrackFile> tracks = {})
    {
        const CDJInterface iface {u"lo"_qs, address, netmask, QByteArray(6, '\2')};
        error = queue.sync([&] {
            server = std::make_unique<CDJNfsServer>(iface, std::make_shared<NfsFixedFileSource>(tracks), ports);
            return server->start();
        });
        // With 0 requested, the real port numbers are known only after the start.
        this->ports = server->ports();
    }
    void TearDown() override
    {
        queue.sync([&] { server.reset(); });
    }

    CDJQueue queue {u"jukora.cdjlink.test"_qs};
    std::unique_ptr<CDJNfsServer> server;
    std::optional<CDJSocketError> error;
    NfsPorts ports;
};

TEST_F(NfsServerTest, UdpRepliesGoOutTwiceOnTheMapperAndMountPortsOnceOnNfs)
{
    start();
    ASSERT_FALSE(error) << error->description().toStdString();
    // GETPORT for program 100005, version 1 over UDP (17). The credential of 12 bytes makes the
    // parser skip a body before it reaches the arguments.
    const QByteArray getport = callMessage(1, 100000, 2, 3, words({100005, 1, 17}), 12);
    struct Case {
        const char *name;
        quint16 port;
        QByteArray call;
        QList<QByteArray> replies;
    };
    const QByteArray mountNull = replyHeader(2);
    const QByteArray nfsNull = replyHeader(3);
    // The number of replies listed is the number of datagrams expected: two from the mapper and
    // mount ports, one from the NFS port, whichever program is called there. An empty list means
    // the call is dropped; 39 bytes is one short of the smallest call, ten words.
    const Case cases[] = {
        {"port mapper", ports.portMapper, getport, {replyHeader(1) + words({ports.mount}), replyHeader(1) + words({ports.mount})}},
        {"mount on its port", ports.mount, callMessage(2, 100005, 1, 0), {mountNull, mountNull}},
        {"nfs on the mount port", ports.mount, callMessage(3, 100003, 2, 0), {nfsNull, nfsNull}},
        {"nfs on its port", ports.nfsUdp, callMessage(3, 100003, 2, 0), {nfsNull}},
        {"mount on the nfs port", ports.nfsUdp, callMessage(2, 100005, 1, 0), {mountNull}},
        {"nfs version 3 is answered as 2", ports.nfsUdp, callMessage(4, 100003, 3, 17, QByteArray(32, '\0')),
         {replyHeader(4) + words({0, 16384, 512, 32000000, 16000000, 16000000})}},
        {"mount program on the port mapper", ports.portMapper, callMessage(5, 100005, 1, 0), {}},
        {"port mapper on the nfs port", ports.nfsUdp, callMessage(6, 100000, 2, 0), {}},
        {"39 bytes", ports.nfsUdp, callMessage(7, 100003, 2, 0).first(39), {}},
    };
    for (const Case &c : cases) {
        // A new socket for each case keeps a late reply from being counted in the next one.
        Client client(SOCK_DGRAM);
        client.sendTo(c.port, c.call);
        EXPECT_EQ(client.receive(), c.replies) << c.name;
    }
}

TEST_F(NfsServerTest, HostsOutsideTheSubnetGetNothing)
{
    start(u"127.0.0.2"_qs, u"255.255.255.255"_qs);
    ASSERT_FALSE(error);
    Client outsider(SOCK_DGRAM, "127.0.0.1");
    outsider.sendTo(ports.portMapper, callMessage(1, 100000, 2, 0));
    outsider.sendTo(ports.nfsUdp, callMessage(2, 100003, 2, 0));
    EXPECT_TRUE(outsider.receive().isEmpty());
    // The counterpart to the silence above: the same NFS call from inside the subnet is answered,
    // so the server was up and listening.
    Client insider(SOCK_DGRAM, "127.0.0.2");
    insider.sendTo(ports.nfsUdp, callMessage(2, 100003, 2, 0));
    EXPECT_EQ(insider.receive(), QList<QByteArray> {replyHeader(2)});

    Client tcp(SOCK_STREAM, "127.0.0.1");
    // The connect succeeds even for an outsider, since the kernel completes the handshake; the
    // refusal shows as a close without a reply.
    ASSERT_TRUE(tcp.connectTo(ports.nfsTcp));
    tcp.send(recordMarked(callMessage(3, 100003, 2, 0)));
    EXPECT_TRUE(tcp.receive().isEmpty());
    EXPECT_TRUE(tcp.closedByPeer());
}

TEST_F(NfsServerTest, TcpCallsAreFramedByRecordMarks)
{
    start();
    ASSERT_FALSE(error);
    Client client(SOCK_STREAM);
    ASSERT_TRUE(client.connectTo(ports.nfsTcp));
    const QByteArray first = recordMarked(callMessage(1, 100003, 2, 0));
    // Ten bytes are the 4-byte record mark and the first 6 of the 40-byte call, so the server has
    // to wait for the rest.
    client.send(first.first(10));
    EXPECT_TRUE(client.receive(100).isEmpty());
    client.send(first.sliced(10));
    // TCP keeps no message boundaries, so the reads are joined before they are compared.
    EXPECT_EQ(client.receive().join(), recordMarked(replyHeader(1)));

    const QByteArray mountCall = callMessage(3, 100005, 1, 0);
    // Two calls in one send, the second with the top bit of its mark clear. It is still answered
    // as a message of its own, and the mount program is served on this port too.
    client.send(recordMarked(callMessage(2, 100003, 2, 0)) + words({quint32(mountCall.size())}) + mountCall);
    EXPECT_EQ(client.receive().join(), recordMarked(replyHeader(2)) + recordMarked(replyHeader(3)));

    // A fragment above the cap ends the connection.
    client.send(words({0x80000000u | (2 * 1024 * 1024)}) + QByteArray(1000, 'x'));
    // Only 1000 of the 2 MiB announced were sent, so the close follows from the mark alone. This
    // read is what notices it.
    client.receive();
    EXPECT_TRUE(client.closedByPeer());
}

TEST_F(NfsServerTest, FailedStartClosesWhatItOpened)
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    // Hold a TCP port so that the last socket of the start fails.
    const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    // The wildcard address occupies the port on every local IPv4 address, so the server's bind
    // fails whichever one it uses.
    const sockaddr_in any = ipv4("0.0.0.0", 0);
    ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr *>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    ::getsockname(busy, reinterpret_cast<sockaddr *>(&local), &length);
    const quint16 busyPort = ntohs(local.sin_port);

    // Free UDP ports for the three datagram services.
    QList<quint16> free;
    // Each probe lets the kernel pick a port, notes it and closes again, so that the server can
    // bind it.
    for (int i = 0; i < 3; ++i) {
        const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::bind(probe, reinterpret_cast<const sockaddr *>(&any), sizeof any);
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&local), &length);
        free.append(ntohs(local.sin_port));
        ::close(probe);
    }
    start(u"127.0.0.1"_qs, u"255.0.0.0"_qs, {free[0], free[1], free[2], busyPort});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CDJSocketError::Kind::bind);
    EXPECT_EQ(error->port, busyPort);
    ::close(busy);
    // The server object still exists here, so these binds succeed only if the failed start itself
    // closed its UDP sockets.
    for (quint16 port : free) {
        const int again = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in address = ipv4("0.0.0.0", port);
        EXPECT_EQ(::bind(again, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << port;
        ::close(again);
    }
}

TEST_F(NfsServerTest, TcpPeerThatNeverReadsIsDisconnected)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"big.mp3"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1 MiB is 64 blocks of 16384 bytes, which is where the i % 64 in the READ calls comes from.
    file.resize(1024 * 1024);
    file.close();
    start(u"127.0.0.1"_qs, u"255.0.0.0"_qs, {0, 0, 0, 0}, {{1, u"mp3"_qs, file.fileName()}});
    ASSERT_FALSE(error);
    Client lookup(SOCK_DGRAM);
    // LOOKUP (procedure 4) in the root, whose handle is 32 zero bytes, of a name made from the
    // track's id and type: 1 and mp3 give "1.mp3".
    lookup.sendTo(ports.nfsUdp, callMessage(1, 100003, 2, 4, QByteArray(32, '\0') + xdrString("1.mp3")));
    const QList<QByteArray> found = lookup.receive();
    ASSERT_EQ(found.size(), 1);
    // The reply is a 24-byte header, a 4-byte status and then the 32-byte file handle, hence
    // offset 28.
    const QByteArray handle = found.first().sliced(28, 32);

    Client greedy(SOCK_STREAM);
    ASSERT_TRUE(greedy.connectTo(ports.nfsTcp));
    // 2000 READs of 16 KB ask for 33 MB of replies, far beyond the socket
    // buffers and the 2 MiB reply queue.
    QByteArray calls;
    // The offsets wrap inside the file: i = 63 reads from 1032192 up to its end at 1048576, and i
    // = 64 starts at 0 again. Each READ can thus return a full block.
    for (quint32 i = 0; i < 2000; ++i)
        calls += recordMarked(callMessage(i, 100003, 2, 6, handle + words({(i % 64) * 16384, 16384, 0})));
    greedy.send(calls);
    EXPECT_TRUE(greedy.waitUntilReset(jukora::test::kGiveUpMs));
    qint64 received = 0;
    for (const QByteArray &chunk : greedy.receive(2000))
        received += chunk.size();
    EXPECT_TRUE(greedy.closedByPeer());
    // Served in full, the data alone would be 2000 * 16384 = 32768000 bytes. A total below
    // 32000000 shows that replies were cut off.
    EXPECT_LT(received, 2000 * 16000);
}
