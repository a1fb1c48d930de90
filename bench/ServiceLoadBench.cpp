// A venue evening against the local web service:
//
//   scripts/bench bench_service_load                         300 guests, 10 minutes
//   scripts/bench bench_service_load --seconds 20 --guests 50
//
// The service runs as a process of its own (this program started again with
// --serve), in venue mode: the DJ's side listens on 127.0.0.1, the venue side
// on 127.0.100.1. Linux routes all of 127/8 to the loopback interface, so
// that address needs no alias, and a connection to it is the venue side for
// the service exactly as the venue network's address is: only guest routes,
// and the connection sharing counts the guests' own addresses. Each guest
// binds its sockets to an address of its own (127.0.0.2, 127.0.0.3, … on to
// 127.0.1.x), so the service sees one peer per phone.
//
// Each guest does what the guest page does: it loads the page and its script
// and style, reads the event and its conversation, joins the live channel
// (Engine.IO over WebSocket, framed here by hand so the socket can be bound
// to the guest's address) and reads the event again on every
// "requests-changed", "event-changed" and "now-playing"; after each of its own
// writes it reads the event or the conversation again. Between songs the room
// is quiet (a guest acts about once in ten minutes); when the DJ's app reports
// a new song, most guests act within the burst window: a song request (some
// songs are asked for by many, which the service counts as votes), a vote on
// an open request or a message.
//
// The DJ side is the app's own: its live objects (the event session, the
// request and message lists and desks, the overlay feed and the live
// channel's router) signed in by e-mail code through the AuthStore, connected
// to the event through its client and live channel, with fakes for the DJ
// programs and other neighbours. Live latency is from the moment a guest has
// a write acknowledged to the moment a list holding it has arrived whole at a
// console of the DJ's (DjProbe's, which reads the rows without building the
// app's lists) (0 when the list had it first); the time until the app's own
// request or message list holds it is printed too.
//
// The event has the DJ's library (50,000 tracks by default); a share of the
// guests (30 %) look their song up in it as they type, as the page does:
// a search 200 ms after the last key.
//
// The DJ's machine checks the service as the app and the DJ's tools do, from
// 127.0.0.1 on fresh connections: the health check and the DJ's event list
// twice a second, and a live channel handshake every two seconds; for 10 s
// after an attack ends, the health check every 100 ms as well.
//
// --hostile MODE adds an attack from --attack-from to --attack-until seconds
// into the evening (by default from a fifth to four fifths of it: minute 2
// to 8 of the 10-minute run), so the report shows the service during the
// attack and how soon the DJ's calls are back under 100 ms after it. The
// attacker is a hostile phone on the venue side, from 127.0.200.1 (and, where
// said, 127.0.200.1 to .20: 20 addresses), which reopens whatever the service
// closes:
//   half-sent            connections that send part of a request head and
//                        never the rest, as many as it can hold (up to 4,000)
//   search               guest searches of 1 to 3 letters back to back on six
//                        keep-alive connections
//   seats                200 live channel guests with made-up device ids
//   list-flood           requests and votes as fast as the service answers
//                        them (caps off, as the evening's are), from 20
//                        addresses, two keep-alive connections each, ten
//                        device ids an address: every write changes the
//                        DJ's request list
//   devices              requests and votes, each with a fresh device id, on
//                        two keep-alive connections
//   costly-search        library searches of 200 characters made of the
//                        library's commonest words (every trigram common, the
//                        whole matching nothing), back to back on 2 keep-alive
//                        connections
//   flips                40 live channel guests from 20 addresses (2 each)
//                        that, once joined, flip their state between hidden
//                        and active (the page's `42["guest-state",{state}]`)
//                        as fast as the service takes the frames
//   pipelined            `GET /api/health` pipelined on 4 connections, 64
//                        always asked and not yet answered on each
//   body-budget          256 guest posts (a song request) announcing 1 MiB of
//                        body and sending its first bytes only; one answered
//                        (refused) is sent again a second later
//   body-budget-spread   the same from 20 addresses, 14 connections each
//   slow-readers         900 connections with a small receive buffer that ask
//                        for a font of the guest page (/fonts/inter-400.otf)
//                        four times and never read
//   all                  all of these new attacks at once, each from the 20
//                        addresses: costly-search and pipelined with their
//                        connections on each address, flips as above,
//                        body-budget-spread, and the 900 slow readers dealt
//                        over the 20 addresses
//   fifty                50 addresses (127.0.200.1 to .50), each within its own
//                        limits: a costly search (as above) every 185 ms on
//                        one keep-alive connection, under its 60 per 10 s
//   message-flood        guests' messages of 500 characters (the longest a
//                        message may be) as fast as the service answers them
//                        (caps off), from 20 addresses, two keep-alive
//                        connections each: every message grows the DJ's
//                        message list
//   readers              100 addresses (127.0.200.1 to .100) each reading the
//                        event page as fast as it is answered on one
//                        keep-alive connection
//   fifty-budgeted       the fifty, each also holding fifteen guest posts
//                        announcing 1 MiB and sending their first bytes
//                        (as body-budget) and three slow readers (as
//                        slow-readers): each under every budget of its own
//   churn                20 addresses opening connections and closing them
//                        without sending a byte, 5,400 a second in all
//   cpu-hog              no phone: a process of one busy loop pinned on the
//                        service's CPU at the same priority (a DJ program on
//                        the same laptop), with the plain crowd
// The phone's thread runs at the guests' priority on the guests' CPU, as a
// phone would: what it takes from them shows in their process's CPU and
// wait, and its own CPU time is printed apart.
//
// The service process watches its own thread (StallWatch): every stretch of
// 100 ms or more in which its event loop did not turn is reported with what
// the thread did meanwhile (ran, waited for a CPU, or was blocked in a call),
// so a stall is told apart from a wait of this program's own.
//
// The parent pins itself and the service to different CPUs when it may run
// on two or more (the service takes the first): `taskset -c 4,5 scripts/bench
// …` gives the service CPU 4 and the rest CPU 5, so both of the service's
// lanes share one CPU. --service-cpus 2 gives the service the first two
// (`taskset -c 3,4,5`: the service on 3 and 4, the rest on 5). The service
// runs in a session of its own, as a package (and scripts/run --venue)
// starts it; its venue's lane steps aside for the DJ's as jukora-service's
// does (--no-lane-gate: never).
//
// --neighbour WHO puts a busy program on the service's CPU for the whole
// evening, at the same priority, as a DJ's laptop has them:
//   other-session        a busy loop in a session of its own (a program the
//                        DJ started from the desktop)
//   own-session          a busy loop in the service's own session, started
//                        by the service (a program started from the same
//                        terminal or script as the service)
//   story-export         the app's story export in a session of its own:
//                        bench_media's StoryExport10s (the app's export job,
//                        a 10-s story at 1080 × 1920: frames drawn, converted
//                        and encoded to H.264), one after another
// The DJ's machine also saves a setting once a second (the moderation
// settings, unchanged: "dj write"), a write of the DJ's own that waits for
// its sync to disk. Goals, printed with PASS or
// FAIL ("the attack" is the whole evening when there is none): the DJ's calls
// p99 < 100 ms during the attack, none failed, and back under 100 ms within
// 2 s of its end (the end of the first call still under way at its end or
// started after it that took 100 ms or more, or failed, and was followed by
// 10 s without such a call; when the last one ended is printed too); the
// honest guests'
// routes p99 < 250 ms under an attack (< 100 ms on a quiet evening), over the
// evening and during the attack; live updates to the DJ p99 < 100 ms; the
// service's RSS < 200 MB during and after the attack (sampled every 250 ms
// from /proc/<pid>/status; on a quiet evening the run's peak); no
// acknowledged write missing from the store or the DJ's lists.
// --writes-only makes only the last two decide the exit code (the quick run
// ctest makes on the unoptimised build, where times say nothing).

#include "ChildProcess.h"
#include "FakeNeighbours.h"
#include "LiveObjectsRig.h"
#include "TestPreferences.h"
#include "model/SettingsStore.h"

#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/LiveChannelRouter.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/Scheduler.h"
#include "live/WebSocketManager.h"
#include "model/SavedEvent.h"
#include "platform/SecretBackend.h"
#include "service/DiskSync.h"
#include "service/EpollDispatcher.h"
#include "service/ProcessHeap.h"
#include "service/Service.h"
#include "webservice/APIClient.h"
#include "webservice/AppleSignIn.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <numeric>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <array>
#include <fcntl.h>
#include <vector>

using namespace jukora;
using namespace jukora::live;

namespace {

constexpr quint32 kFirstGuestAddress = (127u << 24) | 2u; // 127.0.0.2
const char *const kVenueAddress = "127.0.100.1";
const char *const kEventId = "venue-night";
const char *const kDjEmail = "dj@example.com";
constexpr int kCatalogue = 400; // songs the crowd picks from
// The DJ's moderation settings: no automatic bans, no caps per window (the
// DJ's machine saves them again once a second: "dj write").
const char *const kModerationSettings = R"({"autoBanEnabled":false,"requestsPerWindow":0,"messagesPerWindow":0,)"
                                        R"("windowMinutes":10,"banDurationMinutes":60,"nameBlocklist":[]})";
// The hostile phone's addresses: 127.0.200.1 to 127.0.200.20 (all of 127/8
// is loopback, so no alias is needed).
constexpr quint32 kFirstHostileAddress = (127u << 24) | (200u << 8) | 1u;
constexpr int kHostileAddresses = 20;
// fifty: 127.0.200.1 to .50, each a search every 185 ms (its limit is 60 in 10 s).
constexpr int kFiftyAddresses = 50;
constexpr int kFiftyGapMs = 185;
constexpr int kFiftyBodies = 15;      // fifty-budgeted: half-sent 1-MiB posts an address
constexpr int kFiftySlowReaders = 3;  // fifty-budgeted: slow readers an address
constexpr int kChurnPerSecond = 5400; // churn: connections opened and closed a second
// The honest phones: ten addresses, each a fresh connection every 2 s for
// one read of the event (together one every 200 ms).
constexpr quint32 kHonestAddress = (127u << 24) | (250u << 8) | 1u; // 127.0.250.1 to .10
constexpr int kHonestPhones = 10;
constexpr int kHonestGapMs = 2000;
// readers: 127.0.200.1 to .100, each reading the event page back to back.
constexpr int kReaderAddresses = 100;
// The words of the library's filler titles (its commonest trigrams).
const char *const kWords[] = {"night", "love", "dance", "summer", "heart", "fire", "dream", "river",
                              "gold", "shadow", "light", "rain", "city", "star", "wild", "blue"};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void raiseFileLimit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

QList<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cpus;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &set))
                cpus << i;
        }
    }
    return cpus;
}

void pinTo(const QList<int> &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof(set), &set);
}

// ---- The service process ------------------------------------------------------

// Watches the service's thread from inside: a 10 ms timer that did not fire
// for 100 ms or more is a stall of every route. Each stall is written to the
// service's log with what the thread did meanwhile: ran (its CPU time),
// waited for a CPU (its run-queue wait) or neither (blocked: a system call
// that waited, for the disk or a lock).
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_schedstat.setFileName(QStringLiteral("/proc/self/task/%1/schedstat").arg(::gettid()));
        m_schedstat.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_last = take();
        m_ticker.setTimerType(Qt::PreciseTimer);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            const Sample now = take();
            const double gap = now.wallMs - m_last.wallMs;
            if (gap >= 100) {
                const double cpu = now.cpuMs - m_last.cpuMs;
                const double wait = now.waitMs - m_last.waitMs;
                // Ending at the monotonic clock's second shown (perf record -k CLOCK_MONOTONIC shares it).
                std::fprintf(
                    stderr,
                    "[StallWatch] %.0f ms: ran %.0f ms, waited for a CPU %.0f ms, blocked %.0f ms (ended at %.3f s)\n",
                    gap, cpu, wait, std::max(0.0, gap - cpu - wait), now.wallMs / 1000);
            }
            m_last = now;
        });
        m_ticker.start(10);
    }

private:
    struct Sample {
        double wallMs = 0;
        double cpuMs = 0;
        double waitMs = 0;
    };
    Sample take()
    {
        Sample out;
        out.wallMs = nowMs();
        timespec cpu {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        out.cpuMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
        if (m_schedstat.isOpen() && m_schedstat.seek(0)) {
            const QList<QByteArray> fields = m_schedstat.readAll().simplified().split(' ');
            if (fields.size() >= 2)
                out.waitMs = fields[1].toDouble() / 1e6;
        }
        return out;
    }

    QFile m_schedstat;
    QTimer m_ticker;
    Sample m_last;
};

// The service process: what the hostile phone's addresses were charged (ns).
std::atomic<qint64> hostileChargedNs {0};

int serve(const QStringList &args)
{
    raiseFileLimit();
    ProcessHeap::keepFreedMemoryForReuse(); // as jukora-service does
    const int cpu = args.indexOf(QStringLiteral("--cpu"));
    if (cpu >= 0 && cpu + 1 < args.size()) {
        QList<int> cpus;
        for (const QString &one : args.at(cpu + 1).split(QLatin1Char(',')))
            cpus << one.toInt();
        pinTo(cpus);
    }
    const QString dir = args.at(args.indexOf(QStringLiteral("--serve")) + 1);
    ServiceConfig config;
    config.port = 0;
    config.bindAddress = QHostAddress(QHostAddress::LocalHost);
    config.venueAddress = QHostAddress(QString::fromLatin1(kVenueAddress));
    config.devMode = true;
    config.databasePath = QDir(dir).filePath(QStringLiteral("service.sqlite"));
    if (args.contains(QStringLiteral("--no-lane-gate")))
        config.djLaneShare = 0; // the venue's lane never steps aside for the DJ's
    // A busy program in the service's own session (own-session): started by
    // the service, as a program started beside it from the same terminal or
    // script would be; it ends with the service.
    QProcess neighbour;
    if (const qsizetype burn = args.indexOf(QStringLiteral("--neighbour-burn")); burn >= 0 && burn + 1 < args.size()) {
        jukora::test::endWithThisProcess(neighbour);
        neighbour.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--burn"), args.at(burn + 1)});
        QFile pid(QDir(dir).filePath(QStringLiteral("neighbour")));
        if (!neighbour.waitForStarted(5000) || !pid.open(QIODevice::WriteOnly)
            || pid.write(QByteArray::number(neighbour.processId())) <= 0)
            return 1;
    }
    // Under an attack only: a quiet evening's service does no more than
    // jukora-service's.
    const bool countHostile = args.contains(QStringLiteral("--count-hostile"));
    if (countHostile)
        config.onAddressCharged = [](const QString &key, qint64 ns) {
            if (key.startsWith(QLatin1String("127.0.200.")))
                hostileChargedNs.fetch_add(ns, std::memory_order_relaxed);
        };
    // The crowd's phones held for their address's debt (the hostile ones
    // and the honest phone apart): each hold from its start to the end the
    // debt last said, counted when the next one starts or at a report.
    struct Hold {
        qint64 since = 0;
        qint64 until = 0;
    };
    auto holds = std::make_shared<QHash<QString, Hold>>();
    auto heldCounts = std::make_shared<std::array<qint64, 5>>(); // ≥ 250 ms, ≥ 1 s, ≥ 5 s, longest ms, holds
    auto countHold = [heldCounts](const Hold &h) {
        const qint64 ms = h.until - h.since;
        auto &c = *heldCounts;
        c[0] += ms >= 250;
        c[1] += ms >= 1000;
        c[2] += ms >= 5000;
        c[3] = std::max(c[3], ms);
        ++c[4];
    };
    config.onAddressHeld = [holds, countHold](const QString &key, qint64 forMs) {
        if (key.startsWith(QLatin1String("127.0.200.")) || key.startsWith(QLatin1String("127.0.250.")))
            return;
        const qint64 now = AddressCosts::nowMs();
        Hold &h = (*holds)[key];
        if (now >= h.until) {
            if (h.until > 0)
                countHold(h);
            h.since = now;
        }
        h.until = std::max(h.until, now + forMs);
    };
    Service service(config);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(error));
        return 1;
    }
    QFile port(QDir(dir).filePath(QStringLiteral("port")));
    if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(service.port())) <= 0)
        return 1;
    port.close();
    StallWatch stalls;
    // What the hostile phone's addresses (127.0.200.x) were charged, kept in
    // a file the parent reads at the attack's start and end; written off the
    // lanes' threads.
    std::atomic<bool> serving {countHostile};
    std::thread chargedWriter([&serving, path = QDir(dir).filePath(QStringLiteral("hostile-charged"))] {
        while (serving.load()) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray::number(hostileChargedNs.load()));
                file.commit();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto endWriter = qScopeGuard([&] {
        serving = false;
        chargedWriter.join();
    });
    // Where the writes' answers waited (DiskSync's counts since the start,
    // every 5 s): the parent takes the evening's share from two of these lines.
    QTimer syncTimes;
    QObject::connect(&syncTimes, &QTimer::timeout, [&service] {
        const DiskSync::Times &t = service.database().disk().times();
        QByteArray line("[DiskSync]");
        for (const auto *histogram : {&t.sync, &t.queued, &t.handed}) {
            line.append(' ');
            bool first = true;
            for (std::size_t ms = 0; ms < histogram->size(); ++ms) {
                if ((*histogram)[ms] == 0)
                    continue;
                if (!first)
                    line.append(',');
                first = false;
                line.append(QByteArray::number(qulonglong(ms))).append(':').append(QByteArray::number((*histogram)[ms]));
            }
            if (first)
                line.append('-');
        }
        std::fprintf(stderr, "%s\n", line.constData());
    });
    syncTimes.start(5000);
    // The crowd's holds so far, every 5 s (those under way as they stand).
    QTimer holdTimes;
    QObject::connect(&holdTimes, &QTimer::timeout, [holds, heldCounts] {
        const qint64 now = AddressCosts::nowMs();
        std::array<qint64, 5> c = *heldCounts;
        for (const Hold &h : std::as_const(*holds)) {
            if (h.until <= 0)
                continue;
            const qint64 ms = std::min(now, h.until) - h.since;
            c[0] += ms >= 250;
            c[1] += ms >= 1000;
            c[2] += ms >= 5000;
            c[3] = std::max(c[3], ms);
            ++c[4];
        }
        std::fprintf(stderr, "[Holds] %lld %lld %lld %lld %lld\n", qlonglong(c[0]), qlonglong(c[1]), qlonglong(c[2]),
                     qlonglong(c[3]), qlonglong(c[4]));
    });
    holdTimes.start(5000);
    return QCoreApplication::exec();
}

