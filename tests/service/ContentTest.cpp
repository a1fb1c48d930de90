/*
 * Follows a DJ's content through the service, from the DJ's request to what guests, the live
 * channel and the bar's verification page get to see. The tests share ContentFixture, which signs
 * in two accounts and creates event e1 for the first; the second account is there to be refused.
 * Contest tests keep to one order: create, activate, enter, draw, then verify or reset, because
 * entering or drawing too early answers 409. Pages that depend on the browser's language are
 * fetched as raw HTTP, so that headers and body can be checked together.
 */
#include "ServiceHarness.h"

#include "service/PageLanguage.h"

#include <QFile>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

// Ads, profiles and contests: the DJ's content families.

namespace {

// Member order matters here: h is built first, the two sign-ins run against it, and the event is
// created with the first session's token. The tests name that event as "e1" in their paths.
// GoogleTest constructs a new fixture for each test, so ads, contests and wins start out empty.
struct ContentFixture : ::testing::Test
{
    ServiceHarness h;
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    ServiceHarness::Session other = h.signIn("other@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    // Builds a complete, valid ad, so a test can spoil a single field with insert() and know that
    // this field caused the refusal. The id comes from the caller because the client chooses it,
    // not the service.
    QJsonObject adForm(const QString &id) const
    {
        return {{"id", id}, {"name", "Drinks"}, {"displayMode", "interstitial"}, {"scheduleMode", "interval"}, {"emoji", "🍹"},
                {"design", QJsonObject{{"headline", "2 for 1"}, {"subtext", "at the bar"}, {"emoji", "🍹"}, {"fontPreset", "neon"},
                                       {"textColor", "#FFFFFF"}, {"accentColor", "#F59E0B"}, {"showLogo", true},
                                       {"bgType", "gradient"}, {"gradientPreset", "fire"}}},
                {"showInOverlay", true}};
    }

    // Fields in extra win over the defaults, because insert() replaces the value of a key that is
    // already there. For example {"prize", "Shirt %2"} takes the place of "Shirt", while
    // "triviaQuestion" is added as a new field.
    QJsonObject contest(const QString &type, const QJsonObject &extra = {}) const
    {
        QJsonObject body{{"type", type}, {"title", "Win"}, {"prize", "Shirt"}, {"description", "Join"}, {"emoji", "🎁"},
                         {"eventId", "e1"}, {"notifyAllOnWin", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }

    // A page as a browser asking for the language gets it: status line, head and body.
    QString page(const QString &path, const QByteArray &acceptLanguage, const QByteArray &method = "GET",
                 const QByteArray &form = {})
    {
        // The request is written by hand so that the caller gets the status line and headers as
        // well as the body. The head stays open here; the blank line that ends it is added in the
        // return statement, after any form headers.
        QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
            + "Accept-Language: " + acceptLanguage + "\r\n";
        // The test is for null, not for empty: the default argument is a null array and sends no
        // body headers, whereas an empty but non-null form would still go out with a
        // Content-Length of 0.
        if (!form.isNull())
            head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size()) + "\r\n";
        return QString::fromUtf8(h.raw(head + "\r\n" + form));
    }

    // Session and name are derived from the device: "device-aaaa" enters as "session-device-aaaa"
    // with the name "Guest device-aaaa". Other tests spell out these derived values, so a change
    // to the pattern here has to be made there too.
    ServiceHarness::Reply enter(const QString &contestId, const QString &device, const QString &answer = {})
    {
        QJsonObject body{{"deviceId", device}, {"sessionId", "session-" + device}, {"guestName", "Guest " + device}};
        // Without an answer the key is left out altogether, which is how the best-message test
        // sends an entry that lacks its message.
        if (!answer.isEmpty())
            body.insert("answer", answer);
        return h.send("POST", "/api/guest/events/e1/contests/" + contestId + "/enter", body);
    }
};

TEST_F(ContentFixture, AdsAreStoredInTheServiceFormAndBelongToTheirDj)
{
    // The id is compared as plain text with what the service returns, so it is made in one fixed
    // spelling: upper case, without braces.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto created = h.send("POST", "/api/dj/ads", adForm(id), dj.accessToken);
    ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    EXPECT_EQ(created.json.value("ad").toObject().value("id").toString(), id);

    const QJsonObject ad = h.get("/api/dj/ads", dj.accessToken).json.value("ads").toArray().at(0).toObject();
    // The form was sent with camelCase keys, but the list answers with snake_case ones such as
    // display_mode. The design object is the exception and keeps its own keys, as gradientPreset
    // shows.
    EXPECT_EQ(ad.value("display_mode").toString(), "interstitial");
    EXPECT_EQ(ad.value("schedule_mode").toString(), "interval");
    EXPECT_TRUE(ad.value("show_in_overlay").toBool());
    EXPECT_EQ(ad.value("show_count").toInt(), 0);
    EXPECT_EQ(ad.value("design").toObject().value("gradientPreset").toString(), "fire");
    EXPECT_TRUE(QDateTime::fromString(ad.value("created_at").toString(), Qt::ISODate).isValid());

    QJsonObject changed = adForm(id);
    changed.insert("name", "Shots");
    EXPECT_EQ(h.send("PATCH", "/api/dj/ads/" + id, changed, dj.accessToken).status, 200);
    // Another DJ's ad answers 404, as if it did not exist. Creating an ad under the same id still
    // answers 409, because ids are unique across accounts and not just within one.
    EXPECT_EQ(h.send("PATCH", "/api/dj/ads/" + id, changed, other.accessToken).status, 404);
    EXPECT_EQ(h.send("POST", "/api/dj/ads", adForm(id), other.accessToken).status, 409);

    // The copy gets an id of its own, so the list grows to two. Deleting the original then
    // succeeds once, and a second delete finds nothing and answers 404.
    const auto copy = h.request("POST", "/api/dj/ads/" + id + "/duplicate", "{}", dj.accessToken);
    ASSERT_EQ(copy.status, 201);
    EXPECT_NE(copy.json.value("id").toString(), id);
    EXPECT_EQ(h.get("/api/dj/ads", dj.accessToken).json.value("ads").toArray().size(), 2);
    EXPECT_EQ(h.request("DELETE", "/api/dj/ads/" + id, {}, dj.accessToken).status, 200);
    EXPECT_EQ(h.request("DELETE", "/api/dj/ads/" + id, {}, dj.accessToken).status, 404);

    // Each spoiled form has a fresh id, so a clash with an earlier ad cannot be the reason for the
    // refusal.
    QJsonObject bad = adForm(QUuid::createUuid().toString(QUuid::WithoutBraces));
    bad.insert("displayMode", "popup");
    EXPECT_EQ(h.send("POST", "/api/dj/ads", bad, dj.accessToken).status, 400);
    EXPECT_EQ(h.send("POST", "/api/dj/ads", adForm("not-a-uuid"), dj.accessToken).status, 400);
    bad = adForm(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // This replaces the whole design with one whose showLogo is text instead of a boolean, so the
    // check has to reach into the nested object.
    bad.insert("design", QJsonObject{{"showLogo", "yes"}});
    EXPECT_EQ(h.send("POST", "/api/dj/ads", bad, dj.accessToken).status, 400);
}

TEST_F(ContentFixture, AdListComesNewestFirst)
{
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        // Prepending keeps the newest id in front, so made.first() is the ad about to be posted.
        // After posting A, B and C the list reads C, B, A, which is the order the service has to
        // answer with. There is no pause between the posts, so the order must hold for ads created
        // moments apart.
        made.prepend(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        ASSERT_EQ(h.send("POST", "/api/dj/ads", adForm(made.first()), dj.accessToken).status, 201);
    }
    QStringList listed;
    for (const QJsonValue &ad : h.get("/api/dj/ads", dj.accessToken).json.value("ads").toArray())
        listed << ad.toObject().value("id").toString();
    EXPECT_EQ(listed, made);
}

// The faces an ad's design names are served here, from Debian's font files;
// no other name reaches a file.
TEST_F(ContentFixture, AdFontsAreServedFromTheInstalledFiles)
{
    // The name in the address and the file on disk are separate things: a request for
    // space-grotesk-700.ttf is answered with the bytes of Manrope-Bold.ttf. The expected content
    // type differs with the file's format.
    const struct {
        const char *name;
        const char *file;
        const char *type;
    } served[] = {
        {"space-grotesk-700.ttf", "/usr/share/fonts/truetype/manrope/Manrope-Bold.ttf", "font/ttf"},
        {"inter-300.otf", "/usr/share/fonts/opentype/inter/Inter-Light.otf", "font/otf"},
    };
    for (const auto &f : served) {
        QFile file(QString::fromLatin1(f.file));
        // The test reads the same font files as the service, so it stops here on a machine where
        // they are not installed at these paths.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.file;
        const auto reply = h.get(QStringLiteral("/fonts/") + QLatin1String(f.name));
        EXPECT_EQ(reply.status, 200) << f.name;
        EXPECT_EQ(reply.header("Content-Type"), QByteArray(f.type)) << f.name;
        // Comparing inside EXPECT_TRUE keeps a failure short: it prints the font's name and not
        // the contents of two font files.
        EXPECT_TRUE(reply.raw == file.readAll()) << f.name;
    }
    // The last path is the real file name of a font that is served above, yet it answers 404,
    // since only the published names count. The second has its slashes percent-encoded, so it
    // arrives as one path segment.
    for (const char *path : {"/fonts/nope.ttf", "/fonts/..%2F..%2Fetc%2Fpasswd", "/fonts/Manrope-Bold.ttf"})
        EXPECT_EQ(h.get(QString::fromLatin1(path)).status, 404) << path;
}

// The active ad is a document of its own whose policy lets its inline styles
// and the web fonts in; a banner stays, a full-screen ad ends by itself and
// says so on the live channel; other types are refused.
TEST_F(ContentFixture, ActiveAdIsServedAsItsOwnDocumentAndTimedByType)
{
    const QString adPath = "/api/guest/events/e1/ad";
    // Before an ad is active its document does not exist. The refused popup that follows must not
    // create one either.
    EXPECT_EQ(h.get(adPath).status, 404);
    EXPECT_EQ(h.send("POST", "/api/events/e1/ads/active", {{"html", "<p>x</p>"}, {"type", "popup"}, {"durationSeconds", 8}},
                     dj.accessToken).status,
              400);

    const QString banner = "<div style=\"height:48px; background: linear-gradient(135deg, #7C3AED 0%, #1E1B4B 100%);\">Bar</div>";
    // The banner is given just 1 second on purpose: later checks find it still there after that
    // time has passed.
    ASSERT_EQ(h.send("POST", "/api/events/e1/ads/active", {{"html", banner}, {"type", "banner"}, {"durationSeconds", 1}},
                     dj.accessToken).status,
              200);
    const auto page = h.get(adPath);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains(banner.toUtf8()));
    // The policy starts from 'none' and opens up styles and fonts. Scripts have no entry of their
    // own, so they fall back to default-src and the browser runs none; adding a script-src would
    // change that, which is why its absence is checked.
    const QByteArray policy = page.header("Content-Security-Policy");
    EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
    // Fonts come from this service only, never from a third party.
    EXPECT_TRUE(policy.contains("style-src 'unsafe-inline';")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("font-src 'self';")) << policy.toStdString();
    EXPECT_FALSE(policy.contains("script-src")) << policy.toStdString();

    // A full-screen ad on another event, shown after the banner and for
    // longer, is the service's own clock: when it has ended by itself, the
    // banner is past its duration however slowly the machine ran.
    h.createEvent(dj.accessToken, "e2");
    // Both clients join before the ad is posted, because they are meant to receive ad-show and
    // ad-hide as they happen. One joins as the DJ and one as a guest, to show that the end of the
    // ad reaches both sides.
    LiveClient console(h.base());
    ASSERT_TRUE(console.waitConnected());
    console.joinDj("e2", dj.accessToken);
    LiveClient guest(h.base());
    ASSERT_TRUE(guest.waitConnected());
    guest.joinGuest("e2", "device-1", "session-1");
    console.settle();
    guest.settle();
    ASSERT_EQ(h.send("POST", "/api/events/e2/ads/active",
                     {{"html", "<p>Full</p>"}, {"type", "interstitial"}, {"durationSeconds", 2}}, dj.accessToken)
                  .status,
              200);
    const std::optional<QJsonValue> shown = guest.waitEvent("ad-show");
    // The wait gives an empty optional when the event does not come, so the assertion has to stand
    // before the value is read.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->toObject().contains("expiresAt"));
    EXPECT_FALSE(console.waitFor("42[\"ad-hide\"]").isEmpty());
    EXPECT_FALSE(guest.waitFor("42[\"ad-hide\"]").isEmpty());
    // Once ad-hide has arrived, the ad has to be gone from both places a guest could read it: its
    // document answers 404 and the event data holds null.
    EXPECT_EQ(h.get("/api/guest/events/e2/ad").status, 404);
    EXPECT_TRUE(h.get("/api/guest/events/e2").json.value("ad").isNull());
    // The banner had 1 second and was posted before an ad that has just run through its 2 seconds.
    // A 200 here therefore means that a banner's duration does not end it.
    EXPECT_EQ(h.get(adPath).status, 200);
    EXPECT_EQ(h.get("/api/guest/events/e1").json.value("ad").toObject().value("type").toString(), "banner");

    // The guest page learns when a full-screen ad ends.
    ASSERT_EQ(h.send("POST", "/api/events/e1/ads/active",
                     {{"html", "<p>Full</p>"}, {"type", "interstitial"}, {"durationSeconds", 3600}}, dj.accessToken)
                  .status,
              200);
    // This ad takes the banner's place on e1. Its 3600 seconds leave no chance of it ending before
    // the page data is read.
    EXPECT_TRUE(h.get("/api/guest/events/e1").json.value("ad").toObject().contains("expiresAt"));
}

// A broadcast's ad reaches the guests: the conversation names it and it is
// served as a document of its own, like the active ad.
TEST_F(ContentFixture, BroadcastAdIsShownToGuests)
{
    ASSERT_EQ(h.send("POST", "/api/events/e1/broadcast", {{"content", "🍹 Happy Hour – bis 23 Uhr"}, {"ad_html", "<div>Ad</div>"}},
                     dj.accessToken).status,
              200);
    ASSERT_EQ(h.send("POST", "/api/events/e1/broadcast", {{"content", "Plain"}}, dj.accessToken).status, 200);
    // The session in the query has written nothing, yet it gets both broadcasts. They come oldest
    // first, which is why index 0 is the one with the ad.
    const QJsonArray broadcasts = h.get("/api/guest/events/e1/conversation?sessionId=s1").json.value("broadcasts").toArray();
    ASSERT_EQ(broadcasts.size(), 2);
    const QJsonObject withAd = broadcasts.at(0).toObject();
    EXPECT_EQ(withAd.value("ad_html").toString(), "<div>Ad</div>");
    // A plain broadcast leaves the key out instead of sending it empty, so a page can test for its
    // presence.
    EXPECT_FALSE(broadcasts.at(1).toObject().contains("ad_html"));
    const auto page = h.get(QStringLiteral("/api/guest/events/e1/broadcasts/%1/ad").arg(withAd.value("id").toInteger()));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains("<div>Ad</div>"));
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("default-src 'none'"));
    // This broadcast exists but carries no ad, and its ad address answers 404 just as an unknown
    // one would.
    EXPECT_EQ(h.get(QStringLiteral("/api/guest/events/e1/broadcasts/%1/ad").arg(broadcasts.at(1).toObject().value("id").toInteger())).status,
              404);
}

// The console announces a contest's winner in German whatever the guests
// read: an English guest page gets the announcement's fixed words in English,
// the name and prize as sent; other broadcasts stay as the DJ wrote them.
TEST_F(ContentFixture, TheWinnerAnnouncementSpeaksTheGuestPagesLanguage)
{
    const QString announcement = QStringLiteral("🎉 Gewinner: Anna! Bitte an der Bar melden. Preis: 1x Cocktail");
    ASSERT_EQ(h.send("POST", "/api/events/e1/broadcast", {{"content", announcement}}, dj.accessToken).status, 200);
    // This one starts with the same German word but lacks the rest of the announcement's wording,
    // so it must reach English guests untranslated.
    ASSERT_EQ(h.send("POST", "/api/events/e1/broadcast", {{"content", "Gewinner: Happy Hour!"}}, dj.accessToken).status,
              200);
    // Reads the conversation as a browser with the given language would and returns the broadcast
    // texts in the order they were sent. It goes through page() because it needs to set the
    // request header and see the response headers.
    const auto shown = [&](const QByteArray &acceptLanguage) {
        const QString reply = page(QStringLiteral("/api/guest/events/e1/conversation?sessionId=s1"), acceptLanguage);
        // The body depends on Accept-Language, and Vary tells caches so. Without it a cache could
        // hand the German text to an English guest.
        EXPECT_TRUE(reply.contains(QStringLiteral("Vary: Accept-Language"))) << acceptLanguage.constData();
        QStringList texts;
        // The JSON starts after the first empty line of the response. The search finds the start
        // of that four-character separator, so 4 is added to step over it.
        const QJsonObject body
            = QJsonDocument::fromJson(reply.mid(reply.indexOf(QStringLiteral("\r\n\r\n")) + 4).toUtf8()).object();
        for (const QJsonValue &b : body.value("broadcasts").toArray())
            texts << b.toObject().value("content").toString();
        return texts;
    };
    EXPECT_EQ(shown("en-US,en;q=0.9"),
              (QStringList {QStringLiteral("🎉 Winner: Anna! Please come to the bar. Prize: 1x Cocktail"),
                            QStringLiteral("Gewinner: Happy Hour!")}));
    EXPECT_EQ(shown("de-DE"), (QStringList {announcement, QStringLiteral("Gewinner: Happy Hour!")}));

    struct Case {
        const char *name;
        QString sent;
        QString english;
    };
    // The first three must be translated although name or prize is awkward: in "Jo!!" the first
    // mark belongs to the name, so the name cannot simply end at the first exclamation mark. The
    // last two are near misses, with words in front or a different middle part, and must come back
    // unchanged in English as well.
    const Case cases[] = {
        {"an exclamation mark in the name", QStringLiteral("🎉 Gewinner: Jo!! Bitte an der Bar melden. Preis: Shirt"),
         QStringLiteral("🎉 Winner: Jo!! Please come to the bar. Prize: Shirt")},
        {"an empty prize", QStringLiteral("🎉 Gewinner: Ben! Bitte an der Bar melden. Preis: "),
         QStringLiteral("🎉 Winner: Ben! Please come to the bar. Prize: ")},
        {"a prize over two lines", QStringLiteral("🎉 Gewinner: Ben! Bitte an der Bar melden. Preis: A\nB"),
         QStringLiteral("🎉 Winner: Ben! Please come to the bar. Prize: A\nB")},
        {"text before it", QStringLiteral("Hallo 🎉 Gewinner: Ben! Bitte an der Bar melden. Preis: X"),
         QStringLiteral("Hallo 🎉 Gewinner: Ben! Bitte an der Bar melden. Preis: X")},
        {"another ending", QStringLiteral("🎉 Gewinner: Ben! Bitte am DJ-Pult melden. Preis: X"),
         QStringLiteral("🎉 Gewinner: Ben! Bitte am DJ-Pult melden. Preis: X")},
    };
    // These call the translation function directly, without a broadcast or a guest request. In
    // German the text must come back exactly as sent, whichever case it is.
    for (const Case &c : cases) {
        EXPECT_EQ(broadcastForPage(c.sent, PageLanguage::English), c.english) << c.name;
        EXPECT_EQ(broadcastForPage(c.sent, PageLanguage::German), c.sent) << c.name;
    }
}

TEST_F(ContentFixture, ProfilesKeepEveryLinkAndTheirLogo)
{
    // Most links are empty on purpose. The whole object is compared with the answer, so a link
    // that is dropped because it is empty would fail the test.
    const QJsonObject socials{{"instagram", "@dj"}, {"tiktok", ""}, {"soundcloud", ""}, {"youtube", ""}, {"mixcloud", ""},
                              {"facebook", ""}, {"whatsappGroup", ""}};
    const QJsonObject tips{{"paypal", "pp"}, {"venmo", ""}, {"cashapp", ""}, {"revolut", ""}, {"customLabel", ""}, {"customUrl", ""}};
    const auto created = h.send("POST", "/api/dj/profiles",
                                {{"profileName", "Main"}, {"djPin", "1234"}, {"website", "w"}, {"bio", "b"},
                                 {"socials", socials}, {"tipSettings", tips}},
                                dj.accessToken);
    ASSERT_EQ(created.status, 201);
    const QJsonObject profile = created.json.value("profile").toObject();
    const qint64 id = profile.value("id").toInteger();
    EXPECT_EQ(profile.value("socials").toObject(), socials);
    EXPECT_EQ(profile.value("tipSettings").toObject(), tips);
    EXPECT_EQ(profile.value("logoUrl").toString(), "");

    const QString path = QStringLiteral("/api/dj/profiles/%1").arg(id);
    // A PATCH changes the fields it names and leaves the others alone: the new name is stored
    // while the socials, which were not sent, stay as they were.
    const auto updated = h.send("PATCH", path, {{"profileName", "Renamed"}, {"logoUrl", "x"}}, dj.accessToken);
    EXPECT_EQ(updated.json.value("profile").toObject().value("profileName").toString(), "Renamed");
    EXPECT_EQ(updated.json.value("profile").toObject().value("socials").toObject(), socials);
    // A link has to be text, so the number 5 is refused. The next line shows that another DJ's
    // profile answers 404 and not a permission error.
    EXPECT_EQ(h.send("PATCH", path, {{"socials", QJsonObject{{"instagram", 5}}}}, dj.accessToken).status, 400);
    EXPECT_EQ(h.send("PATCH", path, {{"bio", "mine"}}, other.accessToken).status, 404);

    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "logo";
    // The upload body is written by hand. Its parts are divided by "--B" and closed by "--B--",
    // which has to agree with the boundary=B in the content type passed below; change one and the
    // other must follow.
    const QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"logo.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" + png + "\r\n--B--\r\n";
    const auto logo = h.request("POST", path + "/upload-logo", body, dj.accessToken, "multipart/form-data; boundary=B");
    ASSERT_EQ(logo.status, 200) << logo.raw.toStdString();
    // The address in the upload's answer must also be stored with the profile, so the list is read
    // again and compared with it.
    EXPECT_EQ(h.get("/api/dj/profiles", dj.accessToken).json.value("profiles").toArray().at(0).toObject().value("logoUrl").toString(),
              logo.json.value("url").toString());
    EXPECT_EQ(h.request("DELETE", path, {}, dj.accessToken).status, 200);
    // The list is empty after one delete, which also shows that signing in does not create a
    // profile.
    EXPECT_TRUE(h.get("/api/dj/profiles", dj.accessToken).json.value("profiles").toArray().isEmpty());
}

TEST_F(ContentFixture, ContestRoundDrawAndHistory)
{
    // The console listens from before the contest exists, so it can pick up the activation, the
    // entries and the draw as they happen.
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    const auto created = h.send("POST", "/api/dj/contests", contest("tombola"), dj.accessToken);
    ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    const QString id = created.json.value("contest").toObject().value("id").toString();
    EXPECT_EQ(created.json.value("contest").toObject().value("currentRound").toInt(), 1);

    EXPECT_EQ(enter(id, "device-aaaa").status, 409); // not running yet
    // Activating opens the contest for entries: the same call to enter() answers 409 before this
    // line and 201 after it.
    EXPECT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", dj.accessToken).status, 200);
    const auto activated = console.waitEvent("contest-updated");
    ASSERT_TRUE(activated.has_value());
    EXPECT_TRUE(activated->toObject().value("isActive").toBool());

    EXPECT_EQ(enter(id, "device-aaaa").status, 201);
    EXPECT_EQ(enter(id, "device-aaaa").status, 409);
    // One entry per device and one per session: a new session id on the same
    // device, or the same session from another device, is no second ticket.
    const auto enterAs = [&](const QString &device, const QString &session) {
        return h.send("POST", "/api/guest/events/e1/contests/" + id + "/enter",
                      {{"deviceId", device}, {"sessionId", session}, {"guestName", "Again"}})
            .status;
    };
    EXPECT_EQ(enterAs("device-aaaa", "session-fresh-1"), 409);
    // "session-device-aaaa" is the session that enter() made up for the first device, so here the
    // device is new and the session is not. The call before it is the reverse case.
    EXPECT_EQ(enterAs("device-fresh-1", "session-device-aaaa"), 409);
    EXPECT_EQ(enter(id, "device-bbbb").status, 201);
    const auto entry = console.waitEvent("contest-entry");
    ASSERT_TRUE(entry.has_value());
    // The event names its contest, so a console that shows several can put the entry where it
    // belongs.
    EXPECT_EQ(entry->toObject().value("contestId").toString(), id);

    const auto drawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    ASSERT_EQ(drawn.status, 200);
    const QJsonObject winner = drawn.json.value("winner").toObject();
    // Two devices are in the draw and either may win, so only the part of the name that both share
    // is checked.
    EXPECT_TRUE(winner.value("guestName").toString().startsWith("Guest device-"));
    EXPECT_FALSE(winner.value("redeemed").toBool());
    ASSERT_TRUE(console.waitEvent("contest-winner").has_value());
    const QString verify = winner.value("verifyUrl").toString();
    // verifyUrl is a full address, while get() takes a path, so the length of the base is cut off
    // the front. The page is fetched without a token, since it is opened by whoever holds the
    // link.
    const auto verified = h.get(verify.mid(h.base().size()));
    EXPECT_EQ(verified.status, 200);
    EXPECT_TRUE(verified.raw.contains("data-redeemed=\"false\""));

    // A reset opens the next round: the round goes from 1 to 2, the entries no longer count and
    // the current winner is cleared. The old winner is not lost but moves into winnersHistory,
    // marked with round 1.
    EXPECT_EQ(h.request("POST", "/api/dj/contests/" + id + "/reset", "{}", dj.accessToken).status, 200);
    const auto list = h.get("/api/dj/contests", dj.accessToken).json.value("contests").toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject after = list.at(0).toObject();
    EXPECT_EQ(after.value("currentRound").toInt(), 2);
    EXPECT_EQ(after.value("participationCount").toInt(), 0);
    EXPECT_FALSE(after.contains("winner"));
    const QJsonArray history = after.value("winnersHistory").toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).toObject().value("round").toInt(), 1);
    const QString historyId = history.at(0).toObject().value("id").toString();
    EXPECT_EQ(h.request("DELETE", "/api/dj/contests/" + id + "/history/" + historyId, {}, dj.accessToken).status, 200);
    const auto gone = h.request("DELETE", "/api/dj/contests/" + id + "/history/" + historyId, {}, dj.accessToken);
    EXPECT_EQ(gone.status, 404);
    // The code tells a missing history entry apart from a missing contest, where the status alone
    // would not.
    EXPECT_EQ(gone.json.value("code").toString(), "history_entry_not_found");
    EXPECT_EQ(h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken).status, 409); // nobody in round 2
}

