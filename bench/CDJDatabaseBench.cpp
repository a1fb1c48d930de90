// The players' database server over loopback with a 5,000-track library, as
// a player browses it: one request at a time, each waiting for its answer.
// Reports requests per second and the 50th and 99th percentile latency.
// Goal: menu answers (a render of one page of 64 rows) under 5 ms at p99.
#include "cdjlibrary/DBServer.h"
#include "cdjlink/CDJBytes.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

// Track ids run from 10000 up to 14999. The total sent with a page render and the wrap of both the
// page offset and the track id are worked out from this number.
constexpr int kTracks = 5000;
constexpr quint32 kMenu = 0x11010301;  // player 17, main menu, rekordbox slot

// Holds the library and the server that the benchmarks share. The server is created, started and
// destroyed inside queue.sync, and work added to either end of its life belongs there too.
struct DbService {
    CDJQueue queue {QStringLiteral("jukora.cdjlink")};
    std::shared_ptr<CDJLibrary> library = std::make_shared<CDJLibrary>();
    std::unique_ptr<CDJDbServer> server;

    DbService()
    {
        QList<CDJTrack> tracks;
        QList<quint32> ids;
        for (int i = 0; i < kTracks; ++i) {
            CDJTrack t = CDJTrack::defaultValue();
            t.id = quint32(10000 + i);
            // 7919 shares no factor with 5000, so each number from 0 to 4999 occurs once and title
            // order differs from id order: i = 1 gives "Track 2919 b", i = 2 gives "Track 838 c".
            t.title = QStringLiteral("Track %1 %2").arg((i * 7919) % kTracks).arg(QChar(u'a' + i % 26));
            t.artist = QStringLiteral("Artist %1").arg(i % 300);
            t.album = QStringLiteral("Album %1").arg(i % 700);
            t.genre = QStringLiteral("Genre %1").arg(i % 20);
            t.key = QStringLiteral("Am");
            // Gives values from 9000 to 16999 with no two alike, as 37 shares no factor with 8000
            // and there are fewer than 8000 tracks. They don't follow the ids: i = 216 gives
            // 16992, i = 217 gives 9029.
            t.bpm100 = 9000 + (i * 37) % 8000;
            t.duration = 180 + i % 240;
            t.rating = i % 6;
            t.filePath = QStringLiteral("/music/%1.mp3").arg(i);
            tracks.append(t);
            ids.append(t.id);
        }
        {
            // update runs under the library's mutex. The braces around it release the lock before
            // the server that shares this library is started.
            QMutexLocker locker(&library->mutex());
            library->update(tracks, {{90, QStringLiteral("Wünsche"), ids.mid(0, 500)}});
        }
        const CDJInterface iface {QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"),
                                  QByteArray(6, '\2')};
        queue.sync([&] {
            // Port 0 leaves the choice to the system, so the benchmarks read the real port from
            // databasePort().
            server = std::make_unique<CDJDbServer>(iface, library, CDJLinkSettings {}, CDJDbPorts {0, 0},
                                                   [](const QString &, const QString &) {});
            // A true result means failure. qFatal ends the program, since no benchmark could run
            // without the server.
            if (server->start())
                qFatal("cannot start the database server");
        });
    }
    ~DbService()
    {
        // Resetting the server here, while queue still exists, keeps its destruction on the queue
        // instead of leaving it to the member's own destructor.
        queue.sync([&] { server.reset(); });
    }
};

std::unique_ptr<DbService> runningService;

DbService &service()
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count. Building on first use and keeping the result spares each call the 5,000-track setup.
    if (!runningService)
        runningService = std::make_unique<DbService>();
    return *runningService;
}

