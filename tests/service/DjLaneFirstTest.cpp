// The DJ's lane comes first (the venue's lane steps aside for it: LaneGate)
// without handing the phones' lane to the DJ's other programs, its writes
// reach the disk without waiting for a sync of the guests' writes, its
// request lists are not held back by a flood of messages, and the phones'
// share of the venue's thread is a share of what that thread could run.

#include "Cpus.h"
#include "RawClients.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/LaneGate.h"
#include "service/PushPacer.h"
#include "service/ServiceContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A thread's time on a CPU and its time waiting for one
// (/proc/<pid>/task/<tid>/schedstat).
struct RunAndWait {
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

RunAndWait schedstatOf(qint64 pid, qint64 tid)
{
    QFile file(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() < 2 ? RunAndWait {} : RunAndWait {fields[0].toLongLong(), fields[1].toLongLong()};
}

// Of the time the thread wanted a CPU since `from`, the share it ran.
double shareSince(const RunAndWait &from, const RunAndWait &to)
{
    const double run = double(to.runNs - from.runNs);
    const double wanted = run + double(to.waitNs - from.waitNs);
    return wanted > 0 ? run / wanted : 0;
}

// Every thread of the process on `cpu` (threads it starts later inherit it).
void pinProcess(qint64 pid, int cpu)
{
    const cpu_set_t set = jukora::test::onlyCpu(cpu);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(pid_t(task.toInt()), sizeof set, &set);
}

// Clients that keep `depth` health checks always asked on one connection
// each, from `from` (one address each) to `to`; ask() sends what was
// answered again.
class HealthAskers {
public:
    HealthAskers(quint16 port, const QList<QByteArray> &from, const char *to, int depth)
        : m_request("GET /api/health HTTP/1.1\r\nHost: " + QByteArray(to) + "\r\n\r\n")
        , m_depth(depth)
    {
        for (const QByteArray &address : from)
            m_clients.push_back({std::make_unique<NativeClient>(port, address.constData(), 0, to), 0, {}});
    }
    bool connected() const
    {
        return std::all_of(m_clients.cbegin(), m_clients.cend(), [](const Client &c) { return c.socket->connected(); });
    }
    void ask()
    {
        for (Client &c : m_clients) {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::recv(c.socket->fd(), buffer, sizeof buffer, 0)) > 0) {
                const QByteArray text = c.tail + QByteArray(buffer, int(n));
                c.asked -= int(text.count("HTTP/1.1 "));
                c.tail = text.right(8);
                if (c.tail.contains("HTTP/1.1 "))
                    c.tail.clear();
            }
            for (; c.asked < m_depth; ++c.asked)
                ::send(c.socket->fd(), m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL);
        }
    }

private:
    struct Client {
        std::unique_ptr<NativeClient> socket;
        int asked = 0;
        QByteArray tail; // a status line cut between reads
    };
    QByteArray m_request;
    int m_depth;
    std::vector<Client> m_clients;
};

// Event e1 in the harness, without caps on a guest's requests or messages.
void openEventWithoutCaps(ServiceHarness &h, const QString &token)
{
    h.createEvent(token, "e1");
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences",
                     {{"maxRequestsPerGuest", 0}, {"maxVotesPerGuest", 0}, {"messageCooldownSeconds", 0}}, token)
                  .status,
              200);
}

// A guest's message to e1 in the harness; its status.
int guestMessage(ServiceHarness &h, const QString &content)
{
    return h
        .send("POST", "/api/guest/events/e1/messages",
              {{"content", content}, {"guestName", "G"}, {"deviceId", "device-aaaa"}, {"sessionId", "session-a"}})
        .status;
}

QByteArray guestPost(const QByteArray &path, const QJsonObject &body, const char *host)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace

