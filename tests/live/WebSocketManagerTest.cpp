/*
 * Runs the live channel's manager against a fake server over real sockets, while its timers run on
 * a scheduler the tests advance by hand. The server speaks Socket.IO text frames: an open packet,
 * the namespace exchange, events and pings; the tests check the manager's answers, its state, its
 * signals and the delays it has pending. A link counts as connected once the server acknowledges
 * the namespace, and the manager then sends its join. Socket traffic needs the event loop, so
 * tests wait for a frame or a state before they move the clock or look at the pending delays.
 */
#include "FakeLiveServer.h"
#include "ManualScheduler.h"

#include "live/WebSocketManager.h"
#include "Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;
using Kind = ConnectionState::Kind;
using Delays = std::vector<std::chrono::milliseconds>;

namespace jukora::live {
// GoogleTest finds this function through the argument's namespace, so it has to stay in
// jukora::live. With it a failed comparison prints the state's name, and the error text where
// there is one.
void PrintTo(const ConnectionState &state, std::ostream *os)
{
    *os << QMetaEnum::fromType<ConnectionState::Kind>().valueToKey(int(state.kind()));
    if (state.is(ConnectionState::Kind::error))
        *os << " \"" << state.errorText().toStdString() << '"';
}
} // namespace jukora::live

namespace {

// 3000 ms and 2000 ms add up to a 5 s watchdog, which tells it apart from the 45 s wait used
// before the open packet arrives.
const QString kOpenPacket = QStringLiteral(R"(0{"sid":"s1","upgrades":[],"pingInterval":3000,"pingTimeout":2000,"maxPayload":1000000})");

// The token is taken by value so that the coroutine owns its text. It answers without waiting for
// anything.
QCoro::Task<std::optional<QString>> tokenAnswer(QString token)
{
    co_return token;
}

// A token provider whose answers wait until the test releases them.
class HeldToken : public QObject {
    Q_OBJECT
public:
    // Lets a test wait until the manager has really asked. A signal is not stored, so a token
    // released before that would reach nobody.
    int asked = 0;

    // The count goes up just before the wait begins, with no return to the event loop in between;
    // a test that sees the new count through the event loop can release at once.
    QCoro::Task<std::optional<QString>> answer()
    {
        ++asked;
        const QString token = co_await qCoro(this, &HeldToken::released);
        co_return token;
    }
    void release(const QString &token) { Q_EMIT released(token); }

Q_SIGNALS:
    // One emission resumes every answer waiting at that moment, so a test releases one token
    // before it lets the next request start.
    void released(const QString &token);
};

class WebSocketManagerTest : public ::testing::Test {
protected:
    // Runs the event loop until the state is reached and returns at once if it already holds. To
    // wait for a second failure, a test must first see the state leave error.
    bool waitForState(Kind kind)
    {
        return QTest::qWaitFor([&] { return manager.state().is(kind); }, jukora::test::kGiveUpMs);
    }

    // Runs the opening exchange on the latest client and checks each step.
    void handshake(const QString &eventId = QStringLiteral("event-1"), const QString &openPacket = kOpenPacket)
    {
        manager.open(server.baseUrl(), eventId);
        // Waits for one client more than there were, so a test can run the exchange again on a
        // later link.
        ASSERT_TRUE(server.waitForClients(server.clientCount() + 1));
        server.send(openPacket);
        ASSERT_EQ(server.nextFrame(), u"40");
        server.send(QStringLiteral(R"(40{"sid":"ns1"})"));
        ASSERT_EQ(server.nextFrame(), joinFrame(eventId));
        ASSERT_TRUE(manager.state().is(Kind::connected));
    }

