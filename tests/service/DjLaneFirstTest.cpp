// The DJ's lane comes first: its thread runs before the venue's when both
// want one CPU, its writes reach the disk without waiting for a sync of the
// guests' writes, its request lists are not held back by a flood of
// messages, and the phones' share of the venue's thread is a share of what
// that thread could run.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/PushPacer.h"
#include "service/ServiceContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct ThreadPriority {
    QByteArray name;
    int nice = 0;
    int policy = -1;
};

// Every thread of the process: its name, nice value and scheduling policy
// (/proc/<pid>/task/<tid>/stat, fields 2, 19 and 41), by thread id.
QMap<qint64, ThreadPriority> threadsOf(qint64 pid)
{
    QMap<qint64, ThreadPriority> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' '); // from field 3 on
        if (open < 0 || fields.size() < 39)
            continue;
        threads.insert(task.toLongLong(),
                       {text.mid(open + 1, close - open - 1), fields[16].toInt(), fields[38].toInt()});
    }
    return threads;
}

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

// The executable in venue mode lowers the venue's lane (its main thread) by
// kVenueThreadNice and makes it a batch thread, without privileges; the
// DJ's lane and the store's threads keep the process's priority. Without a
// venue address nothing is lowered.
TEST(DjLaneFirst, TheVenuesLaneRunsBelowTheDjsLane)
{
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, 0); // the service inherits this test's
    ASSERT_EQ(errno, 0);
    {
        ServiceProcess venue {{QStringLiteral("--venue-address"), QStringLiteral("127.0.0.2")}};
        ASSERT_NE(venue.port(), 0) << venue.output().toStdString();
        const QMap<qint64, ThreadPriority> threads = threadsOf(venue.pid());
        ASSERT_TRUE(threads.contains(venue.pid()));
        const ThreadPriority main = threads.value(venue.pid());
        EXPECT_EQ(main.nice, qMin(19, base + ServiceConfig::kVenueThreadNice));
        EXPECT_EQ(main.policy, SCHED_BATCH);
        int own = 0;
        for (auto it = threads.cbegin(); it != threads.cend(); ++it) {
            if (!it->name.startsWith("jukora-service-")) // the DJ's lane, the store's copier
                continue;
            ++own;
            EXPECT_EQ(it->nice, base) << it->name.constData();
            EXPECT_EQ(it->policy, SCHED_OTHER) << it->name.constData();
        }
        EXPECT_GE(own, 1);
        EXPECT_EQ(venue.output().count(QStringLiteral("could not be")), 0) << venue.output().toStdString();
    }
    ServiceProcess alone;
    ASSERT_NE(alone.port(), 0) << alone.output().toStdString();
    const ThreadPriority main = threadsOf(alone.pid()).value(alone.pid());
    EXPECT_EQ(main.nice, base);
    EXPECT_EQ(main.policy, SCHED_OTHER);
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

namespace {

// The calling thread runs on `cpu` only.
bool pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

// The thread's wait for a CPU as the system counts it, by which the
// addresses' share shrinks on a busy machine: a thread spinning on one CPU
// beside a second spinner pinned to the same CPU waits at least as long as
// that spinner ran meanwhile, whatever else the machine runs (there it
// waits three times as long as it runs itself: its nice is 5, the other
// spinner's 0). Counted in the threads' own CPU time, never the clock's.
TEST(DjLaneFirst, TheThreadsWaitForACpuIsReadFromTheSystem)
{
    ASSERT_GE(AddressCosts::threadWaitNs(), 0) << "the system keeps no run-queue wait here";
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);

    std::atomic<int> phase {0}; // 1: the spinner beside runs, 2: it is measured, 3: done
    qint64 besideRanNs = 0;
    std::thread beside([&] {
        if (!pinTo(cpu))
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
        if (!pinTo(cpu) || ::setpriority(PRIO_PROCESS, id_t(::gettid()), 5) != 0)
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