// A busy program in the service's own session (or control group) pinned
// with the service to one CPU: the venue's lane, at the process's own
// priority, runs as large a share of the time it wants the CPU as the busy
// program does (the system shares that group's CPU by priority; a lowered
// lane got a tenth). Measured by the threads' run and run-queue times, not by
// the clock; phones keep the venue's lane busy meanwhile.
TEST(DjLaneFirst, TheVenuesLaneKeepsItsShareBesideABusyProgramOfItsSession)
{
    const int cpu = jukora::test::lastAllowedCpu();
    ASSERT_GE(cpu, 0);
    // Both children of this test: one session, one group.
    ServiceProcess service {{QStringLiteral("--venue-address"), QStringLiteral("127.0.0.2")}};
    ASSERT_NE(service.port(), 0) << service.output().toStdString();
    pinProcess(service.pid(), cpu);
    QProcess sibling;
    startBusyLoop(sibling);
    ASSERT_TRUE(sibling.waitForStarted());
    auto stopSibling = qScopeGuard([&] {
        sibling.kill();
        sibling.waitForFinished();
    });
    pinProcess(sibling.processId(), cpu);

    // Phones from eight addresses, each with a few health checks always asked.
    QList<QByteArray> addresses;
    for (int i = 0; i < 16; ++i)
        addresses << "127.0.0." + QByteArray::number(10 + i);
    HealthAskers phones(service.port(), addresses, "127.0.0.2", 16);
    ASSERT_TRUE(phones.connected());
    phones.ask();
    QThread::msleep(50);
    const RunAndWait venueFrom = schedstatOf(service.pid(), service.pid());
    const RunAndWait siblingFrom = schedstatOf(sibling.processId(), sibling.processId());
    // Until the venue's lane has run a fifth of a second.
    spinEventLoop([&] {
        phones.ask();
        return schedstatOf(service.pid(), service.pid()).runNs - venueFrom.runNs >= 200'000'000;
    });
    const RunAndWait venueTo = schedstatOf(service.pid(), service.pid());
    const RunAndWait siblingTo = schedstatOf(sibling.processId(), sibling.processId());
    ASSERT_GE(venueTo.runNs - venueFrom.runNs, 200'000'000) << "the venue's lane never got to run";
    const double venue = shareSince(venueFrom, venueTo);
    const double busy = shareSince(siblingFrom, siblingTo);
    EXPECT_GE(venue, busy / 2) << "the venue's lane ran " << venue
                               << " of the time it wanted the CPU, the busy program " << busy;
}

