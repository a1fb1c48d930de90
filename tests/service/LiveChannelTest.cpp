#include "ServiceHarness.h"

#include "service/PushPacer.h"
#include "service/ServiceContext.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

TEST(LiveChannel, HandshakeFollowsEngineIo4AndSocketIo)
{
    ServiceHarness h;
    LiveClient client(h.base());
    ASSERT_TRUE(client.waitConnected());
    const QString open = client.waitFor("0");
    ASSERT_FALSE(open.isEmpty());
    const QJsonObject packet = QJsonDocument::fromJson(open.mid(1).toUtf8()).object();
    EXPECT_FALSE(packet.value("sid").toString().isEmpty());
    EXPECT_EQ(packet.value("pingInterval").toInt(), 25000);
    EXPECT_EQ(packet.value("pingTimeout").toInt(), 20000);
    client.send("40");
    const QString ack = client.waitFor("40");
    EXPECT_TRUE(QJsonDocument::fromJson(ack.mid(2).toUtf8()).object().contains("sid")) << ack.toStdString();
}

TEST(LiveChannel, RefusesOtherTransportsAndPaths)
{
    ServiceHarness h;
    // Each is refused: the connection ends without the channel's open packet.
    LiveClient polling(h.base(), QStringLiteral("EIO=4&transport=polling"));
    EXPECT_TRUE(polling.waitClosed());
    EXPECT_TRUE(polling.frames().isEmpty()) << polling.frames().join(u' ').toStdString();
    LiveClient oldProtocol(h.base(), QStringLiteral("EIO=3&transport=websocket"));
    EXPECT_TRUE(oldProtocol.waitClosed());
    EXPECT_TRUE(oldProtocol.frames().isEmpty()) << oldProtocol.frames().join(u' ').toStdString();
}

TEST(LiveChannel, ClosesAClientThatStopsAnsweringPings)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // The pong has a whole second: a loaded machine may not run the
    // answering client within a shorter one.
    config.pingIntervalMs = 100;
    config.pingTimeoutMs = 1000;
    ServiceHarness h(config);
    LiveClient alive(h.base());
    LiveClient silent(h.base());
    silent.answerPings = false;
    ASSERT_TRUE(alive.waitConnected());
    ASSERT_TRUE(silent.waitConnected());
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_FALSE(alive.waitClosed(500));
    EXPECT_FALSE(alive.waitFor("2").isEmpty());
}

TEST(LiveChannel, DjRoomReceivesTheEventsOfItsEventOnly)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    h.createEvent(dj.accessToken, "e2");
    LiveClient console(h.base());
    LiveClient otherConsole(h.base());
    console.joinDj("e1", dj.accessToken);
    otherConsole.joinDj("e2", dj.accessToken);

    ASSERT_EQ(h.guestRequest("e1", "device-aaaa", "Song A").status, 201);
    const auto newRequest = console.waitEvent("new-request");
    ASSERT_TRUE(newRequest.has_value());
    const QJsonArray requests = newRequest->toObject().value("requests").toArray();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).toObject().value("title").toString(), "Song A");

    const qint64 id = requests.at(0).toObject().value("id").toInteger();
    h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(id), {{"status", "played"}}, dj.accessToken);
    const auto updated = console.waitEvent("requests-updated");
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->toObject().value("requests").toArray().at(0).toObject().value("status").toString(), "played");

    h.send("POST", "/api/guest/events/e1/messages",
           {{"content", "Hi"}, {"guestName", "Ann"}, {"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}});
    const auto message = console.waitEvent("new-message");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->toObject().value("messages").toArray().size(), 1);

    h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, dj.accessToken);
    const auto np = console.waitEvent("now-playing");
    ASSERT_TRUE(np.has_value());
    EXPECT_EQ(np->toObject().value("track_title").toString(), "T");

    h.send("PATCH", "/api/events/e1/preferences", {{"voteOnlyMode", true}, {"voteOnlyThreshold", 3}}, dj.accessToken);
    const auto prefs = console.waitEvent("preferences-updated");
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->toObject().value("voteOnlyMode").toBool());
    EXPECT_EQ(prefs->toObject().value("voteOnlyThreshold").toInt(), 3);

    h.send("POST", "/api/events/e1/ads/active", {{"html", "<p>Ad</p>"}, {"type", "banner"}, {"durationSeconds", 8}},
           dj.accessToken);
    const auto ad = console.waitEvent("ad-show");
    ASSERT_TRUE(ad.has_value());
    EXPECT_EQ(ad->toObject().value("durationSeconds").toInt(), 8);
    h.request("DELETE", "/api/events/e1/ads/active", {}, dj.accessToken);
    EXPECT_FALSE(console.waitFor("42[\"ad-hide\"]").isEmpty());

    EXPECT_FALSE(otherConsole.waitEvent("new-request", 300).has_value());
}

