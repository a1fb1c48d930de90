// The service under clients that do not play by the rules: bodies without a
// token, clients that send but never read, one address holding many
// sockets, forged log lines, ambiguous framing. Memory is judged by the
// service's own count of what it holds (Service::load), never by timing.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include "service/ConnectionLimits.h"
#include "service/RateLimiter.h"
#include "service/RefusalBrake.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <map>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Owner
{
    ServiceHarness &h;
    ServiceHarness::Session dj;
    explicit Owner(ServiceHarness &harness)
        : h(harness)
        , dj(harness.signIn("dj@example.com"))
    {
        h.createEvent(dj.accessToken, "e1");
    }
};

// The executable on a free port with a file limit of 256, as a small machine
// has; with `hardToo` that is also the limit it may raise itself to.
void startWithFewFiles(QProcess &process, bool hardToo)
{
    startService(
        process,
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), QStringLiteral(":memory:")},
        [hardToo] {
            rlimit low {};
            ::getrlimit(RLIMIT_NOFILE, &low);
            low.rlim_cur = 256;
            if (hardToo)
                low.rlim_max = 256;
            ::setrlimit(RLIMIT_NOFILE, &low);
        });
}

} // namespace

// ---- Guests' identifiers

TEST(HostileClients, TheDjRoomIsTheOwnersAndOthersGetTheGuestView)
{
    ServiceHarness h;
    Owner owner(h);
    const auto other = h.signIn("other@example.com");
    LiveClient guest(h.base());
    guest.joinGuest("e1", "device-aaaa", "session-aaaa");
    // Sockets that name the event: without a token, with another DJ's token.
    LiveClient anonymous(h.base());
    anonymous.joinDj("e1");
    LiveClient stranger(h.base());
    stranger.joinDj("e1", other.accessToken);
    LiveClient console(h.base());
    console.joinDj("e1", owner.dj.accessToken);

    ASSERT_EQ(h.send("POST", "/api/guest/events/e1/messages",
                     {{"content", "Hello"}, {"guestName", "Ann"}, {"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}})
                  .status,
              201);
    EXPECT_EQ(h.get("/api/events/e1/messages").status, 401);
    EXPECT_EQ(h.get("/api/events/e1/messages", other.accessToken).status, 403);
    const auto messages = console.waitEvent("new-message");
    ASSERT_TRUE(messages);
    EXPECT_EQ(messages->toObject().value("messages").toArray().at(0).toObject().value("session_id").toString(), "session-aaaa");

    // A drawn winner reaches the owner's console with the verification link.
    const auto created = h.send("POST", "/api/dj/contests",
                                {{"type", "tombola"}, {"title", "Win"}, {"prize", "Shirt"}, {"description", ""},
                                 {"emoji", "🎁"}, {"notifyAllOnWin", false}, {"eventId", "e1"}},
                                owner.dj.accessToken);
    ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    const QString contest = created.json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + contest + "/activate", "{}", owner.dj.accessToken).status, 200);
    ASSERT_EQ(h.send("POST", "/api/guest/events/e1/contests/" + contest + "/enter",
                     {{"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}, {"guestName", "Ann"}})
                  .status / 100,
              2);
    ASSERT_EQ(h.request("POST", "/api/dj/contests/" + contest + "/draw", "{}", owner.dj.accessToken).status, 200);
    const auto winner = console.waitEvent("contest-winner");
    ASSERT_TRUE(winner);
    EXPECT_FALSE(winner->toObject().value("winner").toObject().value("verifyUrl").toString().isEmpty());

    // The others see what the guests see, in order: once the last guest push
    // has reached them, nothing of the DJ room came before it.
    ASSERT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "Last"}, {"artist", "Push"}}, owner.dj.accessToken)
                  .status / 100,
              2);
    for (LiveClient *watcher : {&anonymous, &stranger}) {
        ASSERT_TRUE(watcher->waitEvent("now-playing"));
        const QString frames = watcher->frames().join(QLatin1Char('\n'));
        EXPECT_TRUE(frames.contains("contest-updated")) << frames.toStdString();
        for (const char *secret : {"new-message", "contest-winner", "verify", "Hello", "session-aaaa", "device-aaaa"})
            EXPECT_FALSE(frames.contains(QLatin1String(secret))) << secret << " in " << frames.toStdString();
    }

    // A reply reaches the guest who wrote, whatever session text it carries.
    const qint64 id = messages->toObject().value("messages").toArray().at(0).toObject().value("id").toInteger();
    ASSERT_EQ(h.send("POST", QStringLiteral("/api/events/e1/messages/%1/reply").arg(id),
                     {{"content", "Coming up"}, {"sessionId", "someone-else"}}, owner.dj.accessToken)
                  .status,
              200);
    EXPECT_TRUE(guest.waitEvent("dj-reply"));
    const auto own = h.get("/api/guest/events/e1/conversation?sessionId=session-aaaa").json.value("messages").toArray();
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own.at(1).toObject().value("content").toString(), "Coming up");
}

// ---- Bodies