    // The manager is declared last and therefore destroyed first, while the server and this
    // scheduler still exist.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    FakeLiveServer server;
    WebSocketManager manager {scheduler};
};

TEST_F(WebSocketManagerTest, OpensTheChannelAndJoinsTheEvent)
{
    // Quotes, a backslash and braces would break a frame put together as plain text; the id has to
    // come back unchanged after JSON parsing.
    const QString eventId = QStringLiteral("ev\"1\\\",{\"x\":1}");
    QSignalSpy stateChanges(&manager, &WebSocketManager::stateChanged);
    manager.open(server.baseUrl(), eventId);
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    EXPECT_EQ(manager.eventId(), eventId);
    EXPECT_EQ(manager.serverUrl(), server.baseUrl());
    // Until the open packet arrives the default heartbeat bounds the wait.
    EXPECT_EQ(scheduler->pendingDelays(), Delays {45s});

    ASSERT_TRUE(server.waitForClients(1));
    EXPECT_EQ(server.client().requestUrl.path(), u"/ws/");
    // Asks for protocol version 4 and goes straight to a websocket, without starting on polling.
    EXPECT_EQ(server.client().requestUrl.query(), u"EIO=4&transport=websocket");

    server.send(kOpenPacket);
    EXPECT_EQ(server.nextFrame(), u"40");
    EXPECT_EQ(manager.heartbeat(), (Heartbeat {3s, 2s}));
    // The single entry shows that the 5 s wait has replaced the 45 s one and does not run beside
    // it.
    EXPECT_EQ(scheduler->pendingDelays(), Delays {5s});
    // The open packet only sets up the link; the state changes with the namespace acknowledgement
    // sent next.
    EXPECT_EQ(manager.state(), ConnectionState::connecting());

    server.send(QStringLiteral(R"(40{"sid":"ns1"})"));
    const QString join = server.nextFrame();
    ASSERT_TRUE(join.startsWith(u"42"));
    // The two digits "42" mark an event; the rest is a JSON array of the event's name and its
    // payload.
    const QJsonArray packet = QJsonDocument::fromJson(join.mid(2).toUtf8()).array();
    EXPECT_EQ(packet.at(0).toString(), u"join-dj");
    EXPECT_EQ(packet.at(1).toObject().value(u"eventId").toString(), eventId);
    EXPECT_EQ(manager.state(), ConnectionState::connected());
    EXPECT_EQ(manager.reconnectAttempts(), 0);
    EXPECT_EQ(stateChanges.count(), 2); // connecting, connected
}

TEST_F(WebSocketManagerTest, AnswersPingsAndIgnoresOtherFrames)
{
    handshake();
    // Frames that must get no answer, each followed by a ping as a probe:
    // the probe's "3" must be the very next frame the client sends.
    const char *silent[] = {"3", "2probe", "3probe", "1", "6", "43[]", R"(42["unknown",{}])"};
    for (const char *frame : silent) {
        server.send(QString::fromUtf8(frame));
        server.send(QStringLiteral("2"));
        EXPECT_EQ(server.nextFrame(), u"3") << frame;
        EXPECT_TRUE(manager.state().is(Kind::connected)) << frame;
    }

    // A bare open packet is answered too; binary frames count when they are UTF-8.
    server.send(QStringLiteral("0"));
    EXPECT_EQ(server.nextFrame(), u"40");
    // These two bytes are not valid UTF-8 and get no answer. The binary "2" after them is a ping,
    // so the next frame from the client has to be its "3".
    server.sendBinary(QByteArray("\xff\xfe", 2));
    server.sendBinary(QByteArray("2"));
    EXPECT_EQ(server.nextFrame(), u"3");

    server.send(QStringLiteral("2"));
    EXPECT_EQ(server.nextFrame(), u"3");
    EXPECT_FALSE(server.receivedFrames().contains(QStringLiteral("2"))); // the client never pings
}

TEST_F(WebSocketManagerTest, HandsEachEventToItsSignal)
{
    handshake();
    QStringList seen;
    // Starts at a value no frame sends, so a signal that never came cannot pass for a count.
    qint64 guests = -1;
    QList<MusicRequest> requests;
    QJsonObject preferences;
    QObject::connect(&manager, &WebSocketManager::requestsUpdated, [&](const QString &e, const QList<MusicRequest> &r) {
        seen << "requests-updated " + e;
        requests = r;
    });
    QObject::connect(&manager, &WebSocketManager::newRequest,
                     [&](const QString &e, const QList<MusicRequest> &) { seen << "new-request " + e; });
    QObject::connect(&manager, &WebSocketManager::newMessage,
                     [&](const QString &e, const QList<GuestMessage> &) { seen << "new-message " + e; });
    QObject::connect(&manager, &WebSocketManager::guestCountChanged, [&](const QString &, qint64 n) {
        seen << "guest-count";
        guests = n;
    });
    QObject::connect(&manager, &WebSocketManager::nowPlayingChanged,
                     [&](const QString &, const NowPlayingInfo &) { seen << "now-playing"; });
    QObject::connect(&manager, &WebSocketManager::preferencesUpdated, [&](const QString &, const QJsonObject &o) {
        seen << "preferences-updated";
        preferences = o;
    });
    QObject::connect(&manager, &WebSocketManager::contestUpdated, [&](const QJsonObject &) { seen << "contest-updated"; });
    QObject::connect(&manager, &WebSocketManager::contestWinner, [&](const QJsonObject &) { seen << "contest-winner"; });
    QObject::connect(&manager, &WebSocketManager::contestEntry, [&](const QJsonObject &) { seen << "contest-entry"; });
    QObject::connect(&manager, &WebSocketManager::adShow, [&](const QJsonObject &) { seen << "ad-show"; });
    QObject::connect(&manager, &WebSocketManager::adHide, [&] { seen << "ad-hide"; });

    // The guest count sent as the text "12" raises no signal. That is why "guest-count" is
    // expected once, after new-message, and not a second time right after requests-updated.
    const char *frames[] = {
        R"(42["requests-updated",{"requests":[{"id":4,"title":"T","artist":"A","status":"pending","created_at":"c"}]}])",
        R"(42["guest-count","12"])", // a text does not count
        R"(42["new-request",{"requests":[]}])",
        R"(42["new-message",{"messages":[]}])",
        R"(42["guest-count",12])",
        R"(42["now-playing",{"track_title":"T","track_artist":"A","updated_at":"u"}])",
        R"(42["preferences-updated",{"voteOnlyMode":1}])",
        R"(42["contest-updated",{}])",
        R"(42["contest-winner",{}])",
        R"(42["contest-entry",{}])",
        R"(42["ad-show",{}])",
        R"(42["ad-hide"])",
    };
    for (const char *frame : frames)
        server.send(QString::fromUtf8(frame));
    // Frames arrive in the order they were sent and ad-hide is the last, so once it is seen the
    // earlier ones have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains(QStringLiteral("ad-hide")); }, jukora::test::kGiveUpMs));
    // Each list names the event the channel joined.
    EXPECT_EQ(seen, (QStringList {"requests-updated event-1", "new-request event-1", "new-message event-1",
                                  "guest-count", "now-playing", "preferences-updated", "contest-updated",
                                  "contest-winner", "contest-entry", "ad-show", "ad-hide"}));
    EXPECT_EQ(guests, 12);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].id, 4);
    EXPECT_EQ(preferences.value(u"voteOnlyMode").toInt(), 1);
    EXPECT_TRUE(manager.state().is(Kind::connected));
}