TEST_F(ContentFixture, VerificationPageShowsGuestAndPrizeTextsAsTyped)
{
    // Texts that look like placeholders ("%1") must not take up the round,
    // ticket or draw time filled in after them.
    const auto created = h.send("POST", "/api/dj/contests", contest("tombola", {{"prize", "Shirt %2"}}), dj.accessToken);
    ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    const QString id = created.json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", dj.accessToken).status, 200);
    // QString::arg fills the lowest-numbered marker it finds, including one that came in with an
    // earlier value. Filled in step by step, "DJ %1 fan" could therefore end up with a ticket
    // number in the middle of the name.
    const QJsonObject body{{"deviceId", "device-pct1"}, {"sessionId", "session-pct1"}, {"guestName", "DJ %1 fan"}};
    ASSERT_EQ(h.send("POST", "/api/guest/events/e1/contests/" + id + "/enter", body).status, 201);
    const auto drawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    ASSERT_EQ(drawn.status, 200);
    const QJsonObject winner = drawn.json.value("winner").toObject();
    // The page is asked for in English because the expected text further down contains English
    // words.
    const QString html = page(winner.value("verifyUrl").toString().mid(h.base().size()), "en");
    ASSERT_TRUE(html.startsWith("HTTP/1.1 200")) << html.toStdString();
    EXPECT_TRUE(html.contains("<strong class=\"name\">DJ %1 fan</strong>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<strong class=\"prize\">Shirt %2</strong>")) << html.toStdString();
    // Here %1 and %2 are the test's own markers for the ticket number and the draw time, while
    // "round 1" is written out, as the contest has not been reset.
    EXPECT_TRUE(html.contains(QStringLiteral("(round 1, ticket %1, drawn <time datetime=\"%2\">")
                                  .arg(winner.value("ticketNumber").toInteger())
                                  .arg(winner.value("drawnAt").toString())))
        << html.toStdString();
}