TEST(HostileClients, RefusesUnauthorisedBodiesFromTheHeadAndBudgetsTheRest)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxBodyBytesInFlight = 100LL * 1024 * 1024;
    ServiceHarness h(config);
    Owner owner(h);
    const quint16 port = h.service().port();
    const qint64 big = 64LL * 1024 * 1024;
    const QByteArray someBody(64 * 1024, 'x');

    // Sixteen unauthenticated track imports: each refused before its body.
    std::vector<std::unique_ptr<NativeClient>> uploads;
    for (int i = 0; i < 16; ++i) {
        uploads.push_back(std::make_unique<NativeClient>(port));
        ASSERT_TRUE(uploads.back()->sendAll(post("/api/events/e1/tracks", big) + someBody));
    }
    for (auto &upload : uploads)
        EXPECT_TRUE(upload->waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 401"); }))
            << upload->received.left(200).toStdString();
    EXPECT_EQ(h.service().load().bodyBytesReserved, 0);

    // An unknown route is refused from the head too.
    NativeClient unknown(port);
    unknown.sendAll(post("/api/nothing/here", 1'000'000) + someBody);
    EXPECT_TRUE(unknown.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 404"); }));

    // A small refused body is skipped and the connection goes on.
    NativeClient goesOn(port);
    goesOn.sendAll(post("/api/dj/ads", 10) + "0123456789" + "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(goesOn.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    EXPECT_TRUE(goesOn.received.startsWith("HTTP/1.1 401"));

    // A signed-in DJ's body holds its size from the shared budget while it arrives.
    const QByteArray bearer = "Authorization: Bearer " + owner.dj.accessToken.toUtf8() + "\r\n";
    auto first = std::make_unique<NativeClient>(port);
    first->sendAll(post("/api/events/e1/tracks", big, bearer) + someBody);
    spinEventLoop([&] { return h.service().load().bodyBytesReserved == big; });
    EXPECT_EQ(h.service().load().bodyBytesReserved, big);
    NativeClient second(port);
    second.sendAll(post("/api/events/e1/tracks", big, bearer) + someBody);
    EXPECT_TRUE(second.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 503"); }));
    EXPECT_EQ(h.service().load().bodyBytesReserved, big);
    first.reset();
    spinEventLoop([&] { return h.service().load().bodyBytesReserved == 0; });
    EXPECT_EQ(h.service().load().bodyBytesReserved, 0);
}

TEST(HostileClients, AmbiguousLengthsAndBrokenTextAreRefused)
{
    ServiceHarness h;
    Owner owner(h);
    const quint16 port = h.service().port();

    // Two different lengths: refused and closed, the rest never read as a request.
    const QByteArray message = R"({"content":"Hi","guestName":"A","deviceId":"device-aaaa","sessionId":"session-aaaa"})";
    NativeClient smuggler(port);
    smuggler.sendAll(post("/api/guest/events/e1/messages", message.size(), "Content-Length: 5\r\n") + message);
    EXPECT_TRUE(smuggler.waitClosed());
    EXPECT_TRUE(smuggler.received.startsWith("HTTP/1.1 400")) << smuggler.received.toStdString();
    EXPECT_EQ(countOf(smuggler.received, "HTTP/1.1"), 1);

    struct Case
    {
        const char *name;
        QByteArray content; // JSON text of the "content" value
        int status;
        QString stored;
    };
    const QList<Case> cases{
        {"lone high surrogate", R"("a\ud800bc")", 400, {}},
        {"lone low surrogate", R"("a\udc00bc")", 400, {}},
        {"two high surrogates", R"("\ud800\ud800")", 400, {}},
        {"high surrogate at the end", R"("abc\ud83c")", 400, {}},
        {"not UTF-8", "\"a\xff" "b\"", 400, {}},
        {"an escaped backslash is text", R"("a\\ud800b")", 201, QStringLiteral("a\\ud800b")},
        {"a surrogate pair", R"("\ud83c\udfb5 on")", 201, QString::fromUtf8("\xF0\x9F\x8E\xB5 on")},
    };
    int device = 0;
    for (const Case &c : cases) {
        const QByteArray body = R"({"content":)" + c.content + R"(,"guestName":"A","deviceId":"device-)"
            + QByteArray::number(++device) + R"(x","sessionId":"session-1"})";
        const auto reply = h.request("POST", "/api/guest/events/e1/messages", body);
        EXPECT_EQ(reply.status, c.status) << c.name << ' ' << reply.raw.toStdString();
        if (c.status == 201) {
            const auto list = h.get("/api/events/e1/messages", owner.dj.accessToken).json.value("messages").toArray();
            EXPECT_EQ(list.last().toObject().value("content").toString(), c.stored) << c.name;
        }
    }
    EXPECT_EQ(h.get("/api/events/e1/messages", owner.dj.accessToken).json.value("messages").toArray().size(), 2);
}

// ---- Clients that do not read

