// The DJ's request and message lists: pushed whole, as the store holds
// them, while the lane that pushes keeps them between pushes and reads only
// what the writes changed; a flood of guests' writes makes the lists go out
// less often, never read whole once per write.

#include "RawClients.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include "service/PushPacer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The last list of this kind the console was pushed, or nullopt before any.
std::optional<QJsonArray> lastList(const LiveClient &console, const QString &key)
{
    const QStringList names = key == QLatin1String("requests")
        ? QStringList {QStringLiteral("new-request"), QStringLiteral("requests-updated")}
        : QStringList {QStringLiteral("new-message")};
    const QStringList frames = console.frames();
    for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
        for (const QString &name : names) {
            if (it->startsWith(QStringLiteral("42[\"") + name + QLatin1Char('"')))
                return QJsonDocument::fromJson(it->mid(2).toUtf8()).array().at(1).toObject().value(key).toArray();
        }
    }
    return std::nullopt;
}

// Event e1 with no cap on a guest's requests, votes or messages and no
// automatic ban: every write a flood sends is taken.
void openEventWithoutCaps(const ServiceProcess &service, const QString &token)
{
    ASSERT_EQ(httpRequest(service.base(), "POST", QStringLiteral("/api/events"),
                          R"({"djName":"DJ","eventName":"Party","djPin":"1234","id":"e1"})", token)
                  .status,
              201);
    ASSERT_EQ(httpRequest(service.base(), "PATCH", QStringLiteral("/api/events/e1/preferences"),
                          R"({"maxRequestsPerGuest":0,"maxVotesPerGuest":0,"messageCooldownSeconds":0})", token)
                  .status,
              200);
    ASSERT_EQ(httpRequest(service.base(), "PATCH", QStringLiteral("/api/moderation/settings"),
                          R"({"autoBanEnabled":false,"requestsPerWindow":0,"messagesPerWindow":0,"windowMinutes":10,)"
                          R"("banDurationMinutes":60,"nameBlocklist":[]})",
                          token)
                  .status,
              200);
}

} // namespace