TEST(LiveChannel, ABurstOfWritesSendsTheDjAFewWholeListsNotOnePerWrite)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);

    // Twenty requests sent at once on one connection: answered one after another.
    const int count = 20;
    QByteArray burst;
    for (int i = 0; i < count; ++i) {
        const QByteArray body = QJsonDocument(QJsonObject {{"title", QStringLiteral("Song %1").arg(i)}, {"artist", "A"},
                                                           {"deviceId", QStringLiteral("device-%1-burst").arg(i)},
                                                           {"sessionId", QStringLiteral("session-%1-burst").arg(i)}})
                                    .toJson(QJsonDocument::Compact);
        burst += "POST /api/guest/events/e1/requests HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    QTcpSocket guests;
    guests.connectToHost(QHostAddress::LocalHost, h.service().port());
    ASSERT_TRUE(guests.waitForConnected(jukora::test::kGiveUpMs));
    QElapsedTimer sending;
    sending.start();
    guests.write(burst);
    QByteArray replies;
    spinEventLoop([&] {
        replies += guests.readAll();
        return replies.count("HTTP/1.1 201") == count;
    });
    ASSERT_EQ(replies.count("HTTP/1.1 201"), count);

    // The lists the console got, each complete when it was sent.
    auto lists = [&] {
        QList<QJsonArray> out;
        for (const QString &frame : console.frames()) {
            if (frame.startsWith(QLatin1String("42[\"new-request\"")) || frame.startsWith(QLatin1String("42[\"requests-updated\"")))
                out.append(QJsonDocument::fromJson(frame.mid(2).toUtf8()).array().at(1).toObject().value("requests").toArray());
        }
        return out;
    };
    spinEventLoop([&] { return !lists().isEmpty() && lists().last().size() == count; });
    ASSERT_FALSE(lists().isEmpty());
    EXPECT_EQ(lists().last().size(), count);
    // One push at once, then at most one per interval while the burst is
    // answered (longer on a busy machine), and the last one after it.
    EXPECT_LE(lists().size(), 2 + sending.elapsed() / ServiceContext::kListPushIntervalMs)
        << "in " << sending.elapsed() << " ms";
}