// The bar's page speaks the browser's language, German when it names
// neither, and shows the draw as a local time (the page's script puts it in
// the viewer's zone), never as the stored ISO text.
TEST_F(ContentFixture, VerificationPageSpeaksTheBrowsersLanguage)
{
    const auto created = h.send("POST", "/api/dj/contests", contest("tombola"), dj.accessToken);
    const QString id = created.json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", dj.accessToken).status, 200);
    ASSERT_EQ(enter(id, "device-lang").status, 201);
    const QJsonObject winner = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken)
                                   .json.value("winner").toObject();
    const QString path = winner.value("verifyUrl").toString().mid(h.base().size());
    const QString drawnAt = winner.value("drawnAt").toString();
    // The expected time is worked out in the time zone of the test process. A draw stored as 18:05
    // UTC reads 20:05 where local time is two hours ahead, and the page has to show that same
    // text.
    const QString drawnLocal = QDateTime::fromString(drawnAt, Qt::ISODate).toLocalTime().toString("dd.MM.yyyy, HH:mm");

    // One request and what it must bring: status is compared with the start of the response, and
    // each entry of texts has to appear somewhere in it.
    struct Case
    {
        const char *name;
        QByteArray acceptLanguage;
        QByteArray method;
        QByteArray form;
        QString status;
        QStringList texts;
    };
    // The order of the rows matters, since they share one win. The German page must be read while
    // the prize is still open, the wrong PINs must leave it open, the first pin=1234 redeems it,
    // and the same PIN then answers 409. A new row that expects an open prize belongs above the
    // redeeming one.
    const Case cases[] = {
        {"German", "de-DE,de;q=0.9", "GET", {}, "200",
         {"<html lang=\"de\">", "Gültiger Gewinn", "Preis noch nicht eingelöst.", "Als eingelöst markieren",
          "gezogen am <time datetime=\"" + drawnAt + "\">" + drawnLocal + "</time>"}},
        {"neither language", "fr", "GET", {}, "200", {"<html lang=\"de\">", "Gültiger Gewinn"}},
        {"English", "en-GB,en;q=0.9", "GET", {}, "200",
         {"<html lang=\"en\">", "Valid win", "Prize not redeemed yet.", "Mark as redeemed"}},
        {"wrong PIN, English", "en", "POST", "pin=0000", "401", {"Wrong PIN."}},
        {"wrong PIN, German", "de", "POST", "pin=0000", "401", {"Falsche PIN."}},
        {"redeemed, German", "de", "POST", "pin=1234", "200", {"Eingelöst.", "Preis eingelöst."}},
        {"redeemed before, English", "en", "POST", "pin=1234", "409", {"This prize was redeemed before.", "Prize redeemed."}},
        {"unknown win, English", "en", "GET", {}, "404", {"Unknown win"}},
        {"unknown win, German", "de", "GET", {}, "404", {"Unbekannter Gewinn"}},
    };
    for (const Case &c : cases) {
        // The start of the row's name decides which address is requested, so renaming an "unknown"
        // row would send it to the real win.
        const bool unknown = QByteArray(c.name).startsWith("unknown");
        const QString html = page(unknown ? QStringLiteral("/verify/nothing") : path, c.acceptLanguage, c.method, c.form);
        EXPECT_TRUE(html.startsWith("HTTP/1.1 " + c.status)) << c.name << "\n" << html.left(300).toStdString();
        for (const QString &text : c.texts)
            EXPECT_TRUE(html.contains(text)) << c.name << ": " << text.toStdString() << "\n" << html.toStdString();
        // The ISO text may stand in the datetime attribute, where a quote comes before it.
        // Directly after a ">" it would be visible text.
        EXPECT_FALSE(html.contains(">" + drawnAt)) << c.name; // the ISO text is no reading for people
        // This holds for the error answers too, since the 401, 404 and 409 pages are also written
        // in the browser's language.
        EXPECT_TRUE(html.contains("Vary: Accept-Language")) << c.name;
    }
}

