// Reading a 50 MB track from the players' file service over loopback, as a
// player does: one READ of 16 KB at a time, each waiting for its reply, over
// UDP and over TCP. Beside it the raw loopback rates the same machine gets
// without the service: a plain TCP stream, and UDP request/reply of 16 KB.
// Goal: at least 30 MB/s over UDP (a player streams well under 1 MB/s).
#include "cdjlink/CDJQueue.h"
#include "cdjlink/nfs/CDJNfsServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace jukora::cdjlink;

namespace {

// Decimal megabytes: at 16,384 bytes a READ, the file takes 3,051 full chunks and a last one of
// 12,416 bytes.
constexpr qint64 kFileSize = 50 * 1000 * 1000;
constexpr quint32 kChunk = 16384;

// Port and address are stored in network byte order, as the socket calls expect. Port 0 asks bind
// for a free port.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Makes a blocking recv return -1 after ms milliseconds. The value is split into seconds and
// microseconds: 200 becomes 0 s and 200,000 µs.
void setTimeout(int fd, int ms)
{
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// TCP may hand over a reply in several pieces, so this loops until count bytes have arrived. A
// closed connection, an error and an expired timeout all return false; the buffer may then be
// partly filled.
bool readExactly(int fd, char *into, qint64 count)
{
    for (qint64 got = 0; got < count;) {
        const ssize_t n = ::recv(fd, into + got, size_t(count - got), 0);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// A READ call in Sun RPC form: xid, call, RPC version 2, program, program version 2, procedure 6,
// then empty credentials and verifier of two words each. The handle, offset, count and an unused
// total count follow. With a 32-byte handle that is 40 + 32 + 12 = 84 bytes.
QByteArray readCall(quint32 xid, const QByteArray &handle, quint32 offset)
{
    XdrWriter call;
    call.word(xid).word(0).word(2).word(kNfsProgram).word(2).word(6).word(0).word(0).word(0).word(0);
    call.fixed(handle).word(offset).word(kChunk).word(0);
    return call.take();
}

// The data length of a READ reply: header (24), status, attributes (68), length.
qint64 readReplyLength(const QByteArray &reply, quint32 xid)
{
    // The size test must come first, since the reads after it use fixed offsets up to byte 100. A
    // reply to another call or one with an error status gives -1, which keeps it apart from 0, the
    // empty read at the end of the file. A full chunk arrives as 100 + 16,384 = 16,484 bytes.
    if (reply.size() < 24 + 4 + 68 + 4 || qFromBigEndian<quint32>(reply.constData()) != xid
        || qFromBigEndian<quint32>(reply.constData() + 24) != 0)
        return -1;
    return qFromBigEndian<quint32>(reply.constData() + 24 + 4 + 68);
}

// The running file service shared by both READ benchmarks. The constructor writes the test file,
// starts the server on the queue, then fetches the file's handle over the network. Members are
// destroyed in reverse order, so the directory with the file outlasts the queue and the server.
struct Service {
    QTemporaryDir dir;
    QString path;
    CDJQueue queue{QStringLiteral("jukora.cdjlink")};
    // Created and destroyed inside queue.sync, so both happen under the queue and not directly on
    // the benchmark thread.
    std::unique_ptr<CDJNfsServer> server;
    QByteArray handle;

    Service()
    {
        path = dir.filePath(QStringLiteral("track.mp3"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        // A varying pattern instead of a constant fill. The i / 977 term shifts it by one every
        // 977 bytes, so it does not simply repeat every 256.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + i / 977);
        // The last write is cut to fit: 47 blocks of 1,048,576 bytes leave 716,928 for the 48th.
        for (qint64 written = 0; written < kFileSize; written += block.size())
            file.write(block.constData(), std::min<qint64>(block.size(), kFileSize - written));
        // Closing flushes what QFile still buffers, so the server finds the whole file on disk.
        file.close();
        const CDJInterface iface {QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"),
                                  QByteArray(6, '\2')};
        // Id 1 and the suffix mp3 belong to the name 1.mp3 that the LOOKUP below asks for; change
        // them together.
        auto source = std::make_shared<NfsFixedFileSource>(QList<NfsTrackFile> {{1, QStringLiteral("mp3"), path}});
        // The lambda captures by reference and the code below uses server at once, so both depend
        // on sync returning only after the lambda has run.
        queue.sync([&] {
            server = std::make_unique<CDJNfsServer>(iface, source, NfsPorts {0, 0, 0, 0});
            // A nonzero result from start() means failure here, the reverse of a bool success
            // value.
            if (server->start())
                qFatal("cannot start the file service");
        });
        // LOOKUP of 1.mp3 in the root fills the handle table.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Without a limit, a missing reply would block the constructor forever; with it, recv
        // fails after two seconds and the size check below ends the program.
        setTimeout(fd, 2000);
        XdrWriter call;
        // The same ten header words as in readCall, but with procedure 4, LOOKUP. The arguments
        // are a directory handle and a name.
        call.word(1).word(0).word(2).word(kNfsProgram).word(2).word(4).word(0).word(0).word(0).word(0);
        call.fixed(QByteArray(32, '\0')).opaque("1.mp3");
        const sockaddr_in to = loopback(server->ports().nfsUdp);
        ::sendto(fd, call.bytes().constData(), call.bytes().size(), 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to);
        char reply[512];
        // A successful reply has at least 60 bytes: header 24, status 4, handle 32. An error reply
        // stops after the status, so its size alone gives it away.
        if (::recv(fd, reply, sizeof reply, 0) < 24 + 4 + 32)
            qFatal("LOOKUP failed");
        // The handle starts after header and status, at byte 28. QByteArray copies it, so it
        // outlives the local buffer.
        handle = QByteArray(reply + 28, 32);
        ::close(fd);
    }
    // The server has to go first, and on the queue, while the queue member still exists.
    ~Service()
    {
        queue.sync([&] { server.reset(); });
    }
};

// Made on first use and ended before the application object, while the
// link thread still runs.
std::unique_ptr<Service> runningService;

// Creation on demand keeps a run filtered to the raw benchmarks from writing the 50 MB file. There
// is no lock: the benchmarks here call it from a single thread.
Service &service()
{
    if (!runningService)
        runningService = std::make_unique<Service>();
    return *runningService;
}

void BM_NfsReadUdp(benchmark::State &state)
{
    Service &s = service();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // A short wait, as a lost datagram costs this much before the call is sent again.
    setTimeout(fd, 200);
    const sockaddr_in to = loopback(s.server->ports().nfsUdp);
    QByteArray reply(65536, Qt::Uninitialized);
    // Rises with every call and is not reset between iterations, so a late duplicate reply cannot
    // pass for the answer to a newer call.
    quint32 xid = 100;
    qint64 retries = 0;
    for (auto _ : state) {
        // One iteration reads the whole file. The offset moves by the length received, and a READ
        // at 50,000,000 returns length 0 and ends the loop, so there is one call more than there
        // are chunks.
        for (qint64 offset = 0;;) {
            const QByteArray call = readCall(++xid, s.handle, quint32(offset));
            ::sendto(fd, call.constData(), call.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            qint64 length = -1;
            // Stays on one xid until its reply arrives. A stale datagram gives -1 and only leads
            // to another recv; a timeout sends the identical call again, so the answer to either
            // copy will do.
            while (length < 0) {
                const ssize_t n = ::recv(fd, reply.data(), reply.size(), 0);
                if (n < 0) {   // lost: ask again
                    ++retries;
                    ::sendto(fd, call.constData(), call.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
                    continue;
                }
                length = readReplyLength(reply.first(n), xid);
            }
            if (length == 0)
                break;
            offset += length;
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kFileSize);
    // The total over all iterations. Each retry includes a 200 ms wait, so even a few of them
    // explain a low rate.
    state.counters["retries"] = double(retries);
}
// Wall-clock time is what counts, because the service works on another thread and this thread's
// CPU time would leave out the waiting.
BENCHMARK(BM_NfsReadUdp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_NfsReadTcp(benchmark::State &state)
{
    Service &s = service();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Turns off Nagle's algorithm, so a small call goes out at once and is not held back to be
    // joined with later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in to = loopback(s.server->ports().nfsTcp);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    setTimeout(fd, 5000);
    QByteArray reply(65536, Qt::Uninitialized);
    quint32 xid = 100000;
    for (auto _ : state) {
        for (qint64 offset = 0;;) {
            const QByteArray call = recordMarked(readCall(++xid, s.handle, quint32(offset)));
            ::send(fd, call.constData(), call.size(), MSG_NOSIGNAL);
            char mark[4];
            if (!readExactly(fd, mark, 4)) {
                state.SkipWithError("connection lost");
                return;
            }
            // The top bit of a record mark flags the last fragment and the other 31 bits hold the
            // length: 0x80004064 means a final fragment of 16,484 bytes.
            const qint64 size = qFromBigEndian<quint32>(mark) & 0x7fffffff;
            // The length comes from the peer, so it is compared with the buffer before anything is
            // read into it.
            if (size > reply.size() || !readExactly(fd, reply.data(), size)) {
                state.SkipWithError("bad reply");
                return;
            }
            const qint64 length = readReplyLength(reply.first(size), xid);
            if (length <= 0)
                break;
            offset += length;
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_NfsReadTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A TCP socket listening for one connection on a free loopback port, which
// `address` is set to.
int loopbackListener(sockaddr_in &address)
{
    // The socket binds to port 0, and getsockname then writes the port the system chose into
    // address. As it already listens on return, a client can connect before the other thread
    // reaches accept.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    return listener;
}

// The plain loopback copy rate: 50 MB through one TCP connection.
void BM_RawLoopbackTcpStream(benchmark::State &state)
{
    sockaddr_in address {};
    const int listener = loopbackListener(address);
    // The sending side waits for one byte per pass and answers it with exactly kFileSize bytes. It
    // ends when recv no longer returns 1, which the shutdown below brings about.
    std::thread sender([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        QByteArray block(kChunk, 'x');
        char go;
        while (::recv(fd, &go, 1, 0) == 1) {
            for (qint64 sent = 0; sent < kFileSize;)
                sent += std::max<ssize_t>(0, ::send(fd, block.constData(), size_t(std::min<qint64>(kChunk, kFileSize - sent)),
                                                    MSG_NOSIGNAL));
        }
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // The start byte keeps the sender from filling the socket buffers for the next pass early, so
    // each iteration covers a whole transfer.
    for (auto _ : state) {
        ::send(fd, "g", 1, 0);
        for (qint64 got = 0; got < kFileSize;)
            got += ::recv(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), kFileSize - got)), 0);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The shutdown before this wakes the sender from its recv; without it the join would never
    // return.
    sender.join();
    ::close(listener);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RawLoopbackTcpStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The plain request/reply rate over one loopback TCP connection: each small
// request answered with a 16 KB reply behind a record mark, the client reading
// the mark and then the reply as the READ benchmark does. This, not the
// stream, is the most a service answering one READ at a time can reach.
void BM_RawLoopbackTcpRequestReply(benchmark::State &state)
{
    sockaddr_in address {};
    const int listener = loopbackListener(address);
    std::thread server([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Laid out like a READ reply over TCP: 4 bytes of mark, then 100 bytes standing for
        // header, status, attributes and length, then the data.
        QByteArray block(4 + kChunk + 100, 'x');
        const quint32 mark = qToBigEndian<quint32>(0x80000000u | quint32(kChunk + 100));
        std::memcpy(block.data(), &mark, 4);
        // Larger than the client's 100 bytes. The client sends its next request only after a full
        // reply, so requests do not run together in one recv.
        char request[128];
        while (::recv(fd, request, sizeof request, 0) > 0)
            ::send(fd, block.constData(), block.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    QByteArray reply(65536, Qt::Uninitialized);
    const QByteArray request(100, 'r');
    for (auto _ : state) {
        // Counts only data, not the 100 extra bytes. 3,052 exchanges are needed, the last one also
        // with a full chunk.
        for (qint64 got = 0; got < kFileSize; got += kChunk) {
            ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
            char mark[4];
            if (!readExactly(fd, mark, 4) || !readExactly(fd, reply.data(), kChunk + 100)) {
                state.SkipWithError("connection lost");
                // Leaves only the inner loop; the error set just before makes the benchmark loop
                // stop as well.
                break;
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Must follow the shutdown, which ends the server's recv loop, and come before the listener is
    // closed.
    server.join();
    ::close(listener);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RawLoopbackTcpRequestReply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The plain request/reply rate over loopback UDP: a 16 KB datagram answers
// each small request, as in the service's READ, but with nothing read or built.
void BM_RawLoopbackUdpRequestReply(benchmark::State &state)
{
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
    // Answers each datagram to the address it came from. UDP has no end of connection to notice,
    // so a datagram of at most one byte serves as the stop signal, as does a failed receive.
    std::thread echo([server] {
        QByteArray block(kChunk + 100, 'x');
        char request[128];
        for (;;) {
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(server, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (n <= 1)
                return;
            ::sendto(server, block.constData(), block.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
        }
    });
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Lets the loop below go on after a lost datagram: recv fails after 200 ms and the request is
    // sent again.
    setTimeout(fd, 200);
    QByteArray reply(65536, Qt::Uninitialized);
    const QByteArray request(100, 'r');
    for (auto _ : state) {
        for (qint64 got = 0; got < kFileSize;) {
            ::sendto(fd, request.constData(), request.size(), 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
            // Progress is counted only when a reply came, so a timeout repeats the same step.
            if (::recv(fd, reply.data(), reply.size(), 0) > 0)
                got += kChunk;
        }
    }
    ::sendto(fd, "", 0, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // The empty datagram sent just before is what ends the thread. The server socket is closed
    // only after the join, so the thread never uses a closed descriptor.
    echo.join();
    ::close(fd);
    ::close(server);
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_RawLoopbackUdpRequestReply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to run before app goes out of scope. If no READ benchmark ran, the pointer is null and
    // this does nothing.
    runningService.reset();
    return 0;
}