// The DJ's lists on the pacer's own clock: a lone change goes out at once, a
// burst of fifty votes a millisecond apart makes a handful of pushes, and
// the last push comes after the last change (nothing is left unsent).
TEST(LiveChannel, ListPushesLeadAQuietEventAndPaceABurst)
{
    constexpr qint64 interval = 30;
    PushPacer pacer(interval);
    std::multiset<qint64> timers; // each push the pacer asked for, by when it goes out
    int pushes = 0;
    qint64 lastPush = -1;
    auto runUntil = [&](qint64 now) {
        while (!timers.empty() && *timers.begin() <= now) {
            lastPush = *timers.begin();
            timers.erase(timers.begin());
            pacer.sent("e1", lastPush);
            ++pushes;
        }
    };
    auto change = [&](qint64 now) {
        runUntil(now);
        if (const auto wait = pacer.changed("e1", now))
            timers.insert(now + *wait);
    };
    auto due = [&]() -> std::optional<qint64> {
        if (timers.empty())
            return std::nullopt;
        return *timers.begin();
    };

    change(1000);
    EXPECT_EQ(due(), 1000) << "a quiet event's first change is pushed at once";
    runUntil(1000);

    for (qint64 t = 1001; t <= 1050; ++t)
        change(t);
    runUntil(10'000);
    EXPECT_GE(lastPush, 1050);
    EXPECT_LE(pushes, 1 + 50 / interval + 1);
    EXPECT_GE(pushes, 2);

    // Quiet for longer than the interval: the next change leads again, and
    // other events are paced on their own.
    change(20'000);
    EXPECT_EQ(due(), 20'000);
    EXPECT_EQ(pacer.changed("e2", 20'001), 0);
}

// A list's frame carries its length in one byte up to 125, in two after the
// marker 126 up to 65,535, in eight after 127 beyond: at each border the
// console's own WebSocket (not the service's reading of its frames) takes
// each list whole, and nothing after it is lost. The service is closed once
// everything went out, so a frame that says the wrong length shows as a
// list missing, not as a wait.
TEST(LiveChannel, ListFramesAtEachLengthBorderReachTheConsoleWhole)
{
    auto h = std::make_unique<ServiceHarness>();
    const auto dj = h->signIn("dj@example.com");
    h->createEvent(dj.accessToken, "e1");
    LiveClient console(h->base());
    console.joinDj("e1", dj.accessToken);
    const QString name = QStringLiteral("requests-updated");
    const QString head = QStringLiteral("42[\"%1\",").arg(name);
    QStringList sent;
    for (const qsizetype length : {125, 126, 65'535, 65'536}) {
        SCOPED_TRACE(length);
        // A JSON text as the payload: 42["requests-updated","aaa…"] is `length` bytes.
        const QByteArray payload = '"' + QByteArray(length - head.size() - 1 - 2, 'a') + '"';
        const QByteArray frame
            = LiveChannel::listFrame(name, payload.size(), [&payload](QByteArray &out) { out.append(payload); });
        const qsizetype header = length < 126 ? 2 : length < 65'536 ? 4 : 10;
        EXPECT_EQ(frame.size(), header + length);
        // Each goes out on its own, none held for the one before.
        spinEventLoop([&] { return h->service().live().pendingOutput() == 0; });
        h->service().live().emitListToDj(QStringLiteral("e1"), name, frame);
        sent << head + QString::fromLatin1(payload) + QLatin1Char(']');
    }
    spinEventLoop([&] { return h->service().live().pendingOutput() == 0; });
    h.reset();
    EXPECT_TRUE(console.waitClosed());
    QStringList received = console.frames();
    received.removeIf([&](const QString &frame) { return !frame.startsWith(head + QLatin1Char('"')); });
    ASSERT_EQ(received.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(received.at(i) == sent.at(i))
            << "the list of " << sent.at(i).size() << " bytes came as " << received.at(i).size();
}

TEST(LiveChannel, GuestPagesCountAsGuestsOncePerDevice)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    {
        LiveClient phone(h.base());
        LiveClient sameDevice(h.base());
        LiveClient tablet(h.base());
        phone.joinGuest("e1", "device-phone", "session-phone");
        sameDevice.joinGuest("e1", "device-phone", "session-phone-2");
        tablet.joinGuest("e1", "device-tablet", "session-tablet");
        EXPECT_EQ(h.get("/api/events/e1").json.value("guestCount").toInt(), 2);
        tablet.send("42[\"guest-state\",{\"state\":\"hidden\"}]");
        tablet.settle();
        const auto stats = h.get("/api/events/e1/stats").json;
        EXPECT_EQ(stats.value("guest_count").toInt(), 2);
        EXPECT_EQ(stats.value("guest_active").toInt(), 1);
        EXPECT_EQ(stats.value("guest_hidden").toInt(), 1);
        const auto count = console.waitEvent("guest-count");
        ASSERT_TRUE(count.has_value());
        EXPECT_TRUE(count->isDouble());
    }
    // All pages closed: a guest-count frame says 0 and none follows it.
    EXPECT_FALSE(console.waitFor("42[\"guest-count\",0]").isEmpty());
    EXPECT_TRUE(console.waitFor("42[\"guest-count\"", 300).isEmpty());
}

TEST(LiveChannel, IgnoresJunkFramesAndJoinsOfUnknownEvents)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    LiveClient client(h.base());
    client.joinDj("nope");
    for (const char *junk : {"4", "42", "42{", "42[1,2]", "9abc", "42[\"join-dj\",\"e1\"]", "40/admin,"})
        client.send(QString::fromLatin1(junk));
    EXPECT_FALSE(client.waitFor("44/admin,").isEmpty());
    h.guestRequest("e1", "device-aaaa", "Song");
    EXPECT_FALSE(client.waitEvent("new-request", 300).has_value());
    EXPECT_EQ(client.socket().state(), QAbstractSocket::ConnectedState);
}

TEST(LiveChannel, HintsToReloadReachARoomInSlicesOnceARound)
{
    // Two pages, one a slice, a tick of two seconds: a whole room does not read
    // the event at one instant, and five songs in a row make one more round
    // with the latest, not five frames for every page.
    ServiceConfig config = ServiceHarness::testConfig();
    config.guestHintSpreadMs = 4000;
    config.guestHintTickMs = 2000;
    config.guestHintSlice = 1;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    LiveClient first(h.base());
    LiveClient second(h.base());
    first.joinGuest("e1", "device-first", "session-first");
    second.joinGuest("e1", "device-second", "session-second");
    auto heard = [](const LiveClient &page, const QString &title = {}) {
        const QStringList frames = page.frames();
        return std::count_if(frames.begin(), frames.end(), [&](const QString &frame) {
            return frame.startsWith(QLatin1String("42[\"now-playing\"")) && frame.contains(title);
        });
    };

    // The five come in a row, with no turn of the event loop between them:
    // requests over the network could straddle the round on a loaded machine.
    for (int i = 1; i <= 5; ++i) {
        h.service().live().hintGuests(QStringLiteral("e1"), QStringLiteral("now-playing"),
                                      QJsonObject {{"track_title", QStringLiteral("Song %1").arg(i)}, {"track_artist", "A"}});
    }
    spinEventLoop([&] { return heard(first) + heard(second) > 0; });
    EXPECT_EQ(heard(first) + heard(second), 1);
    spinEventLoop([&] { return heard(first, "Song 5") > 0 && heard(second, "Song 5") > 0; });
    EXPECT_EQ(heard(first, "Song 5"), 1);
    EXPECT_EQ(heard(second, "Song 5"), 1);
    EXPECT_EQ(heard(first), 2);
    EXPECT_EQ(heard(second), 2);
}

TEST(LiveChannel, AConsoleWhoseTokenRanOutIsClosedNotMadeAWatcher)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    h.service().authService().expireAccessTokens();

    // Joined as a watcher, the console would miss every request without a
    // sign; closed, it renews its token before it joins again.
    LiveClient stale(h.base());
    stale.joinDj("e1", dj.accessToken);
    EXPECT_TRUE(stale.waitClosed());

    const auto renewed = h.signIn("dj@example.com");
    LiveClient console(h.base());
    console.joinDj("e1", renewed.accessToken);
    ASSERT_EQ(h.guestRequest("e1", "device-aaaa", "Song A").status, 201);
    EXPECT_TRUE(console.waitEvent("new-request").has_value());
    EXPECT_FALSE(console.waitClosed(0));
}