// The CPU time of a process and of its children that ended (seconds).
double cpuWithChildren(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() <= 14)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble() + fields[14].toDouble())
           / double(::sysconf(_SC_CLK_TCK));
}

// The longest gap between two request lists at the DJ's console while a
// guest's acknowledged request or vote waited for one: for each such write,
// from its answer (or the list before the one that held it, if later) to
// that list. `waits`: each write's answer and the arrival of the first list
// that held it.
double longestGapWhileWaiting(std::vector<double> lists, const std::vector<std::pair<double, double>> &waits)
{
    std::sort(lists.begin(), lists.end());
    double longest = 0;
    for (const auto &[answered, seen] : waits) {
        if (seen <= answered)
            continue;
        const auto held = std::lower_bound(lists.cbegin(), lists.cend(), seen);
        const double before = held == lists.cbegin() ? answered : std::max(answered, *std::prev(held));
        longest = std::max(longest, seen - before);
    }
    return longest;
}

// The busiest thread of the process whose name starts with `prefix`, or 0.
// The DJ's lane's ("jukora-service-dj") and the store's copier
// ("jukora-service-checkpoint") both show as "jukora-service-" (names are cut
// to 15 characters); the DJ's lane has taken in the library by then.
qint64 busiestThreadNamed(qint64 pid, const QByteArray &prefix)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 busiest = 0;
    double most = -1;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const double cpu = fields.size() > 13 ? fields[11].toDouble() + fields[12].toDouble() : 0;
        if (cpu > most) {
            most = cpu;
            busiest = task.toLongLong();
        }
    }
    return busiest;
}

struct ProcessFigures {
    double peakRssMb = 0;
    double rssMb = 0;
    double cpuSeconds = 0;
    double waitSeconds = 0; // ready to run but waiting for a CPU (all threads)
};

// The CPU of one thread when `tid` is given (its memory figures stay 0).
ProcessFigures figuresOf(qint64 pid, qint64 tid = 0)
{
    if (tid > 0) {
        ProcessFigures out;
        const QString task = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
        QFile stat(task + QStringLiteral("stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 13)
                out.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
        }
        QFile schedstat(task + QStringLiteral("schedstat"));
        if (schedstat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
            if (fields.size() >= 2)
                out.waitSeconds = fields[1].toDouble() / 1e9;
        }
        return out;
    }
    ProcessFigures out;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                out.peakRssMb = parts[1].toDouble() / 1024;
            else if (parts.size() >= 2 && parts[0] == "VmRSS:")
                out.rssMb = parts[1].toDouble() / 1024;
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            out.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }
    // Each thread's run-queue wait (the second figure of its schedstat), in ns.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
            if (fields.size() >= 2)
                out.waitSeconds += fields[1].toDouble() / 1e9;
        }
    }
    return out;
}

// VmRSS alone: cheap enough to sample every 250 ms.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("\nVmRSS:");
    return at < 0 ? 0 : text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).simplified().split(' ').value(0).toDouble() / 1024;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("?");
}

// ---- Figures ------------------------------------------------------------------

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// An acknowledged write: a new request (level 0), a vote that brought the
// request to `level` votes, or a message.
struct Ack {
    enum Kind { Request, Vote, Message } kind = Request;
    qint64 id = 0;
    qint64 level = 0;
    double atMs = 0;
};

// When a list first held each request at each vote count, and each message.
struct ListsSeen {
    QHash<qint64, std::vector<std::pair<qint64, double>>> requestSeen;
    QHash<qint64, double> messageSeen;
    std::vector<double> requestLists; // when each request list arrived whole

    void request(qint64 id, qint64 votes, double at)
    {
        auto &seen = requestSeen[id];
        if (seen.empty() || votes > seen.back().first)
            seen.push_back({votes, at});
    }
    void message(qint64 id, double at) { messageSeen.insert(id, std::min(messageSeen.value(id, at), at)); }

    // When the list first showed what the write made, or -1.
    double seenAt(const Ack &ack) const
    {
        if (ack.kind == Ack::Message)
            return messageSeen.value(ack.id, -1);
        for (const auto &[votes, at] : requestSeen.value(ack.id)) {
            if (votes >= ack.level)
                return at;
        }
        return -1;
    }
};

struct CrowdFigures {
    std::map<QString, std::vector<double>> latencies; // per route
    std::map<QString, std::vector<double>> sentAt;    // per route, when each of those calls went out (nowMs)
    std::map<QString, int> refusals;                  // "route status"
    std::vector<Ack> acks;
    int newRequests = 0;
    int votes = 0; // votes and requests counted as votes
    int messages = 0;
    int liveJoins = 0;
    int liveDrops = 0;
    int connectionErrors = 0;
    int actions = 0;
    int searches = 0;
    // Calls of 250 ms or more, with where the crowd's thread was meanwhile.
    struct SlowCall {
        QString route;
        double sentAt = 0;      // nowMs()
        double ms = 0;          // the call, as recorded
        double ranMs = 0;       // the crowd's thread ran (for any phone)
        double waitedMs = 0;    // it waited for its CPU
        double connectMs = -1;  // setting up a new connection, or -1 on a kept one
        double firstByteMs = 0; // from the call going out to the first byte of its answer
    };
    std::vector<SlowCall> slowCalls;
};

// ---- One guest's phone --------------------------------------------------------

// The calling thread's CPU time and its wait for a CPU so far (ms), from its
// clock and its schedstat, read through a descriptor kept per thread.
struct ThreadClocks {
    double ranMs = 0;
    double waitedMs = 0;
};
ThreadClocks threadClocks()
{
    ThreadClocks out;
    timespec cpu {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    out.ranMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (n > 0) {
        text[n] = 0;
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) == 2)
            out.waitedMs = double(waiting) / 1e6;
    }
    return out;
}

class Crowd;

class Phone : public QObject {
public:
    Phone(Crowd &crowd, int index, quint16 port);
    void arrive();
    void songChanged(); // the guest saw the new song on the page
    void quietAction(); // something between songs
    void stop();
    int pendingCalls() const { return int(m_queue.size()) + (m_inFlight ? 1 : 0); }

private:
    struct Call {
        QString route;
        QByteArray method;
        QByteArray path;
        QByteArray body;
        std::function<void(int, const QByteArray &)> done;
        int attempts = 0;
    };

    void call(QString route, QByteArray method, QByteArray path, QByteArray body = {},
              std::function<void(int, const QByteArray &)> done = {});
    void sendNext();
    void writeCall();
    void onHttpData();
    void onHttpClosed();
    void finishCall(int status, const QByteArray &body);
    void record(const QString &route, double sentAt);

    void openLive();
    void onLiveData();
    void onLiveText(const QByteArray &text);
    void sendLive(const QByteArray &text, quint8 opcode = 0x1);

    void refresh();
    void refreshConversation();
    void act();
    void request();
    void postRequest(int song);
    // Types the title into the library search, then asks for the song.
    void searchThenRequest(const QString &title, std::function<void()> then);
    void vote();
    void message();
    QByteArray guestBody(QJsonObject body) const;

    Crowd &m_crowd;
    int m_index;
    quint16 m_port;
    QHostAddress m_address;
    QString m_deviceId;
    QString m_sessionId;
    QString m_name;
    std::mt19937 m_random;
    bool m_stopped = false;
    bool m_searches = false;

    QTcpSocket *m_http = nullptr;
    std::deque<Call> m_queue;
    std::optional<Call> m_inFlight;
    QByteArray m_httpBuffer;
    double m_sentAt = 0;
    ThreadClocks m_clocksAtSend;
    double m_connectedAt = -1; // nowMs() when a new connection for the call was up
    double m_firstByteAt = -1;

    QTcpSocket *m_live = nullptr;
    bool m_upgraded = false;
    bool m_liveLost = false;
    double m_liveOpenedAt = 0;
    QByteArray m_liveBuffer;
    QByteArray m_fragment;

    QByteArray m_lastOverview; // parsed only when a vote needs it
    QSet<int> m_askedSongs;
    QSet<qint64> m_mine;
};

class Crowd : public QObject {
public:
    Crowd(int guests, quint16 port, double rampSeconds, double burstSeconds, double quietMinutes, quint32 seed,
          double searchers)
        : m_guests(guests), m_port(port), m_rampMs(rampSeconds * 1000), m_burstMs(burstSeconds * 1000),
          m_quietMeanMs(quietMinutes * 60'000), m_seed(seed), m_searchers(searchers)
    {
    }

    // On the crowd's thread.
    void start()
    {
        std::mt19937 random(m_seed);
        for (int i = 0; i < m_guests; ++i) {
            m_phones.push_back(std::make_unique<Phone>(*this, i, m_port));
            Phone *phone = m_phones.back().get();
            const int at = int(std::uniform_real_distribution<double>(0, m_rampMs)(random));
            QTimer::singleShot(at, phone, [phone] { phone->arrive(); });
        }
    }

    // Stops new actions; the calls under way finish.
    void stopActing() { m_acting = false; }
    bool acting() const { return m_acting; }
    int pendingCalls() const
    {
        int n = 0;
        for (const auto &phone : m_phones)
            n += phone->pendingCalls();
        return n;
    }
    void stopAll()
    {
        for (const auto &phone : m_phones)
            phone->stop();
    }
    void finish() { m_phones.clear(); }

    double burstMs() const { return m_burstMs; }
    double quietMeanMs() const { return m_quietMeanMs; }
    quint32 seed() const { return m_seed; }
    double searchers() const { return m_searchers; }

    CrowdFigures figures;                // written on the crowd's thread, read after it stopped
    std::atomic<int> acked {0};          // for the progress line
    std::atomic<int> joined {0};

private:
    int m_guests;
    quint16 m_port;
    double m_rampMs;
    double m_burstMs;
    double m_quietMeanMs;
    quint32 m_seed;
    double m_searchers;
    bool m_acting = true;
    std::vector<std::unique_ptr<Phone>> m_phones;
};

Phone::Phone(Crowd &crowd, int index, quint16 port)
    : m_crowd(crowd), m_index(index), m_port(port), m_address(kFirstGuestAddress + quint32(index)),
      m_random(crowd.seed() * 7919u + quint32(index))
{
    m_deviceId = QStringLiteral("phone-%1-device").arg(index, 4, 10, QLatin1Char('0'));
    m_sessionId = QStringLiteral("phone-%1-session").arg(index, 4, 10, QLatin1Char('0'));
    m_name = QStringLiteral("Guest %1").arg(index);
    m_searches = std::uniform_real_distribution<double>(0, 1)(m_random) < crowd.searchers();
}

void Phone::arrive()
{
    // The page, its style and script (as the browser asks for them), then
    // the page's first reads and the live channel.
    const QByteArray event = QByteArray(kEventId);
    call(QStringLiteral("page"), "GET", "/" + event);
    call(QStringLiteral("asset"), "GET", "/guest/style.css");
    call(QStringLiteral("asset"), "GET", "/guest/app.js", {}, [this](int status, const QByteArray &) {
        if (status != 200)
            return;
        refresh();
        refreshConversation();
        openLive();
        // Something to do between songs, about once in the quiet mean.
        auto quiet = std::make_shared<std::function<void()>>();
        *quiet = [this, quiet] {
            const double wait = std::exponential_distribution<double>(1.0 / m_crowd.quietMeanMs())(m_random);
            QTimer::singleShot(int(std::min(wait, 3'600'000.0)), this, [this, quiet] {
                quietAction();
                (*quiet)();
            });
        };
        (*quiet)();
    });
}

void Phone::songChanged()
{
    // Most of the room acts on a new song, within the burst window.
    if (std::uniform_real_distribution<double>(0, 1)(m_random) > 0.8)
        return;
    const int at = int(std::uniform_real_distribution<double>(0, m_crowd.burstMs())(m_random));
    QTimer::singleShot(at, this, [this] { act(); });
}

void Phone::quietAction()
{
    act();
}

void Phone::stop()
{
    m_stopped = true;
    if (m_live)
        m_live->abort();
    if (m_http)
        m_http->abort();
}

void Phone::act()
{
    if (m_stopped || !m_crowd.acting())
        return;
    ++m_crowd.figures.actions;
    const double what = std::uniform_real_distribution<double>(0, 1)(m_random);
    if (what < 0.45)
        request();
    else if (what < 0.8)
        vote();
    else
        message();
}

QByteArray Phone::guestBody(QJsonObject body) const
{
    body.insert(QStringLiteral("deviceId"), m_deviceId);
    body.insert(QStringLiteral("sessionId"), m_sessionId);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void Phone::request()
{
    // Popular songs are asked for by many: a skewed pick from the catalogue.
    int song = 0;
    for (int tries = 0; tries < 20; ++tries) {
        const double u = std::uniform_real_distribution<double>(0, 1)(m_random);
        song = int(kCatalogue * u * u);
        if (!m_askedSongs.contains(song))
            break;
    }
    if (m_askedSongs.contains(song))
        return message();
    m_askedSongs.insert(song);
    if (m_searches) {
        searchThenRequest(QStringLiteral("Song %1").arg(song), [this, song] { postRequest(song); });
        return;
    }
    postRequest(song);
}

void Phone::postRequest(int song)
{
    const QByteArray body = guestBody({{"title", QStringLiteral("Song %1").arg(song)},
                                       {"artist", QStringLiteral("Artist %1").arg(song % 97)},
                                       {"guestName", m_name}});
    call(QStringLiteral("request"), "POST", "/api/guest/events/" + QByteArray(kEventId) + "/requests", body,
         [this](int status, const QByteArray &reply) {
             if (status != 201 && status != 200)
                 return;
             const double at = nowMs();
             const QJsonObject json = QJsonDocument::fromJson(reply).object();
             const qint64 id = json.value("request").toObject().value("id").toInteger();
             CrowdFigures &f = m_crowd.figures;
             if (json.value("voted").toBool()) {
                 f.acks.push_back({Ack::Vote, id, json.value("voteCount").toInteger(), at});
                 ++f.votes;
             } else {
                 f.acks.push_back({Ack::Request, id, 0, at});
                 m_mine.insert(id);
                 ++f.newRequests;
             }
             ++m_crowd.acked;
             refresh();
         });
}

// Keys come 120 to 400 ms apart; the page searches 200 ms after a key
// unless the next one came first.
void Phone::searchThenRequest(const QString &title, std::function<void()> then)
{
    double at = 0;
    for (qsizetype typed = 1; typed <= title.size(); ++typed) {
        const double gap = std::uniform_real_distribution<double>(120, 400)(m_random);
        const bool last = typed == title.size();
        const QString query = title.left(typed).trimmed();
        if ((gap > 200 || last) && !query.isEmpty()) {
            QTimer::singleShot(int(at + 200), this, [this, query] {
                if (m_stopped || !m_crowd.acting())
                    return;
                ++m_crowd.figures.searches;
                call(QStringLiteral("search"), "GET",
                     "/api/guest/events/" + QByteArray(kEventId) + "/tracks?q=" + QUrl::toPercentEncoding(query));
            });
        }
        at += gap;
    }
    // The guest picks the song a moment after the last results came.
    QTimer::singleShot(int(at + 600), this, [this, then = std::move(then)] {
        if (!m_stopped && m_crowd.acting())
            then();
    });
}

void Phone::vote()
{
    // An open request of someone else's this phone has not voted for yet, as
    // the page lists them (its last read of the event).
    std::vector<qint64> open;
    const QJsonArray list = QJsonDocument::fromJson(m_lastOverview).object().value("requests").toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject r = v.toObject();
        const qint64 id = r.value("id").toInteger();
        if (!r.value("voted").toBool() && !m_mine.contains(id))
            open.push_back(id);
    }
    if (open.empty())
        return request();
    // The top of the list gets most of the votes.
    const double u = std::uniform_real_distribution<double>(0, 1)(m_random);
    const qint64 id = open[size_t(double(open.size()) * u * u)];
    call(QStringLiteral("vote"), "POST",
         "/api/guest/events/" + QByteArray(kEventId) + "/requests/" + QByteArray::number(id) + "/vote", guestBody({}),
         [this, id](int status, const QByteArray &reply) {
             if (status != 200 && status != 201)
                 return;
             const QJsonObject json = QJsonDocument::fromJson(reply).object();
             m_crowd.figures.acks.push_back({Ack::Vote, id, json.value("voteCount").toInteger(), nowMs()});
             ++m_crowd.figures.votes;
             ++m_crowd.acked;
             refresh();
         });
}

void Phone::message()
{
    const QByteArray body = guestBody({{"content", QStringLiteral("Play something by Artist %1 please!")
                                                       .arg(std::uniform_int_distribution<int>(0, 96)(m_random))},
                                       {"guestName", m_name}});
    call(QStringLiteral("message"), "POST", "/api/guest/events/" + QByteArray(kEventId) + "/messages", body,
         [this](int status, const QByteArray &reply) {
             if (status != 201)
                 return;
             const qint64 id = QJsonDocument::fromJson(reply).object().value("message").toObject().value("id").toInteger();
             m_crowd.figures.acks.push_back({Ack::Message, id, 0, nowMs()});
             ++m_crowd.figures.messages;
             ++m_crowd.acked;
             refreshConversation();
         });
}

void Phone::refresh()
{
    const QByteArray query = "?deviceId=" + QUrl::toPercentEncoding(m_deviceId) + "&sessionId="
        + QUrl::toPercentEncoding(m_sessionId);
    call(QStringLiteral("event"), "GET", "/api/guest/events/" + QByteArray(kEventId) + query, {},
         [this](int status, const QByteArray &body) {
             if (status == 200)
                 m_lastOverview = body;
         });
}

void Phone::refreshConversation()
{
    call(QStringLiteral("conversation"), "GET",
         "/api/guest/events/" + QByteArray(kEventId) + "/conversation?sessionId=" + QUrl::toPercentEncoding(m_sessionId));
}

// -- HTTP: one keep-alive connection, calls in turn ------------------------------

void Phone::call(QString route, QByteArray method, QByteArray path, QByteArray body,
                 std::function<void(int, const QByteArray &)> done)
{
    if (m_stopped)
        return;
    m_queue.push_back(Call {std::move(route), std::move(method), std::move(path), std::move(body), std::move(done)});
    if (!m_inFlight)
        sendNext();
}

void Phone::sendNext()
{
    if (m_inFlight || m_queue.empty() || m_stopped)
        return;
    m_inFlight = std::move(m_queue.front());
    m_queue.pop_front();
    m_sentAt = nowMs(); // a new connection's set-up counts: the guest waits for it too
    m_clocksAtSend = threadClocks();
    m_connectedAt = -1;
    m_firstByteAt = -1;
    if (m_http && m_http->state() == QAbstractSocket::ConnectedState) {
        writeCall();
        return;
    }
    if (m_http) {
        m_http->disconnect(this);
        m_http->abort();
        m_http->deleteLater();
    }
    m_http = new QTcpSocket(this);
    m_httpBuffer.clear();
    connect(m_http, &QTcpSocket::connected, this, [this] {
        m_connectedAt = nowMs();
        writeCall();
    });
    connect(m_http, &QTcpSocket::readyRead, this, [this] { onHttpData(); });
    connect(m_http, &QTcpSocket::disconnected, this, [this] { onHttpClosed(); });
    connect(m_http, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            onHttpClosed();
    });
    m_http->bind(m_address);
    m_http->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
}