// Every kind of write that changes a list, from the phones (the venue's
// lane) and from the DJ (the DJ's lane), with the owner's consoles on both
// lanes: after each, the last list each console was pushed is what a fresh
// read of the store returns, row for row and key for key. Among them the
// writes the pushing lane cannot follow row by row: a restore of a backup,
// and guests' writes while no console listened.
TEST(DjLists, PushedListsAreWhatTheStoreReturnsAfterEveryKindOfWrite)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", {{"maxRequestsPerGuest", 0}, {"maxVotesPerGuest", 0},
                                                             {"messageCooldownSeconds", 0}}, dj.accessToken).status,
              200);
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    h.setHost(QStringLiteral("127.0.0.2"));
    LiveClient venueConsole(h.base()); // the owner's console on the venue network: the other lane
    h.setHost(QStringLiteral("127.0.0.1"));
    venueConsole.joinDj("e1", dj.accessToken);

    auto phone = [&](const QByteArray &method, const QString &path, const QJsonObject &body) {
        h.setHost(QStringLiteral("127.0.0.2"));
        const auto reply = h.send(method, path, body);
        h.setHost(QStringLiteral("127.0.0.1"));
        return reply;
    };
    auto request = [&](const QString &device, const QString &title) {
        return phone("POST", "/api/guest/events/e1/requests",
                     {{"title", title}, {"artist", "Band"}, {"guestName", "Guest " + device}, {"deviceId", device},
                      {"sessionId", "session-" + device}});
    };
    auto message = [&](const QString &device, const QString &content) {
        return phone("POST", "/api/guest/events/e1/messages",
                     {{"content", content}, {"guestName", "Guest " + device}, {"deviceId", device},
                      {"sessionId", "session-" + device}});
    };
    auto requestId = [&](int index) {
        return h.get("/api/events/e1/requests").json.value("requests").toArray().at(index).toObject().value("id").toInteger();
    };
    auto messageId = [&](int index) {
        return h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray().at(index).toObject()
            .value("id").toInteger();
    };
    qint64 backup = 0;

    struct Step
    {
        const char *what;
        const char *list; // the list it changes
        std::function<int()> write; // its status
    };
    const std::vector<Step> steps {
        {"a guest's request", "requests", [&] { return request("device-aaaa", "Song A").status; }},
        {"another guest's request", "requests", [&] { return request("device-bbbb", "Song B").status; }},
        {"a vote", "requests",
         [&] { return phone("POST", QStringLiteral("/api/guest/events/e1/requests/%1/vote").arg(requestId(0)),
                            {{"deviceId", "device-bbbb"}, {"sessionId", "session-device-bbbb"}}).status; }},
        {"a request for a song asked for (a vote)", "requests", [&] { return request("device-cccc", "song a!").status; }},
        {"the DJ confirms", "requests",
         [&] { return h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(requestId(0)), {{"status", "confirmed"}},
                             dj.accessToken).status; }},
        {"the DJ declines", "requests",
         [&] { return h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(requestId(1)), {{"status", "declined"}},
                             dj.accessToken).status; }},
        {"a guest's message", "messages", [&] { return message("device-aaaa", "Hello \"DJ\"\n\u00e9").status; }},
        {"another guest's message", "messages", [&] { return message("device-bbbb", "Play it again").status; }},
        {"the DJ's reply", "messages",
         [&] { return h.send("POST", QStringLiteral("/api/events/e1/messages/%1/reply").arg(messageId(0)),
                             {{"content", "Sure"}, {"sessionId", "session-device-aaaa"}}, dj.accessToken).status; }},
        {"the DJ deletes a message", "messages",
         [&] { return h.request("DELETE", QStringLiteral("/api/events/e1/messages/%1").arg(messageId(1)), {},
                                dj.accessToken).status; }},
        {"a backup (nothing changes)", "messages",
         [&] {
             const auto made = h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken);
             backup = made.json.value("backup").toObject().value("id").toInteger();
             return made.status == 201 ? message("device-cccc", "After the backup").status : made.status;
         }},
        {"the DJ deletes the conversations", "messages",
         [&] { return h.request("DELETE", "/api/events/e1/messages", {}, dj.accessToken).status; }},
        {"a message after them", "messages", [&] { return message("device-dddd", "Anyone?").status; }},
        {"the consoles away while guests write", "requests",
         [&] {
             // Both leave the room (on both lanes): nobody listens.
             for (LiveClient *c : {&console, &venueConsole}) {
                 c->send(QStringLiteral("41"));
                 c->settle();
             }
             const auto added = request("device-eeee", "Song E");
             const int vote = phone("POST", QStringLiteral("/api/guest/events/e1/requests/%1/vote")
                                                .arg(added.json.value("request").toObject().value("id").toInteger()),
                                    {{"deviceId", "device-ffff"}, {"sessionId", "session-device-ffff"}}).status;
             const QString join = QStringLiteral("42[\"join-dj\",{\"eventId\":\"e1\",\"token\":\"%1\"}]").arg(dj.accessToken);
             for (LiveClient *c : {&console, &venueConsole}) {
                 c->send(QStringLiteral("40"));
                 c->waitFor(QStringLiteral("40"));
                 c->send(join);
                 c->settle();
             }
             return added.status == 201 && vote == 200 ? request("device-ffff", "Song F").status : 0;
         }},
        {"a restore of the backup, then a request", "requests",
         [&] {
             h.send("POST", "/api/auth/otp/send", {{"email", dj.email}});
             const QString code = h.get("/api/dev/otp?email=" + dj.email).json.value("code").toString();
             const auto restored = h.send("POST", QStringLiteral("/api/backups/%1/restore").arg(backup),
                                          {{"otpCode", code}, {"email", dj.email}}, dj.accessToken);
             return restored.status == 200 ? request("device-gggg", "Song G").status : restored.status;
         }},
        {"the messages after the restore", "messages", [&] { return message("device-hhhh", "Back again").status; }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const int status = step.write();
        ASSERT_TRUE(status == 200 || status == 201) << status;
        const QString key = QString::fromLatin1(step.list);
        const auto fresh = [&] {
            return key == QLatin1String("requests")
                ? h.get("/api/events/e1/requests").json.value("requests").toArray()
                : h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray();
        };
        QJsonArray stored = fresh();
        spinEventLoop([&] { return lastList(console, key) == stored && lastList(venueConsole, key) == stored; });
        EXPECT_EQ(lastList(console, key), stored) << QJsonDocument(stored).toJson().toStdString();
        EXPECT_EQ(lastList(venueConsole, key), stored);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(fresh(), stored) << "a late push changed nothing in the store";
    }
}

