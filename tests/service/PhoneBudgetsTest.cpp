// What one phone can take from the room: the executable in venue mode
// (127.0.0.2 stands for the venue network; phones come from other loopback
// addresses) under one address's costly searches, pipelines, state flips,
// half-sent bodies and unread replies, while other addresses are served.
// Where the order of turns matters, the service is stopped (SIGSTOP) while
// the clients' bytes arrive, so that every request waits at once when it
// goes on again, however busy the machine is.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Turns.h"
#include "VenueThread.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/ConnectionLimits.h"
#include "service/EpollDispatcher.h"
#include "service/FairTurns.h"
#include "service/RefusalBrake.h"
#include "service/ServiceContext.h"
#include "service/ThreadCharge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <poll.h>
#include <thread>

namespace {

const QStringList kWords {QStringLiteral("Love"),   QStringLiteral("Night"), QStringLiteral("Dance"),
                          QStringLiteral("Heart"),  QStringLiteral("Fire"),  QStringLiteral("Summer"),
                          QStringLiteral("Golden"), QStringLiteral("Stars"), QStringLiteral("Dream")};

} // namespace

class PhoneBudgets : public ::testing::Test
{
protected:
    // It pings live sockets only after the tests' deadline: the test's phones
    // do not answer pings, and however slowly a busy machine runs a test, a
    // ping's timeout must not close a socket under it.
    ServiceProcess service {{QStringLiteral("--venue-address"), QStringLiteral("127.0.0.2"),
                             QStringLiteral("--ping-interval-ms"), QString::number(10 * jukora::test::kGiveUpMs)}};
    QString token;

    void SetUp() override
    {
        ASSERT_NE(service.port(), 0) << service.output().toStdString();
        token = signInAt(service.base(), QStringLiteral("dj@example.com")).accessToken;
        const auto created = httpRequest(service.base(), "POST", QStringLiteral("/api/events"),
                                         R"({"djName":"DJ","eventName":"Party","djPin":"1234","id":"e1"})", token);
        ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    }

    // A phone at `from` on the venue network.
    std::unique_ptr<NativeClient> phone(const char *from, int receiveBuffer = 0)
    {
        return std::make_unique<NativeClient>(service.port(), from, receiveBuffer, "127.0.0.2");
    }

    // In parts of 10,000, each answered well within a request's wait on a busy machine.
    void importTracks(int count)
    {
        for (int from = 0; from < count; from += 10'000) {
            QJsonArray tracks;
            for (int i = from; i < qMin(count, from + 10'000); ++i) {
                const QString title = kWords.at(i % 9) + QLatin1Char(' ') + kWords.at(i / 9 % 9) + QLatin1Char(' ')
                    + kWords.at(i / 81 % 9);
                tracks.append(QJsonObject {{"title", title},
                                           {"artist", kWords.at(i / 7 % 9) + QStringLiteral(" Band")},
                                           {"source", "rekordbox"},
                                           {"sourceId", QString::number(i)}});
            }
            const QByteArray body = QJsonDocument(QJsonObject {{"tracks", tracks}, {"libraryName", "Main"}}).toJson(QJsonDocument::Compact);
            QElapsedTimer took;
            took.start();
            const auto imported = httpRequest(service.base(), "POST", QStringLiteral("/api/events/e1/tracks"), body, token);
            // Status 0: no answer by the shared deadline, or the service closed
            // the connection (its log says which).
            ASSERT_EQ(imported.status, 200) << "tracks from " << from << ", after " << took.elapsed() << " ms: "
                                            << imported.raw.left(300).toStdString() << "\nservice log:\n"
                                            << service.output().right(2000).toStdString();
        }
    }

    // A phone at `from` joined to the live channel of e1 as `device`, its first ping answered.
    std::unique_ptr<NativeClient> joinLive(const char *from, const QByteArray &device)
    {
        auto socket = phone(from);
        EXPECT_TRUE(socket->sendAll(kUpgrade));
        EXPECT_TRUE(socket->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }));
        EXPECT_TRUE(socket->sendAll(webSocketText("40")
                                    + webSocketText(R"(42["join-guest",{"eventId":"e1","deviceId":")" + device
                                                    + R"(","sessionId":")" + device + R"("}])")
                                    + webSocketText("2probe")));
        EXPECT_TRUE(socket->waitFor([](const QByteArray &r) { return contains(r, "3probe"); }));
        return socket;
    }

    qint64 waveOfUnreadReplies();
    void warmFont();

    // The service takes no turn until go(): whatever is sent meanwhile waits at once.
    void hold() { ASSERT_EQ(::kill(pid_t(service.pid()), SIGSTOP), 0); }
    void go() { ASSERT_EQ(::kill(pid_t(service.pid()), SIGCONT), 0); }
};

namespace {

QByteArray searchFor(const QString &text)
{
    return "GET /api/guest/events/e1/tracks?q=" + QUrl::toPercentEncoding(text)
        + " HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
}

int answers(NativeClient &client)
{
    client.pump();
    return countOf(client.received, "HTTP/1.1 ");
}

// Waits (without the event loop: nothing else runs meanwhile) until the
// client's socket has something to read.
bool readable(NativeClient &client, int ms)
{
    pollfd ready {client.fd(), POLLIN, 0};
    return ::poll(&ready, 1, ms) == 1;
}

// Live sockets that send state flips as fast as the service takes them, a
// ping after every 99 flips, on a thread of their own until the flood is
// destroyed; `answered` counts the pings answered, so the frames handled are
// a hundred times that.
class FlipFlood {
public:
    static constexpr int kFramesPerProbe = 100;

    explicit FlipFlood(const std::vector<std::unique_ptr<NativeClient>> &sockets)
        : open(int(sockets.size()))
    {
        while (m_flips.size() < 256 * 1024) {
            for (int i = 0; i < kFramesPerProbe - 1; ++i)
                m_flips += webSocketText(i % 2 ? R"(42["guest-state",{"state":"active"}])"
                                               : R"(42["guest-state",{"state":"hidden"}])");
            m_flips += webSocketText("2probe");
        }
        for (const auto &client : sockets)
            m_fds.push_back({client->fd(), POLLOUT | POLLIN, 0});
        m_thread = std::thread([this] { run(); });
    }
    ~FlipFlood() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 handled() const { return qint64(answered) * kFramesPerProbe; }