void Phone::writeCall()
{
    if (!m_inFlight)
        return;
    const Call &c = *m_inFlight;
    QByteArray head = c.method + ' ' + c.path + " HTTP/1.1\r\nHost: " + kVenueAddress + ':' + QByteArray::number(m_port)
        + "\r\nUser-Agent: Mozilla/5.0 (Linux; Android 14) Mobile\r\nAccept: */*\r\n";
    if (!c.body.isEmpty() || c.method == "POST")
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n";
    m_http->write(head + "\r\n" + c.body);
}

void Phone::onHttpData()
{
    if (m_firstByteAt < 0)
        m_firstByteAt = nowMs();
    m_httpBuffer += m_http->readAll();
    const qsizetype end = m_httpBuffer.indexOf("\r\n\r\n");
    if (end < 0 || !m_inFlight)
        return;
    const QByteArray head = m_httpBuffer.left(end).toLower();
    qsizetype length = 0;
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        const qsizetype lineEnd = head.indexOf("\r\n", at + 2);
        length = head.mid(at + 17, (lineEnd < 0 ? head.size() : lineEnd) - at - 17).trimmed().toLongLong();
    }
    if (m_httpBuffer.size() < end + 4 + length)
        return;
    const int status = m_httpBuffer.mid(9, 3).toInt();
    const QByteArray body = m_httpBuffer.mid(end + 4, length);
    const bool closing = head.contains("\r\nconnection: close");
    m_httpBuffer.remove(0, end + 4 + length);
    if (closing) {
        m_http->disconnect(this);
        m_http->abort();
        m_http->deleteLater();
        m_http = nullptr;
    }
    finishCall(status, body);
}

void Phone::onHttpClosed()
{
    if (!m_http)
        return;
    m_http->disconnect(this);
    m_http->deleteLater();
    m_http = nullptr;
    if (!m_inFlight || m_stopped)
        return;
    // A keep-alive connection the service closed as idle just as a call went
    // out: a browser repeats a read once; a write is an error for the page.
    if (m_inFlight->method == "GET" && m_inFlight->attempts == 0) {
        ++m_inFlight->attempts;
        m_queue.push_front(std::move(*m_inFlight));
        m_inFlight.reset();
        sendNext();
        return;
    }
    ++m_crowd.figures.connectionErrors;
    finishCall(0, {});
}

void Phone::finishCall(int status, const QByteArray &body)
{
    Call c = std::move(*m_inFlight);
    m_inFlight.reset();
    if (status > 0)
        record(c.route, m_sentAt);
    if (status >= 300 || status == 0)
        ++m_crowd.figures.refusals[c.route + QLatin1Char(' ') + QString::number(status)];
    if (c.done)
        c.done(status, body);
    sendNext();
}

void Phone::record(const QString &route, double sentAt)
{
    const double ms = nowMs() - sentAt;
    CrowdFigures &f = m_crowd.figures;
    f.latencies[route].push_back(ms);
    f.sentAt[route].push_back(sentAt);
    if (ms >= 250) {
        const ThreadClocks now = threadClocks();
        f.slowCalls.push_back({route, sentAt, ms, now.ranMs - m_clocksAtSend.ranMs,
                               now.waitedMs - m_clocksAtSend.waitedMs, m_connectedAt < 0 ? -1 : m_connectedAt - sentAt,
                               m_firstByteAt < 0 ? -1 : m_firstByteAt - sentAt});
    }
}

// -- The live channel: WebSocket frames by hand, Engine.IO 4 / Socket.IO ---------

void Phone::openLive()
{
    if (m_stopped)
        return;
    if (m_live) {
        m_live->disconnect(this);
        m_live->deleteLater();
    }
    m_live = new QTcpSocket(this);
    m_upgraded = false;
    m_liveLost = false;
    m_liveBuffer.clear();
    m_fragment.clear();
    m_liveOpenedAt = nowMs();
    connect(m_live, &QTcpSocket::connected, this, [this] {
        QByteArray key(16, '\0');
        for (char &c : key)
            c = char(m_random() & 0xff);
        m_live->write("GET /ws/?EIO=4&transport=websocket HTTP/1.1\r\nHost: " + QByteArray(kVenueAddress) + ':'
                      + QByteArray::number(m_port) + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                      + key.toBase64() + "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" + kVenueAddress + ':'
                      + QByteArray::number(m_port) + "\r\n\r\n");
    });
    connect(m_live, &QTcpSocket::readyRead, this, [this] { onLiveData(); });
    QTcpSocket *socket = m_live;
    auto lost = [this, socket] {
        if (m_stopped || socket != m_live || m_liveLost)
            return;
        // As the page does: try again two seconds later.
        m_liveLost = true;
        ++m_crowd.figures.liveDrops;
        QTimer::singleShot(2000, this, [this] { openLive(); });
    };
    connect(m_live, &QTcpSocket::disconnected, this, lost);
    connect(m_live, &QTcpSocket::errorOccurred, this, lost);
    m_live->bind(m_address);
    m_live->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
}

void Phone::onLiveData()
{
    m_liveBuffer += m_live->readAll();
    if (!m_upgraded) {
        const qsizetype end = m_liveBuffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const int status = m_liveBuffer.mid(9, 3).toInt();
        record(QStringLiteral("live handshake"), m_liveOpenedAt);
        m_liveBuffer.remove(0, end + 4);
        if (status != 101) {
            ++m_crowd.figures.refusals[QStringLiteral("live handshake %1").arg(status)];
            m_live->abort();
            return;
        }
        m_upgraded = true;
    }
    while (m_liveBuffer.size() >= 2) {
        const auto b0 = quint8(m_liveBuffer[0]);
        const auto b1 = quint8(m_liveBuffer[1]);
        qsizetype at = 2;
        quint64 length = b1 & 0x7f;
        if (length == 126) {
            if (m_liveBuffer.size() < 4)
                return;
            length = (quint64(quint8(m_liveBuffer[2])) << 8) | quint8(m_liveBuffer[3]);
            at = 4;
        } else if (length == 127) {
            if (m_liveBuffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(m_liveBuffer[2 + i]);
            at = 10;
        }
        if (quint64(m_liveBuffer.size()) < at + length)
            return;
        const QByteArray payload = m_liveBuffer.mid(at, qsizetype(length));
        m_liveBuffer.remove(0, at + qsizetype(length));
        const int opcode = b0 & 0x0f;
        if (opcode == 0x0 || opcode == 0x1) {
            m_fragment += payload;
            if (b0 & 0x80) {
                const QByteArray text = m_fragment;
                m_fragment.clear();
                onLiveText(text);
            }
        } else if (opcode == 0x9) {
            sendLive(payload, 0xA);
        } else if (opcode == 0x8) {
            sendLive(payload.left(2), 0x8);
            m_live->disconnectFromHost();
            return;
        }
        if (!m_live)
            return;
    }
}

// A client's WebSocket frame (masked, as a client must send it).
QByteArray maskedFrame(const QByteArray &text, std::mt19937 &random, quint8 opcode = 0x1)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (text.size() < 126) {
        frame.append(char(0x80 | text.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((text.size() >> 8) & 0xff));
        frame.append(char(text.size() & 0xff));
    }
    char mask[4];
    for (char &c : mask)
        c = char(random() & 0xff);
    frame.append(mask, 4);
    for (qsizetype i = 0; i < text.size(); ++i)
        frame.append(char(text[i] ^ mask[i % 4]));
    return frame;
}

void Phone::sendLive(const QByteArray &text, quint8 opcode)
{
    if (!m_live || m_live->state() != QAbstractSocket::ConnectedState)
        return;
    m_live->write(maskedFrame(text, m_random, opcode));
}

void Phone::onLiveText(const QByteArray &text)
{
    if (text.startsWith('0')) {
        sendLive("40");
    } else if (text == "2") {
        sendLive("3");
    } else if (text.startsWith("40")) {
        const QJsonObject join {{"eventId", QString::fromLatin1(kEventId)}, {"deviceId", m_deviceId}, {"sessionId", m_sessionId}};
        sendLive("42" + QJsonDocument(QJsonArray {QStringLiteral("join-guest"), join}).toJson(QJsonDocument::Compact));
        ++m_crowd.figures.liveJoins;
        ++m_crowd.joined;
        refresh();
        refreshConversation();
    } else if (text.startsWith("42[\"")) {
        const qsizetype end = text.indexOf('"', 4);
        const QByteArray name = text.mid(4, end - 4);
        if (name == "requests-changed" || name == "event-changed" || name == "contest-updated" || name == "contest-winner")
            refresh();
        else if (name == "now-playing") {
            refresh();
            songChanged();
        } else if (name == "dj-reply" || name == "broadcast")
            refreshConversation();
    }
}

// ---- Wire helpers for the probe and the hostile phone --------------------------

// A complete reply in `buffer` from `from` on (Content-Length bodies).
struct ReplyAt {
    int status = 0;
    qsizetype bodyAt = 0;
    qsizetype length = 0;
    bool closing = false; // "Connection: close"
    qsizetype next() const { return bodyAt + length; }
};

std::optional<ReplyAt> replyAt(const QByteArray &buffer, qsizetype from)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n", from);
    if (end < 0)
        return std::nullopt;
    const QByteArray head = buffer.mid(from, end - from).toLower();
    qsizetype length = 0;
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        const qsizetype lineEnd = head.indexOf("\r\n", at + 2);
        length = head.mid(at + 17, (lineEnd < 0 ? head.size() : lineEnd) - at - 17).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    return ReplyAt {head.mid(9, 3).toInt(), end + 4, length, head.contains("\r\nconnection: close")};
}

// One complete reply taken from the front of `buffer`.
std::optional<std::pair<int, QByteArray>> takeResponse(QByteArray &buffer)
{
    const std::optional<ReplyAt> reply = replyAt(buffer, 0);
    if (!reply)
        return std::nullopt;
    std::pair<int, QByteArray> out {reply->status, buffer.mid(reply->bodyAt, reply->length)};
    buffer.remove(0, reply->next());
    return out;
}

// Every complete reply taken from the front of `buffer`, their statuses
// counted; whether one of them closes the connection.
struct Replies {
    int count = 0;
    bool closing = false;
};

Replies takeResponses(QByteArray &buffer, std::map<int, int> &statuses)
{
    Replies out;
    qsizetype at = 0;
    while (const auto reply = replyAt(buffer, at)) {
        ++statuses[reply->status];
        ++out.count;
        out.closing = out.closing || reply->closing;
        at = reply->next();
    }
    buffer.remove(0, at);
    return out;
}

// Drops the upgrade answer's head from the front of `buffer` once it is
// whole; false while it is still coming.
bool pastUpgrade(QByteArray &buffer, bool &upgraded)
{
    if (upgraded)
        return true;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    buffer.remove(0, end + 4);
    upgraded = true;
    return true;
}

// One whole server frame (opcode, payload) from the front of `buffer`.
std::optional<std::pair<int, QByteArray>> takeFrame(QByteArray &buffer)
{
    if (buffer.size() < 2)
        return std::nullopt;
    qsizetype at = 2;
    quint64 length = quint8(buffer[1]) & 0x7f;
    if (length == 126) {
        if (buffer.size() < 4)
            return std::nullopt;
        length = (quint64(quint8(buffer[2])) << 8) | quint8(buffer[3]);
        at = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return std::nullopt;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | quint8(buffer[2 + i]);
        at = 10;
    }
    if (quint64(buffer.size()) < at + length)
        return std::nullopt;
    std::pair<int, QByteArray> frame {quint8(buffer[0]) & 0x0f, buffer.mid(at, qsizetype(length))};
    buffer.remove(0, at + qsizetype(length));
    return frame;
}

// Answers the channel's housekeeping from the service: a WebSocket ping, the
// Engine.IO open (with the namespace's connect) and an Engine.IO ping. True
// when `frame` was one of them.
bool answerHousekeeping(QTcpSocket &socket, const std::pair<int, QByteArray> &frame, std::mt19937 &random)
{
    const QByteArray &text = frame.second;
    if (frame.first == 0x9)
        socket.write(maskedFrame(text, random, 0xA));
    else if (text.startsWith('0'))
        socket.write(maskedFrame("40", random));
    else if (text == "2")
        socket.write(maskedFrame("3", random));
    else
        return false;
    return true;
}