// A player's connection: greeting done, requests sent one at a time.
class Player {
public:
    explicit Player(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Without TCP_NODELAY the kernel may hold small requests back to merge them, and that
        // delay would end up in the latencies.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
        // A missing answer makes recv fail after 5 seconds, so ask returns false instead of
        // hanging the run.
        timeval tv {5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The greeting is one 0x11 field holding the number 1, and 5 bytes are awaited in return.
        // They are counted but not compared, then dropped so that the buffer starts at a message
        // boundary for ask.
        send(QByteArray::fromHex("1100000001"));
        m_ok = m_ok && receiveUntil(5);
        m_buffer.clear();
    }
    ~Player() { ::close(m_fd); }
    bool ok() const { return m_ok; }

    // Sends a request and waits for `messages` reply messages of its transaction.
    bool ask(quint16 type, const QList<CDJOutArg> &args, int messages)
    {
        const quint32 tx = ++m_tx;
        send(buildDbMessage(tx, type, args));
        // Messages already buffered are used up before the socket is read again, as one recv can
        // bring several. The caller's count has to be exact: too low leaves replies behind for the
        // next ask, too high waits until the receive timeout.
        for (int got = 0; got < messages;) {
            const qsizetype end = messageEnd();
            if (end < 0) {
                if (!receiveMore())
                    return false;
                continue;
            }
            m_buffer.remove(0, end);
            ++got;
        }
        return true;
    }

private:
    void send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }
    bool receiveMore()
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        // 0 means the server closed the connection, a negative value an error or the timeout.
        // Callers treat them alike.
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }
    bool receiveUntil(qsizetype bytes)
    {
        while (m_buffer.size() < bytes) {
            if (!receiveMore())
                return false;
        }
        return true;
    }
    // The end of the first reply message in the buffer (every field of it), -1 while incomplete.
    qsizetype messageEnd() const
    {
        if (m_buffer.size() < 20)
            return -1;
        const int count = quint8(m_buffer[14]);
        // Byte 14 holds the number of fields, and bytes 16 to 19 the length of a block that sits
        // between the 20-byte head and the first field. With a block of 12 bytes and two 0x11
        // fields the message ends at 20 + 12 + 5 + 5 = 42.
        qsizetype p = 20 + readU32BE(16, m_buffer);
        for (int i = 0; i < count; ++i) {
            if (p >= m_buffer.size())
                return -1;
            const quint8 tag = quint8(m_buffer[p]);
            if (tag == 0x11) {
                p += 5;
            } else if (tag == 0x14 || tag == 0x26) {
                if (p + 5 > m_buffer.size())
                    return -1;
                const qsizetype n = readU32BE(p + 1, m_buffer);
                // The length of a 0x26 field counts two-byte units, that of a 0x14 field bytes: a
                // 0x26 field of length 9 takes 5 + 18 = 23 bytes.
                p += 5 + (tag == 0x26 ? 2 * n : n);
            } else {
                // An unknown tag looks like an incomplete message to ask, which then reads on
                // until recv fails.
                return -1;
            }
        }
        // p may have been moved past the received bytes by the last field, so the end counts only
        // once the buffer reaches it.
        return p <= m_buffer.size() ? p : -1;
    }

    int m_fd = -1;
    bool m_ok = false;
    quint32 m_tx = 0;
    QByteArray m_buffer;
};

void reportLatencies(benchmark::State &state, QList<qint64> &nanos)
{
    // Sorts the caller's list in place, so the order of the samples is lost afterwards.
    std::sort(nanos.begin(), nanos.end());
    if (nanos.isEmpty())
        return;
    state.counters["p50_ms"] = double(nanos[nanos.size() / 2]) / 1e6;
    // The index is rounded down: 1,000 samples give 999 * 0.99 = 989.01, so sample 989.
    state.counters["p99_ms"] = double(nanos[qsizetype(double(nanos.size() - 1) * 0.99)]) / 1e6;
    // One sample is one iteration, so a track load with its four requests counts once in this
    // rate.
    state.counters["requests_per_s"] = benchmark::Counter(double(nanos.size()), benchmark::Counter::kIsRate);
}

QList<CDJOutArg> renderArgs(quint32 offset, quint32 limit, quint32 total)
{
    return {CDJOutArg::i32(kMenu), CDJOutArg::i32(offset), CDJOutArg::i32(limit), CDJOutArg::i32(0),
            CDJOutArg::i32(total), CDJOutArg::i32(0x0c)};
}

