// The rules of what one phone's address may hold, at their edges, on the
// objects that keep them: an HTTP connection and the live channel over
// real sockets, with budgets the test sets and reads.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/ConnectionLimits.h"
#include "service/HttpConnection.h"
#include "service/LiveChannel.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

const QString kPhone = ConnectionLimits::peerKey(QHostAddress(QStringLiteral("127.0.0.3")));

// Runs what is queued on the event loop so far (a close asked for later, a
// frame read).
void runQueued(QObject *context)
{
    bool ran = false;
    QMetaObject::invokeMethod(context, [&ran] { ran = true; }, Qt::QueuedConnection);
    spinEventLoop([&] { return ran; });
}

// A live channel of the venue side (127.0.0.2) whose budgets the test
// holds, and a phone at 127.0.0.3 joined to the guests of "e1".
struct VenueChannel
{
    explicit VenueChannel(AddressCosts::Limits limits, int phoneReceiveBuffer = 0)
        : costs(limits)
    {
        config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
        live = std::make_unique<LiveChannel>(config);
        live->setAddressCosts(&costs);
        server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        phone = std::make_unique<NativeClient>(server.serverPort(), "127.0.0.3", phoneReceiveBuffer, "127.0.0.2");
        if (!server.waitForNewConnection(jukora::test::kGiveUpMs))
            return;
        socket = server.nextPendingConnection();
        // A small send buffer: what the phone does not read waits here, unsent.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        phone->sendAll(kUpgrade);
        spinEventLoop([&] { return socket->bytesAvailable() >= kUpgrade.size(); });
        HttpRequest upgrade;
        upgrade.method = "GET";
        upgrade.path = QStringLiteral("/ws/");
        upgrade.query = QUrlQuery(QStringLiteral("EIO=4&transport=websocket"));
        upgrade.peer = socket->peerAddress();
        upgrade.local = socket->localAddress();
        if (!live->accept(socket, upgrade))
            return;
        phone->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); });
        phone->sendAll(webSocketText("40")
                       + webSocketText(R"(42["join-guest",{"eventId":"e1","deviceId":"device-phone","sessionId":"session-phone"}])")
                       + webSocketText("2probe"));
        joined = phone->waitFor([](const QByteArray &r) { return contains(r, "3probe"); });
    }

    ~VenueChannel()
    {
        live.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ServiceConfig config;
    AddressCosts costs;
    QTcpServer server;
    std::unique_ptr<LiveChannel> live;
    std::unique_ptr<NativeClient> phone;
    QTcpSocket *socket = nullptr;
    bool joined = false;
};

} // namespace

// A connection destroyed without closing first (as a lane that closes
// destroys its connections) gives its address back the replies it counted
// and its client never took; closed the usual way it does as well.
TEST(AddressShares, AConnectionGivesItsAddressItsUnsentRepliesBackWhenDestroyed)
{
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed by its client");
        AddressCosts costs(AddressCosts::Limits {});
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        auto client = std::make_unique<NativeClient>(server.serverPort(), "127.0.0.3", 4096, "127.0.0.2");
        ASSERT_TRUE(server.waitForNewConnection(jukora::test::kGiveUpMs));
        QTcpSocket *socket = server.nextPendingConnection();
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        HttpConnection::Options options;
        options.costs = &costs;
        QPointer<HttpConnection> connection = new HttpConnection(
            socket, [](HttpRequest &) { return HttpResponse::content(QByteArray(2 * 1024 * 1024, 'x'), "text/plain"); },
            [](HttpRequest &, qint64) { return std::nullopt; }, {}, options);
        ASSERT_TRUE(client->sendAll("GET /big HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n"));
        spinEventLoop([&] { return costs.output(kPhone) > 1024 * 1024; });
        ASSERT_GT(costs.output(kPhone), 1024 * 1024) << "the reply waits unsent, counted for the address";
        if (destroyed) {
            delete connection.data();
        } else {
            client.reset();
            spinEventLoop([&] { return connection.isNull(); });
        }
        EXPECT_EQ(costs.output(kPhone), 0);
    }
}