QByteArray upgradeHead(const QByteArray &host, quint16 port, std::mt19937 &random)
{
    QByteArray key(16, '\0');
    for (char &c : key)
        c = char(random() & 0xff);
    return "GET /ws/?EIO=4&transport=websocket HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key.toBase64()
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// ---- The DJ's machine checking the service ---------------------------------------

// How long this thread has waited for a CPU while ready to run, in ms.
double threadRunDelayMs()
{
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e6 : 0;
}

// The rows of a pushed list (`{"requests":[...]}` or `{"messages":[...]}`)
// as the service writes them: each row starts with its id, and a request's
// row holds its vote count before the next row starts. Read without taking
// the list apart, so that a list of 30,000 requests costs this thread a few
// milliseconds.
void scanList(const QByteArray &text, bool requests, double at, ListsSeen &seen)
{
    static const QByteArray rowStart = "{\"id\":";
    static const QByteArray votesKey = "\"vote_count\":";
    auto number = [&text](qsizetype from) {
        qint64 value = 0;
        while (from < text.size() && text[from] >= '0' && text[from] <= '9')
            value = value * 10 + (text[from++] - '0');
        return value;
    };
    for (qsizetype row = text.indexOf(rowStart); row >= 0;) {
        const qint64 id = number(row + rowStart.size());
        const qsizetype next = text.indexOf(rowStart, row + rowStart.size());
        if (requests) {
            const qsizetype votes = text.indexOf(votesKey, row);
            if (votes >= 0 && (next < 0 || votes < next))
                seen.request(id, number(votes + votesKey.size()), at);
        } else {
            seen.message(id, at);
        }
        row = next;
    }
}

// From 127.0.0.1, each call on a fresh connection, timed from the connect to
// the whole reply (the handshake's to its 101): the health check and the
// DJ's event list twice a second, a live channel handshake every 2 s. A call
// refused, cut or not answered within 30 s counts as failed. For a while
// after an attack the health check also goes every 100 ms, so the time the
// DJ's calls take to come back is seen to a tenth of a second.
//
// Beside them a console of the DJ's on the live channel that takes in its
// frames as they come and does not build the app's lists from them: a live
// update reaches the DJ when the frame holding it has arrived whole.
//
// The DJ's machine is not the room's: this thread runs at real-time priority
// (SCHED_FIFO), so the 300 phones and the hostile laptop simulated on the
// same CPU, and the DJ app's parsing of its lists, do not delay its timings.
// Its own wait for the CPU during each call is counted and printed
// (--dj-normal-priority: at the others' priority, as earlier rounds measured).
struct DjCall {
    QString what;
    double startMs = 0; // nowMs()
    double endMs = 0;   // the whole reply, or the failure
    bool ok = false;
    double waitedMs = 0; // this thread's wait for a CPU meanwhile
};

class DjProbe : public QObject {
public:
    DjProbe(quint16 port, QByteArray token, bool realtimeWanted)
        : m_port(port)
        , m_token(std::move(token))
        , m_realtimeWanted(realtimeWanted)
    {
    }

    void start()
    {
        sched_param param {};
        param.sched_priority = 1;
        realtime = m_realtimeWanted && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer->start(100);
        openConsole();
    }
    // No more calls; the console listens on until stopConsole().
    void stop()
    {
        m_timer->stop();
        m_stopped = true;
        // Calls still under way go on this thread, with their timers.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            if (socket == m_console)
                continue;
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
    void stopConsole()
    {
        m_consoleStopped = true;
        if (m_console) {
            m_console->disconnect(this);
            m_console->abort();
            delete m_console;
        }
    }
    // Health checks every 100 ms until `untilMs` (nowMs()).
    void watchClosely(double untilMs) { m_closelyUntil = untilMs; }

    std::map<QString, std::vector<double>> latencies;
    std::map<QString, int> failures;
    std::vector<DjCall> calls; // every call of every kind
    bool realtime = false;
    // The console: when its lists first showed each write, the lists it was
    // pushed and their bytes, and how often it lost its connection.
    ListsSeen seen;
    int consoleLists = 0;
    qint64 consoleBytes = 0;
    int consoleDrops = 0;
    double consoleScanMs = 0; // this thread's time reading the lists' rows

private:
    void tick()
    {
        ++m_ticks;
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n";
        const QByteArray health = "GET /api/health HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
        if (m_ticks % 5 != 0) {
            if (nowMs() < m_closelyUntil)
                probe(QStringLiteral("dj health"), health, false);
            return;
        }
        probe(QStringLiteral("dj health"), health, false);
        probe(QStringLiteral("dj events"),
              "GET /api/dj/events HTTP/1.1\r\n" + host + "Authorization: Bearer " + m_token + "\r\nConnection: close\r\n\r\n",
              false);
        if (m_ticks % 20 == 0)
            probe(QStringLiteral("dj live handshake"), upgradeHead("127.0.0.1", m_port, m_random), true);
        if (m_ticks % 10 == 0) {
            // A write of the DJ's own, answered once it is on disk.
            const QByteArray body(kModerationSettings);
            probe(QStringLiteral("dj write"),
                  "PATCH /api/moderation/settings HTTP/1.1\r\n" + host + "Authorization: Bearer " + m_token
                      + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body,
                  false);
        }
    }

    void probe(const QString &what, const QByteArray &request, bool upgrade)
    {
        auto *socket = new QTcpSocket(this);
        const double started = nowMs();
        const double waitedBefore = threadRunDelayMs();
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        auto finish = [this, socket, what, started, waitedBefore, done](int status) {
            if (*done)
                return;
            *done = true;
            if (!m_stopped) {
                const double end = nowMs();
                const bool ok = status == 200 || status == 101;
                if (ok)
                    latencies[what].push_back(end - started);
                else
                    ++failures[what + QLatin1Char(' ') + QString::number(status)];
                calls.push_back({what, started, end, ok, threadRunDelayMs() - waitedBefore});
            }
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QTcpSocket::connected, this, [socket, request] { socket->write(request); });
        connect(socket, &QTcpSocket::readyRead, this, [socket, buffer, upgrade, finish] {
            *buffer += socket->readAll();
            if (upgrade) {
                if (buffer->contains("\r\n\r\n"))
                    finish(buffer->mid(9, 3).toInt());
            } else if (const auto reply = takeResponse(*buffer)) {
                finish(reply->first);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [finish] { finish(0); });
        connect(socket, &QTcpSocket::errorOccurred, this, [finish](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                finish(0);
        });
        QTimer::singleShot(30'000, socket, [finish] { finish(0); });
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    }

    // The DJ's console: joins the event's DJ room with the DJ's token,
    // answers the pings, and reads the rows of every list it is pushed.
    void openConsole()
    {
        if (m_consoleStopped)
            return;
        auto *socket = new QTcpSocket(this);
        m_console = socket;
        auto buffer = std::make_shared<QByteArray>();
        auto upgraded = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::connected, this,
                [this, socket] { socket->write(upgradeHead("127.0.0.1", m_port, m_random)); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, upgraded] {
            *buffer += socket->readAll();
            if (!pastUpgrade(*buffer, *upgraded))
                return;
            while (const auto frame = takeFrame(*buffer)) {
                const double at = nowMs();
                const QByteArray &text = frame->second;
                if (answerHousekeeping(*socket, *frame, m_random)) {
                } else if (text.startsWith("40")) {
                    const QJsonObject join {{"eventId", QString::fromLatin1(kEventId)},
                                            {"token", QString::fromUtf8(m_token)}};
                    socket->write(maskedFrame("42"
                                                  + QJsonDocument(QJsonArray {QStringLiteral("join-dj"), join})
                                                        .toJson(QJsonDocument::Compact),
                                              m_random));
                } else if (text.startsWith("42[\"new-request\"") || text.startsWith("42[\"requests-updated\"")
                           || text.startsWith("42[\"new-message\"")) {
                    ++consoleLists;
                    consoleBytes += text.size();
                    QElapsedTimer scan;
                    scan.start();
                    const bool requests = !text.startsWith("42[\"new-message\"");
                    if (requests)
                        seen.requestLists.push_back(at);
                    scanList(text, requests, at, seen);
                    consoleScanMs += double(scan.nsecsElapsed()) / 1e6;
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            if (m_consoleStopped)
                return;
            ++consoleDrops;
            QTimer::singleShot(1000, this, [this] { openConsole(); });
        });
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    }

    quint16 m_port;
    QByteArray m_token;
    bool m_realtimeWanted = true;
    QTimer *m_timer = nullptr;
    int m_ticks = 0;
    bool m_stopped = false;
    bool m_consoleStopped = false;
    QPointer<QTcpSocket> m_console;
    double m_closelyUntil = 0;
    std::mt19937 m_random {7};
};

// ---- The hostile phone ------------------------------------------------------------

QHostAddress hostileAddress(int index)
{
    return QHostAddress(kFirstHostileAddress + quint32(index % kHostileAddresses));
}

class Hostile : public QObject {
public:
    Hostile(QString mode, quint16 port) : m_mode(std::move(mode)), m_port(port) {}
    ~Hostile() override { closeSlowReaders(); }

    void start()
    {
        // At the guests' priority, as a phone of its own would be: what it
        // takes from the guests' CPU is printed apart.
        m_tid = ::gettid();
        m_timer = new QTimer(this);
        const bool all = m_mode == QLatin1String("all");
        const int addresses = all ? kHostileAddresses : 1;
        if (m_mode == QLatin1String("half-sent")) {
            connect(m_timer, &QTimer::timeout, this, [this] {
                for (int i = 0; i < 40 && m_open < 4000; ++i)
                    openHalfSent();
            });
            m_timer->start(20);
        } else if (m_mode == QLatin1String("search")) {
            for (int i = 0; i < 6; ++i)
                openLoop(hostileAddress(0), "search", [this](int *kind) {
                    *kind = -1;
                    return searchCall();
                });
        } else if (m_mode == QLatin1String("seats")) {
            for (int i = 0; i < 200; ++i)
                openSeat();
        } else if (m_mode == QLatin1String("list-flood")) {
            for (int a = 0; a < kHostileAddresses; ++a) {
                for (int i = 0; i < 2; ++i)
                    openLoop(hostileAddress(a), "list-flood", [this, a](int *kind) { return writeCall(kind, a); });
            }
        } else if (m_mode == QLatin1String("devices")) {
            for (int i = 0; i < 2; ++i)
                openLoop(hostileAddress(0), "devices", [this](int *kind) { return writeCall(kind); });
        }
        if (m_mode == QLatin1String("costly-search") || all) {
            for (int a = 0; a < addresses; ++a) {
                for (int i = 0; i < 2; ++i)
                    openLoop(hostileAddress(a), "costly-search", [this](int *kind) {
                        *kind = -1;
                        return costlySearchCall();
                    });
            }
        }
        if (m_mode == QLatin1String("flips") || all) {
            for (int i = 0; i < 40; ++i)
                openFlipper(i);
        }
        if (m_mode == QLatin1String("pipelined") || all) {
            for (int a = 0; a < addresses; ++a) {
                for (int i = 0; i < 4; ++i)
                    openPipelined(hostileAddress(a));
            }
        }
        if (m_mode == QLatin1String("fifty") || m_mode == QLatin1String("fifty-budgeted")) {
            // Each address within its own limits: under its 60 searches per
            // 10 s, each a costly one; together they want the whole thread.
            for (int a = 0; a < kFiftyAddresses; ++a)
                openLoop(QHostAddress(kFirstHostileAddress + quint32(a)), "fifty", [this](int *kind) {
                    *kind = -1;
                    return costlySearchCall();
                }, kFiftyGapMs);
        }
        if (m_mode == QLatin1String("fifty-budgeted")) {
            for (int a = 0; a < kFiftyAddresses; ++a) {
                for (int i = 0; i < kFiftyBodies; ++i)
                    openBodyHold(QHostAddress(kFirstHostileAddress + quint32(a)));
            }
            m_slowAddresses = kFiftyAddresses;
            m_slowMax = kFiftyAddresses * kFiftySlowReaders;
            auto *tend = new QTimer(this);
            connect(tend, &QTimer::timeout, this, [this] { tendSlowReaders(); });
            tend->start(200);
            tendSlowReaders();
        }
        if (m_mode == QLatin1String("churn")) {
            auto *churn = new QTimer(this);
            churn->setTimerType(Qt::PreciseTimer);
            m_churnSince = nowMs();
            connect(churn, &QTimer::timeout, this, [this] { tendChurn(); });
            churn->start(2);
        }
        if (m_mode == QLatin1String("message-flood")) {
            for (int a = 0; a < kHostileAddresses; ++a) {
                for (int i = 0; i < 2; ++i)
                    openLoop(hostileAddress(a), "message-flood", [this, a](int *kind) {
                        *kind = -1;
                        return messageCall(a);
                    });
            }
        }
        if (m_mode == QLatin1String("readers")) {
            for (int a = 0; a < kReaderAddresses; ++a)
                openLoop(QHostAddress(kFirstHostileAddress + quint32(a)), "readers", [this](int *kind) {
                    *kind = -1;
                    return get("/api/guest/events/" + QByteArray(kEventId));
                });
        }
        if (m_mode == QLatin1String("body-budget")) {
            for (int i = 0; i < 256; ++i)
                openBodyHold(hostileAddress(0));
        }
        if (m_mode == QLatin1String("body-budget-spread") || all) {
            for (int a = 0; a < kHostileAddresses; ++a) {
                for (int i = 0; i < 14; ++i)
                    openBodyHold(hostileAddress(a));
            }
        }
        if (m_mode == QLatin1String("slow-readers") || all) {
            m_slowAddresses = addresses;
            auto *tend = new QTimer(this);
            connect(tend, &QTimer::timeout, this, [this] { tendSlowReaders(); });
            tend->start(200);
            tendSlowReaders();
        }
    }
    void stop()
    {
        m_stopped = true;
        for (const auto &[fd, since] : m_churning)
            ::close(fd);
        m_churning.clear();
        if (m_timer)
            m_timer->stop();
        for (QTimer *timer : findChildren<QTimer *>())
            timer->stop();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            socket->disconnect(this);
            socket->abort();
        }
        closeSlowReaders();
    }
    // Stops new writes; the ones under way are answered (devices).
    void stopWriting() { m_writing = false; }
    int pendingWrites() const { return m_writesInFlight; }

    pid_t threadId() const { return m_tid; }

    int opened = 0;
    int closedByService = 0;
    int answered = 0;
    int joins = 0;
    std::map<QByteArray, std::map<int, int>> statuses; // per attack
    int newRequests = 0;
    int votes = 0;
    qint64 flips = 0;     // guest-state frames written
    int slowReaders = 0;  // open at the end
    int slowCut = 0;      // slow readers the service closed
    qint64 churned = 0;   // churn: connections made and closed
    qint64 churnUnmade = 0; // churn: connections not made within 3 s, or refused

private:
    QTcpSocket *newSocket(const QHostAddress &address)
    {
        auto *socket = new QTcpSocket(this);
        socket->bind(address);
        ++opened;
        return socket;
    }

    // Calls `reopen` `ms` after the service closed `socket` (once).
    void whenClosed(QTcpSocket *socket, int ms, std::function<void()> reopen)
    {
        auto gone = std::make_shared<bool>(false);
        auto lost = [this, socket, gone, ms, reopen = std::move(reopen)] {
            if (*gone || m_stopped)
                return;
            *gone = true;
            ++closedByService;
            socket->disconnect(this);
            socket->deleteLater();
            if (reopen)
                QTimer::singleShot(ms, this, reopen);
        };
        connect(socket, &QTcpSocket::disconnected, this, lost);
        connect(socket, &QTcpSocket::errorOccurred, this, lost);
    }

    // A head that never ends; reopened as soon as the service closes it.
    void openHalfSent()
    {
        QTcpSocket *socket = newSocket(hostileAddress(0));
        ++m_open;
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            socket->write("GET /api/guest/events/" + QByteArray(kEventId) + " HTTP/1.1\r\nHost: " + kVenueAddress
                          + "\r\nX-Padding: ");
        });
        // The timer opens the next one.
        whenClosed(socket, 0, [this] { --m_open; });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    // A keep-alive connection that sends its next call when the last is
    // answered. `next` says what the call is: -1 a read, 0 a request, 1 a vote.
    using NextCall = std::function<QByteArray(int *kind)>;
    // `gapMs`: at least this long from one call to the next.
    void openLoop(const QHostAddress &address, const char *attack, NextCall next, int gapMs = 0)
    {
        if (m_stopped)
            return;
        QTcpSocket *socket = newSocket(address);
        auto buffer = std::make_shared<QByteArray>();
        auto pending = std::make_shared<int>(-1);
        auto sentAt = std::make_shared<double>(0);
        auto send = [this, socket, next, pending, gapMs, sentAt] {
            const double wait = *sentAt + gapMs - nowMs();
            const auto write = [socket, next, pending, sentAt] {
                *sentAt = nowMs();
                const QByteArray call = next(pending.get());
                if (!call.isEmpty())
                    socket->write(call);
            };
            if (gapMs > 0 && wait > 0)
                QTimer::singleShot(int(wait) + 1, socket, write);
            else
                write();
        };
        connect(socket, &QTcpSocket::connected, this, send);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, send, pending, attack] {
            *buffer += socket->readAll();
            while (const auto reply = takeResponse(*buffer)) {
                ++answered;
                ++statuses[attack][reply->first];
                settleWrite(*pending, reply->first, reply->second);
                *pending = -1;
                send();
            }
        });
        whenClosed(socket, 100, [this, address, attack, next, pending, gapMs] {
            if (*pending >= 0)
                --m_writesInFlight; // cut before its answer: not acknowledged
            openLoop(address, attack, next, gapMs);
        });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    QByteArray get(const QByteArray &path)
    {
        return "GET " + path + " HTTP/1.1\r\nHost: " + kVenueAddress + ':' + QByteArray::number(m_port) + "\r\n\r\n";
    }

    QByteArray searchCall()
    {
        // Short queries match the most: one to three letters.
        static const char letters[] = "aeinorst";
        QByteArray q;
        const int n = std::uniform_int_distribution<int>(1, 3)(m_random);
        for (int i = 0; i < n; ++i)
            q += letters[std::uniform_int_distribution<int>(0, 7)(m_random)];
        return get("/api/guest/events/" + QByteArray(kEventId) + "/tracks?q=" + q);
    }

    // 200 characters of the library's own words, in an order no title has:
    // every trigram of it is common, the whole matches nothing.
    QByteArray costlySearchCall()
    {
        QByteArray q;
        while (q.size() < 200) {
            if (!q.isEmpty())
                q += ' ';
            q += kWords[std::uniform_int_distribution<int>(0, int(std::size(kWords)) - 1)(m_random)];
        }
        q.truncate(200);
        if (q.endsWith(' '))
            q[199] = 'e';
        return get("/api/guest/events/" + QByteArray(kEventId) + "/tracks?q=" + QUrl::toPercentEncoding(q));
    }

    // A request or a vote, each under a device id never seen before (or,
    // from `address`, one of its ten).
    // A message of the longest length a guest may send.
    QByteArray messageCall(int address)
    {
        if (!m_writing)
            return {};
        ++m_devices;
        const QByteArray device = "flood-" + QByteArray::number(address) + "-" + QByteArray::number(m_devices % 10);
        QString content = QStringLiteral("Flood %1 ").arg(m_devices);
        content += QString(500 - content.size(), QLatin1Char('x'));
        const QByteArray json = QJsonDocument(QJsonObject {{"content", content},
                                                           {"guestName", "Not a guest"},
                                                           {"deviceId", QString::fromLatin1(device)},
                                                           {"sessionId", QString::fromLatin1(device + "-s")}})
                                    .toJson(QJsonDocument::Compact);
        return "POST /api/guest/events/" + QByteArray(kEventId) + "/messages HTTP/1.1\r\nHost: " + kVenueAddress + ':'
               + QByteArray::number(m_port) + "\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(json.size()) + "\r\n\r\n" + json;
    }

    QByteArray writeCall(int *kind, int address = -1)
    {
        *kind = -1;
        if (!m_writing)
            return {};
        ++m_devices;
        const QByteArray device = address < 0 ? "forged-" + QByteArray::number(m_devices)
                                              : "flood-" + QByteArray::number(address) + "-" + QByteArray::number(m_devices % 10);
        QByteArray path;
        QJsonObject body {{"deviceId", QString::fromLatin1(device)}, {"sessionId", QString::fromLatin1(device + "-s")}};
        const bool vote = m_devices % 2 == 0 && m_highestId > 0;
        if (vote) {
            const qint64 id = std::uniform_int_distribution<qint64>(1, m_highestId)(m_random);
            path = "/api/guest/events/" + QByteArray(kEventId) + "/requests/" + QByteArray::number(id) + "/vote";
        } else {
            path = "/api/guest/events/" + QByteArray(kEventId) + "/requests";
            // The list flood's songs are new ones: the DJ's list grows with every request.
            const int song = address < 0 ? std::uniform_int_distribution<int>(0, kCatalogue - 1)(m_random) : int(m_devices);
            body.insert("title", (address < 0 ? QStringLiteral("Song %1") : QStringLiteral("Flood %1")).arg(song));
            body.insert("artist", QStringLiteral("Artist %1").arg(song % 97));
            body.insert("guestName", QStringLiteral("Not a guest"));
        }
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        ++m_writesInFlight;
        *kind = vote ? 1 : 0;
        return "POST " + path + " HTTP/1.1\r\nHost: " + kVenueAddress + ':' + QByteArray::number(m_port)
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
    }

    void settleWrite(int kind, int status, const QByteArray &reply)
    {
        if (kind < 0)
            return;
        const bool vote = kind == 1;
        --m_writesInFlight;
        if (status != 200 && status != 201)
            return;
        const QJsonObject json = QJsonDocument::fromJson(reply).object();
        if (vote) {
            ++votes;
            return;
        }
        m_highestId = std::max(m_highestId, json.value("request").toObject().value("id").toInteger());
        if (json.value("voted").toBool())
            ++votes;
        else
            ++newRequests;
    }

    // A live channel socket from upgrade to join: `joined` is called with
    // the socket once it joined the guests under `device` (a new made-up
    // device id at every join when empty). It answers the service's pings;
    // back `reopenMs` after it is closed.
    void openGuestSocket(const QHostAddress &address, const QString &device, int reopenMs,
                         std::function<void(QTcpSocket *)> joined)
    {
        if (m_stopped)
            return;
        QTcpSocket *socket = newSocket(address);
        auto buffer = std::make_shared<QByteArray>();
        auto upgraded = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            socket->write(upgradeHead(kVenueAddress, m_port, m_random));
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, upgraded, device, joined] {
            *buffer += socket->readAll();
            if (!pastUpgrade(*buffer, *upgraded))
                return;
            while (const auto frame = takeFrame(*buffer)) {
                const QByteArray &text = frame->second;
                if (answerHousekeeping(*socket, *frame, m_random)) {
                } else if (text.startsWith("40")) {
                    const QString id = device.isEmpty() ? QStringLiteral("made-up-%1").arg(++m_devices) : device;
                    const QJsonObject join {{"eventId", QString::fromLatin1(kEventId)}, {"deviceId", id},
                                            {"sessionId", id + QStringLiteral("-s")}};
                    socket->write(maskedFrame("42" + QJsonDocument(QJsonArray {QStringLiteral("join-guest"), join})
                                                         .toJson(QJsonDocument::Compact),
                                              m_random));
                    ++joins;
                    if (joined)
                        joined(socket);
                }
            }
        });
        whenClosed(socket, reopenMs, [this, address, device, reopenMs, joined] {
            openGuestSocket(address, device, reopenMs, joined);
        });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    // A live channel guest with a made-up device id; back 500 ms after it is closed.
    void openSeat() { openGuestSocket(hostileAddress(0), {}, 500, {}); }

    // A guest that, once joined, flips its state between hidden and active
    // as fast as the service takes the frames (16 KiB kept queued).
    void openFlipper(int index)
    {
        openGuestSocket(hostileAddress(index), QStringLiteral("flipper-%1").arg(index), 500, [this](QTcpSocket *socket) {
            if (m_flipBatch.isEmpty()) {
                // The page's own frame; the socket starts active, so each one is a change.
                for (int i = 0; i < kFlipsPerBatch; ++i)
                    m_flipBatch += maskedFrame(i % 2 ? R"(42["guest-state",{"state":"active"}])"
                                                     : R"(42["guest-state",{"state":"hidden"}])",
                                               m_random);
            }
            auto pump = [this, socket] {
                while (!m_stopped && socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 16 * 1024) {
                    socket->write(m_flipBatch);
                    flips += kFlipsPerBatch;
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, this, pump);
            pump();
        });
    }

    // `GET /api/health` pipelined, 64 always asked and not yet answered.
    void openPipelined(const QHostAddress &address)
    {
        if (m_stopped)
            return;
        QTcpSocket *socket = newSocket(address);
        auto buffer = std::make_shared<QByteArray>();
        auto asked = std::make_shared<int>(0);
        const QByteArray one = get("/api/health");
        auto fill = [socket, asked, one] {
            QByteArray calls;
            for (; *asked < 64; ++*asked)
                calls += one;
            if (!calls.isEmpty())
                socket->write(calls);
        };
        connect(socket, &QTcpSocket::connected, this, fill);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, asked, fill] {
            *buffer += socket->readAll();
            const Replies replies = takeResponses(*buffer, statuses["pipelined"]);
            answered += replies.count;
            *asked -= replies.count;
            if (!replies.closing)
                fill();
        });
        whenClosed(socket, 100, [this, address] { openPipelined(address); });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    // A guest's post that announces 1 MiB and sends its first bytes only;
    // answered (a refusal), it is dropped and sent again a second later.
    void openBodyHold(const QHostAddress &address)
    {
        if (m_stopped)
            return;
        QTcpSocket *socket = newSocket(address);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            socket->write("POST /api/guest/events/" + QByteArray(kEventId) + "/requests HTTP/1.1\r\nHost: " + kVenueAddress
                          + ':' + QByteArray::number(m_port)
                          + "\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n\r\n{\"title\":\"");
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, address] {
            *buffer += socket->readAll();
            const Replies replies = takeResponses(*buffer, statuses["body-budget"]);
            if (replies.count == 0)
                return;
            answered += replies.count;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(1000, this, [this, address] { openBodyHold(address); });
        });
        whenClosed(socket, 100, [this, address] { openBodyHold(address); });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    // Slow readers: plain sockets with a small receive buffer (so the
    // service's replies stay with the service), each asking for a font four
    // times and never reading. Every 200 ms those the service closed are
    // replaced, at most 100 at a time.
    struct SlowReader {
        int fd = -1;
        bool asked = false;
    };

    void tendSlowReaders()
    {
        if (m_stopped)
            return;
        std::vector<pollfd> polls;
        polls.reserve(m_slow.size());
        for (const SlowReader &r : m_slow)
            polls.push_back({r.fd, short(POLLRDHUP | (r.asked ? 0 : POLLOUT)), 0});
        ::poll(polls.data(), nfds_t(polls.size()), 0);
        const QByteArray font = get("/fonts/inter-400.otf");
        const QByteArray four = font + font + font + font;
        for (size_t i = 0; i < m_slow.size(); ++i) {
            SlowReader &r = m_slow[i];
            const short events = polls[i].revents;
            if (events & (POLLRDHUP | POLLHUP | POLLERR)) {
                ::close(r.fd);
                r.fd = -1;
                ++slowCut;
                ++closedByService;
            } else if (!r.asked && (events & POLLOUT)) {
                r.asked = true;
                if (::write(r.fd, four.constData(), size_t(four.size())) != four.size()) {
                    ::close(r.fd);
                    r.fd = -1;
                }
            }
        }
        m_slow.erase(std::remove_if(m_slow.begin(), m_slow.end(), [](const SlowReader &r) { return r.fd < 0; }),
                     m_slow.end());
        for (int n = 0; n < 100 && int(m_slow.size()) < m_slowMax; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(kFirstHostileAddress + quint32(m_slowNext++ % m_slowAddresses));
            sockaddr_in service {};
            service.sin_family = AF_INET;
            service.sin_port = htons(m_port);
            ::inet_pton(AF_INET, kVenueAddress, &service.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
                || (::connect(fd, reinterpret_cast<sockaddr *>(&service), sizeof(service)) != 0 && errno != EINPROGRESS)) {
                ::close(fd);
                break;
            }
            ++opened;
            m_slow.push_back({fd, false});
        }
        slowReaders = int(m_slow.size());
    }

    // Churn: as many connections opened as the clock asks for since the
    // start (open loop: a slow service does not slow it), spread over the 20
    // addresses; each is closed once made, without a byte, or after 3 s.
    void tendChurn()
    {
        if (m_stopped)
            return;
        const double now = nowMs();
        std::vector<pollfd> polls;
        polls.reserve(m_churning.size());
        for (const auto &[fd, since] : m_churning)
            polls.push_back({fd, POLLOUT, 0});
        ::poll(polls.data(), nfds_t(polls.size()), 0);
        std::vector<std::pair<int, double>> still;
        still.reserve(m_churning.size());
        for (size_t i = 0; i < m_churning.size(); ++i) {
            const auto [fd, since] = m_churning[i];
            const short events = polls[i].revents;
            if (events & (POLLERR | POLLHUP)) {
                ::close(fd);
                ++churnUnmade;
            } else if (events & POLLOUT) {
                ::close(fd);
                ++churned;
            } else if (now - since > 3000) {
                ::close(fd);
                ++churnUnmade;
            } else {
                still.push_back(m_churning[i]);
            }
        }
        m_churning.swap(still);
        const qint64 due = qint64((now - m_churnSince) * kChurnPerSecond / 1000);
        for (; m_churnOpened < due && m_churning.size() < 4000; ++m_churnOpened) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one)); // ports by the whole pair
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(kFirstHostileAddress + quint32(m_churnOpened % kHostileAddresses));
            sockaddr_in service {};
            service.sin_family = AF_INET;
            service.sin_port = htons(m_port);
            ::inet_pton(AF_INET, kVenueAddress, &service.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
                ::close(fd);
                ++churnUnmade;
                continue;
            }
            const int made = ::connect(fd, reinterpret_cast<sockaddr *>(&service), sizeof(service));
            ++opened;
            if (made == 0) {
                ::close(fd);
                ++churned;
            } else if (errno == EINPROGRESS) {
                m_churning.push_back({fd, now});
            } else {
                ::close(fd);
                ++churnUnmade;
            }
        }
    }

    void closeSlowReaders()
    {
        for (const SlowReader &r : m_slow)
            ::close(r.fd);
        m_slow.clear();
    }

    static constexpr int kFlipsPerBatch = 64;

    QString m_mode;
    quint16 m_port;
    pid_t m_tid = 0;
    QTimer *m_timer = nullptr;
    bool m_stopped = false;
    bool m_writing = true;
    int m_open = 0;
    qint64 m_devices = 0;
    qint64 m_highestId = 0;
    int m_writesInFlight = 0;
    QByteArray m_flipBatch;
    std::vector<SlowReader> m_slow;
    int m_slowAddresses = 1;
    int m_slowMax = 900;
    int m_slowNext = 0;
    std::vector<std::pair<int, double>> m_churning; // churn: connections being made, since when
    double m_churnSince = 0;
    qint64 m_churnOpened = 0;
    std::mt19937 m_random {11};
};

