#include "ServiceHarness.h"
#include "Waits.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// 127.0.0.2 stands for the venue network's address: a second listening
// address of this machine that is not the DJ's loopback one.
ServiceConfig venueConfig()
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    config.publicUrl = QStringLiteral("http://192.0.2.10:8080");
    return config;
}

struct VenueFixture : ::testing::Test
{
    ServiceHarness h {venueConfig()};
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    ServiceHarness::Reply fromPhone(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                                    const QString &token = {})
    {
        h.setHost(QStringLiteral("127.0.0.2"));
        ServiceHarness::Reply reply = method == "GET" ? h.get(path, token) : h.send(method, path, body, token);
        h.setHost(QStringLiteral("127.0.0.1"));
        return reply;
    }
};

TEST_F(VenueFixture, PhonesOnTheVenueNetworkReachTheGuestSide)
{
    EXPECT_EQ(fromPhone("GET", "/e1").status, 200);
    EXPECT_EQ(fromPhone("GET", "/guest/app.js").status, 200);
    EXPECT_EQ(fromPhone("GET", "/guest/style.css").status, 200);
    EXPECT_EQ(fromPhone("GET", "/dj/e1").status, 200);
    EXPECT_EQ(fromPhone("GET", "/api/guest/events/e1").status, 200);
    const auto posted = fromPhone("POST", "/api/guest/events/e1/requests",
                                  {{"title", "Song"}, {"artist", "Band"}, {"guestName", "Ann"},
                                   {"deviceId", "phone-aaaa"}, {"sessionId", "session-aaaa"}});
    EXPECT_EQ(posted.status, 201);
    // The DJ sees the phone's request on the loopback side.
    const auto requests = h.get("/api/events/e1/requests", dj.accessToken);
    ASSERT_EQ(requests.status, 200);
    EXPECT_TRUE(QString::fromUtf8(requests.raw).contains(QLatin1String("Song")));
}

TEST_F(VenueFixture, TheDjsSideIsNotAnsweredOnTheVenueNetwork)
{
    struct Case
    {
        QByteArray method;
        QString path;
    };
    const Case refused[] = {
        {"GET", "/api/dev/otp?email=pending@example.com"},
        {"GET", "/console/"},
        {"GET", "/console/app.js"},
        {"POST", "/api/auth/otp/send"},
        {"POST", "/api/auth/refresh"},
        {"POST", "/api/events"},
        {"POST", "/api/events/e1/dj-auth"},
        {"GET", "/api/events/e1"},
        {"GET", "/api/events/e1/requests"},
        // Other methods on the DJ's open paths: they do not exist here either.
        {"PUT", "/api/auth/otp/send"},
        {"DELETE", "/console/"},
        {"GET", "/api/events/e1/dj-auth"},
    };
    ASSERT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "pending@example.com"}}).status / 100, 2);
    for (const Case &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(fromPhone(c.method, c.path, {{"email", "dj@example.com"}}).status, 404);
        // The same route is answered on loopback.
        const auto local = c.method == "GET" ? h.get(c.path) : h.send(c.method, c.path, {{"email", "dj@example.com"}});
        EXPECT_NE(local.status, 404);
    }
    // DJ routes stay behind the bearer: refused without it, answered with it.
    EXPECT_EQ(fromPhone("PATCH", "/api/events/e1/preferences", {{"djName", "X"}}).status, 401);
    EXPECT_EQ(fromPhone("PATCH", "/api/events/e1/preferences", {{"djName", "X"}}, dj.accessToken).status, 200);
}

// The DJ's console and the phones sit on different lanes: what one side
// does reaches the other's live sockets.
TEST_F(VenueFixture, LiveEventsCrossBetweenTheDjsMachineAndThePhones)
{
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    h.setHost(QStringLiteral("127.0.0.2"));
    LiveClient phone(h.base());
    h.setHost(QStringLiteral("127.0.0.1"));
    phone.joinGuest("e1", QStringLiteral("phone-aaaa"), QStringLiteral("session-aaaa"));
    EXPECT_EQ(console.waitEvent("guest-count").value_or(QJsonValue()).toInt(), 1);

    EXPECT_EQ(fromPhone("POST", "/api/guest/events/e1/requests",
                        {{"title", "Song"}, {"artist", "Band"}, {"guestName", "Ann"}, {"deviceId", "phone-aaaa"},
                         {"sessionId", "session-aaaa"}})
                  .status,
              201);
    const auto requests = console.waitEvent("new-request");
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->toObject().value("requests").toArray().size(), 1);

    ASSERT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, dj.accessToken).status, 200);
    const auto playing = phone.waitEvent("now-playing");
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->toObject().value("track_title").toString(), "T");
}