// A phone's connection costs its address to its end: freeing the
// connections and the sockets their clients closed is charged what that
// took of the thread (a laptop opening and closing connections by the
// thousand costs it that much), all but the test application's own
// dispatch of the deletions. Freed later, never within their sockets' own
// signals.
TEST(AddressShares, FreeingClosedConnectionsIsChargedToTheirAddress)
{
    AddressCosts costs(AddressCosts::Limits {});
    qint64 charged = 0;
    costs.setOnCharged([&](const QString &key, qint64 ns) { charged += key == kPhone ? ns : 0; });
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    HttpConnection::Options options;
    options.costs = &costs;
    // Rounds of 20, the best counted: a turn the machine took the CPU from
    // makes a round look costlier, never cheaper.
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        constexpr int kConnections = 20;
        QList<QPointer<HttpConnection>> connections;
        int closed = 0;
        for (int i = 0; i < kConnections; ++i) {
            NativeClient client(server.serverPort(), "127.0.0.3", 0, "127.0.0.2");
            ASSERT_TRUE(server.waitForNewConnection(jukora::test::kGiveUpMs));
            connections << new HttpConnection(
                server.nextPendingConnection(), [](HttpRequest &) { return HttpResponse::content("x", "text/plain"); },
                [](HttpRequest &, qint64) { return std::nullopt; }, {}, options);
            QObject::connect(connections.last(), &HttpConnection::closed, [&] { ++closed; });
        }
        spinEventLoop([&] { return closed == kConnections; });
        ASSERT_EQ(closed, kConnections);
        for (const auto &connection : std::as_const(connections))
            ASSERT_FALSE(connection.isNull());

        const qint64 before = charged;
        const qint64 cpuBefore = AddressCosts::threadCpuNs();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 spent = AddressCosts::threadCpuNs() - cpuBefore;
        for (const auto &connection : std::as_const(connections))
            ASSERT_TRUE(connection.isNull());
        EXPECT_LE(charged - before, spent);
        best = qMax(best, double(charged - before) / double(qMax<qint64>(1, spent)));
    }
    EXPECT_GE(best, 0.4);
}

// A live socket with frames still unsent is closed when its address holds
// twice its share of unsent output, not before: at one and a half shares a
// reply to its session is queued behind them.
TEST(AddressShares, ALiveSocketBehindIsClosedAtTwiceItsAddresssShare)
{
    constexpr qint64 kShare = 1024 * 1024;
    struct Case
    {
        double shares;
        bool closed;
    };
    for (const Case &c : {Case {1.5, false}, Case {2.5, true}}) {
        SCOPED_TRACE(c.shares);
        AddressCosts::Limits limits;
        limits.outputBytes = kShare;
        VenueChannel rig(limits, 4096);
        ASSERT_TRUE(rig.joined);
        // The phone reads nothing from now on: a large push waits unsent.
        rig.live->emitToGuests(QStringLiteral("e1"), QStringLiteral("big"), QString(256 * 1024, QLatin1Char('x')));
        runQueued(rig.live.get());
        ASSERT_GT(rig.socket->bytesToWrite(), 0);
        ASSERT_LT(rig.costs.output(kPhone), kShare) << "the socket alone holds less than the share";
        // The address's other connections hold the rest.
        rig.costs.addOutput(kPhone, qint64(c.shares * kShare) - rig.costs.output(kPhone));
        rig.live->emitToSession(QStringLiteral("e1"), QStringLiteral("session-phone"), QStringLiteral("dj-reply"),
                                QJsonObject {{"content", "Sure"}});
        runQueued(rig.live.get());
        EXPECT_EQ(rig.live->connectionCount(), c.closed ? 0 : 1);
    }
}