// ---- The honest phone ------------------------------------------------------------

// Phones of the room that ask little, each from an address of its own,
// well within its share of the venue's lane in a crowd of 300: every 2 s
// one read of the event on a fresh connection (a page opened anew),
// whatever the last one took; ten of them, one after another every 200 ms.
// A connection request the listen queue dropped is sent again only after a
// second: its call shows it as a connection that took 1 s or more.
class HonestPhone : public QObject {
public:
    explicit HonestPhone(quint16 port)
        : m_port(port)
    {
    }

    void start()
    {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { ask(); });
        m_timer->start(kHonestGapMs / kHonestPhones);
    }
    void stop()
    {
        m_stopped = true;
        if (m_timer)
            m_timer->stop();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
            socket->disconnect(this);
            socket->abort();
        }
    }

    struct Call {
        double sentAt = 0;     // nowMs()
        double ms = 0;         // to the whole answer (or the failure)
        double connectMs = -1; // until the connection was made; -1: never
        int status = 0;        // 0: failed (no answer within 10 s, or cut)
    };
    std::vector<Call> calls;

private:
    void ask()
    {
        if (m_stopped)
            return;
        auto *socket = new QTcpSocket(this);
        socket->bind(QHostAddress(kHonestAddress + quint32(m_next++ % kHonestPhones)));
        const double sentAt = nowMs();
        auto connectedAt = std::make_shared<double>(-1);
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        auto finish = [this, socket, sentAt, connectedAt, done](int status) {
            if (*done)
                return;
            *done = true;
            calls.push_back({sentAt, nowMs() - sentAt, *connectedAt < 0 ? -1 : *connectedAt - sentAt, status});
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QTcpSocket::connected, this, [this, socket, connectedAt] {
            *connectedAt = nowMs();
            socket->write("GET /api/guest/events/" + QByteArray(kEventId) + " HTTP/1.1\r\nHost: " + kVenueAddress + ':'
                          + QByteArray::number(m_port) + "\r\nConnection: close\r\n\r\n");
        });
        connect(socket, &QTcpSocket::readyRead, this, [socket, buffer, finish] {
            *buffer += socket->readAll();
            if (const auto reply = takeResponse(*buffer))
                finish(reply->first);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [finish] { finish(0); });
        QTimer::singleShot(10'000, socket, [finish] { finish(0); });
        socket->connectToHost(QHostAddress(QString::fromLatin1(kVenueAddress)), m_port);
    }

    quint16 m_port;
    QTimer *m_timer = nullptr;
    bool m_stopped = false;
    int m_next = 0;
};

// ---- The DJ's side: the app's live objects -------------------------------------

struct DjSide {
    jukora::test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    platform::MemorySecretBackend secrets;
    webservice::KeychainService keychain {secrets};
    webservice::UnavailableAppleSignIn apple;
    webservice::APIClient client;
    webservice::AuthStore auth {keychain, client, apple, settings};
    APIClientEventService events {client};
    live::test::FakeNotifier notifier;
    live::test::FakeCDJLibrary cdj;
    live::test::FakeCDJLog cdjLog;
    live::test::FakeContests contests;
    live::test::FakeAds ads;
    live::test::FakeOverlay overlay;
    live::test::FakeDJManager dj;
    // Built as the application builds them, once the event is saved.
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::unique_ptr<RequestStore> requestStore;
    std::unique_ptr<MessageStore> messageStore;
    std::unique_ptr<WebSocketManager> webSocket;
    std::unique_ptr<EventSession> session;
    std::unique_ptr<OverlayFeed> overlayFeed;
    std::unique_ptr<RequestDesk> requests;
    std::unique_ptr<MessageDesk> messages;
    std::unique_ptr<LiveChannelRouter> liveChannel;

    // When the app's lists first held each request at each vote count, and each message.
    ListsSeen seen;
    int listUpdates = 0;
    int liveDisconnects = 0;

    void make()
    {
        requestStore = std::make_unique<RequestStore>();
        messageStore = std::make_unique<MessageStore>(preferences.store());
        webSocket = std::make_unique<WebSocketManager>(scheduler);
        session = std::make_unique<EventSession>(
            EventSessionParts {events, auth, settings, *requestStore, *messageStore, *webSocket, *scheduler});
        overlayFeed = std::make_unique<OverlayFeed>(OverlayFeedParts {overlay, settings, *session, *messageStore});
        requests = std::make_unique<RequestDesk>(
            RequestDeskParts {events, dj, settings, *requestStore, *session, *overlayFeed, *scheduler});
        messages = std::make_unique<MessageDesk>(events, settings, *messageStore, *scheduler, session->messageLists());
        liveChannel = std::make_unique<LiveChannelRouter>(
            LiveChannelRouterParts {events, auth, notifier, dj, contests, ads, preferences.store(), settings,
                                    *requestStore, *messageStore, *webSocket, *session, *overlayFeed, *requests,
                                    *messages, *scheduler});
    }

    void watch()
    {
        QObject::connect(requestStore.get(), &RequestStore::requestsChanged, requestStore.get(), [this] {
            const double at = nowMs();
            ++listUpdates;
            for (const MusicRequest &r : requestStore->requests())
                seen.request(r.id, r.voteCount, at);
        });
        QObject::connect(messageStore.get(), &MessageStore::messagesChanged, messageStore.get(), [this] {
            const double at = nowMs();
            ++listUpdates;
            for (const GuestMessage &m : messageStore->messages())
                seen.message(m.id, at);
        });
    }

    double seenAt(const Ack &ack) const { return seen.seenAt(ack); }
};

bool runUntil(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "bench_service_load: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    return 2;
}

QString logTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

struct Options {
    double seconds = 600;
    int guests = 300;
    double songSeconds = 210;
    double burstSeconds = 20;
    double rampSeconds = 30;
    double quietMinutes = 10;
    quint32 seed = 1;
    int library = 50'000;   // tracks in the event's library
    double searchers = 0.3; // guests who look their song up in it
    QString hostile;        // "" or one of kHostileModes
    double attackFrom = -1; // seconds into the evening; the default is a fifth of it
    double attackUntil = -1; // the default is four fifths of it
    bool writesOnly = false;
    bool qtDispatcher = false; // the service on Qt's own event loop instead of its epoll one
    bool djNormalPriority = false;    // the DJ's machine's thread at the priority of the rest (as before)
    bool noLaneGate = false;          // the venue's lane never steps aside for the DJ's
    QString neighbour;                // "" or one of kNeighbours: a busy program on the service's CPU
    int serviceCpus = 1;              // the service's CPUs, the first of those allowed
    QString dataDir; // where the service keeps its store; a new folder in the temporary folder unless given
};

const QStringList kHostileModes {"half-sent",      "search",
                                 "seats",          "devices",
                                 "list-flood",     "costly-search",
                                 "flips",          "pipelined",
                                 "body-budget",    "body-budget-spread",
                                 "slow-readers",   "all",
                                 "cpu-hog",        "fifty",
                                 "message-flood",  "readers",
                                 "fifty-budgeted", "churn"};

const QStringList kNeighbours {"other-session", "own-session", "story-export"};

std::optional<Options> parse(const QStringList &args)
{
    Options o;
    bool rampSet = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](double &out) {
            bool ok = false;
            out = i + 1 < args.size() ? args.at(++i).toDouble(&ok) : 0;
            return ok && out > 0;
        };
        double v = 0;
        if (a == QLatin1String("--writes-only")) {
            o.writesOnly = true;
        } else if (a == QLatin1String("--qt-dispatcher")) {
            o.qtDispatcher = true;
        } else if (a == QLatin1String("--dj-normal-priority")) {
            o.djNormalPriority = true;
        } else if (a == QLatin1String("--no-lane-gate")) {
            o.noLaneGate = true;
        } else if (a == QLatin1String("--neighbour") && i + 1 < args.size()) {
            o.neighbour = args.at(++i);
            if (!kNeighbours.contains(o.neighbour))
                return std::nullopt;
        } else if (a == QLatin1String("--service-cpus") && value(v) && v <= 64) {
            o.serviceCpus = int(v);
        } else if (a == QLatin1String("--seconds") && value(v)) {
            o.seconds = v;
        } else if (a == QLatin1String("--guests") && value(v) && v <= 60000) {
            o.guests = int(v);
        } else if (a == QLatin1String("--song-seconds") && value(v)) {
            o.songSeconds = v;
        } else if (a == QLatin1String("--burst-seconds") && value(v)) {
            o.burstSeconds = v;
        } else if (a == QLatin1String("--ramp-seconds") && value(v)) {
            o.rampSeconds = v;
            rampSet = true;
        } else if (a == QLatin1String("--quiet-minutes") && value(v)) {
            o.quietMinutes = v;
        } else if (a == QLatin1String("--data-dir") && i + 1 < args.size()) {
            o.dataDir = args.at(++i);
        } else if (a == QLatin1String("--seed") && value(v)) {
            o.seed = quint32(v);
        } else if (a == QLatin1String("--library") && i + 1 < args.size()) {
            bool ok = false;
            o.library = args.at(++i).toInt(&ok);
            if (!ok || o.library < 0 || o.library > 200'000)
                return std::nullopt;
        } else if (a == QLatin1String("--searchers") && i + 1 < args.size()) {
            bool ok = false;
            o.searchers = args.at(++i).toDouble(&ok);
            if (!ok || o.searchers < 0 || o.searchers > 1)
                return std::nullopt;
        } else if (a == QLatin1String("--hostile") && i + 1 < args.size()) {
            o.hostile = args.at(++i);
            if (!kHostileModes.contains(o.hostile))
                return std::nullopt;
        } else if (a == QLatin1String("--attack-from") && i + 1 < args.size()) {
            bool ok = false;
            o.attackFrom = args.at(++i).toDouble(&ok);
            if (!ok || o.attackFrom < 0)
                return std::nullopt;
        } else if (a == QLatin1String("--attack-until") && value(v)) {
            o.attackUntil = v;
        } else {
            return std::nullopt;
        }
    }
    if (!rampSet)
        o.rampSeconds = std::min(o.rampSeconds, o.seconds / 4);
    if (o.attackFrom < 0)
        o.attackFrom = o.seconds / 5;
    if (o.attackUntil < 0)
        o.attackUntil = o.seconds * 4 / 5;
    if (o.attackUntil <= o.attackFrom)
        return std::nullopt;
    return o;
}