TEST(HostileClients, PipelinedRequestsWaitWhileRepliesAreNotTaken)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxPendingOutput = 64 * 1024;
    ServiceHarness h(config);
    const int count = 1500;
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += "GET /guest/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const qint64 reply = h.request("GET", "/guest/app.js").raw.size() + 512;

    NativeClient client(h.service().port());
    ASSERT_TRUE(client.sendAll(requests));
    spinEventLoop([&] { return h.service().load().pausedConnections == 1; });
    const Service::Load held = h.service().load();
    EXPECT_EQ(held.pausedConnections, 1);
    EXPECT_LE(held.httpPendingOutput, config.maxPendingOutput + reply);

    // Nothing is lost: every request is answered once the client reads.
    // The answers are counted as they come: counting all 20 MB again on each
    // wake-up made the wait quadratic.
    const QByteArray ok = "HTTP/1.1 200";
    int answered = 0;
    qsizetype counted = 0;
    EXPECT_TRUE(client.waitFor([&](const QByteArray &r) {
        for (qsizetype at = r.indexOf(ok, counted); at >= 0; at = r.indexOf(ok, counted)) {
            ++answered;
            counted = at + ok.size();
        }
        return answered == count;
    }));
    EXPECT_EQ(countOf(client.received, "HTTP/1.1 200"), count);
}

TEST(HostileClients, LiveChannelEchoesNothingLargeAndHoldsLittleForClientsThatDoNotRead)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxLivePendingOutput = 64 * 1024;
    ServiceHarness h(config);
    Owner owner(h);

    // Long namespace names and ping texts are not sent back.
    LiveClient prober(h.base());
    ASSERT_TRUE(prober.waitConnected());
    prober.waitFor("0{");
    prober.send(QStringLiteral("2") + QString(100'000, QLatin1Char('p')));
    prober.send(QStringLiteral("2probe"));
    EXPECT_EQ(prober.waitFor("3"), "3probe");
    prober.send(QStringLiteral("40/") + QString(100'000, QLatin1Char('n')) + QStringLiteral(","));
    EXPECT_TRUE(prober.waitClosed());
    for (const QString &frame : prober.frames())
        EXPECT_LT(frame.size(), 1000);

    // A DJ room socket that never reads: past the cap, each pushed list
    // replaces the one held back instead of queueing behind it.
    NativeClient sink(h.service().port(), "127.0.0.1", 4096);
    ASSERT_TRUE(sink.sendAll(kUpgrade));
    ASSERT_TRUE(sink.waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }));
    // The probe's answer shows the service has read the join before it.
    ASSERT_TRUE(sink.sendAll(webSocketText("40") + webSocketText(R"(42["join-dj",{"eventId":"e1"}])") + webSocketText("2probe")));
    ASSERT_TRUE(sink.waitFor([](const QByteArray &r) { return contains(r, "3probe"); }));
    ASSERT_EQ(h.service().live().connectionCount(), 1);
    LiveClient console(h.base());
    console.joinDj("e1", owner.dj.accessToken);

    const QString title(190, QLatin1Char('t'));
    const QString name(50, QLatin1Char('n'));
    const int count = 250;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(h.guestRequest("e1", QStringLiteral("device-%1").arg(i), title + QString::number(i), name).status, 201);
    const qint64 list = h.get("/api/events/e1/requests").raw.size();
    EXPECT_LE(h.service().load().livePendingOutput, config.maxLivePendingOutput + 6 * list);

    // A console that reads still ends with the complete list.
    std::optional<QJsonValue> last;
    spinEventLoop([&] {
        while (const auto pushed = console.waitEvent("new-request", 0))
            last = pushed;
        return last && last->toObject().value("requests").toArray().size() == count;
    });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->toObject().value("requests").toArray().size(), count);
}

// ---- Connections

TEST(HostileClients, ConnectionsAreSharedFairlyWhenTheyRunOut)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxConnections = 72;
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    const auto health = [](NativeClient &client) {
        return client.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            && client.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); });
    };

    // A whole venue behind one router: 70 idle connections of one address,
    // and a 71st from there is still served while slots remain.
    // (Each is let in before the next connects: the listen queue is shorter.)
    std::vector<std::unique_ptr<NativeClient>> venue;
    for (int i = 1; i <= 70; ++i) {
        venue.push_back(std::make_unique<NativeClient>(port, "127.0.0.2"));
        spinEventLoop([&] { return h.service().load().connections == i; });
    }
    ASSERT_EQ(h.service().load().connections, 70);
    NativeClient checker(port, "127.0.0.2");
    EXPECT_TRUE(health(checker));
    NativeClient neighbour(port, "127.0.0.3");
    spinEventLoop([&] { return h.service().limits().full(); });
    ASSERT_TRUE(h.service().limits().full());

    // Full: a newcomer of another address takes the place of one idle
    // connection of the busiest address; the one being served stays.
    NativeClient newcomer(port, "127.0.0.4");
    EXPECT_TRUE(health(newcomer));
    const auto closedVenue = [&] {
        return std::count_if(venue.begin(), venue.end(), [](const auto &client) {
            client->pump();
            return client->closed;
        });
    };
    spinEventLoop([&] { return closedVenue() >= 1; });
    EXPECT_EQ(closedVenue(), 1);
    EXPECT_EQ(h.service().load().connections, 72);
    EXPECT_EQ(h.service().limits().forPeer(QHostAddress("127.0.0.2")), 70);

    // Live sockets that joined nothing give way too, a DJ's console never.
    venue.clear();
    spinEventLoop([&] { return h.service().limits().forPeer(QHostAddress("127.0.0.2")) == 1; });
    Owner owner(h);
    LiveClient console(h.base());
    console.joinDj("e1", owner.dj.accessToken);
    std::vector<std::unique_ptr<NativeClient>> sockets;
    while (!h.service().limits().full()) {
        sockets.push_back(std::make_unique<NativeClient>(port, "127.0.0.6"));
        ASSERT_TRUE(sockets.back()->sendAll(kUpgrade));
        ASSERT_TRUE(sockets.back()->waitFor([](const QByteArray &r) { return contains(r, "101"); }));
    }
    NativeClient late(port, "127.0.0.5");
    EXPECT_TRUE(health(late));
    const auto closedSockets = [&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto &socket) {
            socket->pump();
            return socket->closed;
        });
    };
    spinEventLoop([&] { return closedSockets() >= 1; });
    EXPECT_EQ(closedSockets(), 1);
    ASSERT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, owner.dj.accessToken).status, 200);
    EXPECT_TRUE(console.waitEvent("now-playing"));
}