TEST_F(WebSocketManagerTest, ServerLeavingTheNamespaceDisconnectsWithoutReopening)
{
    // 25 s plus 20 s make the 45 s watchdog expected below.
    handshake(QStringLiteral("event-1"), QStringLiteral(R"(0{"pingInterval":25000,"pingTimeout":20000})"));
    server.send(QStringLiteral("41"));
    ASSERT_TRUE(waitForState(Kind::disconnected));
    // Leaving the namespace counts as an attempt and schedules a reconnect, although the state is
    // disconnected and not error.
    EXPECT_EQ(manager.reconnectAttempts(), 1);
    EXPECT_EQ(scheduler->pendingDelays(), (Delays {45s, 1s})); // watchdog, reconnect
    // The socket is still open: pings are still answered.
    server.send(QStringLiteral("2"));
    EXPECT_EQ(server.nextFrame(), u"3");

    // The reconnect finds the channel disconnected, not failed, and does nothing.
    scheduler->advance(1s);
    EXPECT_EQ(manager.state(), ConnectionState::disconnected());
    EXPECT_EQ(server.clientCount(), 1);
}

TEST_F(WebSocketManagerTest, ReopensOnceAfterTheServerDropsTheLink)
{
    handshake();
    server.client().socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(waitForState(Kind::error));
    // 1001 is the number of the "going away" close code sent above.
    EXPECT_TRUE(manager.state().errorText().contains(u"1001")) << manager.state().errorText().toStdString();
    // The close and the socket error of the same link schedule one reconnect.
    QTest::qWait(50); // a short look: no second reconnect is scheduled
    EXPECT_EQ(manager.reconnectAttempts(), 1);
    EXPECT_EQ(scheduler->pendingDelays(), Delays {1s});

    // Stops one millisecond short of the delay, so the next step shows that the reconnect comes
    // exactly at 1 s.
    scheduler->advance(999ms);
    EXPECT_TRUE(manager.state().is(Kind::error));
    scheduler->advance(1ms);
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    // Reopening does not clear the count; only the acknowledgement below does. A link that fails
    // before it gets that far therefore goes on to the next, longer delay.
    EXPECT_EQ(manager.reconnectAttempts(), 1);

    // The namespace acknowledgement rejoins the event and resets the counter.
    ASSERT_TRUE(server.waitForClients(2));
    server.send(kOpenPacket);
    EXPECT_EQ(server.nextFrame(), u"40");
    server.send(QStringLiteral("40"));
    EXPECT_EQ(server.nextFrame(), joinFrame(QStringLiteral("event-1")));
    EXPECT_EQ(manager.state(), ConnectionState::connected());
    EXPECT_EQ(manager.reconnectAttempts(), 0);
}

