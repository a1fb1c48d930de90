// An address's debt holds what it asks next, connections included, and a
// phone that owes nothing is not queued behind it: the fair turns' order
// with addresses in and out of credit, the held connections' bookkeeping,
// and the venue's lane holding an overdrawn address's newcomer while
// another address's is accepted.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "Turns.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/ConnectionLimits.h"
#include "service/FairTurns.h"
#include "service/LaneListener.h"
#include "service/RefusalBrake.h"

#include <QHash>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Three addresses in debt keep a round of turns going. A phone that asks
// again before its place in the round came up goes before the round's next
// turn while its credit covers what its last turn took, every time, not
// only the first.
TEST(FairTurns, APhoneThatPaysItsWayGoesBeforeTheNextTurnOfTheRound)
{
    constexpr qint64 q = 1000;
    const QHash<QString, qint64> credit {{"a", -5 * q}, {"b", -5 * q}, {"c", -5 * q}, {"phone", 10 * q}};
    FairTurns turns(q);
    turns.setStanding([&](const QString &key, qint64 lastTurnNs) {
        const qint64 c = credit.value(key);
        return c > 0 && c >= lastTurnNs;
    });
    for (quint64 i = 1; i <= 9; ++i) {
        turns.add("a", 10 + i);
        turns.add("b", 20 + i);
        turns.add("c", 60 + i);
    }
    EXPECT_EQ(takeTurn(turns, q), 11u);
    EXPECT_EQ(takeTurn(turns, q), 21u);
    EXPECT_EQ(takeTurn(turns, q), 61u);
    turns.add("phone", 31);
    EXPECT_EQ(takeTurn(turns, q / 2), 31u) << "new: next";
    EXPECT_EQ(takeTurn(turns, q), 12u);
    // Its place in the round is behind b's and c's turns.
    turns.add("phone", 32);
    EXPECT_EQ(takeTurn(turns, q / 2), 32u) << "queued behind the round";
    EXPECT_EQ(takeTurn(turns, q), 22u) << "the round goes on where it was";
    turns.add("phone", 33);
    EXPECT_EQ(takeTurn(turns, q / 2), 33u) << "every time while it pays its way";
    EXPECT_EQ(takeTurn(turns, q), 62u);

    // A newcomer that asks again before it left the newcomers' line has one
    // place there: its quantum spent, its next ask waits for the round.
    FairTurns fresh(q);
    fresh.setStanding([](const QString &, qint64) { return true; });
    fresh.add("a", 71);
    fresh.add("a", 72);
    EXPECT_EQ(takeTurn(fresh, q), 71u);
    fresh.add("phone", 81);
    EXPECT_EQ(takeTurn(fresh, q / 2), 81u);
    fresh.add("phone", 82);
    EXPECT_EQ(takeTurn(fresh, q / 2), 82u) << "within its quantum";
    fresh.add("phone", 83);
    EXPECT_EQ(takeTurn(fresh, q), 72u) << "its quantum spent: the round's turn first";
    EXPECT_EQ(takeTurn(fresh, q), 83u);
}

// An address whose credit does not cover what its last turn took (in debt,
// or short of it) is not new when it asks again: it waits for its place.
TEST(FairTurns, AnAddressThatDoesNotPayItsWayWaitsForItsPlace)
{
    constexpr qint64 q = 1000;
    constexpr qint64 costly = 20 * q;
    for (const qint64 creditOfA : {-5 * q, q, costly - 1}) {
        FairTurns round(q);
        round.setStanding([&](const QString &key, qint64 lastTurnNs) {
            const qint64 c = key == QLatin1String("a") ? creditOfA : 10 * q;
            return c > 0 && c >= lastTurnNs;
        });
        round.add("a", 41);
        round.add("b", 51);
        round.add("b", 52);
        EXPECT_EQ(takeTurn(round, costly), 41u);
        EXPECT_EQ(takeTurn(round, q / 2), 51u);
        round.add("a", 42);
        EXPECT_EQ(takeTurn(round, q / 2), 52u) << "a asked anew with a credit of " << creditOfA << " and went first";
        EXPECT_EQ(takeTurn(round, q), 42u) << "then a, alone in the round";
        EXPECT_EQ(round.waiting(), 0);
    }
}