// Both lanes busy on one CPU, with the service's own settings: the DJ's
// lane works on a request without end, the phones keep the venue's lane
// busy (each of their requests takes 2 ms of its thread). The venue's lane
// first steps aside for the 50 ms it starts with saved up, and from then
// on nine times as long as it runs itself (the DJ's share of nine tenths).
// Measured against the venue's lane's own thread time, which a busy machine
// does not stretch: a step that overran is paid back by the next ones.
TEST(DjLaneFirst, TheVenuesLaneStepsAsideNineTimesAsLongAsItRuns)
{
    constexpr qint64 kMs = 1'000'000;
    constexpr qint64 kPhoneRequestNs = 2 * kMs;
    const cpu_set_t allowed = jukora::test::allowedCpus();
    const int cpu = jukora::test::firstAllowedCpu();
    ASSERT_GE(cpu, 0);
    // This thread (the venue's lane) and the threads it starts (the DJ's).
    ASSERT_TRUE(jukora::test::pinThreadTo(cpu));
    auto unpin = qScopeGuard([&] { ::sched_setaffinity(0, sizeof allowed, &allowed); });
    std::atomic<bool> djWorks {false};
    std::atomic<bool> djDone {false};
    const QThread *venueLane = QThread::currentThread();
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.beforeRequest = [&](const HttpRequest &) {
        if (QThread::currentThread() == venueLane) {
            const ThreadCpuTimer ran;
            while (ran.elapsedNs() < kPhoneRequestNs) { }
            return;
        }
        djWorks = true;
        QElapsedTimer worked;
        worked.start();
        while (!djDone.load() && worked.elapsed() < jukora::test::kGiveUpMs) { }
    };
    ServiceHarness h(config);
    const LaneGate *gate = h.service().laneGate();
    ASSERT_NE(gate, nullptr);
    const auto endDjsWork = qScopeGuard([&] { djDone = true; });
    NativeClient dj(h.service().port(), "127.0.0.1", 0, "127.0.0.1");
    ASSERT_TRUE(dj.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Without a turn of the venue's loop meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (!djWorks.load() && waited.elapsed() < jukora::test::kGiveUpMs)
        QThread::msleep(1);
    ASSERT_TRUE(djWorks.load());

    spinEventLoop([&] { return gate->stepsAside() > 0; });
    const qint64 first = gate->steppedAsideNs();
    EXPECT_GE(first, 45 * kMs) << "the first step aside took " << first << " ns";
    EXPECT_LT(first, 1000 * kMs) << "the first step aside took " << first << " ns";

    HealthAskers phones(h.service().port(), {"127.0.0.10", "127.0.0.11"}, "127.0.0.2", 2);
    ASSERT_TRUE(phones.connected());
    const qint64 steppedBefore = gate->steppedAsideNs();
    const ThreadCpuTimer ran;
    spinEventLoop([&] {
        phones.ask();
        return ran.elapsedNs() >= 100 * kMs;
    });
    const qint64 ranNs = ran.elapsedNs();
    const qint64 steppedNs = gate->steppedAsideNs() - steppedBefore;
    const double times = double(steppedNs) / double(ranNs);
    EXPECT_GE(times, 7) << "stepped aside " << steppedNs << " ns while it ran " << ranNs << " ns";
    EXPECT_LE(times, 11) << "stepped aside " << steppedNs << " ns while it ran " << ranNs << " ns";
    djDone = true;
    EXPECT_TRUE(dj.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
}

// A flood of guests' writes keeps the store's sync busy; here the sync that
// covers them is held. The DJ's write made meanwhile is answered while that
// sync still waits: a sync of its own started at once, beside it (covering
// the guests' writes made before it too, which may be answered with it).
// Everything answered is stored.
TEST(DjLaneFirst, TheDjsWriteIsOnDiskWhileTheGuestsSyncIsHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<int> started {0};
    std::atomic<int> held {-1}; // the sync of this number waits while `holding`
    std::atomic<bool> holding {false};
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.beforeDiskSync = [&] {
        const int n = ++started;
        while (n == held && holding)
            QThread::msleep(1);
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    openEventWithoutCaps(h, dj.accessToken);
    holding = true;
    held = started + 1;
    auto release = qScopeGuard([&] { holding = false; });

    // The flood: requests from the venue network, each waiting for its sync.
    std::vector<std::unique_ptr<NativeClient>> guests;
    for (int i = 0; i < 5; ++i) {
        guests.push_back(std::make_unique<NativeClient>(h.service().port(), "127.0.0.3", 0, "127.0.0.2"));
        const QByteArray device = "device-flood-" + QByteArray::number(i);
        ASSERT_TRUE(guests.back()->sendAll(guestPost("/api/guest/events/e1/requests",
                                                     {{"title", "Flood " + QString::number(i)},
                                                      {"artist", "Band"},
                                                      {"deviceId", QString::fromLatin1(device)},
                                                      {"sessionId", QString::fromLatin1(device + "-s")}},
                                                     "127.0.0.2")));
    }
    spinEventLoop([&] { return started >= held; });
    ASSERT_GE(started.load(), held.load()) << "the guests' sync began";

    // The DJ's write, from the DJ's machine.
    QTcpSocket djSocket;
    djSocket.connectToHost(QHostAddress::LocalHost, h.service().port());
    ASSERT_TRUE(djSocket.waitForConnected(jukora::test::kGiveUpMs));
    const QByteArray nowPlaying
        = QJsonDocument(QJsonObject {{"title", "Track"}, {"artist", "Headliner"}}).toJson(QJsonDocument::Compact);
    djSocket.write("POST /api/events/e1/now-playing HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                   + dj.accessToken.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(nowPlaying.size()) + "\r\n\r\n" + nowPlaying);
    QByteArray djReply;
    spinEventLoop([&] {
        djReply += djSocket.readAll();
        return djReply.contains("\r\n\r\n");
    });
    EXPECT_TRUE(djReply.startsWith("HTTP/1.1 200")) << djReply.toStdString();
    EXPECT_TRUE(holding.load());
    EXPECT_EQ(started.load(), held + 1) << "one sync beside the held one";

    holding = false;
    for (auto &guest : guests)
        EXPECT_TRUE(guest->waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 201"); }));
    Database &db = h.service().database();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests WHERE title LIKE 'Flood %'")).toInt(), 5);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT now_title FROM events WHERE id = 'e1'")).toString(),
              QStringLiteral("Track"));
}

// Each kind of the DJ's lists has its own share of the thread: with the
// message lists' share spent (a flood of messages; here a share so small
// that every push after the first waits), a guest's request still reaches
// the console at once, while the next message list waits.
TEST(DjLaneFirst, AMessageFloodDoesNotHoldBackTheRequestLists)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.listPushShare = 1e-9;
    config.listPushBurstMs = 0;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    openEventWithoutCaps(h, dj.accessToken);
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    ASSERT_EQ(guestMessage(h, "first"), 201);
    ASSERT_TRUE(console.waitEvent(QStringLiteral("new-message")).has_value());
    ASSERT_EQ(guestMessage(h, "second"), 201); // its list waits for the messages' share

    ASSERT_EQ(h.send("POST", "/api/guest/events/e1/requests",
                     {{"title", "Song"}, {"artist", "Band"}, {"deviceId", "device-bbbb"}, {"sessionId", "session-b"}})
                  .status,
              201);
    const std::optional<QJsonValue> requests = console.waitEvent(QStringLiteral("new-request"));
    ASSERT_TRUE(requests.has_value()) << "the request list waited for the messages' share";
    EXPECT_EQ(requests->toObject().value("requests").toArray().size(), 1);
    for (const QString &frame : console.frames())
        EXPECT_FALSE(frame.contains(QStringLiteral("second"))) << "the second message list went out at once";
}

// A message list of B bytes holds the event's next message push back
// B / kMessageListBytesPerSecond beyond the interval; a lone change after
// that goes out at once.
TEST(DjLaneFirst, ALargeListHoldsItsNextPushBack)
{
    PushPacer pacer(30);
    EXPECT_EQ(pacer.changed(QStringLiteral("e1"), 1000), 0);
    pacer.sent(QStringLiteral("e1"), 1000, 500);
    EXPECT_EQ(pacer.changed(QStringLiteral("e1"), 1010), 520);
    EXPECT_EQ(pacer.changed(QStringLiteral("e1"), 1020), std::nullopt) << "rides on the push that is due";
    pacer.sent(QStringLiteral("e1"), 1530);
    EXPECT_EQ(pacer.changed(QStringLiteral("e1"), 1540), 20);
    pacer.sent(QStringLiteral("e1"), 1560);
    EXPECT_EQ(pacer.changed(QStringLiteral("e1"), 5000), 0);
    EXPECT_EQ(pacer.changed(QStringLiteral("e2"), 5000), 0) << "another event is paced apart";
}

// The hold the service gives a message list it pushes: one of 2 MiB
// holds the event's next message list back about half a second (at
// 4 MiB a second), one of 1 MiB not at all. In-process, with the pushes'
// clocks stopped (only the hold decides when the next list is due, and a
// push costs its budget nothing): a message written after a list of more
// than 2 MiB went out reaches the console no sooner than that.
TEST(DjLaneFirst, AMessageListOfTwoMiBHoldsTheNextOneAboutHalfASecond)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    EXPECT_EQ(ServiceContext::messageListHoldMs(kMiB), 0);
    EXPECT_EQ(ServiceContext::messageListHoldMs(kMiB + 4), 250);
    EXPECT_EQ(ServiceContext::messageListHoldMs(2 * kMiB), 500);

    ServiceConfig config = ServiceHarness::testConfig();
    config.listPushClockMs = [] { return qint64(1'000'000); };
    config.listPushThreadCpuNs = [] { return qint64(0); };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    openEventWithoutCaps(h, dj.accessToken);
    Database &db = h.service().database();
    {
        // 2 MiB of text in 2,048 messages: read whole for the first list.
        const QString text(1024, QLatin1Char('m'));
        Database::Transaction tx(db);
        for (int i = 0; i < 2048; ++i)
            db.insert(QStringLiteral("INSERT INTO messages (event_id, content, created_at, session_id, device_id, "
                                     "created_ms) VALUES ('e1', ?, '2026-01-01', 'session-old', 'device-old', ?)"),
                      {text, i});
        tx.commit();
    }
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    ASSERT_EQ(guestMessage(h, "first"), 201);
    const std::optional<QJsonValue> large = console.waitEvent(QStringLiteral("new-message"));
    ASSERT_TRUE(large.has_value());
    ASSERT_EQ(large->toObject().value("messages").toArray().size(), 2049);

    QElapsedTimer written;
    written.start();
    ASSERT_EQ(guestMessage(h, "second"), 201);
    const std::optional<QJsonValue> next = console.waitEvent(QStringLiteral("new-message"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->toObject().value("messages").toArray().size(), 2050);
    EXPECT_GE(written.elapsed(), 500) << "the list of more than 2 MiB held the next one back";
}

// The thread's wait for a CPU as the system counts it, by which the
// addresses' share shrinks on a busy machine: a thread spinning on one CPU
// beside a second spinner pinned to the same CPU waits at least as long as
// that spinner ran meanwhile, whatever else the machine runs (there it
// waits three times as long as it runs itself: its nice is 5 above the
// other spinner's, which is the process's own, whatever the suite was
// started at). Counted in the threads' own CPU time, never the clock's.
TEST(DjLaneFirst, TheThreadsWaitForACpuIsReadFromTheSystem)
{
    ASSERT_GE(AddressCosts::threadWaitNs(), 0) << "the system keeps no run-queue wait here";
    const int cpu = jukora::test::firstAllowedCpu();
    ASSERT_GE(cpu, 0);

    std::atomic<int> phase {0}; // 1: the spinner beside runs, 2: it is measured, 3: done
    qint64 besideRanNs = 0;
    std::thread beside([&] {
        if (!jukora::test::pinThreadTo(cpu))
            return;
        phase = 1;
        qint64 from = -1;
        const ThreadCpuTimer ran;
        while (phase.load() != 3 && ran.elapsedMs() < 60'000) {
            if (from < 0 && phase.load() == 2)
                from = ran.elapsedNs();
        }
        besideRanNs = from < 0 ? 0 : ran.elapsedNs() - from;
    });
    while (phase.load() == 0)
        std::this_thread::yield();
    qint64 waitedNs = 0;
    qint64 ranNs = 0;
    std::thread([&] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        if (!jukora::test::pinThreadTo(cpu) || errno != 0
            || ::setpriority(PRIO_PROCESS, id_t(::gettid()), qMin(nice + 5, 19)) != 0)
            return;
        const qint64 waited = AddressCosts::threadWaitNs();
        const ThreadCpuTimer ran;
        phase = 2;
        while (ran.elapsedNs() < 100'000'000) { }
        waitedNs = AddressCosts::threadWaitNs() - waited;
        ranNs = ran.elapsedNs();
        phase = 3;
    }).join();
    phase = 3;
    beside.join();
    ASSERT_GT(ranNs, 0) << "the spinner could not be pinned or lowered";
    ASSERT_GT(besideRanNs, 0);
    EXPECT_GE(double(waitedNs), 0.8 * double(besideRanNs))
        << "waited " << waitedNs << " ns, ran " << ranNs << " ns, while the spinner beside ran " << besideRanNs
        << " ns";
}