TEST_F(WebSocketManagerTest, EveryJoinAsksForTheCurrentToken)
{
    QString token = QStringLiteral("first");
    // The lambda reads the variable at each call, so assigning a new token below is enough to
    // change what the provider answers.
    manager.setTokenProvider([&token] { return tokenAnswer(token); });
    manager.open(server.baseUrl(), QStringLiteral("event-1"));
    ASSERT_TRUE(server.waitForClients(1));
    server.send(kOpenPacket);
    ASSERT_EQ(server.nextFrame(), u"40");
    server.send(QStringLiteral("40"));
    EXPECT_EQ(server.nextFrame(), joinFrame(QStringLiteral("event-1"), QStringLiteral("first")));

    // A renewed token is the one the next join sends.
    token = QStringLiteral("second");
    // A second acknowledgement on the same link makes the manager join again, so a new token can
    // be tested without a reconnect.
    server.send(QStringLiteral("40"));
    EXPECT_EQ(server.nextFrame(), joinFrame(QStringLiteral("event-1"), QStringLiteral("second")));
}

TEST_F(WebSocketManagerTest, TheJoinWaitsForTheTokenAndIsDroppedWhenItsConnectionWasReplaced)
{
    // The provider answers only when the test says so (as a renewal would,
    // after its exchange with the service).
    HeldToken held;
    manager.setTokenProvider([&held] { return held.answer(); });
    manager.open(server.baseUrl(), QStringLiteral("event-1"));
    ASSERT_TRUE(server.waitForClients(1));
    server.send(kOpenPacket);
    ASSERT_EQ(server.nextFrame(), u"40");
    server.send(QStringLiteral("40"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.asked == 1; }, jukora::test::kGiveUpMs));
    // The state follows the acknowledgement and does not wait for the token, so the channel is
    // connected before its join has gone out.
    EXPECT_TRUE(manager.state().is(Kind::connected));
    held.release(QStringLiteral("renewed"));
    EXPECT_EQ(server.nextFrame(), joinFrame(QStringLiteral("event-1"), QStringLiteral("renewed")));

    // The next namespace acknowledgement waits again; meanwhile the channel
    // moves to another event. The late answer joins nothing anywhere.
    server.send(QStringLiteral("40"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.asked == 2; }, jukora::test::kGiveUpMs));
    manager.open(server.baseUrl(), QStringLiteral("event-2"));
    ASSERT_TRUE(server.waitForClients(2));
    // Released once the second link exists but before its own request for a token: the suspended
    // join resumes while the manager already belongs to event-2.
    held.release(QStringLiteral("stale"));
    server.send(kOpenPacket);
    ASSERT_EQ(server.nextFrame(), u"40");
    server.send(QStringLiteral("40"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.asked == 3; }, jukora::test::kGiveUpMs));
    held.release(QStringLiteral("third"));
    EXPECT_EQ(server.nextFrame(), joinFrame(QStringLiteral("event-2"), QStringLiteral("third")));
    for (const QString &frame : server.receivedFrames())
        EXPECT_FALSE(frame.contains(u"stale")) << frame.toStdString();
}