// The pushes' share of the thread on the budget's own clock: a lone push
// goes at once, pushes that cost 10 ms each go out about every 100 ms (a
// tenth of the thread), cheap ones are not held, and a quiet spell saves up
// no more than the burst.
TEST(DjLists, ListPushesTakeABoundedShareOfTheThread)
{
    constexpr qint64 kMs = 1'000'000;
    struct Case
    {
        const char *what;
        qint64 costNs;
        qint64 expectedGapMs; // between pushes once the burst is spent
    };
    for (const Case &c : {Case {"costly", 10 * kMs, 100}, Case {"cheap", kMs / 100, 0}, Case {"at the share", 3 * kMs, 30}}) {
        SCOPED_TRACE(c.what);
        PushBudget budget(0.1, 20 * kMs);
        qint64 now = 1000;
        EXPECT_EQ(budget.waitMs(now), 0) << "a lone push goes at once";
        // Back to back for ten seconds: what the pushes took is at most a
        // tenth of it and the burst.
        qint64 spent = 0;
        qint64 lastGap = 0;
        while (now < 11'000) {
            const qint64 wait = budget.waitMs(now);
            if (wait > 0) {
                lastGap = wait;
                now += wait;
                continue;
            }
            budget.spent(c.costNs, now);
            spent += c.costNs;
            now += qMax<qint64>(1, c.costNs / kMs);
        }
        EXPECT_LE(spent, 10'000 * kMs / 10 + 20 * kMs + c.costNs);
        if (c.expectedGapMs > 0)
            EXPECT_NEAR(double(lastGap + c.costNs / kMs), double(c.expectedGapMs), 2.0);
        else
            EXPECT_EQ(lastGap, 0);
    }
    // Quiet for a minute: the saved-up credit is the burst, not a minute's share.
    PushBudget budget(0.1, 20 * kMs);
    budget.waitMs(0);
    EXPECT_EQ(budget.waitMs(60'000), 0);
    budget.spent(20 * kMs, 60'000);
    EXPECT_EQ(budget.waitMs(60'000), 0) << "the burst pays for one costly push";
    budget.spent(kMs, 60'000);
    EXPECT_GT(budget.waitMs(60'000), 0);
    EXPECT_LE(budget.waitMs(60'000), 11);
    // No share at all: after the first push the others wait, for a long time.
    for (const double share : {0.0, -1.0}) {
        PushBudget none(share, 0);
        EXPECT_EQ(none.waitMs(0), 0);
        none.spent(kMs, 0);
        EXPECT_GT(none.waitMs(1'000), 60'000);
    }
}

// A push costs the pushes' budget what it ran of its thread, not the time
// it spanned: a request list's push whose thread lost the CPU midway for
// 4 s (other programs took it: the clock moved on 4 s, the thread's time
// 2 ms) leaves the next list to go out when due, within the burst; a push
// that ran 4 s of its thread makes the next one wait for its share. The
// test sets both clocks.
TEST(DjLists, APushWhoseThreadLostTheCPUMidwayDoesNotHoldTheNextList)
{
    constexpr qint64 kMs = 1'000'000;
    for (const bool ranThrough : {false, true}) {
        SCOPED_TRACE(ranThrough ? "the push ran 4 s of its thread" : "the push lost the CPU for 4 s");
        std::atomic<qint64> clockMs {1'000'000};
        std::atomic<qint64> threadNs {0};
        ServiceConfig config = ServiceHarness::testConfig();
        config.listPushClockMs = [&] { return clockMs.load(); };
        config.listPushThreadCpuNs = [&] { return threadNs.load(); };
        config.duringListPush = [&] {
            clockMs += 4'000;
            threadNs += ranThrough ? 4'000 * kMs : 2 * kMs;
        };
        ServiceHarness h(config);
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        LiveClient console(h.base());
        console.joinDj("e1", dj.accessToken);
        const auto counts = [&] { return h.get(QStringLiteral("/api/dev/lists")).json; };
        ASSERT_EQ(h.guestRequest("e1", "device-first", "First").status, 201);
        ASSERT_TRUE(console.waitEvent(QStringLiteral("new-request")).has_value());
        ASSERT_EQ(h.guestRequest("e1", "device-second", "Second").status, 201);
        spinEventLoop([&] {
            const QJsonObject c = counts();
            return c.value("listPushes").toInteger() == 2 || c.value("listPushesHeld").toInteger() > 0;
        });
        const QJsonObject after = counts();
        ASSERT_EQ(after.value("listPushesHeld").toInteger() > 0, ranThrough);
        if (ranThrough)
            continue;
        const std::optional<QJsonValue> next = console.waitEvent(QStringLiteral("new-request"));
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->toObject().value("requests").toArray().size(), 2);
    }
}

// The executable in venue mode, caps off, as a DJ may set them: twenty
// addresses on the venue network post requests and votes in waves,
// pipelined, while the DJ's console listens and the DJ's machine checks the
// health between the waves. The DJ's lane reads the request list whole once
// (when it first has a list to push), not once per push: the rows the writes
// changed are read on their own. The last list pushed is the store's.
TEST(DjLists, AFloodOfGuestsWritesDoesNotReadTheWholeListPerPush)
{
    ServiceProcess service {{QStringLiteral("--venue-address"), QStringLiteral("127.0.0.2")}};
    ASSERT_NE(service.port(), 0) << service.output().toStdString();
    const QString token = signInAt(service.base(), QStringLiteral("dj@example.com")).accessToken;
    ASSERT_NO_FATAL_FAILURE(openEventWithoutCaps(service, token));
    LiveClient console(service.base());
    console.joinDj(QStringLiteral("e1"), token);
    const auto counts = [&] {
        return httpRequest(service.base(), "GET", QStringLiteral("/api/dev/lists")).json;
    };
    const QJsonObject before = counts();
    ASSERT_TRUE(before.contains("requestListReads")) << "the dev route answers";

    constexpr int kAddresses = 20;
    constexpr int kWaves = 4;
    constexpr int kPerWave = 10; // per address: 800 writes in all
    std::vector<std::unique_ptr<NativeClient>> phones;
    for (int a = 0; a < kAddresses; ++a) {
        const QByteArray from = "127.0.3." + QByteArray::number(a + 1);
        phones.push_back(std::make_unique<NativeClient>(service.port(), from.constData(), 0, "127.0.0.2"));
        ASSERT_TRUE(phones.back()->connected());
    }
    int written = 0;
    int health = 0;
    for (int wave = 0; wave < kWaves; ++wave) {
        for (int a = 0; a < kAddresses; ++a) {
            QByteArray batch;
            for (int i = 0; i < kPerWave; ++i) {
                const int n = (wave * kAddresses + a) * kPerWave + i;
                const QByteArray device = "device-" + QByteArray::number(a) + "-" + QByteArray::number(i % 3);
                QByteArray body;
                QByteArray path = "/api/guest/events/e1/requests";
                if (wave > 0 && i % 2 == 1) {
                    // A vote on a request of the first wave, each device's on another.
                    path += "/" + QByteArray::number(1 + (wave * 61 + a * 10 + i) % (kAddresses * kPerWave)) + "/vote";
                    body = R"({"deviceId":")" + device + R"(","sessionId":"s-)" + device + R"("})";
                } else {
                    body = R"({"title":"Flood )" + QByteArray::number(n) + R"(","artist":"Band","guestName":"G","deviceId":")"
                        + device + R"(","sessionId":"s-)" + device + R"("})";
                }
                batch += "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            }
            ASSERT_TRUE(phones[a]->sendAll(batch));
        }
        written += kAddresses * kPerWave;
        health += httpRequest(service.base(), "GET", QStringLiteral("/api/health")).status == 200;
        for (auto &p : phones) {
            ASSERT_TRUE(p->waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 ") == (wave + 1) * kPerWave; }))
                << p->received.right(300).toStdString();
        }
    }
    int accepted = 0;
    for (auto &p : phones)
        accepted += countOf(p->received, "HTTP/1.1 201") + countOf(p->received, "HTTP/1.1 200");
    EXPECT_EQ(accepted, written) << "caps off: every request and vote is taken";
    EXPECT_EQ(health, kWaves);

    // The pushes after the flood bring the list as the store holds it.
    QJsonArray stored;
    spinEventLoop([&] {
        stored = httpRequest(service.base(), "GET", QStringLiteral("/api/events/e1/requests")).json.value("requests").toArray();
        return lastList(console, QStringLiteral("requests")) == stored;
    });
    ASSERT_EQ(lastList(console, QStringLiteral("requests")), stored);
    EXPECT_EQ(stored.size(), kAddresses * kPerWave + (kWaves - 1) * kAddresses * kPerWave / 2);
    const QJsonObject after = counts();
    const qint64 pushes = after.value("listPushes").toInteger() - before.value("listPushes").toInteger();
    const qint64 wholeReads = after.value("requestListReads").toInteger() - before.value("requestListReads").toInteger();
    EXPECT_GE(pushes, kWaves) << "the waves were pushed as they came";
    EXPECT_EQ(wholeReads, 1) << "in " << pushes << " pushes of " << written << " writes";
}

namespace {

// The text of each whole frame a server sent, from the front of `bytes`
// (after the upgrade's head).
QList<QByteArray> serverTexts(const QByteArray &bytes)
{
    QList<QByteArray> texts;
    qsizetype at = bytes.indexOf("\r\n\r\n");
    if (at < 0)
        return texts;
    at += 4;
    while (bytes.size() - at >= 2) {
        quint64 length = quint8(bytes[at + 1]) & 0x7f;
        qsizetype header = 2;
        if (length == 126) {
            if (bytes.size() - at < 4)
                break;
            length = (quint64(quint8(bytes[at + 2])) << 8) | quint8(bytes[at + 3]);
            header = 4;
        } else if (length == 127) {
            if (bytes.size() - at < 10)
                break;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(bytes[at + 2 + i]);
            header = 10;
        }
        if (quint64(bytes.size() - at - header) < length)
            break;
        texts.append(bytes.mid(at + header, qsizetype(length)));
        at += header + qsizetype(length);
    }
    return texts;
}

bool isRequestList(const QByteArray &text)
{
    return text.startsWith(R"(42["new-request",)") || text.startsWith(R"(42["requests-updated",)");
}

} // namespace

// The executable, caps off: an owner's console that does not read its
// socket is pushed one request list of 5 MB, more than the kernel's socket
// buffers take on loopback, and while that one
// is unsent, the lists of later writes are not queued behind it: each waits
// in place of the one before. A console beside it that reads gets them all
// as they come. When the first reads, it gets the list it was sent and then
// the newest, the store's: a vote's list, still marked as bringing the new
// requests of the lists it replaced.
TEST(DjLists, AConsoleThatDoesNotReadIsHeldOneListAndGetsTheNewestWhenItReads)
{
    ServiceProcess service;
    ASSERT_NE(service.port(), 0) << service.output().toStdString();
    const QString token = signInAt(service.base(), QStringLiteral("dj@example.com")).accessToken;
    ASSERT_NO_FATAL_FAILURE(openEventWithoutCaps(service, token));
    // Rows of about 2.9 kB: a control character is written as six bytes.
    const QByteArray controls = QByteArray("\\u0001").repeated(190);
    const QByteArray name = QByteArray("\\u0001").repeated(60);
    NativeClient phone(service.port());
    ASSERT_TRUE(phone.connected());
    int requested = 0;
    auto request = [&](int count) {
        QByteArray batch;
        for (int i = 0; i < count; ++i, ++requested) {
            const QByteArray body = R"({"title":")" + controls + QByteArray::number(requested) + R"(","artist":")"
                                    + controls + R"(","guestName":")" + name + R"(","deviceId":"device-)"
                                    + QByteArray::number(requested % 7) + R"(","sessionId":"session-1"})";
            batch += "POST /api/guest/events/e1/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        return phone.sendAll(batch)
               && phone.waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 201") == requested; });
    };
    ASSERT_TRUE(request(1800)) << phone.received.right(300).toStdString();

    NativeClient slow(service.port(), "127.0.0.1", 4096);
    ASSERT_TRUE(slow.sendAll(kUpgrade));
    ASSERT_TRUE(slow.waitFor([](const QByteArray &r) { return contains(r, "\r\n\r\n"); }));
    // The probe's answer shows the service has read the join before it.
    ASSERT_TRUE(slow.sendAll(webSocketText("40")
                             + webSocketText(R"(42["join-dj",{"eventId":"e1","token":")" + token.toUtf8() + R"("}])")
                             + webSocketText("2probe")));
    ASSERT_TRUE(slow.waitFor([](const QByteArray &r) { return contains(r, "3probe"); }));
    const qsizetype joined = slow.received.size();
    LiveClient reader(service.base());
    reader.joinDj(QStringLiteral("e1"), token);

    const auto pushes = [&] {
        return httpRequest(service.base(), "GET", QStringLiteral("/api/dev/lists"))
            .json.value("listPushes")
            .toInteger();
    };
    // Four new requests, then a vote (a "requests-updated").
    constexpr int kWaves = 5;
    int readerLists = 0;
    int firstVotes = 0;
    for (int wave = 0; wave < kWaves; ++wave) {
        const qint64 before = pushes();
        const bool vote = wave == kWaves - 1;
        if (vote) {
            const QByteArray body = R"({"deviceId":"device-voter","sessionId":"session-voter"})";
            ASSERT_TRUE(phone.sendAll("POST /api/guest/events/e1/requests/1/vote HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body));
            ASSERT_TRUE(phone.waitFor([&](const QByteArray &r) { return countOf(r, "HTTP/1.1 ") == requested + 1; }));
            ASSERT_EQ(countOf(phone.received, "HTTP/1.1 200"), 1) << phone.received.right(300).toStdString();
        } else {
            ASSERT_TRUE(request(1));
        }
        spinEventLoop([&] { return pushes() > before; });
        ASSERT_GT(pushes(), before) << "wave " << wave;
        const std::optional<QJsonValue> list
            = reader.waitEvent(vote ? QStringLiteral("requests-updated") : QStringLiteral("new-request"));
        ASSERT_TRUE(list) << "wave " << wave;
        const QJsonArray rows = list->toObject().value("requests").toArray();
        const int votes = rows.at(0).toObject().value("vote_count").toInt();
        readerLists += rows.size() == requested && (!vote || votes == firstVotes + 1);
        firstVotes = votes;
    }
    EXPECT_EQ(readerLists, kWaves) << "the console that reads gets each wave's list";

    // The console that did not read takes in all it was sent.
    QList<QByteArray> lists;
    const QJsonArray stored = httpRequest(service.base(), "GET", QStringLiteral("/api/events/e1/requests"))
                                  .json.value("requests")
                                  .toArray();
    ASSERT_EQ(stored.size(), requested);
    spinEventLoop([&] {
        slow.pump();
        lists.clear();
        for (const QByteArray &text : serverTexts(slow.received)) {
            if (isRequestList(text))
                lists.append(text);
        }
        return !lists.isEmpty()
               && QJsonDocument::fromJson(lists.last().mid(2)).array().at(1).toObject().value("requests").toArray()
                      == stored;
    });
    EXPECT_GT(slow.received.size() - joined, 2 * 5'000'000) << "two lists of 5 MB";
    ASSERT_EQ(lists.size(), 2) << "the list it was sent, then only the newest";
    EXPECT_TRUE(lists.last().startsWith(R"(42["new-request",)"));
    EXPECT_EQ(QJsonDocument::fromJson(lists.last().mid(2)).array().at(1).toObject().value("requests").toArray(),
              stored);
}