    std::atomic<qint64> written = 0;
    std::atomic<int> answered = 0;
    std::atomic<int> open; // sockets the service has not closed

private:
    void run()
    {
        std::vector<qsizetype> offsets(m_fds.size(), 0);
        std::vector<QByteArray> tails(m_fds.size());
        while (!m_stop) {
            if (::poll(m_fds.data(), m_fds.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < m_fds.size(); ++i) {
                if (m_fds[i].revents & POLLIN) {
                    char buffer[65536];
                    const ssize_t n = ::recv(m_fds[i].fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        // A ping answer split between two reads is counted once whole.
                        const QByteArray seen = tails[i] + QByteArray(buffer, n);
                        answered += countOf(seen, "3probe");
                        tails[i] = seen.right(5);
                    } else if (n == 0) {
                        m_fds[i].fd = -1; // closed by the service: poll skips it
                        --open;
                    }
                }
                if (m_fds[i].fd >= 0 && (m_fds[i].revents & POLLOUT)) {
                    const ssize_t n = ::send(m_fds[i].fd, m_flips.constData() + offsets[i],
                                             size_t(m_flips.size() - offsets[i]), MSG_NOSIGNAL);
                    if (n > 0) {
                        offsets[i] = (offsets[i] + n) % m_flips.size();
                        written += n;
                    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                        m_fds[i].fd = -1;
                        --open;
                    }
                }
            }
        }
    }

    QByteArray m_flips;
    std::vector<pollfd> m_fds;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace

// The address's time: charged per request, paid back by the refill; an
// overdrawn address says for how long. Bodies and unsent replies per address.
TEST(AddressCosts, ChargesTimeAndHoldsSharesPerAddress)
{
    AddressCosts costs({/*cpuMsPerSecond*/ 100, /*cpuBurstMs*/ 50, /*bodyBytes*/ 1000, /*outputBytes*/ 100, /*maxKeys*/ 3});
    struct Step
    {
        const char *what;
        const char *key;
        qint64 atMs;
        qint64 cpuMs;
        qint64 overdrawnMs; // after the charge
    };
    const QList<Step> steps {
        {"a quiet address spends its burst", "a", 0, 50, 0},
        {"then owes", "a", 0, 10, 100},
        {"the refill pays back 100 ms per second", "a", 60, 0, 40},
        {"an address's debt is its own", "b", 60, 5, 0},
        {"paid back, the refill stops at the burst", "a", 10'000, 60, 100},
    };
    for (const Step &step : steps)
        EXPECT_EQ(costs.charge(step.key, step.cpuMs * 1'000'000, step.atMs), step.overdrawnMs) << step.what;
    EXPECT_EQ(costs.overdrawnMs("a", 10'050), 50);

    EXPECT_TRUE(costs.reserveBody("c", 600));
    EXPECT_FALSE(costs.reserveBody("c", 600)) << "past its share";
    EXPECT_TRUE(costs.reserveBody("d", 600)) << "another address has its own";
    costs.releaseBody("c", 600);
    EXPECT_TRUE(costs.reserveBody("c", 1000));

    costs.addOutput("e", 150);
    EXPECT_TRUE(costs.outputFull("e"));
    int resumed = 0;
    costs.waitForOutput("e", [&] { ++resumed; });
    costs.addOutput("e", -60);
    EXPECT_EQ(resumed, 0) << "still above half the cap";
    costs.addOutput("e", -40);
    EXPECT_EQ(resumed, 1);
    costs.addOutput("e", -50);
    EXPECT_EQ(costs.output("e"), 0);
    EXPECT_LE(costs.keyCount(), 3) << "addresses that hold nothing make room";
}

// Shared time: the addresses that spent in the last 10 s divide the refill,
// up to its ceiling and with no floor, so many addresses of one laptop
// together get what a few would (fifty get no more than one), and an
// overdrawn one waits longer for it.
TEST(AddressCosts, AddressesSpendingAtOnceShareTheRefill)
{
    AddressCosts::Limits limits;
    limits.cpuMsPerSecond = 100;
    limits.cpuBurstMs = 0;
    limits.sharedCpuMsPerSecond = 200;
    AddressCosts costs(limits);
    struct Case
    {
        int spending;       // addresses that spent in the last 10 s
        qint64 refillUs;    // µs a second each then gets
    };
    const QList<Case> cases {{1, 100'000}, {2, 100'000}, {3, 66'666}, {20, 10'000}, {100, 2'000}, {400, 500}};
    qint64 now = 1'000'000;
    for (const Case &c : cases) {
        now += 11'000; // the last round's spending is long past
        for (int i = 0; i < c.spending; ++i)
            costs.charge(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256), 0, now);
        now += 1'000; // counted again at most once a second
        EXPECT_EQ(costs.refillUsPerSecond(now), c.refillUs) << c.spending << " addresses";
        EXPECT_LE(c.spending * costs.refillUsPerSecond(now), qMax<qint64>(200'000, c.refillUs))
            << "together never promised more than the shared refill";
        EXPECT_EQ(costs.charge(QStringLiteral("10.0.0.0"), c.refillUs * 1'000, now), 1000)
            << "a second's refill owed is a second's wait";
        costs.charge(QStringLiteral("10.0.0.0"), 0, now + 1'000); // paid back
    }
}

// Who divides the refill: an address counts while its last charge is less
// than 10 s old, and only then; addresses still known for what they hold
// (an unpaid debt, unsent output) but quiet for 10 s do not.
TEST(AddressCosts, OnlyAddressesThatSpentInTheLastTenSecondsDivideTheRefill)
{
    struct Case
    {
        qint64 quietMs; // since the three spenders' last charge
        bool holdsOutput;
        qint64 refillMs;
    };
    const QList<Case> cases {
        {9'999, false, 100}, // three divide 300
        {10'000, false, 250}, // nobody spent: one's ceiling
        {10'000, true, 250},
        {9'999, true, 100},
    };
    for (const Case &c : cases) {
        AddressCosts::Limits limits;
        limits.cpuMsPerSecond = 250;
        limits.cpuBurstMs = 10;
        limits.sharedCpuMsPerSecond = 300;
        AddressCosts costs(limits);
        const qint64 start = 100'000;
        for (const char *key : {"a", "b", "c"}) {
            costs.charge(key, 50'000'000, start); // owes 40 ms: still known
            if (c.holdsOutput)
                costs.addOutput(key, 1000);
        }
        EXPECT_EQ(costs.keyCount(), 3);
        EXPECT_EQ(costs.refillMsPerSecond(start + c.quietMs), c.refillMs)
            << c.quietMs << " ms quiet" << (c.holdsOutput ? ", holding output" : "");
    }
}

// What an address may spend at once is shared: the addresses spending (one
// counts from its first charge) divide 250 ms, each between the 10-ms floor
// and the 250-ms burst; alone it has the whole burst. Each case spends the
// new address's bucket, then one ns more.
TEST(AddressCosts, AddressesSpendingAtOnceShareTheBurst)
{
    struct Case {
        const char *what;
        int others;      // addresses that spent at 0
        qint64 atMs;     // when the one under test first spends
        qint64 sharedMs; // 0: bursts are not shared
        qint64 burstMs;  // what it may spend at once
    };
    const QList<Case> cases {
        {"alone", 0, 0, 250, 250},
        {"the second of two", 1, 0, 250, 125},
        {"the twentieth of twenty", 19, 0, 250, 12},
        {"the thirtieth: the floor", 29, 0, 250, 10},
        {"twenty spent just under 10 s before", 20, 9'999, 250, 11},
        {"twenty spent 10 s before: alone again", 20, 10'000, 250, 250},
        {"not shared", 19, 0, 0, 250},
    };
    for (const Case &c : cases) {
        AddressCosts::Limits limits;
        limits.cpuMsPerSecond = 100;
        limits.cpuBurstMs = 250;
        limits.sharedCpuBurstMs = c.sharedMs;
        limits.burstFloorMs = 10;
        AddressCosts costs(limits);
        const qint64 t0 = 100'000;
        for (int i = 0; i < c.others; ++i)
            costs.charge(QStringLiteral("10.0.0.%1").arg(i), 0, t0);
        EXPECT_EQ(costs.charge(QStringLiteral("10.0.1.1"), c.burstMs * 1'000'000, t0 + c.atMs), 0) << c.what;
        EXPECT_EQ(costs.burstMs(), c.burstMs) << c.what;
        EXPECT_GT(costs.charge(QStringLiteral("10.0.1.1"), 1, t0 + c.atMs), 0) << c.what << ": one ns more";
    }

    // A full bucket shrinks as soon as others spend (a laptop's addresses
    // that wait before they all spend at once), and is whole again when
    // they have been quiet for 10 s.
    AddressCosts::Limits limits;
    limits.cpuMsPerSecond = 100;
    limits.cpuBurstMs = 250;
    limits.sharedCpuBurstMs = 250;
    limits.burstFloorMs = 10;
    AddressCosts costs(limits);
    const qint64 t0 = 100'000;
    costs.charge("a", 0, t0);
    for (int i = 0; i < 19; ++i)
        costs.charge(QStringLiteral("10.0.0.%1").arg(i), 0, t0 + 1);
    EXPECT_EQ(costs.charge("a", 12'000'000, t0 + 1), 0);
    EXPECT_GT(costs.charge("a", 1, t0 + 1), 0) << "a twentieth of the burst";
    EXPECT_EQ(costs.charge("a", 250'000'000, t0 + 20'000), 0);
    EXPECT_GT(costs.charge("a", 1, t0 + 20'000), 0) << "alone again: the whole burst";

    // An address whose last charge is 10 s old counts again at once when it
    // spends (a recount, at most once a second, counts every address anew).
    for (const auto &[atMs, burstMs] : {std::pair<qint64, qint64> {9'999, 125}, {10'000, 83}}) {
        AddressCosts again(limits);
        again.charge("a", 0, t0);
        again.charge("b", 0, t0 + 9'500); // recounted: a and b
        again.charge("a", 0, t0 + atMs);
        EXPECT_EQ(again.burstMs(), burstMs) << "a spends again " << atMs << " ms after";
    }
}

// A debt holds an address only while the thread is wanted: while all
// addresses together spent the budget (here 100 ms) in the last second. Each
// case has another address spend first, then a new one with a 10-ms bucket
// spend 20 ms: owing 10 ms at 100 ms a second is a 100-ms wait.
TEST(AddressCosts, ADebtHoldsOnlyWhileTheThreadIsWanted)
{
    struct Case {
        const char *what;
        qint64 othersNs; // spent by another address at t0
        qint64 atMs;     // when the one under test spends, after t0
        qint64 wantedMs; // 0: a debt always holds
        qint64 overdrawnMs;
        qint64 betweenAtMs = -1; // a third address spends nothing then (the slots move on)
        bool elsewhere = false;  // the work the addresses cause elsewhere is held back
    };
    const QList<Case> cases {
        {"an idle thread: served", 0, 0, 100, 0},
        {"together 1 ns under the budget", 80'000'000 - 1, 0, 100, 0},
        {"together at the budget", 80'000'000, 0, 100, 100},
        {"the others' spending 999 ms before", 80'000'000, 999, 100, 100},
        {"1 s before: out of the last second", 80'000'000, 1'000, 100, 0},
        {"1 s before, with a charge 900 ms before", 80'000'000, 1'000, 100, 0, 900},
        {"1.9 s before", 80'000'000, 1'900, 100, 0},
        {"without the condition an idle thread holds too", 0, 0, 0, 100},
        {"an idle thread while their work elsewhere is held back", 0, 0, 100, 100, -1, true},
    };
    for (const Case &c : cases) {
        AddressCosts::Limits limits;
        limits.cpuMsPerSecond = 100;
        limits.cpuBurstMs = 10;
        limits.wantedCpuMsPerSecond = c.wantedMs;
        AddressCosts costs(limits);
        int told = 0;
        costs.setOnOverdrawn([&](const QString &key, qint64) { told += key == QLatin1String("p") ? 1 : 0; });
        const qint64 t0 = 200'000;
        costs.setWantedElsewhere([&](qint64 nowMs) { return c.elsewhere && nowMs == t0 + c.atMs; });
        costs.charge("o", c.othersNs, t0);
        if (c.betweenAtMs >= 0)
            costs.charge("m", 0, t0 + c.betweenAtMs);
        EXPECT_EQ(costs.charge("p", 20'000'000, t0 + c.atMs), c.overdrawnMs) << c.what;
        EXPECT_EQ(costs.overdrawnMs("p", t0 + c.atMs), c.overdrawnMs) << c.what;
        EXPECT_EQ(told, c.overdrawnMs > 0 ? 1 : 0) << c.what << ": the hold told";
    }

    AddressCosts::Limits limits;
    limits.cpuMsPerSecond = 100;
    limits.cpuBurstMs = 10;
    limits.wantedCpuMsPerSecond = 100;
    const qint64 t0 = 100'000;

    // What a phone overdrew on an idle thread is let go: when the thread
    // is wanted later it starts from nothing, not from that debt.
    AddressCosts idle(limits);
    EXPECT_EQ(idle.charge("p", 50'000'000, t0), 0);
    EXPECT_EQ(idle.charge("o", 100'000'000, t0), 900) << "the other's own debt: the thread is wanted now";
    EXPECT_EQ(idle.overdrawnMs("p", t0), 0);
    EXPECT_EQ(idle.charge("p", 1'000'000, t0), 10) << "owes only what it spent since";

    // A debt made while the thread was wanted holds while it is, and no
    // longer once nobody spent for a second, paid back or not.
    AddressCosts busy(limits);
    busy.charge("o", 100'000'000, t0);
    EXPECT_EQ(busy.charge("p", 200'000'000, t0), 1'900);
    EXPECT_EQ(busy.overdrawnMs("p", t0 + 999), 1'900 - 999);
    EXPECT_EQ(busy.overdrawnMs("p", t0 + 1'000), 0);
    EXPECT_EQ(busy.charge("p", 1'000'000, t0 + 1'000), 0) << "alone on the thread again";
}

// Deficit round robin over the addresses with work: each gets a quantum a
// round, a costly turn is paid for with the rounds after it, and an address
// that had nothing waiting goes next, before the round, once.
TEST(FairTurns, AddressesWithWorkTakeTurnsAndANewOneGoesNext)
{
    constexpr qint64 q = 1000;
    FairTurns turns(q);
    // Two busy addresses: tickets 1x for "a", 2x for "b".
    for (quint64 i = 1; i <= 9; ++i) {
        turns.add("a", 10 + i);
        turns.add("b", 20 + i);
    }
    EXPECT_EQ(takeTurn(turns, q - 1), 11u) << "first come";
    EXPECT_EQ(takeTurn(turns, 1), 12u) << "just under its quantum: it goes on";
    EXPECT_EQ(takeTurn(turns, 1), 21u) << "its quantum spent: the other's turn";
    EXPECT_EQ(takeTurn(turns, 3 * q), 22u);
    EXPECT_EQ(takeTurn(turns, q), 13u);
    EXPECT_EQ(takeTurn(turns, q), 14u) << "b paid for its costly turn with this round";
    EXPECT_EQ(takeTurn(turns, q), 15u) << "and this one";
    EXPECT_EQ(takeTurn(turns, q), 23u) << "then it is its turn again";

    // A phone with one request: next, however far the round is.
    turns.add("phone", 31);
    EXPECT_EQ(turns.next(), 31u);
    turns.spent(100);
    EXPECT_EQ(takeTurn(turns, 1), 16u) << "the round goes on where it was";
    // Asking again while the turn under way goes on, it is not new again:
    // it waits for its place in the round.
    turns.add("phone", 32);
    EXPECT_EQ(takeTurn(turns, q), 17u);
    EXPECT_EQ(takeTurn(turns, q), 32u);
    EXPECT_EQ(takeTurn(turns, q), 24u);

    turns.forget(18);
    EXPECT_EQ(turns.waiting(), 1 + 5);
    EXPECT_EQ(takeTurn(turns, q), 19u) << "a forgotten ticket is skipped";
    while (takeTurn(turns, q) != 0) { }
    EXPECT_EQ(turns.waiting(), 0);
    EXPECT_EQ(turns.addressCount(), 0) << "an address without work leaves the round";
    turns.add("a", 41);
    EXPECT_EQ(turns.next(), 41u) << "alone, it is new again";
}

// Fifty new addresses asking something costly at once are not a line that a
// phone the lane knows, and which pays its way, waits behind: newcomers and
// known phones take the turns before the round by what their turns took.
// Known means its last turn is remembered (for the last few thousand that
// left) and its credit covers it.
TEST(FairTurns, AWaveOfNewcomersTakesTurnsWithKnownPhonesByWhatTheyTook)
{
    constexpr qint64 q = 1000;
    FairTurns turns(q);
    QSet<QString> owing;
    turns.setStanding([&](const QString &key, qint64) { return !owing.contains(key); });
    // Phones that had a cheap turn and left the lane.
    quint64 ticket = 1;
    for (const char *phone : {"phone", "k1", "k2", "owes"}) {
        turns.add(phone, ticket);
        EXPECT_EQ(takeTurn(turns, q / 10), ticket++);
    }
    EXPECT_EQ(turns.next(), 0u);
    ASSERT_EQ(turns.addressCount(), 0);

    for (quint64 a = 1; a <= 50; ++a)
        turns.add("new" + QString::number(a), 100 + a);
    EXPECT_EQ(takeTurn(turns, 4 * q), 101u) << "alone before the round, a newcomer goes at once";
    turns.add("phone", 11);
    EXPECT_EQ(takeTurn(turns, q / 10), 11u) << "a known phone goes before the next newcomer, not after forty-nine";
    EXPECT_EQ(takeTurn(turns, 4 * q), 102u) << "then the newcomers' line goes on";
    // Known phones whose turns take as long: one for one.
    turns.add("k1", 12);
    turns.add("k2", 13);
    EXPECT_EQ(takeTurn(turns, 4 * q), 12u);
    EXPECT_EQ(takeTurn(turns, 4 * q), 13u) << "the newcomers ran 4 ms ahead of it";
    turns.add("k1", 14);
    EXPECT_EQ(takeTurn(turns, 4 * q), 103u) << "a newcomer is not starved by known phones";
    EXPECT_EQ(takeTurn(turns, q), 14u);
    // One that owes for its last turn is a newcomer again.
    owing.insert("owes");
    turns.add("owes", 15);
    for (quint64 a = 4; a <= 50; ++a)
        EXPECT_EQ(takeTurn(turns, 4 * q), 100 + a);
    EXPECT_EQ(takeTurn(turns, q), 15u) << "behind the newcomers before it";
}

// The lane remembers the last turns of a few thousand addresses: past them
// the oldest are newcomers again. A visit whose request went away before
// its turn (its connection closed) keeps the address remembered.
TEST(FairTurns, TheLastTurnsRememberedAreBounded)
{
    constexpr qint64 q = 1000;
    constexpr int kRemembered = 4;
    const auto visit = [&](FairTurns &turns, const QString &key, quint64 ticket) {
        turns.add(key, ticket);
        ASSERT_EQ(takeTurn(turns, q / 10), ticket);
        ASSERT_EQ(turns.next(), 0u);
    };
    // Whether "phone" goes before a stranger asking first, after `others`
    // addresses left the lane since it did.
    const auto knownAfter = [&](int others) {
        FairTurns turns(q, kRemembered);
        turns.setStanding([](const QString &, qint64) { return true; });
        visit(turns, "phone", 1);
        for (int i = 0; i < others; ++i)
            visit(turns, "other" + QString::number(i), 10 + i);
        turns.add("stranger", 2);
        turns.add("phone", 3);
        return turns.next() == 3u;
    };
    EXPECT_TRUE(knownAfter(2 * kRemembered - 1)) << "remembered after as many others as it keeps and more";
    EXPECT_FALSE(knownAfter(2 * kRemembered)) << "forgotten after twice as many: first come first";

    FairTurns turns(q, 2);
    turns.setStanding([](const QString &, qint64) { return true; });
    visit(turns, "a", 1);
    visit(turns, "b", 2);
    visit(turns, "phone", 3); // the older generation: a, b
    visit(turns, "c", 4);
    visit(turns, "d", 5); // the older generation: phone, c
    turns.add("phone", 6);
    turns.forget(6);
    EXPECT_EQ(turns.next(), 0u);
    visit(turns, "e", 7);
    visit(turns, "f", 8); // phone is kept only if its last visit was remembered
    turns.add("stranger", 10);
    turns.add("phone", 11);
    EXPECT_EQ(turns.next(), 11u) << "a visit that went away unanswered keeps the address known";
}

// What one line ran ahead of the other is counted while both wait: once
// either line has emptied, the two start even again.
TEST(FairTurns, TheLinesStartEvenOnceEitherEmptied)
{
    constexpr qint64 q = 1000;
    FairTurns turns(q);
    turns.setStanding([](const QString &, qint64) { return true; });
    quint64 ticket = 1;
    for (const char *phone : {"k1", "k2", "k3"}) {
        turns.add(phone, ticket);
        ASSERT_EQ(takeTurn(turns, q / 10), ticket++);
        ASSERT_EQ(turns.next(), 0u);
    }
    turns.add("k1", 11);
    turns.add("n1", 12);
    EXPECT_EQ(takeTurn(turns, 4 * q), 11u) << "on a tie the known phone goes first";
    EXPECT_EQ(takeTurn(turns, q), 12u) << "the newcomers ran 3 ms less";
    turns.add("k2", 13);
    EXPECT_EQ(takeTurn(turns, 0), 13u) << "the newcomers' line has emptied";
    turns.add("n2", 14);
    turns.add("k3", 15);
    EXPECT_EQ(takeTurn(turns, q), 15u) << "even again: the known phone first";
    EXPECT_EQ(takeTurn(turns, q), 14u);
}

// Fifty addresses of one laptop keep the guests' thread busy, each with its
// requests queued (searches within its own limits: its 60 per 10 s, its
// share of the thread); a phone's request is answered before the laptop's
// addresses have had one turn each, however many they are.
TEST_F(PhoneBudgets, APhoneIsServedWithinOneShortTurnOfFiftyBusyAddresses)
{
    importTracks(50'000);
    QString costly;
    for (int i = 0; costly.size() < 200; ++i)
        costly += kWords.at(i % 9) + QLatin1Char(' ');
    costly.truncate(200);
    constexpr int kAddresses = 50;
    constexpr int kConnections = 4;
    constexpr int kPipelined = 15; // 60 searches an address: its limit
    QByteArray pipeline;
    for (int i = 0; i < kPipelined; ++i)
        pipeline += searchFor(costly);

    std::vector<std::unique_ptr<NativeClient>> laptop;
    for (int a = 0; a < kAddresses; ++a) {
        const QByteArray from = "127.0.1." + QByteArray::number(a + 1);
        for (int c = 0; c < kConnections; ++c)
            laptop.push_back(phone(from.constData()));
    }
    auto honest = phone("127.0.0.4"); // the newest connection of all
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    ASSERT_TRUE(honest->sendAll(page));
    ASSERT_TRUE(honest->waitFor([](const QByteArray &r) { return r.endsWith("}"); }));
    honest->received.clear();

    hold();
    for (const auto &client : laptop)
        ASSERT_TRUE(client->sendAll(pipeline));
    go();
    const auto answered = [&](int address) {
        int n = 0;
        for (int c = 0; c < kConnections; ++c)
            n += answers(*laptop[size_t(address * kConnections + c)]);
        return n;
    };
    // Every address of the laptop has had a turn and has more queued.
    spinEventLoop([&] {
        for (int a = 0; a < kAddresses; ++a) {
            if (answered(a) == 0)
                return false;
        }
        return true;
    });
    hold();
    int before = 0;
    for (int a = 0; a < kAddresses; ++a)
        before += answered(a);
    ASSERT_LT(before, kAddresses * kConnections * kPipelined / 2) << "the laptop's work ran out too soon";
    ASSERT_TRUE(honest->sendAll(page));
    go();
    ASSERT_TRUE(readable(*honest, jukora::test::kGiveUpMs));
    hold(); // what the laptop got by the time the phone was answered
    int after = 0;
    for (int a = 0; a < kAddresses; ++a)
        after += answered(a);
    go();
    // Counted at the clients: answers the service made before the phone's
    // request but could not hand to a full socket yet arrive meanwhile too
    // (seen on a loaded machine: 96), so the bound is one answer per
    // connection of the laptop. Without the turns the phone waits behind
    // the laptop's queue, several hundred answers.
    EXPECT_LT(after - before, kAddresses * kConnections) << "the phone waited for more than one turn of each busy address";
    ASSERT_TRUE(honest->waitFor([](const QByteArray &r) { return r.endsWith("}"); }));
    EXPECT_TRUE(honest->received.startsWith("HTTP/1.1 200")) << honest->received.left(300).toStdString();
    for (const auto &client : laptop)
        EXPECT_FALSE(contains(client->received, "HTTP/1.1 429")) << "the laptop stayed within its limits";
}

// Fifty addresses new to the venue each ask a costly search at once (within
// every budget of their own); a phone the lane knows, which asked before and
// owes nothing, asks meanwhile and is answered after about one of those
// turns, not after the fifty.
TEST_F(PhoneBudgets, AKnownPhoneIsNotQueuedBehindAWaveOfNewAddresses)
{
    importTracks(50'000);
    QString costly;
    for (int i = 0; costly.size() < 200; ++i)
        costly += kWords.at(i % 9) + QLatin1Char(' ');
    costly.truncate(200);
    constexpr int kAddresses = 50;
    std::vector<std::unique_ptr<NativeClient>> wave;
    for (int a = 0; a < kAddresses; ++a) {
        const QByteArray from = "127.0.1." + QByteArray::number(a + 1);
        wave.push_back(phone(from.constData()));
    }
    auto honest = phone("127.0.0.4");
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    ASSERT_TRUE(honest->sendAll(page));
    ASSERT_TRUE(honest->waitFor([](const QByteArray &r) { return r.endsWith("}"); }));
    honest->received.clear();
    const auto answered = [&] {
        int n = 0;
        for (const auto &client : wave)
            n += answers(*client);
        return n;
    };

    hold();
    for (const auto &client : wave)
        ASSERT_TRUE(client->sendAll(searchFor(costly)));
    go();
    spinEventLoop([&] { return answered() > 0; }); // the wave is read and waits its turns
    hold();
    const int before = answered();
    ASSERT_LT(before, kAddresses / 2) << "the wave's searches ran out too soon";
    ASSERT_TRUE(honest->sendAll(page));
    go();
    ASSERT_TRUE(readable(*honest, jukora::test::kGiveUpMs));
    hold(); // what the wave got by the time the phone was answered
    const int after = answered();
    go();
    // The turn under way and those that ran before the loop read the
    // phone's request; queued behind the wave it waits for all of it.
    EXPECT_LT(after - before, kAddresses / 5) << "the phone waited behind the new addresses' turns";
    ASSERT_TRUE(honest->waitFor([](const QByteArray &r) { return r.endsWith("}"); }));
    EXPECT_TRUE(honest->received.startsWith("HTTP/1.1 200")) << honest->received.left(300).toStdString();
    spinEventLoop([&] { return answered() == kAddresses; });
    for (const auto &client : wave)
        EXPECT_TRUE(client->received.startsWith("HTTP/1.1 200")) << "each new address got its answer";
}

// An overdrawn address's requests wait their turn; refusals still brake it.
TEST(AddressCosts, AnOverdrawnAddressWaitsItsTurn)
{
    using Turn = RefusalBrake::Turn;
    RefusalBrake brake(/*holdMs*/ 1000, /*paceMs*/ 50, /*maxWaiting*/ 2, /*brakeAfter*/ 3);
    brake.hold("a", 100, 300);
    EXPECT_EQ(brake.request("b", 1, 100), Turn::Now);
    EXPECT_EQ(brake.request("a", 2, 100), Turn::Wait);
    EXPECT_EQ(brake.request("a", 3, 150), Turn::Wait);
    EXPECT_EQ(brake.request("a", 4, 150), Turn::Refuse);
    EXPECT_TRUE(brake.due(399).isEmpty());
    EXPECT_EQ(brake.due(400), QList<quint64> {2});
    EXPECT_EQ(brake.due(450), QList<quint64> {3});
    EXPECT_EQ(brake.request("a", 5, 500), Turn::Now) << "paid back, not braked";
}

namespace {

// Venue mode where every phone overdraws with its first request (a refill
// of 1 ms a second, nothing saved up); a debt holds while the phones spent
// `wantedMs` of the thread in the last second (0: always).
ServiceConfig overdrawingPhones(qint64 wantedMs)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.addressCpuMsPerSecond = 1;
    config.addressCpuBurstMs = 0;
    config.addressesWantedCpuMsPerSecond = wantedMs;
    return config;
}

// A guest's song request to event e1 on the venue address 127.0.0.2, from
// a device of its own (a guest's own requests are capped).
QByteArray songRequest(const QByteArray &title, const QByteArray &device)
{
    const QByteArray body = R"({"title":")" + title + R"(","artist":"Band","guestName":"G","deviceId":")" + device
                            + R"(","sessionId":"session-writer"})";
    return "POST /api/guest/events/e1/requests HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Type: application/json\r\n"
           "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// In-process, where the service's own count shows who waits: with almost no
// time to spend, a phone's second request waits for its address's credit
// while another phone is answered at once, and then it is answered too.
TEST(AddressCosts, TheServiceHoldsAPhoneThatSpentItsTime)
{
    ServiceConfig config = overdrawingPhones(0);
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    const quint16 port = h.service().port();

    NativeClient costly(port, "127.0.0.3", 0, "127.0.0.2");
    ASSERT_TRUE(costly.sendAll(page));
    ASSERT_TRUE(costly.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    ASSERT_TRUE(costly.sendAll(page));
    spinEventLoop([&] { return h.service().load().brakedWaiting == 1; });
    EXPECT_EQ(h.service().load().brakedWaiting, 1);

    NativeClient other(port, "127.0.0.4", 0, "127.0.0.2");
    ASSERT_TRUE(other.sendAll(page));
    EXPECT_TRUE(other.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    costly.pump();
    EXPECT_EQ(countOf(costly.received, "HTTP/1.1 200"), 1) << "the overdrawn phone is still waiting";
    EXPECT_TRUE(costly.waitFor([](const QByteArray &r) { return countOf(r, "HTTP/1.1 200") == 2; }));
}

// The same phone while the thread is mostly idle (nobody spent the budget in
// the last second): its overdrawn second request is answered at once, not
// held for its refill.
TEST(AddressCosts, TheServiceServesAPhoneThatOverdrewOnAnIdleThread)
{
    ServiceConfig config = overdrawingPhones(10'000);
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";

    NativeClient phone(h.service().port(), "127.0.0.3", 0, "127.0.0.2");
    for (int answers = 1; answers <= 3; ++answers) {
        ASSERT_TRUE(phone.sendAll(page));
        spinEventLoop([&] {
            phone.pump();
            return countOf(phone.received, "HTTP/1.1 200") == answers || h.service().load().brakedWaiting > 0;
        });
        EXPECT_EQ(h.service().load().brakedWaiting, 0) << "request " << answers << " was held";
        ASSERT_EQ(countOf(phone.received, "HTTP/1.1 200"), answers);
    }
}

// A phone pays for everything its connection costs the venue's thread, not
// only for its route's handler: requests refused from their head (an
// unknown route, no handler at all) cost their reading, parsing and
// answering. With almost no time to spend (1 ms a second, nothing saved
// up), a phone that sent a few hundred of them is held when it asks for the
// event page, while another phone is answered at once.
TEST(AddressCosts, APhoneIsChargedForReadingAndAnsweringItsRequests)
{
    ServiceConfig config = overdrawingPhones(0);
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const quint16 port = h.service().port();
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";

    NativeClient phone(port, "127.0.0.3", 0, "127.0.0.2");
    const QByteArray unknown
        = "GET /api/guest/nothing-here HTTP/1.1\r\nHost: 127.0.0.2\r\nX-Padding: " + QByteArray(2000, 'x') + "\r\n\r\n";
    constexpr int kRefused = 300;
    QByteArray all;
    for (int i = 0; i < kRefused; ++i)
        all += unknown;
    ASSERT_TRUE(phone.sendAll(all));
    ASSERT_TRUE(phone.waitFor([](const QByteArray &r) { return countOf(r, "HTTP/1.1 404") == kRefused; }));
    ASSERT_TRUE(phone.sendAll(page));
    spinEventLoop([&] {
        phone.pump();
        return h.service().load().brakedWaiting == 1 || contains(phone.received, "HTTP/1.1 200");
    });
    EXPECT_EQ(h.service().load().brakedWaiting, 1) << "the phone's refused requests cost it nothing";
    EXPECT_FALSE(contains(phone.received, "HTTP/1.1 200"));

    NativeClient other(port, "127.0.0.4", 0, "127.0.0.2");
    ASSERT_TRUE(other.sendAll(page));
    EXPECT_TRUE(other.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
}

// A phone's request is charged once what its route's handler took, and
// what reading and answering it cost besides: a handler that runs 20 ms of
// the thread costs its address those 20 ms and a sliver, not twice as much.
TEST(AddressCosts, AHandlersTimeIsChargedOnceBesideTheReadingAndAnswering)
{
    constexpr qint64 kHandlerNs = 20'000'000;
    const QString phoneKey = ConnectionLimits::peerKey(QHostAddress(QStringLiteral("127.0.0.3")));
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.beforeRequest = [](const HttpRequest &request) {
        if (request.path != QLatin1String("/api/health"))
            return;
        const ThreadCpuTimer ran;
        while (ran.elapsedNs() < kHandlerNs) { }
    };
    qint64 charged = 0;
    qint64 tookNs = 0;
    config.onAddressCharged = [&](const QString &key, qint64 ns) { charged += key == phoneKey ? ns : 0; };
    config.onPhoneCharged = [&](const HttpResponse &, qint64 took, qint64) { tookNs = took; };
    ServiceHarness h(config);
    NativeClient phone(h.service().port(), "127.0.0.3", 0, "127.0.0.2");
    // Accepted, and a first request read and refused from its head.
    ASSERT_TRUE(phone.sendAll("GET /api/guest/nothing-here HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n"));
    ASSERT_TRUE(phone.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 404"); }));
    const qint64 before = charged;
    ASSERT_TRUE(phone.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n"));
    ASSERT_TRUE(phone.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    const qint64 request = charged - before;
    EXPECT_GE(tookNs, kHandlerNs);
    EXPECT_GE(request, tookNs) << "the handler's time is charged";
    EXPECT_LT(request, tookNs + kHandlerNs / 2) << "charged " << request << " ns for a handler of " << tookNs << " ns";
}

// A client's scopes nest (ThreadCharge): only its outermost one charges its
// address, what the thread spent from its start to its end less what the
// client's own work within it charged itself (a request's handler), however
// deep the scopes within it go and whether they come before or after that
// work (a close for back-pressure in the request's own turn). All on this
// thread, so the address is charged the time between the outermost scope's
// start and end, never more.
TEST(AddressCosts, OnlyAClientsOutermostScopeChargesItsAddress)
{
    constexpr qint64 kWorkNs = 2'000'000;
    const QString key = QStringLiteral("phone");
    const auto work = [] {
        const ThreadCpuTimer ran;
        while (ran.elapsedNs() < kWorkNs) { }
    };
    const struct {
        const char *name;
        int within; // scopes within the outermost, one in the other
        bool ownChargeFirst;
    } cases[] = {
        {"no scope within", 0, true},
        {"a scope within, after the client's own work charged itself", 1, true},
        {"a scope within, before the client's own work", 1, false},
        {"two scopes within, after the client's own work", 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AddressCosts costs(AddressCosts::Limits {});
        qint64 charged = 0;
        costs.setOnCharged([&](const QString &to, qint64 ns) { charged += to == key ? ns : 0; });
        ThreadCharge::Nesting nesting;
        const auto ownWork = [&] {
            const ThreadCpuTimer took;
            work();
            costs.charge(key, took.elapsedNs(), AddressCosts::nowMs());
            nesting.chargedNs += took.elapsedNs();
        };
        const std::function<void(int)> scopesWithin = [&](int left) {
            if (left == 0)
                return;
            const ThreadCharge within(&costs, key, nesting);
            work();
            scopesWithin(left - 1);
        };
        const qint64 start = AddressCosts::threadCpuNs();
        {
            const ThreadCharge outermost(&costs, key, nesting);
            work();
            if (c.ownChargeFirst)
                ownWork();
            scopesWithin(c.within);
            if (!c.ownChargeFirst)
                ownWork();
            work();
        }
        const qint64 spent = AddressCosts::threadCpuNs() - start;
        EXPECT_LE(charged, spent);
        EXPECT_GE(charged, spent / 2) << "charged " << charged << " ns of " << spent;
    }
}

// A connection closed to make room for a newcomer is charged its close
// once, from its close on: it nests in the eviction's own charge, and the
// listener's turn before it (the system's accept, the newcomer's socket,
// the search for a connection to close, the newcomers taken before it in
// that turn) is the newcomers'. On the executable's loop, whose socket turns
// the charges start from: all the charges of one turn, the closed
// connections' and the newcomers' together, come to no more than the thread
// spent in it.
TEST(AddressCosts, AConnectionClosedForANewcomerIsChargedItsCloseOnce)
{
    constexpr int kVenueSide = 6;
    constexpr int kNewcomers = 3; // from as many addresses, in one turn of the listener
    const QString laptopKey = ConnectionLimits::peerKey(QHostAddress(QStringLiteral("127.0.0.3")));
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.maxConnections = kVenueSide * 4 / 3; // the DJ's machine keeps a quarter
    qint64 laptop = 0;
    TurnCharges turns;
    config.onAddressCharged = [&](const QString &key, qint64 ns) {
        laptop += key == laptopKey ? ns : 0;
        turns.charged(ns);
    };
    qint64 laptopAtMark = 0;
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    std::vector<std::unique_ptr<NativeClient>> held;
    std::vector<std::unique_ptr<NativeClient>> newcomers;
    const VenueThread::Result result = VenueThread::run(config, [&](VenueThread &venue) {
        for (int i = 0; i < kVenueSide; ++i) {
            held.push_back(std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2"));
            ASSERT_TRUE(sendNow(*held.back(), health));
            ASSERT_TRUE(readUntil(*held.back(), [](const QByteArray &r) { return r.endsWith("}"); }));
        }
        venue.between([&] {
            for (int i = 0; i < kNewcomers; ++i) {
                const QByteArray from = "127.0.0." + QByteArray::number(4 + i);
                newcomers.push_back(std::make_unique<NativeClient>(venue.port(), from.constData(), 0, "127.0.0.2"));
            }
            laptopAtMark = laptop;
            turns.countFromHere();
            venue.mark();
        });
        const auto closed = [&] {
            return std::count_if(held.begin(), held.end(), [](const auto &c) {
                c->pump();
                return c->closed;
            });
        };
        QElapsedTimer waited;
        waited.start();
        while (closed() < kNewcomers && waited.elapsed() < jukora::test::kGiveUpMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(closed(), kNewcomers) << "each newcomer took an idle connection's place";
        ASSERT_TRUE(sendNow(*newcomers.back(), health));
        ASSERT_TRUE(readUntil(*newcomers.back(), [](const QByteArray &r) { return r.endsWith("}"); }));
    });
    ASSERT_TRUE(result.started);
    const qint64 charged = laptop - laptopAtMark;
    EXPECT_GT(charged, 0);
    EXPECT_LE(charged, result.spentNs);
    EXPECT_GT(turns.turns(), 0);
    EXPECT_LE(turns.mostOverNs(), 0) << "a turn that spent " << turns.mostOverSpentNs() << " ns was charged "
                                     << turns.mostOverNs() << " ns more";
}

// Accepting and closing a phone's connection is its address's cost: a
// laptop's connections opened and closed without a byte are charged what
// they took of the venue's thread. The venue's lane runs on a thread of
// its own on the executable's loop (EpollDispatcher), the laptop on
// another: the venue's thread spends its time on their connections, and
// their address is charged most of it (by the thread's own CPU time), and
// never more.
TEST(AddressCosts, ConnectionsOpenedAndClosedWithoutAByteAreChargedToTheirAddress)
{
    const QString laptopKey = ConnectionLimits::peerKey(QHostAddress(QStringLiteral("127.0.0.3")));
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    qint64 charged = 0;
    qint64 chargedElsewhere = 0;
    config.onAddressCharged
        = [&](const QString &key, qint64 ns) { (key == laptopKey ? charged : chargedElsewhere) += ns; };
    const VenueThread::Result result = VenueThread::run(config, [](VenueThread &venue) {
        constexpr int kBatches = 20;
        constexpr int kPerBatch = 10;
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<std::unique_ptr<NativeClient>> connections;
            for (int i = 0; i < kPerBatch; ++i)
                connections.push_back(std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2"));
            venue.until(kPerBatch);
            connections.clear();
            venue.until(0);
        }
    });
    ASSERT_TRUE(result.started);
    ASSERT_EQ(result.left, 0) << "every connection was accepted and closed";
    EXPECT_EQ(chargedElsewhere, 0);
    EXPECT_GE(charged, result.spentNs / 2)
        << "charged " << charged << " ns of the " << result.spentNs << " ns the thread spent";
    EXPECT_LE(charged, result.spentNs);
}

// Closing a phone's live socket is its address's cost too, however it
// ends: its client's close frame, its client gone without one, a ping not
// answered in time, the service closing it to make room for another
// address's newcomer (a close packet is a frame, charged as frames are).
// From when the laptop's sockets are open (and, for the pings, pinged)
// until the closed ones are freed, the venue's thread spends its time on
// closing and freeing them (and on the newcomers' accepts): each socket's
// close is charged to the laptop, all together never more than the thread
// spent, nor the charges of one turn of its loop more than that turn took.
// Where the loop stops right after the sockets' close, freeing them (the
// WebSocket and the connection under it, freed apart) is charged to their
// address too, never more than it took. How much of the thread's time is
// the laptop's charge and how much the loop's own (its turns, the events'
// dispatch, the clock's reads) varies with what else the machine runs: a
// tenth is asked for, which a charge left out falls far short of.
TEST(AddressCosts, LiveSocketsClosedAnyWayAreChargedToTheirAddress)
{
    enum class Close { Frame, Vanish, PingUnanswered, RoomForANewcomer };
    const struct {
        const char *name;
        Close close;
    } cases[] = {
        {"close frame", Close::Frame},
        {"client vanishes", Close::Vanish},
        {"ping unanswered", Close::PingUnanswered},
        {"room for a newcomer", Close::RoomForANewcomer},
    };
    constexpr int kSockets = 24;
    const QString laptopKey = ConnectionLimits::peerKey(QHostAddress(QStringLiteral("127.0.0.3")));
    const QByteArray ping("\x81\x01"
                          "2",
                          3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServiceConfig config = ServiceHarness::testConfig();
        config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
        config.pingIntervalMs = c.close == Close::PingUnanswered ? 1000 : 10 * jukora::test::kGiveUpMs;
        config.pingTimeoutMs = 300;
        config.liveJoinTimeoutMs = 10 * jukora::test::kGiveUpMs;
        if (c.close == Close::RoomForANewcomer)
            config.maxConnections
                = kSockets * 4 / 3; // the DJ's machine keeps a quarter: the venue's lane holds kSockets
        qint64 laptop = 0;
        int laptopCharges = 0;        // of more than nothing
        int laptopChargesInTurns = 0; // in the loop's socket turns (not freeing)
        qint64 others = 0;
        TurnCharges turns;
        config.onAddressCharged = [&](const QString &key, qint64 ns) {
            (key == laptopKey ? laptop : others) += ns;
            if (key == laptopKey && ns > 0) {
                ++laptopCharges;
                laptopChargesInTurns += EpollDispatcher::socketTurnStartCpuNs() >= 0 ? 1 : 0;
            }
            turns.charged(ns);
        };
        qint64 laptopAtMark = 0;
        int laptopChargesAtMark = 0;
        int laptopChargesInTurnsAtMark = 0;
        qint64 othersAtMark = 0;
        qint64 laptopAtFreeing = 0;
        int laptopChargesAtFreeing = 0;
        // What is still open stays so until the service stops.
        std::vector<std::unique_ptr<NativeClient>> sockets;
        std::vector<std::unique_ptr<NativeClient>> arrivals;
        const VenueThread::Result result = VenueThread::run(config, [&](VenueThread &venue) {
            for (int i = 0; i < kSockets; ++i) {
                auto live = std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2");
                ASSERT_TRUE(openLiveNow(*live));
                sockets.push_back(std::move(live));
            }
            if (c.close == Close::PingUnanswered) {
                for (const auto &live : sockets)
                    ASSERT_TRUE(readUntil(*live, [&](const QByteArray &r) { return contains(r, ping); }));
            }
            venue.until(kSockets);
            if (c.close != Close::RoomForANewcomer) {
                venue.stopWhen(0);
                venue.atFreeing([&] {
                    laptopAtFreeing = laptop;
                    laptopChargesAtFreeing = laptopCharges;
                });
            }
            // Every socket closes in the same turn of the loop (the loop's own
            // turns are nobody's); for the pings, those of their deadline. The
            // clients act first: what they spend of the thread is not counted.
            venue.between([&] {
                switch (c.close) {
                case Close::Frame:
                    for (const auto &live : sockets)
                        sendNow(*live, QByteArray("\x88\x80\x11\x22\x33\x44", 6)); // masked, no payload
                    break;
                case Close::Vanish:
                    sockets.clear();
                    break;
                case Close::PingUnanswered: // off the CPU until every socket's deadline passed
                    std::this_thread::sleep_for(std::chrono::milliseconds(2 * config.pingTimeoutMs));
                    break;
                case Close::RoomForANewcomer: // each takes the place of one of the laptop's
                    for (int i = 0; i < kSockets / 2; ++i)
                        arrivals.push_back(std::make_unique<NativeClient>(venue.port(), "127.0.0.4", 0, "127.0.0.2"));
                    break;
                }
                laptopAtMark = laptop;
                laptopChargesAtMark = laptopCharges;
                laptopChargesInTurnsAtMark = laptopChargesInTurns;
                othersAtMark = others;
                turns.countFromHere();
                venue.mark();
            });
            if (c.close != Close::RoomForANewcomer) {
                venue.until(0);
                return;
            }
            int closed = 0;
            QElapsedTimer waited;
            waited.start();
            while (closed < kSockets / 2 && waited.elapsed() < jukora::test::kGiveUpMs) {
                closed = 0;
                for (const auto &live : sockets) {
                    live->pump();
                    closed += live->closed ? 1 : 0;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(closed, kSockets / 2);
        });
        ASSERT_TRUE(result.started);
        const qint64 charged = laptop - laptopAtMark;
        const qint64 newcomers = others - othersAtMark;
        EXPECT_EQ(result.left, c.close == Close::RoomForANewcomer ? kSockets : 0);
        // Each socket's close is charged: before the freeing, or where the
        // freeing comes in later turns, in the newcomers' turns.
        if (c.close == Close::RoomForANewcomer)
            EXPECT_GE(laptopChargesInTurns - laptopChargesInTurnsAtMark, kSockets / 2);
        else
            EXPECT_GE(laptopChargesAtFreeing - laptopChargesAtMark, kSockets);
        EXPECT_GE(charged, (result.spentNs - newcomers) / 10)
            << "charged " << charged << " ns of the " << result.spentNs - newcomers << " ns the closes took";
        EXPECT_LE(charged + newcomers, result.spentNs);
        EXPECT_LE(turns.mostOverNs(), 0) << "a turn that spent " << turns.mostOverSpentNs() << " ns was charged "
                                         << turns.mostOverNs() << " ns more";
        if (c.close != Close::RoomForANewcomer) {
            const qint64 freeing = laptop - laptopAtFreeing;
            EXPECT_GT(result.freeingNs, 0);
            EXPECT_GE(laptopCharges - laptopChargesAtFreeing, kSockets);
            EXPECT_GE(freeing, result.freeingNs / 10)
                << "charged " << freeing << " ns of the " << result.freeingNs << " ns the freeing took";
            EXPECT_LE(freeing, result.freeingNs);
        }
    }
}

// The service stops while a laptop's connections of every kind are open
// (keep-alive after a request that took its address's turn, a head and a
// body half sent, live sockets) and as many others were closed in the turn
// of its loop just before: those are closed, their freeing still to come.
// Every one of them is freed before the budgets and turns it counts against
// are gone.
TEST(AddressCosts, TheServiceStopsWhilePhonesConnectionsAreOpenAndJustClosed)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.pingIntervalMs = 10 * jukora::test::kGiveUpMs;
    config.liveJoinTimeoutMs = 10 * jukora::test::kGiveUpMs;
    constexpr int kEach = 8; // of each kind, open and closing
    // Memory is overwritten as it is freed (glibc), so that whatever touches
    // what the service freed fails here too, not only under a sanitiser.
    ::mallopt(M_PERTURB, 0xa5);
    const auto unperturbed = qScopeGuard([] { ::mallopt(M_PERTURB, 0); });
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    std::vector<std::unique_ptr<NativeClient>> open;
    std::vector<std::unique_ptr<NativeClient>> closing;
    const VenueThread::Result result = VenueThread::run(
        config,
        [&](VenueThread &venue) {
            for (int i = 0; i < 2 * kEach; ++i) {
                auto &into = i % 2 ? open : closing;
                auto keepAlive = std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2");
                auto head = std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2");
                auto body = std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2");
                auto live = std::make_unique<NativeClient>(venue.port(), "127.0.0.3", 0, "127.0.0.2");
                ASSERT_TRUE(sendNow(*keepAlive, health));
                ASSERT_TRUE(readUntil(*keepAlive, [](const QByteArray &r) { return r.endsWith("}"); }));
                ASSERT_TRUE(sendNow(*head, health.left(20)));
                ASSERT_TRUE(sendNow(*body, post("/api/guest/events/e1/requests", 1000) + "{\"title\":"));
                ASSERT_TRUE(openLiveNow(*live));
                for (auto *client : {&keepAlive, &head, &body, &live})
                    into.push_back(std::move(*client));
            }
            venue.until(8 * kEach);
            venue.stopWhen(4 * kEach);
            venue.between([&] { closing.clear(); });
        },
        false);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.left, 4 * kEach) << "the closed connections were closed, the others open";
}

// The same idle thread while the DJ's lists wait for their share of the DJ's
// lane (here every push after the first): the guests' writes cost that lane
// more than it may spend on them, so each write made meanwhile is charged
// its share of the last push (what it cost, divided among the writes it
// carried), and the overdrawn phone is held again.
TEST(AddressCosts, TheServiceHoldsAPhoneWhileTheDJsListsWait)
{
    // Requests nobody hears yet (0 or 2), then one once the DJ listens: the
    // first list goes out at once, carries them all and spends the share.
    for (const int unheard : {0, 2}) {
        SCOPED_TRACE(unheard);
        ServiceConfig config = overdrawingPhones(10'000);
        config.listPushShare = 1e-9; // a push's cost is paid back in days
        config.listPushBurstMs = 0;
        ServiceHarness h(config);
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        const quint16 port = h.service().port();

        NativeClient writer(port, "127.0.0.5", 0, "127.0.0.2");
        const auto write = [&](int i) {
            EXPECT_TRUE(
                writer.sendAll(songRequest("Song " + QByteArray::number(i), "device-writer-" + QByteArray::number(i))));
            EXPECT_TRUE(writer.waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 201") == i; }))
                << writer.received.toStdString();
        };
        const auto counts = [&] { return h.get(QStringLiteral("/api/dev/lists")).json; };
        for (int i = 1; i <= unheard; ++i)
            write(i);
        LiveClient console(h.base());
        console.joinDj("e1", dj.accessToken);
        const int carried = unheard + 1;
        write(carried);
        spinEventLoop([&] { return counts().value("listPushes").toInteger() > 0; });
        EXPECT_EQ(counts().value("lastListPushWrites").toInteger(), carried);
        // The next waits for the share. None was made while the lists waited.
        write(carried + 1);
        spinEventLoop([&] { return counts().value("listPushesHeld").toInteger() > 0; });
        ASSERT_GT(counts().value("listPushesHeld").toInteger(), 0);
        EXPECT_EQ(counts().value("listPushCostsCharged").toInteger(), 0);
        // The one after is charged its share of what the first push cost.
        write(carried + 2);
        ASSERT_FALSE(HasFailure());
        const QJsonObject after = counts();
        EXPECT_GT(after.value("lastListPushCostNs").toInteger(), 0);
        EXPECT_EQ(after.value("listPushCostsCharged").toInteger(),
                  after.value("lastListPushCostNs").toInteger() / carried);
        EXPECT_EQ(after.value("listWritesSincePush").toInteger(), 2) << "the next push carries the two since";
        if (unheard == 0)
            continue;
        // Past the second after the push was held: the push still waits.
        spinEventLoop([] { return false; }, 1200);

        const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
        NativeClient phone(port, "127.0.0.3", 0, "127.0.0.2");
        ASSERT_TRUE(phone.sendAll(page));
        ASSERT_TRUE(phone.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
        ASSERT_TRUE(phone.sendAll(page));
        spinEventLoop([&] {
            phone.pump();
            return h.service().load().brakedWaiting == 1 || countOf(phone.received, "HTTP/1.1 200") == 2;
        });
        EXPECT_EQ(h.service().load().brakedWaiting, 1) << "the overdrawn phone was served";
    }
}

// What a push cost, which its writes are charged their shares of, is the
// time it took of the thread: a push the CPU is taken away from midway
// (here the thread sleeps in it, off the CPU for longer than any push of a
// one-row list takes of it) costs the writers no more than one that ran
// through.
TEST(AddressCosts, APushTheCPUWasTakenFromMidwayCostsItsThreadTimeNotTheClocks)
{
    constexpr qint64 offCpuMs = 300;
    ServiceConfig config = ServiceHarness::testConfig();
    std::atomic<int> taken {0};
    config.duringListPush = [&] {
        QThread::msleep(offCpuMs);
        ++taken;
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    ASSERT_EQ(h.guestRequest("e1", "device-writer-1", "Song 1").status, 201);
    const auto counts = [&] { return h.get(QStringLiteral("/api/dev/lists")).json; };
    spinEventLoop([&] { return counts().value("listPushes").toInteger() > 0; });
    ASSERT_GT(taken.load(), 0);
    const qint64 cost = counts().value("lastListPushCostNs").toInteger();
    EXPECT_GT(cost, 0);
    EXPECT_LT(cost, offCpuMs * 1'000'000)
        << "a push charged " << cost << " ns, " << offCpuMs << " ms of them off the CPU";
}

// While a push of the DJ's lists waits for its share, and a second after it
// went (a flood's next push is usually due by then), the venue's debts hold.
TEST(AddressCosts, TheDJsListsCountAsWaitingUntilASecondAfterThePushWent)
{
    ServiceShared shared(ServiceHarness::testConfig());
    EXPECT_FALSE(shared.listsHeld(AddressCosts::nowMs())) << "no push waited yet";
    shared.listsHeldUntilMs = 50'000;
    for (const auto &[now, held] : {std::pair {qint64(40'000), true}, {49'999, true}, {50'999, true}, {51'000, false}})
        EXPECT_EQ(shared.listsHeld(now), held) << now;
}

// The event page every guest reads is read again after each write, once for
// all: the guest who happens to ask first is not charged for that, and each
// guest write that changed the store is charged what it last cost instead
// (a flood's writes make every reader read it again; the reads would
// otherwise pay for the flood). A refused write changes nothing and pays
// only its own time.
TEST(AddressCosts, TheSharedEventPageIsPaidByTheWritesThatMakeItStaleNotByItsFirstReader)
{
    struct Charge {
        int status = 0;
        qint64 tookNs = 0, chargedNs = 0, sharedNs = 0, causedNs = 0;
    };
    QList<Charge> charges;
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.onPhoneCharged = [&](const HttpResponse &response, qint64 took, qint64 charged) {
        charges.append({response.status, took, charged, response.sharedWorkNs, response.causedCostNs});
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const quint16 port = h.service().port();
    NativeClient writer(port, "127.0.0.5", 0, "127.0.0.2");
    NativeClient reader(port, "127.0.0.3", 0, "127.0.0.2");
    NativeClient other(port, "127.0.0.4", 0, "127.0.0.2");
    const auto call = [&](NativeClient &client, const QByteArray &request) {
        const int before = int(charges.size());
        EXPECT_TRUE(client.sendAll(request));
        spinEventLoop([&] { return charges.size() > before; });
        return charges.size() > before ? charges.last() : Charge {};
    };
    const auto write = [&](const QByteArray &title) { return call(writer, songRequest(title, "device-w-" + title)); };
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";

    ASSERT_EQ(write("One").status, 201);
    const Charge first = call(reader, page);
    ASSERT_EQ(first.status, 200);
    EXPECT_GT(first.sharedNs, 0) << "the first read after a write reads the page again";
    EXPECT_EQ(first.chargedNs, first.tookNs - first.sharedNs);
    const Charge second = call(other, page);
    EXPECT_EQ(second.sharedNs, 0) << "the page is kept until the next write";
    EXPECT_EQ(second.chargedNs, second.tookNs);

    const Charge refused = write(""); // no title: refused, nothing written
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.causedNs, 0);
    EXPECT_EQ(refused.chargedNs, refused.tookNs);
    const Charge stale = write("Two");
    EXPECT_EQ(stale.status, 201);
    EXPECT_EQ(stale.causedNs, first.sharedNs) << "the write pays for the page it made stale";
    EXPECT_EQ(stale.chargedNs, stale.tookNs + stale.causedNs);
}

// A 200-character text of common words over 50,000 tracks: the search is
// cut short ("partial") at a small cost, and a phone searching on two
// connections does not keep another phone waiting behind its searches.
TEST_F(PhoneBudgets, ACostlySearchIsCutShortAndKeepsNobodyWaiting)
{
    importTracks(50'000);
    QString costly;
    for (int i = 0; costly.size() < 200; ++i)
        costly += kWords.at(i % 9) + QLatin1Char(' ');
    costly.truncate(200);
    QByteArray pipeline;
    constexpr int perConnection = 30;
    for (int i = 0; i < perConnection; ++i)
        pipeline += searchFor(costly);

    auto first = phone("127.0.0.3");
    auto second = phone("127.0.0.3");
    auto other = phone("127.0.0.4");
    const qint64 cpuBefore = service.cpuMs();
    hold();
    ASSERT_TRUE(first->sendAll(pipeline));
    ASSERT_TRUE(second->sendAll(pipeline));
    ASSERT_TRUE(other->sendAll(searchFor(QStringLiteral("love"))));
    go();
    ASSERT_TRUE(readable(*other, jukora::test::kGiveUpMs));
    hold(); // what the costly phone got by the time the other was answered
    const int costlyAnswered = answers(*first) + answers(*second);
    go();
    EXPECT_LT(costlyAnswered, perConnection) << "the other phone waited behind a whole pipeline";

    ASSERT_TRUE(other->waitFor([](const QByteArray &r) { return r.endsWith("}"); }));
    EXPECT_TRUE(other->received.startsWith("HTTP/1.1 200")) << other->received.left(300).toStdString();
    for (NativeClient *client : {first.get(), second.get()}) {
        ASSERT_TRUE(client->waitFor([](const QByteArray &r) { return countOf(r, "\"partial\"") == perConnection; }))
            << client->received.left(300).toStdString();
        EXPECT_EQ(countOf(client->received, "HTTP/1.1 200"), perConnection);
        EXPECT_EQ(countOf(client->received, "\"partial\":true"), perConnection);
    }
    // The service's own CPU time for the 61 searches: a bounded search costs
    // a few ms; the uncut text cost this one more than 100 ms each. The bound
    // is generous: CPU time hardly grows on a busy machine.
    EXPECT_LT(service.cpuMs() - cpuBefore, 2 * perConnection * 40);
}

// Two connections of one phone pipeline searches: they take turns, one
// request each per turn, and share the address's 60 searches. What each
// connection was served before its first refusal is counted: the window
// counts those 60 and the two refusals that follow at once, while the
// refused rest is read at the brake's pace (a busy machine may take longer
// than the window for it, and the searches the window then frees are served).
TEST_F(PhoneBudgets, PipelinedRequestsTakeTurnsWithOtherConnections)
{
    importTracks(20);
    QByteArray pipeline;
    constexpr int perConnection = 60; // the address's searches per 10 s
    for (int i = 0; i < perConnection; ++i)
        pipeline += searchFor(QStringLiteral("love"));
    auto first = phone("127.0.0.3");
    auto second = phone("127.0.0.3");
    hold();
    ASSERT_TRUE(first->sendAll(pipeline));
    ASSERT_TRUE(second->sendAll(pipeline));
    go();
    for (NativeClient *client : {first.get(), second.get()})
        ASSERT_TRUE(client->waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 ") == perConnection; }));
    const auto servedBeforeRefused = [](const QByteArray &received) {
        const qsizetype refused = received.indexOf("HTTP/1.1 429");
        return countOf(refused < 0 ? received : received.left(refused), "HTTP/1.1 200");
    };
    const int firstServed = servedBeforeRefused(first->received);
    const int secondServed = servedBeforeRefused(second->received);
    EXPECT_EQ(firstServed + secondServed, perConnection);
    EXPECT_GE(firstServed, perConnection / 2 - 2);
    EXPECT_GE(secondServed, perConnection / 2 - 2);
}

// Guests flipping their page's state as fast as they can, 40 sockets from 20
// addresses: the DJ hears the count a few times a second, and the last one
// is right.
TEST_F(PhoneBudgets, GuestStateFlipsReachTheDjAFewTimesASecond)
{
    LiveClient console(service.base());
    console.joinDj(QStringLiteral("e1"), token);
    std::vector<std::unique_ptr<NativeClient>> guests;
    for (int i = 0; i < 40; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(i / 2 + 1);
        auto socket = phone(from.constData());
        ASSERT_TRUE(socket->sendAll(kUpgrade));
        ASSERT_TRUE(socket->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }));
        const QByteArray id = "device-" + QByteArray::number(i) + "-flips";
        ASSERT_TRUE(socket->sendAll(webSocketText("40")
                                    + webSocketText(R"(42["join-guest",{"eventId":"e1","deviceId":")" + id
                                                    + R"(","sessionId":")" + id + R"("}])")
                                    + webSocketText("2probe")));
        ASSERT_TRUE(socket->waitFor([](const QByteArray &r) { return contains(r, "3probe"); }));
        guests.push_back(std::move(socket));
    }
    ASSERT_FALSE(console.waitFor(QStringLiteral("42[\"guest-count\",40]")).isEmpty());
    const int before = console.frames().size();

    QElapsedTimer flipping;
    flipping.start();
    constexpr int flips = 50;
    for (auto &guest : guests) {
        QByteArray frames;
        for (int i = 0; i < flips; ++i)
            frames += webSocketText(i % 2 ? R"(42["guest-state",{"state":"active"}])" : R"(42["guest-state",{"state":"hidden"}])");
        ASSERT_TRUE(guest->sendAll(frames + webSocketText("2probe")));
    }
    for (auto &guest : guests)
        ASSERT_TRUE(guest->waitFor([](const QByteArray &r) { return countOf(r, "3probe") == 2; }));
    // Every flip is read; one guest leaving ends the test: the push that
    // tells it comes after every push of the flips.
    guests.pop_back();
    ASSERT_FALSE(console.waitFor(QStringLiteral("42[\"guest-count\",39]")).isEmpty());
    const qint64 elapsedMs = flipping.elapsed();
    const QStringList pushed = console.frames().mid(before).filter(QStringLiteral("42[\"guest-count\""));
    // One push at once, then at most one per 250 ms; the bound grows with the
    // time the flips took, so a slow machine does not fail it.
    EXPECT_LE(pushed.size(), 2 + elapsedMs / 250) << "of " << 40 * flips << " flips in " << elapsedMs << " ms";
    EXPECT_EQ(pushed.last(), QStringLiteral("42[\"guest-count\",39]"));
}

// One phone announces 1 MiB bodies on 256 connections and sends none of
// them: it holds its share of the body budget (16 MiB), the rest of its
// posts are refused, and another phone's message is taken.
TEST_F(PhoneBudgets, HalfSentBodiesOfOneAddressHoldOnlyItsShare)
{
    std::vector<std::unique_ptr<NativeClient>> halfSent;
    for (int i = 0; i < 256; ++i) {
        halfSent.push_back(phone("127.0.0.3"));
        ASSERT_TRUE(halfSent.back()->sendAll(post("/api/guest/events/e1/messages", 1024 * 1024) + "{\"content\":"));
    }
    const auto refused = [&] {
        return std::count_if(halfSent.begin(), halfSent.end(), [](const auto &c) { return answers(*c) > 0; });
    };
    spinEventLoop([&] { return refused() >= 256 - 16; });
    EXPECT_EQ(refused(), 256 - 16);
    for (const auto &client : halfSent) {
        if (!client->received.isEmpty()) {
            EXPECT_TRUE(client->received.startsWith("HTTP/1.1 429")) << client->received.left(200).toStdString();
        }
    }

    const QByteArray message = R"({"content":"Hi","guestName":"Ann","deviceId":"device-aaaa","sessionId":"session-aaaa"})";
    auto guest = phone("127.0.0.4");
    ASSERT_TRUE(guest->sendAll(post("/api/guest/events/e1/messages", message.size()) + message));
    EXPECT_TRUE(guest->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }));
    EXPECT_TRUE(guest->received.startsWith("HTTP/1.1 201")) << guest->received.left(300).toStdString();
}

// A laptop taking a dozen addresses, each holding half-sent bodies up to
// its own share, cannot fill the venue's body budget: the last quarter is
// kept for addresses that hold little, and a phone's message is taken.
// In-process, where the service's count of reserved bytes shows when every
// half-sent body is either held or refused.
TEST(AddressCosts, HalfSentBodiesFromManyAddressesLeaveRoomForAPhone)
{
    constexpr qint64 kBody = 256 * 1024;
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.maxBodyBytesInFlight = 8 * 1024 * 1024;
    config.reservedLocalBodyBytes = 2 * 1024 * 1024; // the venue side has 6 MiB
    config.maxBodyBytesPerAddress = 4 * kBody;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const quint16 port = h.service().port();

    std::vector<std::unique_ptr<NativeClient>> halfSent;
    for (int address = 10; address < 22; ++address) {
        const QByteArray from = "127.0.0." + QByteArray::number(address);
        for (int i = 0; i < 4; ++i) {
            halfSent.push_back(std::make_unique<NativeClient>(port, from.constData(), 0, "127.0.0.2"));
            ASSERT_TRUE(halfSent.back()->sendAll(post("/api/guest/events/e1/messages", kBody) + "{\"content\":"));
        }
    }
    const auto settled = [&] {
        const qint64 held = h.service().load().bodyBytesReserved / kBody;
        const auto refused = std::count_if(halfSent.begin(), halfSent.end(), [](const auto &c) { return answers(*c) > 0; });
        return held + refused == qint64(halfSent.size());
    };
    spinEventLoop(settled);
    ASSERT_TRUE(settled());
    EXPECT_LE(h.service().load().bodyBytesReserved, 6 * 1024 * 1024 - 6 * 1024 * 1024 / 4)
        << "addresses holding large bodies stay out of the kept quarter";

    const QByteArray message = R"({"content":"Hi","guestName":"Ann","deviceId":"device-aaaa","sessionId":"session-aaaa"})";
    NativeClient guest(port, "127.0.0.4", 0, "127.0.0.2");
    ASSERT_TRUE(guest.sendAll(post("/api/guest/events/e1/messages", message.size()) + message));
    spinEventLoop([&] { return guest.pump(), contains(guest.received, "\r\n\r\n"); });
    EXPECT_TRUE(guest.received.startsWith("HTTP/1.1 201")) << guest.received.left(300).toStdString();
}

// The kept quarter goes by what the address holds with the new body: with
// the rest of the budget held by large bodies, a phone already holding
// 40 KiB may add a body up to 64 KiB in all, not one byte more, whatever the
// new body's own size; a phone holding nothing takes the same body.
TEST(AddressCosts, TheKeptQuarterCountsWhatTheAddressHoldsWithTheNewBody)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kLarge = 256 * kKiB;
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.maxBodyBytesInFlight = 8 * 1024 * kKiB;
    config.reservedLocalBodyBytes = 2 * 1024 * kKiB; // the venue side has 6 MiB, a quarter of it kept
    config.maxBodyBytesPerAddress = 4 * kLarge;
    config.smallBodyHolderBytes = 64 * kKiB;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const quint16 port = h.service().port();
    const auto reserved = [&] { return h.service().load().bodyBytesReserved; };

    std::vector<std::unique_ptr<NativeClient>> held;
    const auto halfSend = [&](const char *from, qint64 length) {
        held.push_back(std::make_unique<NativeClient>(port, from, 0, "127.0.0.2"));
        return held.back()->sendAll(post("/api/guest/events/e1/messages", length) + "{");
    };
    // Three quarters held by addresses holding large bodies.
    for (int i = 0; i < 18; ++i) {
        const QByteArray from = "127.0.0." + QByteArray::number(10 + i / 4);
        ASSERT_TRUE(halfSend(from.constData(), kLarge));
    }
    spinEventLoop([&] { return reserved() == 18 * kLarge; });
    ASSERT_EQ(reserved(), 18 * kLarge);

    struct Case
    {
        const char *from;
        qint64 holding; // the address's body already being received
        qint64 body;
        bool taken;
    };
    const QList<Case> cases {
        {"127.0.0.30", 40 * kKiB, 24 * kKiB, true},      // 64 KiB in all
        {"127.0.0.31", 40 * kKiB, 24 * kKiB + 1, false}, // one byte more
        {"127.0.0.32", 0, 24 * kKiB + 1, true},
    };
    for (const Case &c : cases) {
        if (c.holding > 0) {
            const qint64 before = reserved();
            ASSERT_TRUE(halfSend(c.from, c.holding));
            spinEventLoop([&] { return reserved() == before + c.holding; });
            ASSERT_EQ(reserved(), before + c.holding) << c.from;
        }
        const qint64 before = reserved();
        ASSERT_TRUE(halfSend(c.from, c.body));
        NativeClient &client = *held.back();
        spinEventLoop([&] { return reserved() > before || answers(client) > 0; });
        EXPECT_EQ(reserved() > before, c.taken) << c.from << " holding " << c.holding << " with " << c.body;
        if (!c.taken) {
            EXPECT_TRUE(client.received.startsWith("HTTP/1.1 503")) << client.received.left(200).toStdString();
        }
    }
}

// 300 connections of one phone fetch a 250 KB font four times each and
// never read. The replies its connections hold unsent are capped (the
// connections that keep asking without taking are closed, the rest after the
// send deadline), the service's memory stays near where it was, and another
// phone fetches the font meanwhile.
TEST_F(PhoneBudgets, UnreadRepliesOfOneAddressAreCappedAndClosed)
{
    const QByteArray font = "GET /fonts/inter-400.otf HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    auto warm = phone("127.0.0.4");
    ASSERT_TRUE(warm->sendAll(font));
    ASSERT_TRUE(warm->waitFor([](const QByteArray &r) { return r.size() > 200'000; }));
    ASSERT_TRUE(warm->received.startsWith("HTTP/1.1 200"));
    spinEventLoop([] { return false; }, 500); // a pause before the baseline, no wait for a state
    const qint64 baseKb = service.residentKb();
    ASSERT_GT(baseKb, 0);

    const int baseFiles = service.openFiles();
    std::vector<std::unique_ptr<NativeClient>> readers;
    for (int i = 0; i < 300; ++i) {
        readers.push_back(phone("127.0.0.3", 4096));
        ASSERT_TRUE(readers.back()->sendAll(font + font + font + font));
    }
    qint64 peakKb = 0;
    bool servedMeanwhile = false;
    // The readers cannot see their connections close (their replies block
    // the way): the service's descriptors tell.
    const auto open = [&] { return qMax(0, service.openFiles() - baseFiles); };
    spinEventLoop([&] {
        peakKb = qMax(peakKb, service.residentKb());
        if (!servedMeanwhile) {
            auto honest = phone("127.0.0.5");
            servedMeanwhile = honest->sendAll(font)
                && honest->waitFor([](const QByteArray &r) { return r.size() > 250'000; });
        }
        return servedMeanwhile && open() == 0;
    });
    EXPECT_EQ(open(), 0) << "connections that take nothing are closed";
    EXPECT_TRUE(servedMeanwhile);
    // Unread, the replies would hold 300 MB; the cap holds 4 MiB and a reply.
    EXPECT_LT(peakKb - baseKb, 64 * 1024) << "peak " << peakKb << " KiB from " << baseKb;
}

namespace {
constexpr int kUnreadReaders = 32;
constexpr qint64 kUnreadPagesHeld = kUnreadReaders * 259'000 / 4096;
const QByteArray kFontRequest = "GET /fonts/inter-400.otf HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
} // namespace

// A wave of phones that take nothing: 32 readers from 8 addresses (4
// connections each, within every share) ask for a 253-KiB font, and are
// closed once every reply was handed to its socket, 8 MiB held at once.
// The fresh pages the service took for the wave (minor faults: each page
// of memory it touches for the first time counts one).

qint64 PhoneBudgets::waveOfUnreadReplies()
{
    const int baseFiles = service.openFiles();
    const qint64 faultsBefore = service.minorFaults();
    std::vector<std::unique_ptr<NativeClient>> readers;
    for (int i = 0; i < kUnreadReaders; ++i) {
        const QByteArray from = "127.0.3." + QByteArray::number(i / 4 + 1);
        readers.push_back(phone(from.constData(), 4096));
        EXPECT_TRUE(readers.back()->sendAll(kFontRequest));
    }
    // The first bytes of a reply arrive once the whole of it was handed
    // to the socket; the readers take nothing more.
    spinEventLoop(
        [&] { return std::all_of(readers.begin(), readers.end(), [](const auto &r) { return readable(*r, 0); }); });
    const qint64 faults = service.minorFaults() - faultsBefore;
    EXPECT_TRUE(std::all_of(readers.begin(), readers.end(), [](const auto &r) { return readable(*r, 0); }));
    readers.clear(); // closed with their replies untaken
    spinEventLoop([&] { return service.openFiles() <= baseFiles; });
    EXPECT_LE(service.openFiles(), baseFiles) << "the readers' connections are closed";
    return faults;
}

// The font read once, so that the service keeps its bytes before a wave.
void PhoneBudgets::warmFont()
{
    auto warm = phone("127.0.0.4");
    ASSERT_TRUE(warm->sendAll(kFontRequest));
    ASSERT_TRUE(warm->waitFor([](const QByteArray &r) { return r.size() > 250'000; }));
}

// Phones that take nothing come in waves (a laptop's connections closing at
// their send deadline and opening again). Memory freed after one wave is
// kept for the next: handing it back to the system and taking it again
// costs a page fault per 4 KiB, which stalled the venue's thread for a
// quarter of a second at each wave. Counted in the service's minor faults:
// the second wave of the same replies takes almost no fresh page.
TEST_F(PhoneBudgets, ASecondWaveOfUnreadRepliesReusesTheMemoryOfTheFirst)
{
    warmFont();
    const qint64 first = waveOfUnreadReplies();
    // A pause (no wait for a state) in which freed memory could be handed back.
    spinEventLoop([] { return false; }, 1000);
    const qint64 second = waveOfUnreadReplies();
    EXPECT_LT(second, kUnreadPagesHeld / 4) << "the second wave took " << second << " fresh pages (the first " << first
                                            << "); its replies hold " << kUnreadPagesHeld;
}

// What the DJ's lane freed serves the phones: a library import on the DJ's
// thread (tens of MB while it runs) leaves memory the venue's thread takes
// for its next wave instead of fresh pages, so the evening's resident size
// is the most either lane held, not both added.
TEST_F(PhoneBudgets, MemoryTheDjsImportFreedServesTheNextWaveOfPhones)
{
    warmFont();
    importTracks(20'000);
    const qint64 wave = waveOfUnreadReplies();
    EXPECT_LT(wave, kUnreadPagesHeld / 8)
        << "the wave took " << wave << " fresh pages; its replies hold " << kUnreadPagesHeld;
}

// One phone floods the live channel from 16 sockets, writing guest-state
// flips as fast as its network takes them, with a ping after every 99 flips
// (its answer tells that the service handled them). Its address's frames
// are read only as far as its time allows: at least 40 µs a frame from a
// bucket of at most 250 ms refilled by at most 250 ms a second (less on a
// busy machine: its share of what the thread could run), so over the test
// it has handled no more than that pays for (the test's own clock runs at
// least as long as the service's, so a slow machine only lowers the count).
// Meanwhile the DJ's calls over loopback and another phone's page and live
// socket are answered, and the service's memory stays near where it was.
TEST_F(PhoneBudgets, AFloodOfLiveFramesIsReadOnlyAsFastAsItsAddressMayAfford)
{
    using jukora::test::kGiveUpMs;
    std::vector<std::unique_ptr<NativeClient>> flooders;
    for (int i = 0; i < 16; ++i)
        flooders.push_back(joinLive("127.0.0.3", "device-flood-" + QByteArray::number(i)));
    auto honestLive = joinLive("127.0.0.4", "device-honest");
    ASSERT_FALSE(HasFailure());
    spinEventLoop([] { return false; }, 500);
    const qint64 baseKb = service.residentKb();
    ASSERT_GT(baseKb, 0);

    // The flood runs on a thread of its own until the test ends it, counting
    // the pings answered; another one looks at the service's memory.
    std::atomic<bool> stop = false;
    std::atomic<qint64> peakKb = baseKb;
    QElapsedTimer clock;
    clock.start();
    FlipFlood flood(flooders);
    std::thread watch([&] {
        while (!stop) {
            peakKb = qMax(peakKb.load(), service.residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto finish = [&] {
        stop = true;
        flood.stop();
        if (watch.joinable())
            watch.join();
    };
    // Also when an assertion ends the test early: a thread left running would abort it.
    const auto finishAlways = qScopeGuard(finish);

    // The others keep being answered while the flood goes on.
    auto honest = phone("127.0.0.4");
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    int djAnswered = 0;
    int pagesAnswered = 0;
    int probesAnswered = 1;
    // Until the phone had 40,000 frames handled: 1.6 s of its time, six
    // whole buckets, which the refill pays in 5 s or more (on a busy
    // machine, as much longer as the thread waits for a CPU); read as fast
    // as they come, they take well under one. Each round waits for its
    // answers, so the loop ends when the count is reached or the flood's
    // sockets are closed.
    constexpr qint64 kHandled = 40'000;
    int rounds = 0;
    for (; rounds < 3 || (flood.handled() < kHandled && flood.open > 0); ++rounds) {
        djAnswered += httpRequest(service.base(), "GET", QStringLiteral("/api/events/e1"), {}, token).status == 200;
        ASSERT_TRUE(honest->sendAll(page));
        honest->waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 200") == pagesAnswered + 1; }, kGiveUpMs);
        pagesAnswered = countOf(honest->received, "HTTP/1.1 200");
        ASSERT_TRUE(honestLive->sendAll(webSocketText("2probe")));
        honestLive->waitFor([&](const QByteArray &r) { return countOf(r, "3probe") == probesAnswered + 1; }, kGiveUpMs);
        probesAnswered = countOf(honestLive->received, "3probe");
    }
    // Counted before the clock is read: the count cannot be from a later time.
    const qint64 handled = flood.handled();
    const qint64 elapsedMs = clock.elapsed();
    finish();

    EXPECT_EQ(djAnswered, rounds);
    EXPECT_EQ(pagesAnswered, rounds);
    EXPECT_EQ(probesAnswered, rounds + 1);
    EXPECT_GE(handled, kHandled) << "the phone's sockets were closed";
    // What the address's time pays for from its full bucket, and half again
    // (a debt the thread let go while it was not wanted); and the frames its
    // sockets had read when it ran out, which are handled still.
    const qint64 readAhead = qint64(flooders.size()) * 4096 / 40;
    const qint64 affordable = 3 * (250 + 250 * elapsedMs / 1000) * 1000 / 40 / 2 + readAhead;
    EXPECT_LE(handled, affordable) << handled << " frames handled in " << elapsedMs << " ms; the phone wrote "
                                   << flood.written << " bytes";
    EXPECT_LT(peakKb - baseKb, 64 * 1024) << "peak " << peakKb.load() << " KiB from " << baseKb;
    std::printf("%lld of the phone's frames handled in %lld ms (%lld affordable); it wrote %lld bytes; peak %lld KiB "
                "from %lld\n",
                qlonglong(handled), qlonglong(elapsedMs), qlonglong(affordable), qlonglong(flood.written),
                qlonglong(peakKb.load()), qlonglong(baseKb));
}

// Twenty addresses of one laptop join the live channel, wait, then flood
// frames at once (each charged at least 40 µs): together they may spend at
// once what one phone would, shared, and then get the shared refill, so the
// frames the service handles stay within that however fast they are sent.
// With a bucket of its own each address had filled to the whole burst while
// it waited, and the twenty took 5 s of the thread's time at once.
TEST_F(PhoneBudgets, AddressesSpendingAtOnceShareOneBurst)
{
    using jukora::test::kGiveUpMs;
    constexpr int kAddresses = 20;
    std::vector<std::unique_ptr<NativeClient>> flooders;
    for (int i = 0; i < 2 * kAddresses; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(i / 2 + 1);
        flooders.push_back(joinLive(from.constData(), "device-" + QByteArray::number(i) + "-start"));
    }
    ASSERT_FALSE(HasFailure());
    // Long enough for twenty buckets of their own to fill (and for the
    // refill, recounted at most once a second, to be divided among the
    // twenty before the flood).
    spinEventLoop([] { return false; }, 3000);
    auto honest = phone("127.0.0.4");
    const QByteArray page = "GET /api/guest/events/e1 HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    ASSERT_TRUE(honest->sendAll(page));
    ASSERT_TRUE(honest->waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));

    QElapsedTimer clock;
    clock.start();
    FlipFlood flood(flooders);
    // Until 60,000 frames were handled: half what twenty whole buckets pay
    // for at once (125,000), well past what the shared burst and the first
    // seconds of the shared refill pay for. The phone's page is asked for
    // meanwhile and answered; each round waits for its answer, so the loop
    // ends when the count is reached or the laptop's sockets are closed.
    constexpr qint64 kHandled = 60'000;
    int pagesAnswered = 1;
    int rounds = 0;
    for (; flood.handled() < kHandled && flood.open > 0; ++rounds) {
        ASSERT_TRUE(honest->sendAll(page));
        honest->waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 200") == pagesAnswered + 1; },
                        kGiveUpMs);
        pagesAnswered = countOf(honest->received, "HTTP/1.1 200");
    }
    // Counted before the clock is read: the count cannot be from a later time.
    const qint64 handled = flood.handled();
    const qint64 elapsedMs = clock.elapsed();
    flood.stop();

    EXPECT_EQ(pagesAnswered, rounds + 1);
    ASSERT_GE(handled, kHandled) << "the laptop's sockets were closed";
    // The shared burst, at most 250 ms × (1 + 1/2 + … + 1/22) < 1 s for
    // addresses that start one after the other; the refill all addresses
    // share, 500 ms a second; the
    // frames each socket had read ahead when its address ran out (4 KiB).
    const qint64 affordableMs = 1000 + 500 * elapsedMs / 1000 + 2 * kAddresses * 4096 / 40 * 40 / 1000;
    const qint64 affordable = affordableMs * 1000 / 40;
    EXPECT_LE(handled, affordable) << handled << " frames handled in " << elapsedMs << " ms";
    std::printf("%lld frames handled in %lld ms (%lld affordable)\n", qlonglong(handled), qlonglong(elapsedMs),
                qlonglong(affordable));
}