TEST_F(WebSocketManagerTest, ARefusedNamespaceFailsWithTheServersReasonAndReopens)
{
    const QString longReason(5000, u'x');
    // The raw strings leave the escapes to the JSON parser, which turns them into a line break and
    // a null character; each becomes one space, giving "a b c". The reason of 5000 characters
    // keeps its first 200.
    const struct {
        QString frame;
        QString text;
    } cases[] = {
        {QStringLiteral(R"(44{"message":"Invalid namespace"})"), QStringLiteral("Invalid namespace")},
        {QStringLiteral(R"(44"Not authorized")"), QStringLiteral("Not authorized")}, // the older form: a bare text
        {QStringLiteral("44"), QStringLiteral("The server refused the live channel")}, // no reason given
        {QStringLiteral(R"(44{"message":"a\nb\u0000c"})"), QStringLiteral("a b c")},   // no line break reaches the log
        {QStringLiteral(R"(44{"message":"%1"})").arg(longReason), longReason.left(200)}, // a long reason is cut
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame.left(60).toStdString());
        // The server keeps closed links in its count, so the count before opening is also the new
        // link's index. The first round uses link 0 and reopens as link 1, and the second starts
        // at 2.
        const int link = server.clientCount();
        manager.open(server.baseUrl(), QStringLiteral("event-1"));
        ASSERT_TRUE(server.waitForClients(link + 1));
        server.send(kOpenPacket);
        ASSERT_EQ(server.nextFrame(), u"40");
        server.send(c.frame);
        ASSERT_TRUE(waitForState(Kind::error));
        EXPECT_EQ(manager.state().errorText(), c.text);
        // The link is left normally and the back-off takes over.
        ASSERT_TRUE(server.waitForClosed(link));
        // 1000 is the websocket code for a normal closure.
        EXPECT_EQ(server.client(link).closeCode, 1000);
        EXPECT_EQ(manager.reconnectAttempts(), 1);
        EXPECT_EQ(scheduler->pendingDelays(), Delays {1s});
        scheduler->advance(1s);
        EXPECT_TRUE(manager.state().is(Kind::connecting));
        ASSERT_TRUE(server.waitForClients(link + 2));
        // Closing clears the attempt count and the pending timers, so the next round again expects
        // one attempt and a delay of 1 s.
        manager.close();
        ASSERT_TRUE(server.waitForClosed(link + 1));
    }
    // No round got an acknowledgement, so no join may have been sent, not even on the reopened
    // links.
    EXPECT_FALSE(server.receivedFrames().contains(joinFrame(QStringLiteral("event-1"))));
}

TEST_F(WebSocketManagerTest, AnObserverReopeningOnAFailureLeavesOneLinkAndNoReconnect)
{
    // The failure of a link, and the service leaving the namespace: an
    // observer of the state opens the channel again at once.
    for (const bool leaveNamespace : {false, true}) {
        SCOPED_TRACE(leaveNamespace ? "namespace left" : "link dropped");
        handshake();
        const int links = server.clientCount();
        // The observer runs inside the manager's own signal, so open() is called while the manager
        // is still dealing with the failure. What it does after the signal returns must not touch
        // the new link or schedule a reconnect.
        const QMetaObject::Connection reopen = QObject::connect(&manager, &WebSocketManager::stateChanged, [&] {
            if (manager.state().is(Kind::error) || manager.state().is(Kind::disconnected))
                manager.open(server.baseUrl(), QStringLiteral("event-1"));
        });
        if (leaveNamespace)
            server.send(QStringLiteral("41"));
        else
            server.client().socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        ASSERT_TRUE(server.waitForClients(links + 1));
        // Removed before close() below, whose change to disconnected would make the observer open
        // the channel once more.
        QObject::disconnect(reopen);
        QTest::qWait(50); // the old link's late signals, if any

        EXPECT_EQ(manager.state(), ConnectionState::connecting());
        // Only the new link's wait for its open packet; no reconnect beside it.
        EXPECT_EQ(scheduler->pendingDelays(), Delays {45s});
        // Opening by hand does not clear the count, as OpeningAgainReplacesAWaitingReconnect
        // shows. The 0 therefore means that this failure was never counted.
        EXPECT_EQ(manager.reconnectAttempts(), 0);
        EXPECT_EQ(server.clientCount(), links + 1);
        manager.close();
    }
}