// An event taken offline is closed to its guests: the page data carries
// neither its contest nor its ad (and the ad's document is gone), while the
// guest's own wins stay with their links; both come back when it reopens.
TEST_F(ContentFixture, ClosedEventShowsNeitherContestNorAdButKeepsTheWins)
{
    const QString id = h.send("POST", "/api/dj/contests", contest("tombola"), dj.accessToken)
                           .json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", dj.accessToken).status, 200);
    ASSERT_EQ(enter(id, "device-wins").status, 201);
    // The draw turns the single entry into a win, so device-wins is certain to be the winner and
    // wins has exactly one element.
    ASSERT_EQ(h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken).status, 200);
    ASSERT_EQ(h.send("POST", "/api/events/e1/ads/active", {{"html", "<p>Bar</p>"}, {"type", "banner"}, {"durationSeconds", 8}},
                     dj.accessToken).status,
              200);
    // Device and session are the pair that enter() used for device-wins, so the page data is read
    // as the guest who won.
    const QString overview = "/api/guest/events/e1?deviceId=device-wins&sessionId=session-device-wins";
    // Checks the same five things for an open and a closed event. A missing contest or ad reads as
    // an empty object, whose id and type are empty strings, so one comparison serves both states.
    // The number of wins does not depend on open.
    const auto look = [&](bool open) {
        const QJsonObject data = h.get(overview).json;
        EXPECT_EQ(data.value("event").toObject().value("is_active").toBool(), open);
        EXPECT_EQ(data.value("contest").toObject().value("id").toString(), open ? id : QString());
        EXPECT_EQ(data.value("ad").toObject().value("type").toString(), open ? "banner" : "");
        EXPECT_EQ(data.value("wins").toArray().size(), 1);
        EXPECT_EQ(h.get("/api/guest/events/e1/ad").status, open ? 200 : 404);
    };
    // Seeing contest and ad here first gives the next check its meaning: they vanish because the
    // event was closed.
    look(true);
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/active", {{"active", false}}, dj.accessToken).status, 200);
    look(false);
    // Contest and ad are not activated again before the last check, so closing an event must hide
    // them without ending them.
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/active", {{"active", true}}, dj.accessToken).status, 200);
    look(true);
}