// Whether an address's credit covers a turn: a new one's whole burst does;
// once it spent more than it had, nothing does until the refill paid it.
TEST(AddressCosts, CoversATurnWhileItsCreditLasts)
{
    AddressCosts costs({/*cpuMsPerSecond*/ 1, /*cpuBurstMs*/ 10});
    EXPECT_TRUE(costs.coversTurn("a", 9'000'000, 0));
    EXPECT_FALSE(costs.coversTurn("a", 11'000'000, 0));
    costs.charge("a", 9'000'000, 0);
    EXPECT_TRUE(costs.coversTurn("a", 1'000'000, 0));
    EXPECT_FALSE(costs.coversTurn("a", 1'000'001, 0));
    costs.charge("a", 2'000'000, 0);
    EXPECT_FALSE(costs.coversTurn("a", 0, 0)) << "in debt";
    EXPECT_FALSE(costs.coversTurn("a", 0, 1000)) << "paid back, nothing saved";
    EXPECT_TRUE(costs.coversTurn("a", 0, 1001));
}

// Whether the thread is wanted is counted against what it could run, as the
// refill is: phones spending 150 ms a second leave an idle thread unwanted
// (the debt is let go), but on a thread that waited for its CPU half of the
// last second they want it and the debt holds.
TEST(AddressCosts, TheThreadIsWantedByWhatItCouldRun)
{
    struct Case {
        qint64 waitedMs;
        bool held;
    };
    for (const Case c : {Case {0, false}, Case {500, true}}) {
        SCOPED_TRACE(c.waitedMs);
        AddressCosts::Limits limits;
        limits.cpuMsPerSecond = 250;
        limits.cpuBurstMs = 10;
        limits.sharedCpuMsPerSecond = 500;
        limits.wantedCpuMsPerSecond = 250;
        AddressCosts costs(limits);
        qint64 waitedNs = 0;
        costs.setThreadWait([&] { return waitedNs; });
        costs.charge("a", 1, 0);
        waitedNs = c.waitedMs * 1'000'000;
        const qint64 debt = costs.charge("b", 150'000'000, 1000);
        EXPECT_EQ(debt > 0, c.held) << debt;
        EXPECT_EQ(costs.threadWanted(1000), c.held);
    }
}

// Held connections: at most so many of one address and of all; an address
// is due at its first one's time, and holds nothing once taken.
TEST(HeldAccepts, HoldsWithinItsCapsUntilTheAddressIsDue)
{
    int pair[2];
    std::vector<qintptr> descriptors;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        descriptors.push_back(pair[0]);
        ::close(pair[1]);
    }
    HeldAccepts held(/*perAddress*/ 2, /*max*/ 2);
    EXPECT_EQ(held.nextDueMs(), -1);
    EXPECT_TRUE(held.hold("a", descriptors[0], 500));
    EXPECT_TRUE(held.hold("a", descriptors[1], 400));
    EXPECT_FALSE(held.hold("a", descriptors[2], 500)) << "past its address's share";
    EXPECT_FALSE(held.hold("b", descriptors[2], 500)) << "past all";
    ::close(int(descriptors[2]));
    EXPECT_EQ(held.nextDueMs(), 500) << "due at its first one's time";
    EXPECT_TRUE(held.due(499).isEmpty());
    held.postpone("a", 700);
    EXPECT_TRUE(held.due(600).isEmpty());
    EXPECT_EQ(held.due(700), QStringList {"a"});
    EXPECT_TRUE(peerLeft(descriptors[0])) << "its peer closed";
    EXPECT_EQ(held.take("a"), (std::deque<qintptr> {descriptors[0], descriptors[1]}));
    EXPECT_EQ(held.count(), 0);
    EXPECT_EQ(held.nextDueMs(), -1);
    ::close(int(descriptors[0]));
    ::close(int(descriptors[1]));

    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_FALSE(peerLeft(pair[0])) << "its peer is there and sent nothing";
    ::close(pair[0]);
    ::close(pair[1]);

    // A peer that reset its connection (closed with nothing lingering) left too.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(peerLeft(accepted));
    const linger reset {1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(client);
    pollfd arrived {accepted, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, jukora::test::kGiveUpMs), 1);
    EXPECT_TRUE(peerLeft(accepted)) << "reset by its peer"; // once: the system tells a reset to one read only
    ::close(accepted);
    ::close(listener);
}