TEST_F(WebSocketManagerTest, TheServersHeartbeatIsKeptWithinBounds)
{
    // Far beyond a timer's range: the watchdog still runs, at the upper bound.
    handshake(QStringLiteral("event-1"), QStringLiteral(R"(0{"pingInterval":9000000000000000000,"pingTimeout":4294967296})"));
    // Both values are cut to 10 minutes, which makes a watchdog of 20. The interval sent barely
    // fits a signed 64-bit number, and the timeout is 2 to the power of 32, which would turn into
    // 0 if cut to 32 bits.
    EXPECT_EQ(manager.heartbeat(), (Heartbeat {10min, 10min}));
    EXPECT_EQ(scheduler->pendingDelays(), Delays {20min});
    scheduler->advance(20min);
    EXPECT_EQ(manager.state(), ConnectionState::failed(QStringLiteral("Ping timeout")));
}

TEST_F(WebSocketManagerTest, BackOffDoublesUpToTenSeconds)
{
    // A port nobody listens on: every attempt is refused at once.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number has to be read before the probe closes,
    // since a server that is not listening reports 0.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    manager.open(deadUrl, QStringLiteral("event-1"));
    ASSERT_TRUE(waitForState(Kind::error));
    EXPECT_EQ(manager.state().errorText(), u"Connection refused");
    // Doubling gives 1, 2, 4 and 8 s; the next step would be 16 s and is cut to 10.
    const Delays expected {1s, 2s, 4s, 8s, 10s, 10s, 10s};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(waitForState(Kind::error)) << "attempt " << i + 1;
        EXPECT_EQ(manager.reconnectAttempts(), qint64(i + 1));
        // The single entry also shows that a failed attempt leaves no watchdog behind.
        EXPECT_EQ(scheduler->pendingDelays(), Delays {expected[i]}) << "attempt " << i + 1;
        scheduler->advance(expected[i]);
        // The refusal comes in only when the event loop runs, so the state is connecting here and
        // the wait at the top of the next round sees a new failure, not the old one.
        EXPECT_TRUE(manager.state().is(Kind::connecting));
    }

    // Closing forgets the count: the next failure waits 1 s again.
    ASSERT_TRUE(waitForState(Kind::error));
    manager.close();
    // Unlike opening again, close() puts the count back to 0, so the failure below is a first one.
    EXPECT_EQ(manager.reconnectAttempts(), 0);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    manager.open(deadUrl, QStringLiteral("event-1"));
    ASSERT_TRUE(waitForState(Kind::error));
    EXPECT_EQ(scheduler->pendingDelays(), Delays {1s});
}

TEST_F(WebSocketManagerTest, OpeningAgainReplacesAWaitingReconnect)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    manager.open(deadUrl, QStringLiteral("event-1"));
    ASSERT_TRUE(waitForState(Kind::error));
    ASSERT_EQ(scheduler->pendingDelays(), Delays {1s});

    // Opened again by hand before the reconnect is due: one back-off chain
    // goes on from there, not two side by side.
    manager.open(deadUrl, QStringLiteral("event-1"));
    ASSERT_TRUE(waitForState(Kind::error));
    // The failure after opening by hand is counted as the second in the same chain, so its delay
    // is 2 s and not 1 s.
    EXPECT_EQ(manager.reconnectAttempts(), 2);
    EXPECT_EQ(scheduler->pendingDelays(), Delays {2s});

    // The first reconnect would have been due by now, had it not been replaced.
    scheduler->advance(1s);
    EXPECT_TRUE(manager.state().is(Kind::error)); // nothing was due yet
    EXPECT_EQ(manager.reconnectAttempts(), 2);
    scheduler->advance(1s);
    EXPECT_TRUE(manager.state().is(Kind::connecting));
    ASSERT_TRUE(waitForState(Kind::error));
    EXPECT_EQ(manager.reconnectAttempts(), 3);
    EXPECT_EQ(scheduler->pendingDelays(), Delays {4s});
}