// `cpus`: the CPUs this program may use; with two or more, the service has
// the first and this process (already pinned) the others.
int runEvening(const Options &o, const QString &self, const QList<int> &cpus)
{
    QTemporaryDir dir(o.dataDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_service_load-XXXXXX")
                                          : QDir(o.dataDir).filePath(QStringLiteral("bench_service_load-XXXXXX")));
    if (!dir.isValid())
        return fail("no folder for the service's store", dir.errorString());
    QStringList serveArgs {QStringLiteral("--serve"), dir.path()};
    if (cpus.size() > o.serviceCpus) {
        QStringList own;
        for (const int cpu : cpus.first(o.serviceCpus))
            own << QString::number(cpu);
        serveArgs << QStringLiteral("--cpu") << own.join(QLatin1Char(','));
    }
    if (o.noLaneGate)
        serveArgs << QStringLiteral("--no-lane-gate");
    const int neighbourCpu = cpus.size() >= 2 ? cpus.first() : -1;
    if (o.neighbour == QLatin1String("own-session"))
        serveArgs << QStringLiteral("--neighbour-burn") << QString::number(neighbourCpu);
    if (o.qtDispatcher)
        serveArgs << QStringLiteral("--qt-dispatcher");
    if (!o.hostile.isEmpty())
        serveArgs << QStringLiteral("--count-hostile");
    const QString logPath = dir.filePath(QStringLiteral("service.log"));
    QProcess service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES")); // the service logs as it does at a venue
    service.setProcessEnvironment(environment);
    service.setStandardOutputFile(logPath);
    service.setStandardErrorFile(logPath, QIODevice::Append);
    // A session of its own, as a package starts it (and scripts/run --venue);
    // it ends with the run however the run ends.
    jukora::test::endWithThisProcess(service, [] { ::setsid(); });
    service.start(self, serveArgs);
    if (!service.waitForStarted(10'000))
        return fail("the service did not start");
    QFile portFile(dir.filePath(QStringLiteral("port")));
    if (!runUntil([&] { return portFile.exists() && portFile.size() > 0; }, 20'000))
        return fail("the service did not report its port", logTail(logPath));
    portFile.open(QIODevice::ReadOnly);
    const quint16 port = quint16(portFile.readAll().toUInt());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    auto stopService = qScopeGuard([&] {
        service.terminate();
        service.waitForFinished(5000);
    });

    // The DJ signs in with the e-mail code through the app's AuthStore.
    DjSide dj;
    dj.settings.update([&](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::dedicated;
        s.dedicatedServerURL = base;
        s.activeEventId = QString::fromLatin1(kEventId);
        s.djName = QStringLiteral("DJ Venue");
        s.djPin = QStringLiteral("2580");
    });
    dj.client.setTokenSource(&dj.auth);
    const QString email = QString::fromLatin1(kDjEmail);
    if (!QCoro::waitFor(dj.auth.sendOTP(email)))
        return fail("the sign-in code was not sent", logTail(logPath));
    const auto code = QCoro::waitFor(dj.client.getWithoutAuth(QStringLiteral("/api/dev/otp?email=") + email));
    if (!code)
        return fail("no sign-in code");
    QCoro::waitFor(dj.auth.verifyOTP(email, QJsonDocument::fromJson(*code).object().value("code").toString()));
    if (dj.auth.state() != webservice::AuthStore::State::Authenticated)
        return fail("the DJ is not signed in");

    const QByteArray eventBody = QJsonDocument(QJsonObject {{"id", kEventId}, {"djName", "DJ Venue"},
                                                            {"eventName", "Venue Night"}, {"djPin", "2580"}})
                                     .toJson(QJsonDocument::Compact);
    if (!QCoro::waitFor(dj.client.authorizedPost(QStringLiteral("/api/events"), eventBody)))
        return fail("the event was not created");
    // No caps per guest: every refusal would be a write the room did not make.
    const QByteArray prefs = QJsonDocument(QJsonObject {{"maxRequestsPerGuest", 0}, {"maxVotesPerGuest", 0},
                                                        {"messageCooldownSeconds", 0}})
                                 .toJson(QJsonDocument::Compact);
    if (!QCoro::waitFor(dj.client.authorizedPatch(QStringLiteral("/api/events/%1/preferences").arg(kEventId), prefs)))
        return fail("the event's preferences were not set");
    if (!QCoro::waitFor(
            dj.client.authorizedPatch(QStringLiteral("/api/moderation/settings"), QByteArray(kModerationSettings))))
        return fail("the moderation settings were not set");
    if (o.library > 0) {
        // The crowd's catalogue first (so their searches find their songs), then filler.
        std::mt19937 random(o.seed);
        QJsonArray tracks;
        for (int i = 0; i < o.library; ++i) {
            QString title;
            QString artist;
            if (i < kCatalogue) {
                title = QStringLiteral("Song %1").arg(i);
                artist = QStringLiteral("Artist %1").arg(i % 97);
            } else {
                for (int w = 0; w < 3; ++w)
                    title += (w ? QStringLiteral(" ") : QString()) + QString::fromLatin1(kWords[random() % 16]);
                title += QStringLiteral(" %1").arg(i);
                artist = QStringLiteral("Band %1").arg(random() % 5000);
            }
            tracks.append(QJsonObject {{"title", title}, {"artist", artist}, {"source", "rekordbox"},
                                       {"sourceId", QString::number(i)}, {"bpm", 120}, {"duration", 200}});
        }
        const QByteArray body = QJsonDocument(QJsonObject {{"tracks", tracks}, {"libraryName", "Venue Library"}})
                                    .toJson(QJsonDocument::Compact);
        QElapsedTimer imported;
        imported.start();
        if (!QCoro::waitFor(dj.client.authorizedPost(QStringLiteral("/api/events/%1/tracks").arg(kEventId), body)))
            return fail("the library was not imported", logTail(logPath));
        std::printf("bench_service_load: the event's library holds %d tracks (%.1f MB, imported in %.1f s)\n", o.library,
                    double(body.size()) / 1e6, double(imported.elapsed()) / 1000);
    }
    SavedEvent saved;
    saved.id = QString::fromLatin1(kEventId);
    saved.eventName = QStringLiteral("Venue Night");
    saved.djName = QStringLiteral("DJ Venue");
    SavedEvent::saveAll({saved}, dj.preferences.store());

    dj.make();
    dj.watch();
    QCoro::waitFor(dj.session->connectToEvent());
    if (!runUntil([&] { return logTail(logPath).contains(QStringLiteral("DJ console joined event")); }, 20'000))
        return fail("the DJ's console did not join the event's live channel", logTail(logPath));
    QObject::connect(dj.webSocket.get(), &WebSocketManager::stateChanged, dj.webSocket.get(), [&dj] {
        if (dj.webSocket->state() != ConnectionState::connected())
            ++dj.liveDisconnects;
    });

    std::printf("bench_service_load: %d guests for %.0f s; a song every %.0f s, most guests act within %.0f s of it; "
                "service pid %lld on CPU %s, guests and the DJ's app on CPU %s\n",
                o.guests, o.seconds, o.songSeconds, o.burstSeconds, qint64(service.processId()),
                cpus.size() >= 2 ? qPrintable(QString::number(cpus.first())) : "(any)",
                cpus.size() >= 2 ? qPrintable(QString::number(cpus.at(1)) + (cpus.size() > 2 ? QStringLiteral("+") : QString()))
                                 : "(any)");
    std::fflush(stdout);

    // The crowd on a thread of its own.
    QThread crowdThread;
    crowdThread.start();
    Crowd crowd(o.guests, port, o.rampSeconds, o.burstSeconds, o.quietMinutes, o.seed, o.searchers);
    crowd.moveToThread(&crowdThread);
    // The DJ's machine checking the service, and the hostile phone, each on a thread of its own.
    QThread probeThread;
    probeThread.start();
    DjProbe probe(port, dj.auth.accessToken().value_or(QString()).toUtf8(), !o.djNormalPriority);
    probe.moveToThread(&probeThread);
    QThread hostileThread;
    hostileThread.start();
    Hostile hostile(o.hostile, port);
    hostile.moveToThread(&hostileThread);
    QThread honestThread;
    honestThread.start();
    HonestPhone honest(port);
    honest.moveToThread(&honestThread);
    const ProcessFigures parentBefore = figuresOf(::getpid());
    // This program's own threads: the crowd's, the DJ's machine's and the DJ app's (this one).
    qint64 crowdTid = 0, probeTid = 0;
    auto tidOf = [](QObject *onThread) {
        qint64 tid = 0;
        QMetaObject::invokeMethod(
            onThread, [&tid] { tid = ::gettid(); }, Qt::BlockingQueuedConnection);
        return tid;
    };
    crowdTid = tidOf(&crowd);
    probeTid = tidOf(&probe);
    const std::array<qint64, 3> ownTids {crowdTid, probeTid, qint64(::gettid())};
    std::array<ProcessFigures, 3> ownBefore;
    for (size_t i = 0; i < ownTids.size(); ++i)
        ownBefore[i] = figuresOf(::getpid(), ownTids[i]);
    const ProcessFigures serviceBefore = figuresOf(service.processId());
    // The DJ's lane's thread: its CPU over the evening and during the attack.
    const qint64 djTid = busiestThreadNamed(service.processId(), "jukora-service-");
    const double djCpuBefore = figuresOf(service.processId(), djTid).cpuSeconds;
    double djCpuAtAttack = -1, djCpuAfterAttack = -1;
    // The venue's lane runs on the service's main thread.
    ProcessFigures venueAtAttack, venueAfterAttack;
    // What the hostile addresses were charged of the venue's lane (the
    // service's count, in ns), at the attack's start and end.
    auto hostileCharged = [&dir] {
        QFile file(dir.filePath(QStringLiteral("hostile-charged")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : qint64(-1);
    };
    qint64 hostileChargedAtAttack = -1, hostileChargedAfterAttack = -1;
    // The service's stalls are counted from here: the library's import before is not the evening.
    const qint64 logAtEvening = QFileInfo(logPath).size();
    QElapsedTimer evening;
    evening.start();
    const double eveningAt = nowMs();
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.start(); });
    QMetaObject::invokeMethod(&probe, [&probe] { probe.start(); });
    // The honest phones under an attack only: the quiet evening stays the
    // evening the runs before measured.
    if (!o.hostile.isEmpty())
        QMetaObject::invokeMethod(&honest, [&honest] { honest.start(); });

    // The busy neighbour on the service's CPU for the whole evening
    // (--neighbour): a busy loop or the app's story export in a session of
    // its own, or the busy loop the service started in its own session.
    QProcess neighbour;
    qint64 neighbourPid = 0;
    double neighbourSeconds = 0;
    if (o.neighbour == QLatin1String("own-session")) {
        QFile pid(dir.filePath(QStringLiteral("neighbour")));
        if (pid.open(QIODevice::ReadOnly))
            neighbourPid = pid.readAll().toLongLong();
    } else if (!o.neighbour.isEmpty()) {
        jukora::test::endWithThisProcess(neighbour, [] { ::setsid(); });
        neighbour.setStandardOutputFile(QProcess::nullDevice());
        neighbour.setStandardErrorFile(QProcess::nullDevice());
        neighbour.start(self, {o.neighbour == QLatin1String("story-export") ? QStringLiteral("--export-stories")
                                                                            : QStringLiteral("--burn"),
                               QString::number(neighbourCpu)});
        if (!neighbour.waitForStarted(5000))
            return fail("the neighbour did not start");
        neighbourPid = neighbour.processId();
    }
    if (!o.neighbour.isEmpty() && neighbourPid <= 0)
        return fail("no neighbour", o.neighbour);
    auto stopNeighbour = [&] {
        if (neighbourPid <= 0)
            return;
        neighbourSeconds = cpuWithChildren(neighbourPid);
        if (neighbour.state() != QProcess::NotRunning) {
            ::kill(-pid_t(neighbourPid), SIGKILL); // its session: the story export and its loop
            neighbour.waitForFinished(5000);
        }
        neighbourPid = 0;
    };

    // The attack: the hostile phone, or the DJ program beside the service
    // (cpu-hog), from attackFrom to attackUntil. The phone's writes under
    // way at the end are answered before it is stopped.
    enum class Attack { Waiting, On, Ending, Over };
    const bool hog = o.hostile == QLatin1String("cpu-hog");
    Attack attack = o.hostile.isEmpty() ? Attack::Over : Attack::Waiting;
    double attackStartMs = -1; // nowMs()
    double attackEndMs = -1;   // nowMs(); -1 while it lasts
    double endingSince = 0;
    QProcess hogProcess;
    ProcessFigures hogCpu;
    auto stopHog = [&] {
        if (hogProcess.state() == QProcess::NotRunning)
            return;
        hogCpu = figuresOf(hogProcess.processId());
        hogProcess.kill();
        hogProcess.waitForFinished(5000);
    };
    // The service's resident size, sampled every 250 ms: the largest before, during and after the attack.
    double rssBefore = 0, rssDuring = 0, rssAfter = 0;
    double nextRssMs = 0;

    // The evening: a new song after the room has arrived, then every songSeconds.
    int songs = 0;
    double nextSongMs = o.rampSeconds * 1000 + 2000;
    double nextProgressMs = 60'000;
    double peakRss = 0;
    runUntil([&] {
        const double t = double(evening.elapsed());
        if (attack == Attack::Waiting && t >= o.attackFrom * 1000) {
            attack = Attack::On;
            attackStartMs = nowMs();
            djCpuAtAttack = figuresOf(service.processId(), djTid).cpuSeconds;
            venueAtAttack = figuresOf(service.processId(), service.processId());
            hostileChargedAtAttack = hostileCharged();
            if (hog) {
                jukora::test::endWithThisProcess(hogProcess);
                hogProcess.start(self, {QStringLiteral("--burn"), QString::number(cpus.size() >= 2 ? cpus.first() : -1)});
                hogProcess.waitForStarted(5000);
            } else {
                QMetaObject::invokeMethod(&hostile, [&hostile] { hostile.start(); });
            }
            std::printf("  %3.0f s: the attack (%s) starts\n", t / 1000, qPrintable(o.hostile));
            std::fflush(stdout);
        }
        // An attack that lasts to the evening's end is stopped with the crowd.
        if (attack == Attack::On && t >= o.attackUntil * 1000 && o.attackUntil < o.seconds) {
            attack = Attack::Ending;
            endingSince = t;
            QMetaObject::invokeMethod(&hostile, [&hostile] { hostile.stopWriting(); }, Qt::BlockingQueuedConnection);
        }
        if (attack == Attack::Ending) {
            int pending = 0;
            QMetaObject::invokeMethod(&hostile, [&] { pending = hostile.pendingWrites(); }, Qt::BlockingQueuedConnection);
            if (pending == 0 || t - endingSince > 30'000) {
                stopHog();
                QMetaObject::invokeMethod(&hostile, [&hostile] { hostile.stop(); }, Qt::BlockingQueuedConnection);
                attack = Attack::Over;
                attackEndMs = nowMs();
                djCpuAfterAttack = figuresOf(service.processId(), djTid).cpuSeconds;
                venueAfterAttack = figuresOf(service.processId(), service.processId());
                hostileChargedAfterAttack = hostileCharged();
                QMetaObject::invokeMethod(&probe, [&probe, until = attackEndMs + 10'000] { probe.watchClosely(until); });
                std::printf("  %3.0f s: the attack ends\n", t / 1000);
                std::fflush(stdout);
            }
        }
        if (t >= nextRssMs) {
            nextRssMs = t + 250;
            const double rss = residentMb(service.processId());
            double &bucket = attack == Attack::Waiting ? rssBefore : attack == Attack::Over && attackStartMs >= 0 ? rssAfter : rssDuring;
            bucket = std::max(bucket, rss);
        }
        if (t >= nextSongMs) {
            ++songs;
            nextSongMs += o.songSeconds * 1000;
            // Not waited for: an attack that holds the answer up must not hold up this loop (the attack's end).
            QCoro::connect(dj.events.updateNowPlaying(QString::fromLatin1(kEventId), QStringLiteral("Track %1").arg(songs),
                                                      QStringLiteral("Headliner")),
                           &service, [](const webservice::ApiStatus &status) {
                               if (!status)
                                   std::fprintf(stderr, "the new song was not reported to the service\n");
                           });
        }
        if (t >= nextProgressMs) {
            nextProgressMs += 60'000;
            const ProcessFigures now = figuresOf(service.processId());
            std::printf("  %3.0f s: %d guests in the live channel, %d writes acknowledged, service RSS %.1f MB\n", t / 1000,
                        crowd.joined.load(), crowd.acked.load(), now.rssMb);
            std::fflush(stdout);
        }
        return t >= o.seconds * 1000;
    }, qint64(o.seconds * 1000) + 60'000);
    const double eveningSeconds = double(evening.elapsed()) / 1000;

    // No new actions; the calls under way are answered, then the DJ's lists
    // catch up with the last writes.
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.stopActing(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(&hostile, [&hostile] { hostile.stopWriting(); }, Qt::BlockingQueuedConnection);
    runUntil([&] {
        int pending = 0;
        QMetaObject::invokeMethod(&crowd, [&] { pending = crowd.pendingCalls(); }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(&hostile, [&] { pending += hostile.pendingWrites(); }, Qt::BlockingQueuedConnection);
        return pending == 0;
    }, 30'000);
    QMetaObject::invokeMethod(&crowd, [&crowd] { crowd.stopAll(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(&hostile, [&hostile] { hostile.stop(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(&probe, [&probe] { probe.stop(); }, Qt::BlockingQueuedConnection);
    std::vector<HonestPhone::Call> honestCalls;
    QMetaObject::invokeMethod(
        &honest,
        [&] {
            honest.stop();
            honestCalls = honest.calls;
            for (QObject *child : honest.children())
                delete child;
        },
        Qt::BlockingQueuedConnection);
    honestThread.quit();
    honestThread.wait();
    stopHog();
    stopNeighbour();
    std::map<QString, std::vector<double>> djLatencies;
    std::map<QString, int> djFailures;
    std::vector<DjCall> djCalls;
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            djLatencies = probe.latencies;
            djFailures = probe.failures;
            djCalls = probe.calls;
        },
        Qt::BlockingQueuedConnection);
    struct {
        int opened = 0, closed = 0, answered = 0, joins = 0, newRequests = 0, votes = 0;
        std::map<QByteArray, std::map<int, int>> statuses;
        qint64 flips = 0;
        int slowCut = 0;
        qint64 churned = 0, churnUnmade = 0;
    } h;
    ProcessFigures hostileCpu;
    QMetaObject::invokeMethod(
        &hostile,
        [&] {
            h = {hostile.opened,      hostile.closedByService, hostile.answered,   hostile.joins,
                 hostile.newRequests, hostile.votes,           hostile.statuses,   hostile.flips,
                 hostile.slowCut,     hostile.churned,         hostile.churnUnmade};
            if (hostile.threadId() > 0)
                hostileCpu = figuresOf(::getpid(), hostile.threadId());
            for (QObject *child : hostile.children())
                delete child;
        },
        Qt::BlockingQueuedConnection);
    hostileThread.quit();
    hostileThread.wait();
    const ProcessFigures serviceAfter = figuresOf(service.processId());
    const ProcessFigures djEnd = figuresOf(service.processId(), djTid);
    const double djCpuEnd = djEnd.cpuSeconds;
    const ProcessFigures parentAfter = figuresOf(::getpid());
    std::array<ProcessFigures, 3> ownAfter;
    for (size_t i = 0; i < ownTids.size(); ++i)
        ownAfter[i] = figuresOf(::getpid(), ownTids[i]);
    peakRss = serviceAfter.peakRssMb;
    CrowdFigures f;
    QMetaObject::invokeMethod(&crowd, [&] {
        f = crowd.figures;
        crowd.finish();
    }, Qt::BlockingQueuedConnection);
    crowdThread.quit();
    crowdThread.wait();
    // What the service stored, once it answers again (an attack may leave it
    // busy for a while after its end), then the DJ's lists catch up.
    QElapsedTimer settling;
    settling.start();
    auto statsBody = QCoro::waitFor(dj.client.authorizedGet(QStringLiteral("/api/events/%1/stats").arg(kEventId)));
    while (!statsBody && settling.elapsed() < 180'000) {
        runUntil([] { return false; }, 1000);
        statsBody = QCoro::waitFor(dj.client.authorizedGet(QStringLiteral("/api/events/%1/stats").arg(kEventId)));
    }
    if (settling.elapsed() > 5000)
        std::printf("bench_service_load: the service answered the DJ's read of its counts %.0f s after the evening\n",
                    double(settling.elapsed()) / 1000);
    runUntil([&] {
        return std::all_of(f.acks.begin(), f.acks.end(), [&](const Ack &a) { return dj.seenAt(a) >= 0; });
    }, 30'000);
    // The DJ's console by then has had the last lists too.
    ListsSeen consoleSeen;
    struct {
        bool realtime = false;
        int lists = 0, drops = 0;
        qint64 bytes = 0;
        double scanMs = 0;
    } console;
    runUntil(
        [&] {
            bool all = false;
            QMetaObject::invokeMethod(
                &probe,
                [&] {
                    all = std::all_of(f.acks.begin(), f.acks.end(),
                                      [&](const Ack &a) { return probe.seen.seenAt(a) >= 0; });
                },
                Qt::BlockingQueuedConnection);
            return all;
        },
        10'000);
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            probe.stopConsole();
            consoleSeen = probe.seen;
            console = {probe.realtime, probe.consoleLists, probe.consoleDrops, probe.consoleBytes, probe.consoleScanMs};
        },
        Qt::BlockingQueuedConnection);
    probeThread.quit();
    probeThread.wait();
    const QJsonObject stats = statsBody ? QJsonDocument::fromJson(*statsBody).object() : QJsonObject();
    const qint64 storedRequests = stats.value("pending_count").toInteger(-1);
    const qint64 storedVotes = stats.value("total_votes").toInteger(-1);
    const qint64 storedMessages = stats.value("message_count").toInteger(-1);

    // ---- Report ----
    // "During the attack": what started between its start and its end (the
    // whole evening when there is none).
    const bool attacked = attackStartMs >= 0;
    auto duringAttack = [&](double at) {
        return !attacked || (at >= attackStartMs && (attackEndMs < 0 || at < attackEndMs));
    };
    std::printf("\n%d songs, %d guest actions, %.1f s", songs, f.actions, eveningSeconds);
    if (attacked)
        std::printf("; the attack (%s) from %.0f s to %.0f s", qPrintable(o.hostile), (attackStartMs - eveningAt) / 1000,
                    attackEndMs < 0 ? eveningSeconds : (attackEndMs - eveningAt) / 1000);
    std::printf("\n%-16s %8s %9s %9s %9s %9s %11s\n", "guest route", "calls", "p50 ms", "p95 ms", "p99 ms", "max ms",
                "p99 attack");
    double worstP99 = 0;
    double worstAttackP99 = 0;
    std::vector<double> all;
    std::vector<double> allAttack;
    for (const auto &[route, values] : f.latencies) {
        const double p99 = percentile(values, 0.99);
        worstP99 = std::max(worstP99, p99);
        all.insert(all.end(), values.begin(), values.end());
        std::vector<double> attackValues;
        const std::vector<double> &sent = f.sentAt[route];
        for (size_t i = 0; i < values.size() && i < sent.size(); ++i) {
            if (duringAttack(sent[i]))
                attackValues.push_back(values[i]);
        }
        const double attackP99 = percentile(attackValues, 0.99);
        worstAttackP99 = std::max(worstAttackP99, attackP99);
        allAttack.insert(allAttack.end(), attackValues.begin(), attackValues.end());
        std::printf("%-16s %8zu %9.2f %9.2f %9.2f %9.2f %11.2f\n", qPrintable(route), values.size(), percentile(values, 0.5),
                    percentile(values, 0.95), p99, percentile(values, 1.0), attackP99);
    }
    std::printf("%-16s %8zu %9.2f %9.2f %9.2f %9.2f %11.2f\n", "(all)", all.size(), percentile(all, 0.5),
                percentile(all, 0.95), percentile(all, 0.99), percentile(all, 1.0), percentile(allAttack, 0.99));
    // The guests' calls of 250 ms or more: how much of each the crowd's
    // thread (all 300 phones of this program) spent running or waiting for
    // its CPU, and the rest, in which it slept until the answer's bytes came.
    if (!f.slowCalls.empty()) {
        double ran = 0, waited = 0, total = 0;
        for (const auto &c : f.slowCalls) {
            ran += c.ranMs;
            waited += c.waitedMs;
            total += c.ms;
        }
        std::printf("guests' calls of 250 ms or more: %zu, %.1f s in all; meanwhile the crowd's thread ran %.1f s and "
                    "waited for its CPU %.1f s\n",
                    f.slowCalls.size(), total / 1000, ran / 1000, waited / 1000);
        std::vector<CrowdFigures::SlowCall> longest = f.slowCalls;
        std::sort(longest.begin(), longest.end(), [](const auto &a, const auto &b) { return a.ms > b.ms; });
        for (size_t i = 0; i < longest.size() && i < 12; ++i) {
            const auto &c = longest[i];
            std::printf("  %-12s %8.1f ms at %5.0f s: crowd thread ran %.1f, waited %.1f; %s; first byte at %.1f ms\n",
                        qPrintable(c.route), c.ms, (c.sentAt - eveningAt) / 1000, c.ranMs, c.waitedMs,
                        c.connectMs < 0 ? "kept connection"
                                        : qPrintable(QStringLiteral("connected in %1 ms").arg(c.connectMs, 0, 'f', 1)),
                        c.firstByteMs);
        }
    }
    if (!f.refusals.empty()) {
        std::printf("answers other than success:");
        for (const auto &[what, count] : f.refusals)
            std::printf("  %s: %d", qPrintable(what), count);
        std::printf("\n");
    }

    // A live update: from the write's answer to the first list that held
    // it, as it arrived at the DJ's console (the goal), and as the DJ app
    // had taken it in (its lists parsed on the guests' CPU).
    std::vector<double> live;
    std::vector<double> liveAttack;
    // Apart: the crowd's messages (during a message flood their lists go
    // out as seldom as their size asks, by design) and the requests and votes.
    std::vector<double> liveMessages;
    std::vector<double> liveMessagesAttack;
    std::vector<double> liveRequests;
    std::vector<double> liveRequestsAttack;
    const bool messagesApart = o.hostile == QLatin1String("message-flood");
    std::vector<double> appLive;
    std::vector<double> appLiveAttack;
    int missingAtDj = 0;
    int missingAtConsole = 0;
    for (const Ack &a : f.acks) {
        if (const double seen = consoleSeen.seenAt(a); seen >= 0) {
            const double ms = std::max(0.0, seen - a.atMs);
            const bool message = a.kind == Ack::Message;
            (message ? liveMessages : liveRequests).push_back(ms);
            if (duringAttack(a.atMs))
                (message ? liveMessagesAttack : liveRequestsAttack).push_back(ms);
            if (message && messagesApart)
                continue;
            live.push_back(ms);
            if (duringAttack(a.atMs))
                liveAttack.push_back(ms);
        } else {
            ++missingAtConsole;
        }
        const double seen = dj.seenAt(a);
        if (seen < 0) {
            ++missingAtDj;
            continue;
        }
        appLive.push_back(std::max(0.0, seen - a.atMs));
        if (duringAttack(a.atMs))
            appLiveAttack.push_back(appLive.back());
    }
    std::printf("live update to the DJ, the list holding it arrived at the DJ's console: %zu writes, p50 %.1f ms, "
                "p95 %.1f ms, p99 %.1f ms, max %.1f ms; p99 during the attack %.1f ms (%zu writes); %d not seen "
                "(%d lists, %.1f MB, %d live channel drops; reading their rows took the console %.1f s)\n",
                live.size(), percentile(live, 0.5), percentile(live, 0.95), percentile(live, 0.99),
                percentile(live, 1.0), percentile(liveAttack, 0.99), liveAttack.size(), missingAtConsole, console.lists,
                double(console.bytes) / 1e6, console.drops, console.scanMs / 1000);
    std::printf(
        "  of them requests and votes: %zu, p99 %.1f ms, during the attack %.1f ms; messages: %zu, p99 %.1f ms, "
        "during the attack %.1f ms%s\n",
        liveRequests.size(), percentile(liveRequests, 0.99), percentile(liveRequestsAttack, 0.99), liveMessages.size(),
        percentile(liveMessages, 0.99), percentile(liveMessagesAttack, 0.99),
        messagesApart ? " (not in the goal: the flood's message lists are paced by their size)" : "");
    std::vector<std::pair<double, double>> requestWaits;
    for (const Ack &a : f.acks) {
        if (a.kind != Ack::Message)
            requestWaits.push_back({a.atMs, consoleSeen.seenAt(a)});
    }
    std::printf("the longest gap between request lists at the DJ's console while a guest's request or vote waited for "
                "one: %.1f ms (%zu request lists)\n",
                longestGapWhileWaiting(consoleSeen.requestLists, requestWaits), consoleSeen.requestLists.size());
    std::printf(
        "live update in the DJ app's lists (parsed on the guests' CPU): %zu writes, p50 %.1f ms, p95 %.1f ms, "
        "p99 %.1f ms, max %.1f ms; p99 during the attack %.1f ms (%zu writes) (%d list updates, %d live channel "
        "drops)\n",
        appLive.size(), percentile(appLive, 0.5), percentile(appLive, 0.95), percentile(appLive, 0.99),
        percentile(appLive, 1.0), percentile(appLiveAttack, 0.99), appLiveAttack.size(), dj.listUpdates,
        dj.liveDisconnects);
    std::printf("acknowledged: %d new requests, %d votes, %d messages; stored: %lld open requests, %lld votes, %lld messages; "
                "not in the DJ's lists: %d\n",
                f.newRequests, f.votes, f.messages, storedRequests, storedVotes, storedMessages, missingAtDj);
    std::printf("guests: %d live joins, %d live channel drops, %d calls cut by a closed connection, %d library searches\n",
                f.liveJoins, f.liveDrops, f.connectionErrors, f.searches);
    double djWorstP99 = 0;
    double djAttackP99 = 0;
    int djFailed = 0;
    int djAttackFailed = 0;
    // Back under 100 ms: the end of the first of the DJ's calls still under
    // way at the attack's end or started after it that failed or took 100 ms
    // or more and was followed by 10 s without such a call (0 when none came
    // in the first 10 s); and when the last such call ended.
    double recoveryMs = 0;
    double lastSlowMs = 0;
    int slowAfter = 0;
    std::vector<double> slowEnds;
    for (const DjCall &c : djCalls) {
        if (duringAttack(c.startMs) && !c.ok)
            ++djAttackFailed;
        if (attackEndMs >= 0 && c.endMs > attackEndMs && (!c.ok || c.endMs - c.startMs >= 100))
            slowEnds.push_back(c.endMs - attackEndMs);
    }
    std::sort(slowEnds.begin(), slowEnds.end());
    slowAfter = int(slowEnds.size());
    if (!slowEnds.empty()) {
        lastSlowMs = slowEnds.back();
        if (slowEnds.front() <= 10'000) {
            recoveryMs = slowEnds.front();
            for (size_t i = 1; i < slowEnds.size() && slowEnds[i] <= recoveryMs + 10'000; ++i)
                recoveryMs = slowEnds[i];
        }
    }
    std::printf("the DJ's machine (%s): its own wait for the CPU during its calls p99 %.2f ms, max %.2f ms\n",
                console.realtime     ? "a thread at real-time priority"
                : o.djNormalPriority ? "normal priority, as asked"
                                     : "real-time priority refused: normal priority",
                percentile(
                    [&] {
                        std::vector<double> waits;
                        for (const DjCall &c : djCalls)
                            waits.push_back(c.waitedMs);
                        return waits;
                    }(),
                    0.99),
                std::accumulate(djCalls.begin(), djCalls.end(), 0.0,
                                [](double m, const DjCall &c) { return std::max(m, c.waitedMs); }));
    std::printf("%-18s %8s %9s %9s %9s %9s %11s %11s\n", "the DJ's machine", "calls", "p50 ms", "p95 ms", "p99 ms",
                "max ms", "p99 attack", "p99 after");
    for (const auto &[what, values] : djLatencies) {
        djWorstP99 = std::max(djWorstP99, percentile(values, 0.99));
        std::vector<double> attackValues;
        std::vector<double> afterValues;
        for (const DjCall &c : djCalls) {
            if (c.what != what || !c.ok)
                continue;
            if (duringAttack(c.startMs))
                attackValues.push_back(c.endMs - c.startMs);
            else if (attackEndMs >= 0 && c.startMs >= attackEndMs)
                afterValues.push_back(c.endMs - c.startMs);
        }
        djAttackP99 = std::max(djAttackP99, percentile(attackValues, 0.99));
        std::printf("%-18s %8zu %9.2f %9.2f %9.2f %9.2f %11.2f %11.2f\n", qPrintable(what), values.size(),
                    percentile(values, 0.5), percentile(values, 0.95), percentile(values, 0.99), percentile(values, 1.0),
                    percentile(attackValues, 0.99), percentile(afterValues, 0.99));
    }
    if (attackEndMs >= 0)
        std::printf("the DJ's calls after the attack: back under 100 ms for 10 s in a row %.2f s after its end; %d calls "
                    "ending after it failed or took 100 ms or more, the last %.1f s after its end\n",
                    recoveryMs / 1000, slowAfter, lastSlowMs / 1000);
    if (!djFailures.empty()) {
        std::printf("the DJ's calls that failed (0: refused, cut or not answered in 30 s):");
        for (const auto &[what, count] : djFailures) {
            std::printf("  %s: %d", qPrintable(what), count);
            djFailed += count;
        }
        std::printf("\n");
    }
    if (!o.neighbour.isEmpty())
        std::printf("the neighbour on the service's CPU (%s): CPU %.1f s%s\n", qPrintable(o.neighbour),
                    neighbourSeconds, o.neighbour == QLatin1String("story-export") ? " (the exports that ended)" : "");
    if (hog) {
        std::printf("the DJ program beside the service (cpu-hog): CPU %.1f s\n", hogCpu.cpuSeconds);
    } else if (!o.hostile.isEmpty()) {
        std::printf("hostile phone (%s): %d connections opened, %d closed by the service, %d answers", qPrintable(o.hostile),
                    h.opened, h.closed, h.answered);
        for (const auto &[attackName, statuses] : h.statuses) {
            std::printf(" (%s", attackName.constData());
            for (const auto &[status, count] : statuses)
                std::printf(" %d: %d", status, count);
            std::printf(")");
        }
        std::printf(", %d live joins, %lld state flips written, %d slow readers closed by the service, %d requests and "
                    "%d votes acknowledged; its thread (normal priority): CPU %.1f s (%.0f%%), %.1f s waiting for a CPU\n",
                    h.joins, qlonglong(h.flips), h.slowCut, h.newRequests, h.votes, hostileCpu.cpuSeconds,
                    100 * hostileCpu.cpuSeconds / eveningSeconds, hostileCpu.waitSeconds);
        if (o.hostile == QLatin1String("churn"))
            std::printf("churn: %lld connections made and closed without a byte (%.0f a second over the attack), %lld "
                        "not made within 3 s or refused\n",
                        qlonglong(h.churned),
                        attackEndMs > attackStartMs ? double(h.churned) / ((attackEndMs - attackStartMs) / 1000) : 0.0,
                        qlonglong(h.churnUnmade));
    }
    // What the service said about connections it closed or storage that failed.
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        std::map<QByteArray, int> notes;
        static const QByteArrayList kMarks {"closing", "closed", "storage", "warning", "full", "cut"};
        // The service thread's stalls (StallWatch): how long, and what the thread did meanwhile.
        static const QRegularExpression kStall(QStringLiteral(
            "^\\[StallWatch\\] (\\d+) ms: ran (\\d+) ms, waited for a CPU (\\d+) ms, blocked (\\d+) ms"));
        int stalls = 0;
        double stallMs = 0, longest = 0, ranMs = 0, waitedMs = 0, blockedMs = 0;
        QByteArrayList longStalls;
        std::pair<QByteArray, QByteArray> syncLines; // DiskSync's last line before the evening, and its last
        std::pair<QByteArray, QByteArray> holdLines; // the same for the crowd's holds
        while (!log.atEnd()) {
            const QByteArray line = log.readLine().trimmed();
            if (line.startsWith("[Holds]")) {
                (log.pos() <= logAtEvening ? holdLines.first : holdLines.second) = line;
                continue;
            }
            if (line.startsWith("[DiskSync]")) {
                (log.pos() <= logAtEvening ? syncLines.first : syncLines.second) = line;
                continue;
            }
            if (const auto m = kStall.match(QString::fromLatin1(line)); m.hasMatch()) {
                if (log.pos() <= logAtEvening)
                    continue;
                ++stalls;
                const double gap = m.captured(1).toDouble();
                stallMs += gap;
                longest = std::max(longest, gap);
                ranMs += m.captured(2).toDouble();
                waitedMs += m.captured(3).toDouble();
                blockedMs += m.captured(4).toDouble();
                longStalls << line.mid(13);
                continue;
            }
            if (std::any_of(kMarks.begin(), kMarks.end(), [&](const QByteArray &m) { return line.contains(m); }))
                ++notes[line.left(120)];
        }
        for (const auto &[line, count] : notes)
            std::printf("service log (%d×): %s\n", count, line.constData());
        // The guests' phones their debt held (requests and new connections
        // waiting for the refill): what a slow call with the crowd's thread
        // idle and the service's loop turning waited behind.
        if (!holdLines.second.isEmpty()) {
            const QList<QByteArray> before = holdLines.first.split(' ');
            const QList<QByteArray> after = holdLines.second.split(' ');
            auto field = [](const QList<QByteArray> &f, int i) { return i < f.size() ? f[i].toLongLong() : 0; };
            std::printf(
                "guests' phones held for their address's debt during the evening: %lld holds, %lld of 250 ms or "
                "more, %lld of 1 s or more, %lld of 5 s or more, the longest %.1f s\n",
                field(after, 5) - field(before, 5), field(after, 1) - field(before, 1),
                field(after, 2) - field(before, 2), field(after, 3) - field(before, 3), double(field(after, 4)) / 1000);
        }
        // DiskSync's counts: the last line before the evening taken from the last one.
        if (!syncLines.second.isEmpty()) {
            const QList<QByteArray> before = syncLines.first.split(' ');
            const QList<QByteArray> after = syncLines.second.split(' ');
            const char *const names[] = {"syncs of the WAL", "answers waiting for their sync to start",
                                         "answers waiting for the service's thread after their sync"};
            for (int i = 0; i < 3 && i + 1 < after.size(); ++i) {
                std::map<int, qint64> counts;
                auto take = [&counts](const QByteArray &field, int sign) {
                    if (field == "-")
                        return;
                    for (const QByteArray &pair : field.split(',')) {
                        const qsizetype colon = pair.indexOf(':');
                        if (colon > 0)
                            counts[pair.left(colon).toInt()] += sign * pair.mid(colon + 1).toLongLong();
                    }
                };
                take(after.at(i + 1), 1);
                if (i + 1 < before.size())
                    take(before.at(i + 1), -1);
                qint64 n = 0;
                for (const auto &[ms, c] : counts)
                    n += c;
                auto quantile = [&](double q) {
                    qint64 seen = 0;
                    const qint64 rank = std::max<qint64>(1, qint64(std::ceil(q * double(n))));
                    for (const auto &[ms, c] : counts) {
                        seen += c;
                        if (seen >= rank)
                            return ms;
                    }
                    return -1;
                };
                int longest = -1;
                qint64 over100 = 0;
                for (const auto &[ms, c] : counts) {
                    if (c > 0)
                        longest = ms;
                    if (ms >= 100)
                        over100 += c;
                }
                std::printf("%s during the evening: %lld, p50 %d ms, p99 %d ms, longest %d ms, %lld of 100 ms or more\n",
                            names[i], qlonglong(n), n ? quantile(0.5) : -1, n ? quantile(0.99) : -1, longest,
                            qlonglong(over100));
            }
        }
        std::printf("service thread stalls of 100 ms or more during the evening: %d, %.1f s in all, longest %.0f ms; meanwhile it ran "
                    "%.1f s, waited for a CPU %.1f s, was blocked %.1f s\n",
                    stalls, stallMs / 1000, longest, ranMs / 1000, waitedMs / 1000, blockedMs / 1000);
        // The ten longest, each with when it ended.
        std::stable_sort(longStalls.begin(), longStalls.end(), [](const QByteArray &a, const QByteArray &b) {
            return a.left(a.indexOf(' ')).toInt() > b.left(b.indexOf(' ')).toInt();
        });
        for (const QByteArray &line : longStalls.mid(0, 10))
            std::printf("  stall %s\n", line.constData());
    }
    const double serviceCpu = serviceAfter.cpuSeconds - serviceBefore.cpuSeconds;
    // The hostile phone's thread is counted apart: its CPU time stays in the
    // process's once it ended, its wait for a CPU does not.
    const double parentCpu = parentAfter.cpuSeconds - parentBefore.cpuSeconds - hostileCpu.cpuSeconds;
    const double serviceWait = serviceAfter.waitSeconds - serviceBefore.waitSeconds;
    const double parentWait = parentAfter.waitSeconds - parentBefore.waitSeconds;
    std::printf("service: peak RSS %.1f MB, CPU %.1f s (%.0f%% of one CPU), %.1f s waiting for a CPU; "
                "guests and DJ app: CPU %.1f s (%.0f%%), %.1f s waiting for a CPU; load average %s\n",
                peakRss, serviceCpu, 100 * serviceCpu / eveningSeconds, serviceWait, parentCpu,
                100 * parentCpu / eveningSeconds, parentWait, loadAverage().constData());
    std::printf("service RSS, largest of the samples every 250 ms: %.1f MB before the attack, %.1f MB during it, "
                "%.1f MB after it\n",
                rssBefore, rssDuring, rssAfter);
    {
        const char *const names[] = {"the crowd's (300 phones)", "the DJ's machine's", "the DJ app's"};
        std::printf("this program's threads, CPU / waiting for a CPU:");
        for (size_t i = 0; i < ownTids.size(); ++i)
            std::printf(" %s %.1f / %.1f s;", names[i], ownAfter[i].cpuSeconds - ownBefore[i].cpuSeconds,
                        ownAfter[i].waitSeconds - ownBefore[i].waitSeconds);
        std::printf("\n");
    }
    if (djTid > 0) {
        std::printf("the DJ's lane's thread: CPU %.1f s (%.1f%% of one CPU), waited for a CPU %.1f s in all, over the "
                    "evening",
                    djCpuEnd - djCpuBefore, 100 * (djCpuEnd - djCpuBefore) / eveningSeconds, djEnd.waitSeconds);
        if (djCpuAtAttack >= 0 && djCpuAfterAttack >= 0 && attackEndMs > attackStartMs)
            std::printf(", %.1f s (%.1f%%) during the attack", djCpuAfterAttack - djCpuAtAttack,
                        100 * (djCpuAfterAttack - djCpuAtAttack) / ((attackEndMs - attackStartMs) / 1000));
        std::printf("\n");
    }
    double hostileShare = -1; // % of what the venue's lane could run during the attack
    if (attackEndMs > attackStartMs && venueAfterAttack.cpuSeconds > 0) {
        // What the phones (the attack's addresses and the crowd) took of the
        // venue's lane: all its addresses together are promised half of what
        // it could run.
        const double seconds = (attackEndMs - attackStartMs) / 1000;
        const double ran = venueAfterAttack.cpuSeconds - venueAtAttack.cpuSeconds;
        const double waited = venueAfterAttack.waitSeconds - venueAtAttack.waitSeconds;
        std::printf(
            "the venue's lane's thread during the attack: CPU %.1f s (%.1f%% of one CPU), waited for a CPU %.1f s; "
            "%.1f%% of the time it could run\n",
            ran, 100 * ran / seconds, waited, 100 * ran / std::max(1e-9, seconds - waited));
        if (hostileChargedAtAttack >= 0 && hostileChargedAfterAttack >= hostileChargedAtAttack) {
            const double charged = double(hostileChargedAfterAttack - hostileChargedAtAttack) / 1e9;
            hostileShare = 100 * charged / std::max(1e-9, seconds - waited);
            std::printf(
                "the hostile addresses (127.0.200.x) were charged %.1f s of the venue's lane during the attack: "
                "%.1f%% of the time it could run (promised: 50%% ± 5)\n",
                charged, hostileShare);
        }
    }
    // The honest phone: over the evening and during the attack.
    std::vector<double> honestAll, honestAttack;
    int honestSlow = 0, honestResent = 0, honestFailed = 0;
    for (const HonestPhone::Call &c : honestCalls) {
        const bool during
            = attackStartMs < 0 || (c.sentAt >= attackStartMs && (attackEndMs < 0 || c.sentAt <= attackEndMs));
        if (c.status == 0) {
            honestFailed += during ? 1 : 0;
            continue;
        }
        honestAll.push_back(c.ms);
        if (!during)
            continue;
        honestAttack.push_back(c.ms);
        honestSlow += c.ms >= 250 ? 1 : 0;
        honestResent += c.connectMs >= 1000 ? 1 : 0;
    }
    if (!o.hostile.isEmpty())
        std::printf(
            "the honest phones (127.0.250.1 to .%d, each a fresh connection every %d ms for one read of the event): "
            "%zu calls, p50 "
            "%.1f ms, p99 %.1f ms, max %.1f ms; during the attack %zu calls, p50 %.1f ms, p99 %.1f ms, max %.1f ms, "
            "%d of 250 ms or more, %d whose connection took 1 s or more (a connection request sent again), %d "
            "failed\n",
            kHonestPhones, kHonestGapMs, honestAll.size(), percentile(honestAll, 0.5), percentile(honestAll, 0.99),
            percentile(honestAll, 1.0), honestAttack.size(), percentile(honestAttack, 0.5),
            percentile(honestAttack, 0.99), percentile(honestAttack, 1.0), honestSlow, honestResent, honestFailed);

    // Lost: acknowledged but not stored or not in the DJ's lists. A write
    // whose connection was cut before its answer may be stored all the same:
    // counted apart, not lost.
    const qint64 requestsAcked = f.newRequests + h.newRequests;
    const qint64 votesAcked = f.votes + h.votes;
    const int dropped = missingAtDj + int(std::max<qint64>(0, requestsAcked - storedRequests))
        + int(std::max<qint64>(0, votesAcked - storedVotes)) + int(std::max<qint64>(0, f.messages - storedMessages));
    const int unanswered = int(std::max<qint64>(0, storedRequests - requestsAcked)
                               + std::max<qint64>(0, storedVotes - votesAcked)
                               + std::max<qint64>(0, storedMessages - f.messages));
    // A quiet evening keeps its goal of 100 ms for the guests; under attack they may wait up to 250 ms.
    const double routeGoal = o.hostile.isEmpty() ? 100 : 250;
    const bool routesOk = std::max(worstP99, worstAttackP99) < routeGoal;
    const bool honestOk = o.hostile.isEmpty()
                          || !honestAttack.empty() && percentile(honestAttack, 0.99) < routeGoal && honestResent == 0
                                 && honestFailed == 0;
    const bool djOk = djAttackP99 < 100 && djAttackFailed == 0 && !djLatencies.empty();
    const bool recoveryOk = recoveryMs <= 2000;
    const bool liveOk = percentile(live, 0.99) < 100 && percentile(liveAttack, 0.99) < 100 && missingAtConsole == 0;
    const bool writesOk = dropped == 0 && !f.acks.empty() && storedRequests >= 0;
    // Under attack: while it lasts and after it (the library's import before it is not the attack's);
    // a quiet evening: the peak of the whole run.
    const double rssGoalMb = attacked ? std::max(rssDuring, rssAfter) : peakRss;
    const bool rssOk = rssGoalMb > 0 && rssGoalMb < 200;
    auto verdict = [](bool ok) { return ok ? "PASS" : "FAIL"; };
    std::printf("\ngoals%s:\n", attacked ? " (\"attack\": from its start to its end)" : "");
    std::printf("  the DJ's calls p99 < 100 ms during the attack       %s (%.1f ms during it, %.1f ms over the evening; "
                "%d failed during it, %d in all)\n",
                verdict(djOk), djAttackP99, djWorstP99, djAttackFailed, djFailed);
    if (attackEndMs >= 0)
        std::printf("  the DJ's calls back under 100 ms within 2 s after it %s (%.2f s)\n", verdict(recoveryOk),
                    recoveryMs / 1000);
    else
        std::printf("  the DJ's calls back under 100 ms within 2 s after it -    (%s)\n",
                    attacked ? "the attack lasted to the end" : "no attack");
    std::printf("  honest guests' routes p99 < %.0f ms                  %s (worst route %.1f ms over the evening, "
                "%.1f ms during the attack)\n",
                routeGoal, verdict(routesOk), worstP99, worstAttackP99);
    if (hostileShare >= 0)
        std::printf("  the hostile addresses within 50 %% ± 5 of the lane %s (%.1f%%)\n", verdict(hostileShare <= 55),
                    hostileShare);
    if (!o.hostile.isEmpty())
        std::printf(
            "  the honest phones p99 < %.0f ms, none resent         %s (%.1f ms during the attack; %d connection "
            "requests sent again, %d failed)\n",
            routeGoal, verdict(honestOk), percentile(honestAttack, 0.99), honestResent, honestFailed);
    std::printf("  live update to the DJ p99 < 100 ms                  %s (%.1f ms over the evening, %.1f ms during "
                "the attack, at the DJ's console)\n",
                verdict(liveOk), percentile(live, 0.99), percentile(liveAttack, 0.99));
    std::printf("  service RSS < 200 MB%s %s (%.1f MB; peak of the run %.1f MB)\n",
                attacked ? " during and after the attack  " : " over the evening              ", verdict(rssOk), rssGoalMb,
                peakRss);
    std::printf("  no acknowledged write lost                          %s (%d acknowledged, %d missing; %d stored "
                "whose answer was cut)\n",
                verdict(writesOk), int(f.acks.size() + h.newRequests + h.votes), dropped, unanswered);
    std::fflush(stdout);
    if (o.writesOnly)
        return writesOk && rssOk ? 0 : 1;
    return routesOk && honestOk && djOk && recoveryOk && liveOk && writesOk && rssOk ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--serve"))) {
        // The service's own loop, as jukora-service runs it (Qt's for comparison).
        if (!args.contains(QStringLiteral("--qt-dispatcher")))
            QCoreApplication::setEventDispatcher(new EpollDispatcher);
        QCoreApplication app(argc, argv);
        return serve(args);
    }
    if (const qsizetype burn = args.indexOf(QStringLiteral("--burn")); burn >= 0 && burn + 1 < args.size()) {
        // The DJ program beside the service (cpu-hog): one CPU's worth of
        // work on the service's CPU, at the same priority, until killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (const int cpu = args.at(burn + 1).toInt(); cpu >= 0)
            pinTo({cpu});
        volatile quint64 spin = 0;
        for (;;)
            spin = spin + 1;
    }
    if (const qsizetype stories = args.indexOf(QStringLiteral("--export-stories"));
        stories >= 0 && stories + 1 < args.size()) {
        // The DJ's app exporting story videos beside the service
        // (story-export): the app's own export of a 10-s story at 1080 × 1920
        // (bench_media's StoryExport10s, built beside this program), one
        // after another on the service's CPU, until killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (const int cpu = args.at(stories + 1).toInt(); cpu >= 0)
            pinTo({cpu});
        const QByteArray media
            = QFile::encodeName(QFileInfo(args.first()).absolutePath() + QStringLiteral("/bench_media"));
        for (;;) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::execl(media.constData(), media.constData(), "--benchmark_filter=StoryExport10s$", nullptr);
                ::_exit(127);
            }
            int status = 0;
            if (child < 0 || ::waitpid(child, &status, 0) < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
                return 2;
        }
    }
    const std::optional<Options> options = parse(args);
    if (!options) {
        std::fprintf(stderr,
                     "usage: bench_service_load [--seconds 600] [--guests 300] [--song-seconds 210] "
                     "[--burst-seconds 20] [--ramp-seconds 30] [--quiet-minutes 10] [--seed 1] [--data-dir DIR] "
                     "[--library 50000] [--searchers 0.3] [--hostile MODE] [--attack-from S] [--attack-until S] "
                     "[--writes-only] [--qt-dispatcher] [--dj-normal-priority] [--no-lane-gate] "
                     "[--service-cpus 1] [--neighbour WHO]\n  MODE: %s\n  WHO: %s\n",
                     qPrintable(kHostileModes.join(QLatin1Char('|'))), qPrintable(kNeighbours.join(QLatin1Char('|'))));
        return 2;
    }
    raiseFileLimit();
    // Before any thread starts, so that all of this process's threads stay off the service's CPU.
    const QList<int> cpus = allowedCpus();
    const int serviceCpus = options->serviceCpus;
    if (cpus.size() > serviceCpus)
        pinTo(cpus.mid(serviceCpus));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.info=false;default.debug=false");
    QGuiApplication app(argc, argv);
    return runEvening(*options, QCoreApplication::applicationFilePath(), cpus);
}