// A page's state flip that comes while its address is overdrawn waits until
// the address has credit again; with credit it counts at once.
TEST(AddressShares, AGuestStateFlipWaitsForItsAddresssCredit)
{
    for (const bool overdrawn : {false, true}) {
        SCOPED_TRACE(overdrawn ? "overdrawn" : "with credit");
        AddressCosts::Limits limits;
        limits.cpuMsPerSecond = 250;
        limits.cpuBurstMs = 250;
        VenueChannel rig(limits);
        ASSERT_TRUE(rig.joined);
        ASSERT_EQ(rig.live->guestStates(QStringLiteral("e1")).active, 1);
        // Spent elsewhere (its requests): 100 ms more than it had.
        if (overdrawn)
            rig.costs.charge(kPhone, 350'000'000, AddressCosts::nowMs());
        ASSERT_EQ(rig.costs.overdrawnMs(kPhone, AddressCosts::nowMs()) > 0, overdrawn);
        // The flip and a probe in one write: answered, the flip was handled.
        ASSERT_TRUE(rig.phone->sendAll(webSocketText(R"(42["guest-state",{"state":"hidden"}])") + webSocketText("2probe")));
        ASSERT_TRUE(rig.phone->waitFor([](const QByteArray &r) { return countOf(r, "3probe") == 2; }));
        runQueued(rig.live.get());
        EXPECT_EQ(rig.live->guestStates(QStringLiteral("e1")).hidden, overdrawn ? 0 : 1);
        // Once the refill has paid its debt, the held flip counts.
        spinEventLoop([&] { return rig.live->guestStates(QStringLiteral("e1")).hidden == 1; });
        EXPECT_EQ(rig.live->guestStates(QStringLiteral("e1")).hidden, 1);
    }
}

// An address asked after for its debt is forgotten once it holds nothing and
// its credit is whole again (the table of addresses stays as small as the
// crowd that spends), not while its credit still grows or while it holds
// output.
TEST(AddressShares, APaidUpAddressIsForgottenOnlyOnceItsCreditIsWhole)
{
    struct Case {
        qint64 askedAtMs;
        qint64 holdsOutput;
        qint64 overdrawnMs;
        int known;
    };
    // 100 ms a second back, 50 ms at most; charged 60 ms at 0: owes 10 ms,
    // paid at 100 ms, whole again at 600 ms.
    const QList<Case> cases {
        {99, 0, 1, 1}, {100, 0, 0, 1}, {599, 0, 0, 1}, {600, 0, 0, 0}, {600, 10, 0, 1},
    };
    for (const Case &c : cases) {
        AddressCosts costs(
            {/*cpuMsPerSecond*/ 100, /*cpuBurstMs*/ 50, /*bodyBytes*/ 1000, /*outputBytes*/ 100, /*maxKeys*/ 3});
        costs.charge(kPhone, 60'000'000, 0);
        if (c.holdsOutput > 0)
            costs.addOutput(kPhone, c.holdsOutput);
        EXPECT_EQ(costs.overdrawnMs(kPhone, c.askedAtMs), c.overdrawnMs) << c.askedAtMs;
        EXPECT_EQ(costs.keyCount(), c.known) << "asked at " << c.askedAtMs << " ms, holding " << c.holdsOutput;
    }
}

// The table of addresses makes room when it is full, not one address later:
// with room for two, a third address pushes out the richest of those that
// hold nothing; an address that holds output stays.
TEST(AddressShares, AFullTableOfAddressesMakesRoomForTheNextOne)
{
    struct Case {
        int knownBefore; // addresses that spent, all still owing
        bool firstHoldsOutput;
        int knownAfter;
        bool firstKept;
    };
    const QList<Case> cases {
        {1, false, 2, true},
        {2, false, 2, false}, // the first owes least: it goes
        {2, true, 2, true},   // the second goes instead
    };
    for (const Case &c : cases) {
        AddressCosts costs(
            {/*cpuMsPerSecond*/ 100, /*cpuBurstMs*/ 50, /*bodyBytes*/ 1000, /*outputBytes*/ 100, /*maxKeys*/ 2});
        const QStringList keys {QStringLiteral("a"), QStringLiteral("b")};
        for (int i = 0; i < c.knownBefore; ++i)
            costs.charge(keys.at(i), (60 + 10 * i) * 1'000'000LL, 0);
        if (c.firstHoldsOutput)
            costs.addOutput(keys.at(0), 10);
        ASSERT_EQ(costs.keyCount(), c.knownBefore);
        costs.charge(QStringLiteral("c"), 0, 10);
        EXPECT_EQ(costs.keyCount(), c.knownAfter) << c.knownBefore << " known before";
        EXPECT_EQ(costs.overdrawnMs(keys.at(0), 10) > 0, c.firstKept) << c.knownBefore << " known before";
    }
}