// Paging through all 5,000 tracks, 64 rows a page (the list asked for once).
void BM_RenderPageOfAllTracks(benchmark::State &state)
{
    DbService &s = service();
    Player player(s.server->databasePort());
    if (!player.ok() || !player.ask(0x1004, {CDJOutArg::i32(kMenu), CDJOutArg::i32(0)}, 1)) {
        state.SkipWithError("no session");
        return;
    }
    QList<qint64> nanos;
    quint32 offset = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        // A page of 64 rows is answered with 66 messages, two more than it has rows.
        if (!player.ask(0x3000, renderArgs(offset, 64, kTracks), 66)) {
            state.SkipWithError("render failed");
            return;
        }
        nanos.append(clock.nsecsElapsed());
        // The offset stays below 4936, so each page is a full 64 rows and the count of 66 holds:
        // after 4928 comes 4992 % 4936 = 56.
        offset = (offset + 64) % (kTracks - 64);
    }
    reportLatencies(state, nanos);
}
// The thread sleeps in recv while the server works, so CPU time would miss most of the wait; real
// time is measured instead.
BENCHMARK(BM_RenderPageOfAllTracks)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// A menu request that orders the whole library (all tracks by title, sorted by BPM).
void BM_AllTracksMenu(benchmark::State &state)
{
    DbService &s = service();
    Player player(s.server->databasePort());
    QList<qint64> nanos;
    QElapsedTimer clock;
    const quint32 sortId = quint32(state.range(0));
    for (auto _ : state) {
        clock.start();
        if (!player.ask(0x1004, {CDJOutArg::i32(kMenu), CDJOutArg::i32(sortId)}, 1)) {
            state.SkipWithError("request failed");
            return;
        }
        nanos.append(clock.nsecsElapsed());
    }
    reportLatencies(state, nanos);
}
BENCHMARK(BM_AllTracksMenu)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// Loading a track: metadata list, its render, track info and its render.
void BM_TrackLoad(benchmark::State &state)
{
    DbService &s = service();
    Player player(s.server->databasePort());
    QList<qint64> nanos;
    QElapsedTimer clock;
    quint32 id = 10000;
    for (auto _ : state) {
        clock.start();
        // One sample covers all four exchanges. Each render relies on the request before it, and
        // its count is again the rows plus two: 18 for 16, 9 for 7.
        const bool ok = player.ask(0x2002, {CDJOutArg::i32(kMenu), CDJOutArg::i32(id)}, 1)
                        && player.ask(0x3000, renderArgs(0, 16, 16), 18)
                        && player.ask(0x2102, {CDJOutArg::i32(kMenu), CDJOutArg::i32(id)}, 1)
                        && player.ask(0x3000, renderArgs(0, 7, 7), 9);
        if (!ok) {
            state.SkipWithError("request failed");
            return;
        }
        nanos.append(clock.nsecsElapsed());
        // Steps through the ids one by one because 10000 is a multiple of 5000: 10000 leads to
        // 10001, and 14999 back to 10000.
        id = 10000 + (id + 1) % kTracks;
    }
    reportLatencies(state, nanos);
}
BENCHMARK(BM_TrackLoad)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// Searching the whole library for a two-letter text, then rendering the first page.
void BM_Search(benchmark::State &state)
{
    DbService &s = service();
    Player player(s.server->databasePort());
    QList<qint64> nanos;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const bool ok = player.ask(0x1300, {CDJOutArg::i32(kMenu), CDJOutArg::i32(0), CDJOutArg::i32(0),
                                            CDJOutArg::str(QStringLiteral("12"))},
                                   1);
        if (!ok) {
            state.SkipWithError("request failed");
            return;
        }
        nanos.append(clock.nsecsElapsed());
    }
    reportLatencies(state, nanos);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The service goes while app still exists, not during the destruction of globals after main.
    runningService.reset();
    return 0;
}