// Two addresses holding equal shares: a newcomer of either only takes the
// place of its own address's idle connection, never the other's.
TEST(HostileClients, AtATieANewcomerTakesOnlyItsOwnAddresssPlace)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxConnections = 8;
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    std::map<std::string, std::vector<std::unique_ptr<NativeClient>>> held;
    for (const char *from : {"127.0.0.2", "127.0.0.3"}) {
        for (int i = 0; i < 4; ++i) {
            held[from].push_back(std::make_unique<NativeClient>(port, from));
            spinEventLoop([&] { return h.service().limits().forPeer(QHostAddress(from)) == i + 1; });
        }
    }
    ASSERT_TRUE(h.service().limits().full());
    // 127.0.0.2 is the heaviest at the tie (the smaller key); the newcomer is of the other.
    NativeClient newcomer(port, "127.0.0.3");
    ASSERT_TRUE(newcomer.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(newcomer.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    const auto closed = [&](const char *from) {
        return std::count_if(held[from].begin(), held[from].end(), [](const auto &client) {
            client->pump();
            return client->closed;
        });
    };
    spinEventLoop([&] { return closed("127.0.0.3") + closed("127.0.0.2") >= 1; });
    EXPECT_EQ(closed("127.0.0.3"), 1);
    EXPECT_EQ(closed("127.0.0.2"), 0);
    EXPECT_EQ(h.service().limits().forPeer(QHostAddress("127.0.0.2")), 4);
}

// Half-sent requests: a head has seconds to arrive whole, and under
// pressure a request that is not complete and carries no DJ's bearer gives
// way to another address's newcomer. Against the executable with the file
// limit of a small machine (256: 192 connections).
TEST(HostileClients, HalfSentRequestsFromOneAddressKeepNobodyOut)
{
    QProcess process;
    startWithFewFiles(process, true); // the service raises its limit to the hard one
    auto stop = qScopeGuard([&] { endProcess(process); });
    QByteArray out;
    const quint16 port = waitUntilListening(process, &out);
    ASSERT_NE(port, 0) << out.toStdString();
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    // One phone: a head without its end, and a guest write whose body never comes.
    std::vector<std::unique_ptr<NativeClient>> phone;
    for (int i = 0; i < 240; ++i) {
        phone.push_back(std::make_unique<NativeClient>(port, "127.0.0.2"));
        phone.back()->sendAll(i % 2 ? QByteArray("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: ")
                                    : post("/api/guest/events/e1/messages", 4000) + "{\"content\":");
    }
    // Everyone else is served: the DJ's machine and another phone, three times each.
    for (const char *from : {"127.0.0.1", "127.0.0.3"}) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(from) + " call " + std::to_string(i));
            NativeClient client(port, from);
            ASSERT_TRUE(client.sendAll(health));
            EXPECT_TRUE(client.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }))
                << client.received.toStdString();
        }
    }
    // They were served while the phone still held its other half-sent
    // requests (not once these ran out of time).
    const auto phoneHolds = std::count_if(phone.begin(), phone.end(), [](const auto &client) {
        client->pump();
        return !client->closed;
    });
    EXPECT_GE(phoneHolds, 150);
    // And the half-sent heads end with 408 within seconds (the head's 10 s),
    // not a minute: the bound is what must not happen, far above 10 s so
    // that a busy machine's late timers do not reach it.
    NativeClient slow(port, "127.0.0.4");
    QElapsedTimer sent;
    sent.start();
    slow.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(slow.waitClosed());
    EXPECT_LT(sent.elapsed(), 60'000);
    EXPECT_TRUE(slow.received.startsWith("HTTP/1.1 408")) << slow.received.toStdString();
}

// In venue mode the DJ's machine keeps a share of the connections that the
// phones can never take, even when every phone holds only one.
TEST(HostileClients, TheDjsMachineKeepsItsShareAtAFullVenue)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.maxConnections = 40; // 10 of them stay for loopback
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    std::vector<std::unique_ptr<NativeClient>> phones;
    for (int i = 0; i < 40; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(i + 1);
        phones.push_back(std::make_unique<NativeClient>(port, from.constData(), 0, "127.0.0.2"));
    }
    spinEventLoop([&] { return h.service().limits().venueTotal() == 30; });
    EXPECT_EQ(h.service().limits().venueTotal(), 30);
    for (int i = 0; i < 3; ++i) {
        NativeClient dj(port);
        ASSERT_TRUE(dj.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_TRUE(dj.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); })) << i;
    }
    EXPECT_EQ(h.service().limits().venueTotal(), 30);
}