// In-process: a phone overdraws with its first request (a refill of 10 ms
// a second, nothing saved up, its request 20 ms). Its next connection is
// accepted and held unread, without a slot, while another address's
// newcomer is accepted and answered; past its share of held connections a
// further one is closed at once, unread; once its debt is paid the held one
// is made and answered.
TEST(AddressDebts, AnOverdrawnAddresssNextConnectionIsHeldWhileAnotherIsAccepted)
{
    constexpr qint64 kCostlyNs = 20'000'000;
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.addressCpuMsPerSecond = 10;
    config.addressCpuBurstMs = 0;
    config.addressesWantedCpuMsPerSecond = 0;
    config.heldAcceptsPerAddress = 1;
    config.beforeRequest = [](const HttpRequest &request) {
        if (request.peer != QHostAddress(QStringLiteral("127.0.0.3")))
            return;
        const ThreadCpuTimer ran;
        while (ran.elapsedNs() < kCostlyNs) { }
    };
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";

    NativeClient costly(port, "127.0.0.3", 0, "127.0.0.2");
    ASSERT_TRUE(costly.sendAll(health));
    ASSERT_TRUE(costly.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    const int connections = h.service().load().connections;

    NativeClient again(port, "127.0.0.3", 0, "127.0.0.2");
    ASSERT_TRUE(again.sendAll(health));
    spinEventLoop([&] { return h.service().load().heldAccepts == 1 || h.service().load().brakedWaiting > 0; });
    EXPECT_EQ(h.service().load().heldAccepts, 1);
    EXPECT_EQ(h.service().load().connections, connections) << "the held connection took a slot";

    NativeClient other(port, "127.0.0.4", 0, "127.0.0.2");
    ASSERT_TRUE(other.sendAll(health));
    EXPECT_TRUE(other.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));

    NativeClient third(port, "127.0.0.3", 0, "127.0.0.2");
    ASSERT_TRUE(third.sendAll(health));
    EXPECT_TRUE(third.waitClosed()) << "past its share of held connections";
    EXPECT_TRUE(third.received.isEmpty()) << third.received.left(200).toStdString();
    again.pump();
    EXPECT_TRUE(again.received.isEmpty()) << "the held connection was read";
    EXPECT_EQ(h.service().load().heldAccepts, 1);

    EXPECT_TRUE(again.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }))
        << "the held connection was never made";
    EXPECT_EQ(h.service().load().heldAccepts, 0);
}

// A hold for a debt ends when the debt is let go: the refusal brake's pace
// stays, the hold's wait does not.
TEST(AddressDebts, AHoldLetGoEndsAtOnceAndARefusalBrakeStays)
{
    using Turn = RefusalBrake::Turn;
    RefusalBrake brake(/*holdMs*/ 1000, /*paceMs*/ 50, /*maxWaiting*/ 4, /*brakeAfter*/ 1);
    brake.hold("a", 100, 30'000);
    brake.hold("b", 100, 30'000);
    brake.refused("b", 100);
    QStringList held = brake.held(100);
    held.sort();
    EXPECT_EQ(held, (QStringList {"a", "b"}));
    EXPECT_EQ(brake.request("a", 1, 200), Turn::Wait);
    brake.letGo("a", 300);
    EXPECT_EQ(brake.due(300), QList<quint64> {1}) << "the waiting request goes on";
    EXPECT_EQ(brake.request("a", 2, 300), Turn::Now);
    brake.letGo("b", 300);
    EXPECT_TRUE(brake.braked("b", 300)) << "its refusal still brakes it";
    EXPECT_TRUE(brake.held(300).isEmpty());
}

// In-process: a phone spends 200 ms of the thread at once with almost no
// refill (1 ms a second): its debt would hold it for minutes. Its next
// request waits while the thread is wanted (the phones spent 20 ms of it
// in the last second) and goes on once nobody wants it.
TEST(AddressDebts, AHeldPhoneGoesOnOnceTheThreadIsNoLongerWanted)
{
    constexpr qint64 kCostlyNs = 200'000'000;
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.addressCpuMsPerSecond = 1;
    config.addressCpuBurstMs = 0;
    config.addressesWantedCpuMsPerSecond = 20;
    std::atomic<bool> costlyDone {false};
    config.beforeRequest = [&](const HttpRequest &request) {
        if (costlyDone.exchange(true))
            return;
        const ThreadCpuTimer ran;
        while (ran.elapsedNs() < kCostlyNs) { }
    };
    qint64 heldForMs = 0;
    config.onAddressHeld = [&](const QString &, qint64 forMs) { heldForMs = qMax(heldForMs, forMs); };
    ServiceHarness h(config);
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n";
    NativeClient phone(h.service().port(), "127.0.0.3", 0, "127.0.0.2");
    ASSERT_TRUE(phone.sendAll(health + health));
    ASSERT_TRUE(phone.waitFor([](const QByteArray &r) { return countOf(r, "HTTP/1.1 200") == 2; }))
        << "the second request waited for the whole debt";
    EXPECT_GT(heldForMs, jukora::test::kGiveUpMs) << "the phone was never held for its debt";
}