TEST(VenueMode, LinksForGuestsUseThePublicAddress)
{
    ServiceHarness h {venueConfig()};
    const ServiceHarness::Session dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    ASSERT_EQ(h.send("POST", "/api/backups/create", {{"action", "create"}}, dj.accessToken).status / 100, 2);
    const auto list = h.get("/api/backups", dj.accessToken);
    EXPECT_TRUE(QString::fromUtf8(list.raw).contains(QLatin1String("http://192.0.2.10:8080"))) << list.raw.constData();
}

// At a venue the phones may have no internet: the guest page loads nothing
// from elsewhere, and its policy would not let it.
TEST_F(VenueFixture, TheGuestPageNeedsNoInternet)
{
    const QRegularExpression external(QStringLiteral(R"((src|href)\s*=\s*["']?(https?:)?//|@import|url\(\s*["']?(https?:)?//)"),
                                      QRegularExpression::CaseInsensitiveOption);
    for (const char *path : {"/e1", "/dj/e1", "/guest/app.js", "/guest/style.css", "/guest/dj.js"}) {
        SCOPED_TRACE(path);
        const auto reply = fromPhone("GET", QString::fromLatin1(path));
        ASSERT_EQ(reply.status, 200);
        EXPECT_FALSE(external.match(QString::fromUtf8(reply.raw)).hasMatch());
        const QByteArray policy = reply.header("content-security-policy");
        if (!policy.isEmpty()) {
            EXPECT_TRUE(policy.contains("script-src 'self'")) << policy.constData();
            EXPECT_TRUE(policy.contains("style-src 'self'")) << policy.constData();
            EXPECT_FALSE(policy.contains("font-src")) << policy.constData(); // fonts fall back to default-src
        }
    }
}

// The evening prepared at home, while the service answered on loopback only
// (the banner, the event's logo and the DJ profile's logo uploaded), and run
// at a venue: the guest page and the DJ page show the pictures on the phones.
TEST(VenueMode, PicturesUploadedBeforeTheVenueShowOnThePhones)
{
    QTemporaryDir dir;
    ServiceConfig home = ServiceHarness::testConfig();
    home.databasePath = dir.filePath("service.sqlite");
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray("picture");
    {
        ServiceHarness h(home);
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        const auto upload = [&](const QString &path, const QByteArray &type) {
            QByteArray body;
            if (!type.isEmpty())
                body += "--B\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\n" + type + "\r\n";
            body += "--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"p.png\"\r\n"
                    "Content-Type: image/png\r\n\r\n" + png + "\r\n--B--\r\n";
            return h.request("POST", path, body, dj.accessToken, "multipart/form-data; boundary=B").status;
        };
        ASSERT_EQ(upload("/api/events/e1/upload", "banner"), 200);
        ASSERT_EQ(upload("/api/events/e1/upload", "logo"), 200);
        const auto profile = h.send("POST", "/api/dj/profiles", {{"profileName", "DJ Home"}, {"djPin", "1234"}}, dj.accessToken);
        ASSERT_EQ(profile.status, 201);
        const qint64 profileId = profile.json.value("profile").toObject().value("id").toInteger();
        ASSERT_EQ(upload(QStringLiteral("/api/dj/profiles/%1/upload-logo").arg(profileId), {}), 200);
        ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", {{"djProfileId", profileId}}, dj.accessToken).status, 200);
    }

    ServiceConfig venue = venueConfig();
    venue.databasePath = home.databasePath;
    ServiceHarness h(venue);
    h.setHost(QStringLiteral("127.0.0.2"));
    const QUrl pageAddress(h.base() + QStringLiteral("/e1"));
    const QJsonObject page = h.get("/api/guest/events/e1").json.value("page").toObject();
    const QJsonObject djPage = h.get("/api/guest/events/e1/dj").json.value("profile").toObject();
    const QString pictures[] = {page.value("bannerUrl").toString(), page.value("logoUrl").toString(),
                                djPage.value("logoUrl").toString()};
    for (const QString &picture : pictures) {
        SCOPED_TRACE(picture.toStdString());
        // Where a phone's browser loads it from: on the address it opened the page at.
        const QUrl loaded = pageAddress.resolved(QUrl(picture));
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_EQ(loaded.adjusted(QUrl::RemovePath).toString(), pageAddress.adjusted(QUrl::RemovePath).toString());
        EXPECT_EQ(h.get(loaded.path()).raw, png);
    }
}

} // namespace

namespace {

// One request on a blocking socket, for a thread without an event loop: the
// reply's status, or 0 when none came.
int blockingStatus(quint16 port, const QByteArray &method, const QString &path, const QByteArray &body = {},
                   const QString &token = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(jukora::test::kGiveUpMs))
        return 0;
    QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    if (method != "GET")
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(head + "\r\n" + body);
    QByteArray reply;
    while (!reply.contains("\r\n") && socket.waitForReadyRead(jukora::test::kGiveUpMs))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

// A phone's socket from an address of its own to the venue side.
std::unique_ptr<QTcpSocket> phoneSocket(quint16 port, int phone)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(phone)));
    socket->connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), port);
    return socket;
}

} // namespace