// The live channel's guest seats are shared by address: made-up device ids
// from one address neither keep another address's guests out nor count as
// more guests than one address may bring.
TEST(HostileClients, OneAddressTakesNoMoreThanItsShareOfTheGuestSeats)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxLiveGuests = 6;
    config.guestDevicesPerAddress = 4;
    ServiceHarness h(config);
    Owner owner(h);
    const quint16 port = h.service().port();
    const auto join = [&](const char *from, int device) {
        auto socket = std::make_unique<NativeClient>(port, from);
        socket->sendAll(kUpgrade);
        socket->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); });
        const QByteArray id = "device-" + QByteArray(from).replace('.', '-') + "-" + QByteArray::number(device);
        socket->sendAll(webSocketText("40")
                        + webSocketText(R"(42["join-guest",{"eventId":"e1","deviceId":")" + id + R"(","sessionId":")" + id
                                        + R"("}])")
                        + webSocketText("2probe"));
        socket->waitFor([](const QByteArray &r) { return contains(r, "3probe"); });
        return socket;
    };
    const auto open = [](const std::vector<std::unique_ptr<NativeClient>> &sockets) {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto &s) {
            s->pump();
            return !s->closed;
        });
    };
    std::vector<std::unique_ptr<NativeClient>> flood;
    for (int i = 0; i < 8; ++i)
        flood.push_back(join("127.0.0.2", i));
    EXPECT_EQ(open(flood), 6);
    EXPECT_EQ(h.service().live().audienceCount(), 6);
    EXPECT_EQ(h.service().live().guestStates("e1").total(), config.guestDevicesPerAddress);

    // Guests of other addresses take seats of the flood's address, not the other way round.
    std::vector<std::unique_ptr<NativeClient>> others;
    for (const char *from : {"127.0.0.3", "127.0.0.4"})
        others.push_back(join(from, 0));
    EXPECT_EQ(open(others), 2);
    spinEventLoop([&] { return open(flood) == 4; });
    EXPECT_EQ(open(flood), 4);
    EXPECT_EQ(h.service().live().audienceCount(), 6);
    EXPECT_EQ(h.service().live().guestStates("e1").total(), config.guestDevicesPerAddress + 2);
    flood.push_back(join("127.0.0.2", 100));
    EXPECT_TRUE(flood.back()->waitClosed());
    EXPECT_EQ(open(others), 2);
}

TEST(HostileClients, DjConsoleConnectsWhileGuestsHoldTheirCap)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxConnections = 16;
    config.maxLiveGuests = 3;
    ServiceHarness h(config);
    Owner owner(h);

    std::vector<std::unique_ptr<LiveClient>> guests;
    for (int i = 0; i < 4; ++i) {
        guests.push_back(std::make_unique<LiveClient>(h.base()));
        guests.back()->joinGuest("e1", QStringLiteral("device-%1").arg(i), QStringLiteral("session-%1").arg(i));
    }
    EXPECT_TRUE(guests.back()->waitClosed());
    EXPECT_EQ(h.service().live().guestStates("e1").total(), 3);

    LiveClient console(h.base());
    console.joinDj("e1", owner.dj.accessToken);
    ASSERT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, owner.dj.accessToken).status, 200);
    EXPECT_TRUE(console.waitEvent("now-playing"));
}

TEST(HostileClients, LiveSocketsThatJoinNothingAreClosed)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // Long enough for the console to join on a loaded machine.
    config.liveJoinTimeoutMs = 2000;
    ServiceHarness h(config);
    Owner owner(h);
    LiveClient idle(h.base());
    LiveClient console(h.base());
    console.joinDj("e1", owner.dj.accessToken);
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_FALSE(console.waitClosed(300));

    // A closed live socket gives its connection slot back.
    spinEventLoop([&] { return h.service().load().connections == 1; });
    EXPECT_EQ(h.service().load().connections, 1);
    EXPECT_EQ(h.service().live().connectionCount(), 1);
}