// What the addresses together may spend is their share of the time the
// venue's thread could run: while it waits for a CPU half of each second
// (a busy machine), two spending addresses get a quarter of the rest each,
// not of the clock; once it waits no more, their whole shares again.
TEST(DjLaneFirst, TheAddressesShareWhatTheThreadCouldRun)
{
    AddressCosts::Limits limits;
    limits.cpuMsPerSecond = 250;
    limits.cpuBurstMs = 10;
    limits.sharedCpuMsPerSecond = 500;
    qint64 waitedNs = 0;
    struct Case {
        const char *what;
        qint64 waitedMsPerSecond;
        qint64 refillUs;
    };
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "the thread's wait watched" : "not watched");
        AddressCosts costs(limits);
        waitedNs = 0; // a thread that never waited yet
        if (watched)
            costs.setThreadWait([&] { return waitedNs; });
        qint64 now = 0;
        for (const Case &c : {Case {"an idle machine", 0, 250'000}, Case {"a busy machine", 500, 125'000},
                              Case {"a machine that takes nearly all", 990, 25'000}, Case {"idle again", 0, 250'000}}) {
            SCOPED_TRACE(c.what);
            costs.charge(QStringLiteral("a"), 1'000, now);
            costs.charge(QStringLiteral("b"), 1'000, now);
            now += 1'000;
            waitedNs += c.waitedMsPerSecond * 1'000'000;
            EXPECT_EQ(costs.refillUsPerSecond(now), watched ? c.refillUs : 250'000);
        }
    }
}

// Only the thread's wait since the last recount shrinks the share: what it
// waited before the costs were counted at all (a service that started on a
// busy machine), or across a recount whose read failed, is not taken as
// that second's.
TEST(DjLaneFirst, OnlyTheWaitSinceTheLastRecountShrinksTheShare)
{
    AddressCosts::Limits limits;
    limits.cpuMsPerSecond = 250;
    limits.cpuBurstMs = 10;
    limits.sharedCpuMsPerSecond = 500;
    struct Recount {
        qint64 waitedMs; // the thread's wait in all as read then (-1: the read failed)
        qint64 refillUs;
    };
    const struct {
        const char *what;
        std::vector<Recount> recounts; // one a second
    } cases[] {
        {"waited 5 s before the first", {{5'000, 250'000}, {5'000, 250'000}, {5'500, 125'000}}},
        {"a read failed between", {{0, 250'000}, {-1, 250'000}, {300, 250'000}, {800, 125'000}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AddressCosts costs(limits);
        qint64 waitedNs = 0;
        costs.setThreadWait([&] { return waitedNs; });
        qint64 now = 0;
        for (const Recount &r : c.recounts) {
            waitedNs = r.waitedMs < 0 ? -1 : r.waitedMs * 1'000'000;
            EXPECT_EQ(costs.refillUsPerSecond(now), r.refillUs) << "at " << now << " ms";
            now += 1'000;
        }
    }
}