// While the venue's lane is busy with a guest's request (held here on its
// thread, as a costly search would hold it), the DJ's machine is answered:
// the health check, and writes that wait for their sync to disk.
TEST(VenueMode, TheDjIsAnsweredWhileTheVenuesLaneIsBusy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
    };
    auto hold = std::make_shared<Hold>();
    ServiceConfig config = venueConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.beforeRequest = [hold](const HttpRequest &request) {
        if (request.queryValue(QStringLiteral("deviceId")) != QLatin1String("held-phone"))
            return;
        std::unique_lock lock(hold->mutex);
        hold->holding = true;
        hold->changed.notify_all();
        hold->changed.wait_for(lock, std::chrono::milliseconds(jukora::test::kGiveUpMs), [&] { return hold->released; });
        hold->holding = false;
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const qint64 requestId = h.guestRequest("e1", "device-a", "Song A").json.value("request").toObject().value("id").toInteger();
    ASSERT_GT(requestId, 0);
    const quint16 port = h.service().port();

    struct Answers
    {
        int health = 0;
        int nowPlaying = 0;
        int decline = 0;
        bool whileHeld = false;
    } answers;
    std::thread djMachine([&] {
        {
            std::unique_lock lock(hold->mutex);
            if (!hold->changed.wait_for(lock, std::chrono::milliseconds(jukora::test::kGiveUpMs), [&] { return hold->holding; }))
                return;
        }
        answers.health = blockingStatus(port, "GET", QStringLiteral("/api/health"));
        if (answers.health == 200)
            answers.nowPlaying = blockingStatus(port, "POST", QStringLiteral("/api/events/e1/now-playing"),
                                                R"({"title":"T","artist":"A"})", dj.accessToken);
        if (answers.nowPlaying == 200)
            answers.decline = blockingStatus(port, "PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(requestId),
                                             R"({"status":"declined"})", dj.accessToken);
        std::lock_guard lock(hold->mutex);
        answers.whileHeld = hold->holding;
        hold->released = true;
        hold->changed.notify_all();
    });
    const auto releaseOnExit = qScopeGuard([&] {
        {
            std::lock_guard lock(hold->mutex);
            hold->released = true;
            hold->changed.notify_all();
        }
        djMachine.join();
    });

    // The phone's page load holds the venue's lane (this thread) until the
    // DJ's machine has its answers.
    auto phone = phoneSocket(port, 5);
    phone->write("GET /api/guest/events/e1?deviceId=held-phone HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n");
    QByteArray page;
    spinEventLoop([&] {
        page += phone->readAll();
        return page.contains("\r\n\r\n");
    }, jukora::test::kGiveUpMs);
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).toStdString();

    std::lock_guard lock(hold->mutex);
    EXPECT_EQ(answers.health, 200);
    EXPECT_EQ(answers.nowPlaying, 200);
    EXPECT_EQ(answers.decline, 200);
    EXPECT_TRUE(answers.whileHeld);
}

// Phones that start posts and never finish them use up the venue side's
// budget of bodies in flight; the DJ's machine keeps its own.
TEST(VenueMode, HalfSentPostsOfPhonesLeaveTheDjsBodiesTheirBudget)
{
    ServiceConfig config = venueConfig();
    config.maxBodyBytesInFlight = 4'000'000;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const qint64 requestId = h.guestRequest("e1", "device-a", "Song A").json.value("request").toObject().value("id").toInteger();
    ASSERT_GT(requestId, 0);
    const quint16 port = h.service().port();

    // Each phone announces a body of 1,000,000 bytes and sends a little of
    // it; they go on until the venue side refuses one for want of budget.
    std::vector<std::unique_ptr<QTcpSocket>> phones;
    const auto refused = [&] {
        for (auto &phone : phones) {
            if (phone->bytesAvailable() > 0 && phone->peek(12) == "HTTP/1.1 503")
                return true;
        }
        return false;
    };
    for (int i = 1; i <= 8 && !refused(); ++i) {
        phones.push_back(phoneSocket(port, i));
        phones.back()->write("POST /api/guest/events/e1/requests HTTP/1.1\r\nHost: 127.0.0.2\r\n"
                             "Content-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{\"title\":");
        spinEventLoop([&] { return refused() || h.service().load().bodyBytesReserved == qint64(i) * 1'000'000; },
                      jukora::test::kGiveUpMs);
    }
    ASSERT_TRUE(refused());

    EXPECT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(requestId), {{"status", "declined"}},
                     dj.accessToken).status, 200);
}