TEST(HostileClients, ConnectionCapFollowsTheFileLimitAndAcceptingWaitsAtTheCap)
{
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto service = std::make_unique<ServiceHarness>();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(service->service().limits().maxTotal(), 200 - 64);
    service.reset();

    ServiceConfig config = ServiceHarness::testConfig();
    config.maxConnections = 3;
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    std::vector<std::unique_ptr<NativeClient>> held;
    for (const char *from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        held.push_back(std::make_unique<NativeClient>(port, from));
    spinEventLoop([&] { return !h.service().isAccepting(); });
    EXPECT_FALSE(h.service().isAccepting());

    // A client beyond the cap waits in the listen queue and is served once a slot frees.
    NativeClient waiting(port, "127.0.0.5");
    ASSERT_TRUE(waiting.connected());
    waiting.sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(waiting.waitFor([](const QByteArray &r) { return !r.isEmpty(); }, 300)); // a short look: nothing comes
    held.pop_back();
    EXPECT_TRUE(waiting.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
}

TEST(HostileClients, ExecutableRaisesItsFileLimitToTheHardLimit)
{
    rlimit limits {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    if (limits.rlim_max <= 256)
        GTEST_SKIP() << "the hard file limit is too low to see it raised";
    QProcess process;
    startWithFewFiles(process, false);
    auto stop = qScopeGuard([&] { endProcess(process); });
    QByteArray out;
    ASSERT_NE(waitUntilListening(process, &out), 0) << out.toStdString();
    QFile status(QStringLiteral("/proc/%1/limits").arg(process.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(status.readAll());
    const auto match = QRegularExpression(QStringLiteral(R"(Max open files\s+(\S+)\s+(\S+))")).match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(1), match.captured(2));
}

// ---- Who gives way at a full service

// Another address's newcomer at a full service takes the place of the
// busiest address's oldest incomplete request: the one stalled longest,
// not one that has only begun to arrive.
TEST(HostileClients, AFullServiceClosesTheOldestIncompleteRequestFirst)
{
    using jukora::test::kGiveUpMs;
    ServiceConfig config = ServiceHarness::testConfig();
    config.maxConnections = 4;
    config.requestHeadTimeoutMs = kGiveUpMs; // the heads stay incomplete for the whole test
    ServiceHarness h(config);
    const quint16 port = h.service().port();
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto answered = [](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); };

    // A guest's keep-alive connection. Once every connection is accepted, its
    // answer shows that the service has read what the others sent before.
    NativeClient reader(port, "127.0.0.4");
    const auto readEverything = [&](int connections) {
        spinEventLoop([&] { return h.service().load().connections == connections; }, kGiveUpMs);
        reader.received.clear();
        return h.service().load().connections == connections && reader.sendAll(health, kGiveUpMs)
            && reader.waitFor(answered, kGiveUpMs);
    };
    std::vector<std::unique_ptr<NativeClient>> phone;
    const auto sendHalfAHead = [&] {
        phone.push_back(std::make_unique<NativeClient>(port, "127.0.0.2"));
        return phone.back()->sendAll("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: ", kGiveUpMs);
    };
    ASSERT_TRUE(sendHalfAHead());
    ASSERT_TRUE(readEverything(2));
    // The next requests begin on a later millisecond.
    const qint64 firstRead = QDateTime::currentMSecsSinceEpoch();
    spinEventLoop([&] { return QDateTime::currentMSecsSinceEpoch() > firstRead; }, kGiveUpMs);
    ASSERT_TRUE(sendHalfAHead());
    ASSERT_TRUE(sendHalfAHead());
    ASSERT_TRUE(readEverything(4));
    ASSERT_TRUE(h.service().limits().full());

    NativeClient newcomer(port, "127.0.0.3");
    ASSERT_TRUE(newcomer.sendAll(health, kGiveUpMs));
    EXPECT_TRUE(newcomer.waitFor(answered, kGiveUpMs)) << newcomer.received.toStdString();
    const auto closed = [&] {
        QList<int> which;
        for (int i = 0; i < int(phone.size()); ++i) {
            phone[i]->pump();
            if (phone[i]->closed)
                which.append(i);
        }
        return which;
    };
    spinEventLoop([&] { return !closed().isEmpty(); }, kGiveUpMs);
    EXPECT_EQ(closed(), QList<int> {0});
}

// A newcomer takes a guest seat only from an address that would still hold
// more than the newcomer's address: from one just a seat ahead it would
// take seats back and forth with each reconnect.
TEST(HostileClients, AGuestSeatChangesAddressOnlyForAMarginOfTwo)
{
    using jukora::test::kGiveUpMs;
    struct Case
    {
        const char *what;
        int busier;    // seats of 127.0.0.2
        int newcomers; // seats of 127.0.0.3, whose next guest comes when every seat is taken
        bool seated;
    };
    const Case cases[] = {
        {"one seat ahead keeps its seats", 2, 1, false},
        {"level keeps its seats", 2, 2, false},
        {"two seats ahead gives one", 3, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServiceConfig config = ServiceHarness::testConfig();
        config.maxLiveGuests = c.busier + c.newcomers;
        ServiceHarness h(config);
        Owner owner(h);
        const quint16 port = h.service().port();
        int devices = 0;
        // Joins and sends a ping after the join: its answer shows that the join
        // was read (a refused guest's socket is closed instead).
        const auto join = [&](const char *from) {
            auto socket = std::make_unique<NativeClient>(port, from);
            socket->sendAll(kUpgrade, kGiveUpMs);
            socket->waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }, kGiveUpMs);
            const QByteArray id = "device-" + QByteArray::number(++devices);
            socket->sendAll(webSocketText("40")
                                + webSocketText(R"(42["join-guest",{"eventId":"e1","deviceId":")" + id
                                                + R"(","sessionId":")" + id + R"("}])")
                                + webSocketText("2probe"),
                            kGiveUpMs);
            socket->waitFor([](const QByteArray &r) { return contains(r, "3probe"); }, kGiveUpMs);
            return socket;
        };
        const auto closedOf = [](const std::vector<std::unique_ptr<NativeClient>> &sockets) {
            return std::count_if(sockets.begin(), sockets.end(), [](const auto &s) {
                s->pump();
                return s->closed;
            });
        };
        std::vector<std::unique_ptr<NativeClient>> busier;
        std::vector<std::unique_ptr<NativeClient>> others;
        for (int i = 0; i < c.busier; ++i)
            busier.push_back(join("127.0.0.2"));
        for (int i = 0; i < c.newcomers; ++i)
            others.push_back(join("127.0.0.3"));
        ASSERT_EQ(h.service().live().audienceCount(), c.busier + c.newcomers);

        others.push_back(join("127.0.0.3"));
        const auto &newcomer = others.back();
        spinEventLoop([&] { return closedOf(busier) + closedOf(others) > 0; }, kGiveUpMs);
        EXPECT_EQ(newcomer->closed, !c.seated);
        EXPECT_EQ(closedOf(busier), c.seated ? 1 : 0);
        EXPECT_EQ(closedOf(others), c.seated ? 0 : 1);
        EXPECT_EQ(h.service().live().audienceCount(), c.busier + c.newcomers);
    }
}