TEST_F(ContentFixture, QuizWinnerComesFromTheRightAnswersAndDjsPickBestMessages)
{
    const auto quiz = h.send("POST", "/api/dj/contests",
                             contest("trivia", {{"triviaQuestion", "Year?"}, {"triviaAnswer", "1999"}, {"triviaWrongAnswer1", "2001"}}),
                             dj.accessToken);
    ASSERT_EQ(quiz.status, 201);
    const QString id = quiz.json.value("contest").toObject().value("id").toString();
    h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", dj.accessToken);
    const auto view = h.get("/api/guest/events/e1?sessionId=session-device-aaaa").json.value("contest").toObject();
    // The right answer and the one wrong answer make two options. The guest's view must not say
    // which is right, so triviaAnswer has to be absent.
    EXPECT_EQ(view.value("options").toArray().size(), 2);
    EXPECT_FALSE(view.contains("triviaAnswer"));
    // The quiz is running but has no entries yet, and a draw without candidates answers 409.
    EXPECT_EQ(h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken).status, 409);
    enter(id, "device-wrong", "2001");
    // The spaces around 1999 are deliberate: an answer still counts as right when it has blanks at
    // its ends.
    enter(id, "device-right", " 1999 ");
    // One draw could pick the right guest by luck. Drawing five times shows that the wrong answer
    // is never a candidate: the first draw takes the one right entry and the other four find
    // nobody left.
    for (int i = 0; i < 5; ++i) {
        const auto drawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
        if (i == 0)
            EXPECT_EQ(drawn.json.value("winner").toObject().value("guestName").toString(), "Guest device-right");
        else
            EXPECT_EQ(drawn.status, 409); // the only right answer has won already
    }
    // The same type without question and answers is refused when it is created, before it can be
    // activated.
    EXPECT_EQ(h.send("POST", "/api/dj/contests", contest("trivia"), dj.accessToken).status, 400);

    const QString best = h.send("POST", "/api/dj/contests", contest("bestMessage"), dj.accessToken)
                             .json.value("contest").toObject().value("id").toString();
    // Both contests belong to e1, and an event runs one contest at a time, so this also stops the
    // quiz, as the loop below checks.
    h.request("PATCH", "/api/dj/contests/" + best + "/activate", "{}", dj.accessToken);
    EXPECT_EQ(enter(best, "device-aaaa").status, 400); // a message is needed
    enter(best, "device-aaaa", "You rock");
    const auto entries = h.get("/api/dj/contests", dj.accessToken).json.value("contests").toArray();
    QString entryId;
    // The contest is looked up by id, so the test does not depend on the order of the list. Its
    // first entry is the one with the message, because the attempt without one was refused.
    for (const auto &c : entries) {
        if (c.toObject().value("id").toString() == best)
            entryId = c.toObject().value("entries").toArray().at(0).toObject().value("id").toString();
        else
            EXPECT_FALSE(c.toObject().value("isActive").toBool()); // activating one stopped the other
    }
    // The DJ names the winning entry by its id here instead of drawing. An id that is not among
    // the entries answers 404.
    const auto picked = h.send("POST", "/api/dj/contests/" + best + "/pick-winner", {{"entryId", entryId}}, dj.accessToken);
    EXPECT_EQ(picked.json.value("winner").toObject().value("guestName").toString(), "Guest device-aaaa");
    EXPECT_EQ(h.send("POST", "/api/dj/contests/" + best + "/pick-winner", {{"entryId", "nope"}}, dj.accessToken).status, 404);
}