TEST_F(WebSocketManagerTest, ReopensWhenThePingsStop)
{
    handshake();
    // Uses up 4 of the 5 s. Without the restart by the ping below, the watchdog would end 1 s
    // later, well within the next advance of 4999 ms.
    scheduler->advance(4s);
    server.send(QStringLiteral("2"));
    EXPECT_EQ(server.nextFrame(), u"3");
    // Each ping restarts the wait of pingInterval + pingTimeout.
    scheduler->advance(4999ms);
    EXPECT_TRUE(manager.state().is(Kind::connected));
    scheduler->advance(1ms);
    EXPECT_EQ(manager.state(), ConnectionState::failed(QStringLiteral("Ping timeout")));
    // The server has closed nothing here; the manager itself gives up the silent link.
    EXPECT_TRUE(server.waitForClosed(0));
    EXPECT_EQ(scheduler->pendingDelays(), Delays {1s});

    scheduler->advance(1s);
    EXPECT_TRUE(manager.state().is(Kind::connecting));
    EXPECT_TRUE(server.waitForClients(2));
}

TEST_F(WebSocketManagerTest, ClosingLeavesWithCode1000AndNeverReopens)
{
    manager.close(); // nothing open yet
    EXPECT_EQ(manager.state(), ConnectionState::disconnected());

    handshake();
    // Opening again replaces the link: the old one is closed normally, and its
    // end neither fails the new one nor schedules a reconnect.
    manager.open(server.baseUrl(), QStringLiteral("event-2"));
    ASSERT_TRUE(server.waitForClosed(0));
    EXPECT_EQ(server.client(0).closeCode, 1000);
    ASSERT_TRUE(server.waitForClients(2));
    EXPECT_EQ(manager.state(), ConnectionState::connecting());
    // The first link's 5 s watchdog is gone, and only the new link's wait for its open packet
    // remains.
    EXPECT_EQ(scheduler->pendingDelays(), Delays {45s});

    server.send(kOpenPacket);
    EXPECT_EQ(server.nextFrame(), u"40");
    // Closes after the open packet but before the acknowledgement, so an unfinished exchange must
    // end as normally as a joined channel.
    manager.close();
    EXPECT_EQ(manager.state(), ConnectionState::disconnected());
    ASSERT_TRUE(server.waitForClosed(1));
    EXPECT_EQ(server.client(1).closeCode, 1000);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    // Closing keeps the id of the last event.
    EXPECT_EQ(manager.eventId(), u"event-2");
    // "41" would announce leaving the namespace; the manager ends the link with the websocket
    // close alone.
    EXPECT_FALSE(server.receivedFrames().contains(QStringLiteral("41")));
}

TEST_F(WebSocketManagerTest, RefusesAnInvalidUrlWithoutRetrying)
{
    // In turn: text without a scheme, a scheme that is not for the web, an empty text, and a
    // scheme without a host. The failure is there as soon as open() returns and starts no
    // back-off, unlike a refused connection.
    for (const char *base : {"not a url", "ftp://host", "", "https://"}) {
        manager.open(QString::fromUtf8(base), QStringLiteral("event-1"));
        EXPECT_EQ(manager.state(), ConnectionState::failed(QStringLiteral("Invalid WebSocket URL"))) << base;
        EXPECT_EQ(scheduler->pendingCount(), 0u) << base;
    }
}

TEST_F(WebSocketManagerTest, DestructionCancelsItsTimers)
{
    // A manager of the test's own, because the fixture's lives until the test is over. Both use
    // the same scheduler, and the fixture's has nothing pending as it was never opened.
    auto owned = std::make_unique<WebSocketManager>(scheduler);
    owned->open(server.baseUrl(), QStringLiteral("event-1"));
    ASSERT_EQ(scheduler->pendingCount(), 1u);
    owned.reset();
    // A timer left behind would call into a destroyed object when the clock next moves.
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST(WebSocketManagerDelays, ReconnectDelay)
{
    // The delay is 2 to the power of (attempt - 1) seconds, at most 10 s: attempt 4 gives 8 s,
    // attempt 5 would give 16. From attempt 64 on, the power no longer fits a signed 64-bit
    // number, so the limit has to apply before it is computed.
    const struct {
        qint64 attempt;
        std::chrono::milliseconds delay;
    } cases[] = {{1, 1s}, {2, 2s}, {3, 4s}, {4, 8s}, {5, 10s}, {6, 10s}, {63, 10s}, {64, 10s}, {std::numeric_limits<qint64>::max(), 10s}};
    for (const auto &c : cases)
        EXPECT_EQ(WebSocketManager::reconnectDelay(c.attempt), c.delay) << c.attempt;
}

} // namespace

#include "WebSocketManagerTest.moc"