// ---- Codes, logs, limiter maps

TEST(HostileClients, CodesServeOnlyWhatTheyWereSentFor)
{
    ServiceHarness h;
    h.signIn("old@example.com");
    const auto target = h.signIn("new@example.com");
    auto codeFor = [&](const QString &email) { return h.get("/api/dev/otp?email=" + email).json.value("code").toString(); };

    ASSERT_EQ(h.send("POST", "/api/migrate/send-source-otp", {{"email", "old@example.com"}}, target.accessToken).status, 200);
    const QString importCode = codeFor("old@example.com");
    EXPECT_EQ(h.send("POST", "/api/auth/otp/verify", {{"email", "old@example.com"}, {"code", importCode}}).status, 401);

    ASSERT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "old@example.com"}}).status, 200);
    const QString signInCode = codeFor("old@example.com");
    EXPECT_EQ(h.send("POST", "/api/migrate/import-from-email",
                     {{"sourceEmail", "old@example.com"}, {"otpCode", signInCode}, {"mode", "merge"}}, target.accessToken)
                  .status,
              422);
    // Each still works for its own purpose.
    EXPECT_EQ(h.send("POST", "/api/migrate/import-from-email",
                     {{"sourceEmail", "old@example.com"}, {"otpCode", importCode}, {"mode", "merge"}}, target.accessToken)
                  .status,
              200);
    EXPECT_EQ(h.send("POST", "/api/auth/otp/verify", {{"email", "old@example.com"}, {"code", signInCode}}).status, 200);
}

namespace {

QStringList g_logged;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

} // namespace

TEST(HostileClients, LoggedValuesCannotStartALine)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    const QString forged = QStringLiteral("x\n[Service] sign-in code for victim@example.com: 123456");
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const auto created = h.send("POST", "/api/events", {{"djName", "D"}, {"eventName", forged}, {"djPin", "1"}}, dj.accessToken);
    // The same name through the profile form of the creation.
    const auto profile = h.send("POST", "/api/dj/profiles", {{"profileName", "P"}, {"djPin", "1234"}}, dj.accessToken);
    const auto fromProfile = h.send("POST", "/api/events",
                                    {{"eventName", forged + QStringLiteral("\u2029")}, {"djPin", "1"},
                                     {"djProfileId", profile.json.value("profile").toObject().value("id")}},
                                    dj.accessToken);
    LiveClient client(h.base());
    client.joinDj(QStringLiteral("e\r\n[Service] sign-in code for victim@example.com: 654321\u2028"));
    qInstallMessageHandler(previous);

    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(fromProfile.status, 201) << fromProfile.raw.toStdString();
    ASSERT_FALSE(g_logged.isEmpty());
    for (const QString &line : std::as_const(g_logged)) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QChar(0x2028)))
            << line.toStdString();
    }
    EXPECT_TRUE(g_logged.join(QLatin1Char('|')).contains(QStringLiteral("(x\\n[Service] sign-in code for victim")));
    EXPECT_TRUE(g_logged.join(QLatin1Char('|')).contains(QStringLiteral("for profile")));
    for (const QString &line : std::as_const(g_logged))
        EXPECT_TRUE(line.startsWith(QLatin1String("[Service] "))) << line.toStdString();
}