TEST_F(ContentFixture, ContestDesignMetaCopiesAndOwnership)
{
    const QString id = h.send("POST", "/api/dj/contests", contest("luckyTicket"), dj.accessToken)
                           .json.value("contest").toObject().value("id").toString();
    // This design is complete and valid; the two copies below each spoil one thing, an unknown
    // font and a background without its value. Both are refused, so the design compared at the end
    // is still this one.
    const QJsonObject design{{"backgroundStyle", QJsonObject{{"type", "gradient"}, {"value", "teal"}}}, {"fontPreset", "minimal"},
                             {"textColor", "#FFFFFF"}, {"accentColor", "#F59E0B"}};
    EXPECT_EQ(h.send("PATCH", "/api/dj/contests/" + id + "/design", design, dj.accessToken).status, 200);
    QJsonObject badFont = design;
    badFont.insert("fontPreset", "comic");
    EXPECT_EQ(h.send("PATCH", "/api/dj/contests/" + id + "/design", badFont, dj.accessToken).status, 400);
    QJsonObject noValue = design;
    noValue.insert("backgroundStyle", QJsonObject{{"type", "gradient"}});
    EXPECT_EQ(h.send("PATCH", "/api/dj/contests/" + id + "/design", noValue, dj.accessToken).status, 400);

    // An empty change is accepted and does nothing. Title and notifyAllOnWin are then set before
    // copying, so that the copy can be told from one made with the original values.
    EXPECT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/meta", "{}", dj.accessToken).status, 200);
    EXPECT_EQ(h.send("PATCH", "/api/dj/contests/" + id + "/meta", {{"title", "Renamed"}, {"notifyAllOnWin", true}},
                     dj.accessToken).status, 200);
    const auto copy = h.request("POST", "/api/dj/contests/" + id + "/duplicate", "{}", dj.accessToken);
    ASSERT_EQ(copy.status, 201);
    // The copy takes over title, notification setting and design as they stand now, under an id of
    // its own.
    const QJsonObject c = copy.json.value("contest").toObject();
    EXPECT_NE(c.value("id").toString(), id);
    EXPECT_EQ(c.value("title").toString(), "Renamed");
    EXPECT_TRUE(c.value("notifyAllOnWin").toBool());
    EXPECT_EQ(c.value("design").toObject(), design);

    EXPECT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", other.accessToken).status, 404);
    // The body names e1, which belongs to the first DJ, and that answers 403. The line before
    // differs: someone else's contest is reported as not found.
    EXPECT_EQ(h.send("POST", "/api/dj/contests", contest("tombola"), other.accessToken).status, 403);
    EXPECT_EQ(h.send("POST", "/api/dj/contests", contest("poker"), dj.accessToken).status, 400);
    EXPECT_EQ(h.request("DELETE", "/api/dj/contests/" + id, {}, dj.accessToken).status, 200);
    // The first delete removed the contest, so repeating it answers 404 instead of succeeding
    // again.
    EXPECT_EQ(h.request("DELETE", "/api/dj/contests/" + id, {}, dj.accessToken).status, 404);
}

} // namespace
