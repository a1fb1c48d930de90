#include "ServiceHarness.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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