TEST(HostileClients, RateLimiterKeepsABoundedNumberOfKeys)
{
    RateLimiter limiter(3, 60'000, 100);
    for (int i = 0; i < 1000; ++i)
        limiter.record(QStringLiteral("addr-%1").arg(i), 1000 + i);
    EXPECT_LE(limiter.keyCount(), 100);
    for (int i = 0; i < 3; ++i)
        limiter.record(QStringLiteral("hot"), 5000);
    EXPECT_TRUE(limiter.exhausted(QStringLiteral("hot"), 5001));

    ServiceConfig config = ServiceHarness::testConfig();
    config.rateLimiterKeys = 20;
    ServiceHarness h(config);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", QStringLiteral("guest%1@example.com").arg(i)}}).status, 200);
    EXPECT_LE(h.service().authService().sendLimiterKeys(), 20);
}

// The brake's bookkeeping on its own clock: an address refused twice in a
// row is braked; its waiting requests take turns in the order they asked,
// one per pace; the brake lapses after the hold; past the cap a request is
// refused; a closed connection's turn goes to the next one.
TEST(HostileClients, RefusedAddressesTakeTurnsAtThePace)
{
    using Turn = RefusalBrake::Turn;
    RefusalBrake brake(/*holdMs*/ 1000, /*paceMs*/ 50, /*maxWaiting*/ 3, /*brakeAfter*/ 2);
    EXPECT_EQ(brake.request("a", 1, 0), Turn::Now) << "nobody is braked before a refusal";
    brake.refused("a", 0);
    EXPECT_EQ(brake.request("a", 2, 10), Turn::Now) << "one refusal does not brake";
    brake.refused("c", 10);
    brake.refused("c", 1010); // a hold apart: counted anew
    EXPECT_FALSE(brake.braked("c", 1011));

    brake.refused("a", 100);
    EXPECT_EQ(brake.request("b", 2, 100), Turn::Now) << "other addresses go on";
    for (quint64 ticket : {11, 12, 13})
        EXPECT_EQ(brake.request("a", ticket, 110), Turn::Wait);
    EXPECT_EQ(brake.request("a", 14, 110), Turn::Refuse);
    EXPECT_EQ(brake.waiting(), 3);
    EXPECT_EQ(brake.nextDueMs(), 150);

    EXPECT_TRUE(brake.due(149).isEmpty());
    EXPECT_EQ(brake.due(150), QList<quint64> {11});
    brake.forget(12); // its connection closed while waiting
    EXPECT_TRUE(brake.due(199).isEmpty());
    EXPECT_EQ(brake.due(200), QList<quint64> {13});
    EXPECT_EQ(brake.nextDueMs(), -1);
    // A newcomer waits for the pace even with nobody queued ahead of it.
    EXPECT_EQ(brake.request("a", 15, 220), Turn::Wait);
    EXPECT_EQ(brake.due(250), QList<quint64> {15});
    EXPECT_EQ(brake.request("a", 16, 300), Turn::Now);

    EXPECT_TRUE(brake.braked("a", 1099));
    EXPECT_EQ(brake.request("a", 17, 1100), Turn::Now) << "the brake lapses a hold after the last refusal";
    EXPECT_EQ(brake.request("a", 18, 1101), Turn::Now);
    EXPECT_FALSE(brake.braked("a", 1101));
    EXPECT_EQ(brake.waiting(), 0);
}

// Against the executable: one address floods refused requests (pipelined
// on many connections). Its requests then take turns, a few a second,
// while another address is served at once, and a guest sharing the flooder's
// address (a phone hotspot) still gets its turn. By the time both are
// answered, most of the flood is unanswered and unread.
TEST(HostileClients, AFloodOfRefusedRequestsWaitsItsTurnWhileOthersAreServed)
{
    QProcess process;
    startService(process, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                           QStringLiteral(":memory:")});
    auto stop = qScopeGuard([&] { endProcess(process); });
    QByteArray out;
    const quint16 port = waitUntilListening(process, &out);
    ASSERT_NE(port, 0) << out.toStdString();
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    // Codes for one address: five are sent, then every ask is refused.
    const QByteArray body = R"({"email":"dj@example.com"})";
    QByteArray batch;
    constexpr int perConnection = 200;
    for (int i = 0; i < perConnection; ++i)
        batch += post("/api/auth/otp/send", body.size()) + body;
    constexpr int connections = 16;
    std::vector<std::unique_ptr<NativeClient>> flood;
    for (int i = 0; i < connections; ++i) {
        flood.push_back(std::make_unique<NativeClient>(port, "127.0.0.5"));
        ASSERT_TRUE(flood.back()->sendAll(batch));
    }
    auto answered = [&] {
        int n = 0;
        for (const auto &client : flood) {
            client->pump();
            n += countOf(client->received, "HTTP/1.1 ");
        }
        return n;
    };
    auto refused = [&] {
        return std::any_of(flood.begin(), flood.end(), [](const auto &c) { return contains(c->received, "HTTP/1.1 429"); });
    };
    spinEventLoop([&] { return answered() > 0 && refused(); });
    ASSERT_TRUE(refused());

    NativeClient other(port, "127.0.0.6");
    ASSERT_TRUE(other.sendAll(health));
    EXPECT_TRUE(other.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }));
    NativeClient hotspotGuest(port, "127.0.0.5");
    ASSERT_TRUE(hotspotGuest.sendAll(health));
    EXPECT_TRUE(hotspotGuest.waitFor([](const QByteArray &r) { return contains(r, "HTTP/1.1 200"); }))
        << hotspotGuest.received.toStdString();

    const int total = connections * perConnection;
    const int flooderAnswers = answered();
    EXPECT_LE(flooderAnswers, total / 2) << "of " << total << " flood requests";
    for (const auto &client : flood)
        EXPECT_FALSE(client->closed) << "a connection that waits its turn is not cut";
}
