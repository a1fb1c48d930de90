/*
 * Drives the event routes of a running service by request and answer, from creating an event and
 * checking its PIN to requests, messages, preferences, uploads and track lists. Every test builds
 * its own ServiceHarness, so ids such as "e1" can be used again from one test to the next. The
 * usual path is to sign in a DJ, create an event with that DJ's token, change something through
 * one route and look for the effect through another, often one that is read without a token. The
 * track list test also reads the service's database directly, to compare the route's text with
 * what Wire::track makes of the same rows.
 */
#include "ServiceHarness.h"

#include "service/Database.h"
#include "service/Wire.h"

#include <gtest/gtest.h>

TEST(Events, ANewEventBelongsToTheDjWhoseTokenCameWithIt)
{
    ServiceHarness h;
    // Without a token a new event would have no owner: refused, nothing made.
    for (const QJsonObject &body : {QJsonObject {{"djName", "Max"}, {"eventName", "Wedding"}, {"djPin", "4711"}},
                                    QJsonObject {{"djName", "Max"}, {"eventName", "Wedding"}, {"djPin", "4711"}, {"id", "wedding-copy"}}}) {
        // Both bodies are complete apart from the token, so 401 is about the missing owner and not
        // about a field.
        EXPECT_EQ(h.send("POST", "/api/events", body).status, 401);
    }
    // Only the second body named an id, so it is the one that can be looked up to show that the
    // refusal left no event behind.
    EXPECT_EQ(h.get("/api/events/wedding-copy").status, 404);

    // Two accounts: a becomes the owner, b is signed in just as validly and so tests ownership
    // rather than sign-in.
    const auto a = h.signIn("a@example.com");
    const auto b = h.signIn("b@example.com");
    const auto created = h.send("POST", "/api/events", {{"djName", "Max"}, {"eventName", "Wedding"}, {"djPin", "4711"}},
                                a.accessToken);
    ASSERT_EQ(created.status, 201);
    // The body sent no id, so the service chose one; the rest of the test has to use the id from
    // the answer.
    const QString id = created.json.value("id").toString();
    EXPECT_EQ(created.json.value("djName").toString(), "Max");
    EXPECT_EQ(created.json.value("eventName").toString(), "Wedding");

    const auto event = h.get("/api/events/" + id);
    EXPECT_EQ(event.json.value("id").toString(), id);
    EXPECT_EQ(event.json.value("event_name").toString(), "Wedding");
    // A new event starts active. The later check for false depends on this starting value to show
    // a real change.
    EXPECT_TRUE(event.json.value("is_active").toBool());
    EXPECT_TRUE(event.json.value("nowPlaying").isNull());
    EXPECT_EQ(event.json.value("guestCount").toInt(), 0);

    // It is in its DJ's list at once, and nobody else can claim it.
    EXPECT_EQ(h.get("/api/dj/events", a.accessToken).json.value("events").toArray().size(), 1);
    EXPECT_EQ(h.send("PATCH", "/api/events/" + id + "/active", {{"active", false}}, b.accessToken).status, 403);
    // The refused PATCH must not have attached the event to b as a side effect.
    EXPECT_EQ(h.get("/api/dj/events", b.accessToken).json.value("events").toArray().size(), 0);
    // The same body that b sent now succeeds with a's token, so the 403 above came from the
    // account and not from the request.
    EXPECT_EQ(h.send("PATCH", "/api/events/" + id + "/active", {{"active", false}}, a.accessToken).status, 200);
    EXPECT_FALSE(h.get("/api/events/" + id).json.value("is_active").toBool());
}

TEST(Events, RecreationWithTheSameIdNeedsThePinOrTheOwner)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    // "1111" is the PIN that the two attempts below are measured against: one repeats it, the
    // other sends "9999".
    h.createEvent(dj.accessToken, "club-night", "1111");
    // The app re-creates its active event without a token, with the event's PIN.
    const auto again = h.send("POST", "/api/events", {{"djName", "Max"}, {"eventName", "Renamed"}, {"djPin", "1111"}, {"id", "club-night"}});
    // 200 here, against 201 for a new event, tells the app that the id already existed and was
    // updated.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(h.get("/api/events/club-night").json.value("event_name").toString(), "Renamed");
    // Neither the event's PIN nor its owner's token comes with this one, so the taken id is a
    // conflict.
    const auto stranger = h.send("POST", "/api/events", {{"djName", "X"}, {"eventName", "Hijack"}, {"djPin", "9999"}, {"id", "club-night"}});
    EXPECT_EQ(stranger.status, 409);
    // No token is sent here either, yet the answer is 400 and not the 401 that a well-formed new
    // event gets: a malformed body is refused before the missing token matters.
    EXPECT_EQ(h.send("POST", "/api/events", {{"djName", "X"}, {"eventName", "Y"}, {"djPin", "1"}, {"id", "bad id!"}}).status, 400);
}

TEST(Events, PinCheckAnswersAndIsRateLimited)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // The limit has to be set before the harness is built, because the configuration goes in
    // through its constructor. Three matches the number of wrong PINs tried below.
    config.pinFailuresPerWindow = 3;
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1", "2468");

    // The right PIN comes first to show that a success does not use up the limit. If it counted,
    // the tally would be 1 here, 2 after "0000" and 3 after "246", and "24680" would no longer get
    // its 401.
    const auto ok = h.send("POST", "/api/events/e1/dj-auth", {{"pin", "2468"}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.json.value("success").toBool());
    EXPECT_EQ(ok.json.value("eventName").toString(), "Party e1");
    EXPECT_EQ(ok.json.value("djName").toString(), "DJ Test");

    // "246" is the PIN cut short and "24680" is the PIN with a digit added, so a comparison that
    // looked only at a common beginning would let one of them in. All three failures still answer
    // 401; the limit shows on the next try.
    for (const char *wrong : {"0000", "246", "24680"})
        EXPECT_EQ(h.send("POST", "/api/events/e1/dj-auth", {{"pin", wrong}}).status, 401) << wrong;
    // Once the limit is reached even the right PIN is refused, so the answer no longer tells a
    // guesser whether the PIN was correct.
    const auto limited = h.send("POST", "/api/events/e1/dj-auth", {{"pin", "2468"}});
    EXPECT_EQ(limited.status, 429);
    // The client learns from this header how long to wait before it tries again.
    EXPECT_FALSE(limited.header("Retry-After").isEmpty());
    // An unknown event answers 404 and not 429, although e1 is limited at this moment.
    EXPECT_EQ(h.send("POST", "/api/events/nope/dj-auth", {{"pin", "1"}}).status, 404);
}

TEST(Events, DjActionsReachTheOpenReads)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // Two different devices ask for one song each; the unique_guests count of 2 further down rests
    // on that.
    ASSERT_EQ(h.guestRequest("e1", "device-aaaa", "Song A").status, 201);
    ASSERT_EQ(h.guestRequest("e1", "device-bbbb", "Song B").status, 201);
    const auto requests = h.get("/api/events/e1/requests").json.value("requests").toArray();
    ASSERT_EQ(requests.size(), 2);
    // The id is taken from the list rather than assumed, and read as a 64-bit integer because it
    // goes back into a path.
    const qint64 first = requests.at(0).toObject().value("id").toInteger();
    EXPECT_EQ(requests.at(0).toObject().value("status").toString(), "pending");
    EXPECT_EQ(requests.at(0).toObject().value("guest_name").toString(), "Guest");

    // Confirming one of the two requests leaves one pending, which gives the filter and the
    // statistics below one of each to tell apart.
    EXPECT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(first), {{"status", "confirmed"}},
                     dj.accessToken).status, 200);
    const auto confirmed = h.get("/api/events/e1/requests?status=confirmed").json.value("requests").toArray();
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_TRUE(confirmed.at(0).toObject().contains("confirmed_at"));
    // An unknown filter value is an error. An empty list would look to the caller like an event
    // without such requests.
    EXPECT_EQ(h.get("/api/events/e1/requests?status=bogus").status, 400);

    // The answer is not kept; the open read that follows shows whether the title and artist were
    // stored.
    h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, dj.accessToken);
    const auto np = h.get("/api/events/e1").json.value("nowPlaying").toObject();
    EXPECT_EQ(np.value("track_title").toString(), "T");
    EXPECT_EQ(np.value("track_artist").toString(), "A");
    EXPECT_FALSE(np.value("updated_at").toString().isEmpty());

    const auto stats = h.get("/api/events/e1/stats").json;
    EXPECT_EQ(stats.value("pending_count").toInt(), 1);
    EXPECT_EQ(stats.value("confirmed_count").toInt(), 1);
    EXPECT_EQ(stats.value("unique_guests").toInt(), 2);
    // The exact number of fields is part of the contract: adding or dropping one in the statistics
    // fails here and needs a deliberate change.
    EXPECT_EQ(stats.size(), 11);

    // The DJ's overview has one entry for each event and names it "eventId", where the event
    // itself uses "id".
    const auto all = h.get("/api/dj/stats", dj.accessToken).json.value("events").toArray();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.at(0).toObject().value("eventId").toString(), "e1");
    EXPECT_EQ(all.at(0).toObject().value("confirmed_count").toInt(), 1);
}

TEST(Events, MessagesRepliesAndDeletion)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const auto sent = h.send("POST", "/api/guest/events/e1/messages",
                             {{"content", "Hello DJ"}, {"guestName", "Ann"}, {"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}});
    ASSERT_EQ(sent.status, 201);
    const qint64 id = sent.json.value("message").toObject().value("id").toInteger();
    // The reply carries the guest's session id, and that is what puts it into the same
    // conversation as the message it answers.
    EXPECT_EQ(h.send("POST", QStringLiteral("/api/events/e1/messages/%1/reply").arg(id),
                     {{"content", "Hi Ann"}, {"sessionId", "session-aaaa"}}, dj.accessToken).status, 200);
    const auto messages = h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray();
    // One message from the guest and one reply from the DJ, oldest first; the checks by index
    // below rely on that order.
    ASSERT_EQ(messages.size(), 2);
    // The test never marks the message as read itself; by the time it is listed after the reply,
    // it counts as read.
    EXPECT_TRUE(messages.at(0).toObject().value("is_read").toBool());
    EXPECT_TRUE(messages.at(1).toObject().value("is_dj_reply").toBool());
    EXPECT_EQ(messages.at(1).toObject().value("session_id").toString(), "session-aaaa");
    EXPECT_EQ(messages.at(0).toObject().value("message_type").toString(), "message");

    // The guest reads without a token: the session id alone picks the conversation, and the DJ's
    // reply is in it.
    const auto conversation = h.get("/api/guest/events/e1/conversation?sessionId=session-aaaa").json.value("messages").toArray();
    EXPECT_EQ(conversation.size(), 2);

    EXPECT_EQ(h.request("DELETE", QStringLiteral("/api/events/e1/messages/%1").arg(id), {}, dj.accessToken).status, 200);
    // Deleting the same message again answers 404, so a single delete is not silently repeatable.
    EXPECT_EQ(h.request("DELETE", QStringLiteral("/api/events/e1/messages/%1").arg(id), {}, dj.accessToken).status, 404);
    EXPECT_EQ(h.request("DELETE", "/api/events/e1/messages", {}, dj.accessToken).status, 200);
    EXPECT_TRUE(h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray().isEmpty());

    // The app hides the ids it saw deleted: a new message never takes one of
    // them, also when the deleted ones were the latest.
    const auto after = h.send("POST", "/api/guest/events/e1/messages",
                              {{"content", "Still there?"},
                               {"guestName", "Ann"},
                               {"deviceId", "device-aaaa"},
                               {"sessionId", "session-aaaa"}});
    ASSERT_EQ(after.status, 201);
    // The guest's message had id and the reply came after it, so the new one must lie above id +
    // 1. With 1 and 2 used, 3 is the lowest that passes. A table that took one more than its
    // highest remaining id would start again at 1 once emptied, and the app would hide the new
    // message.
    EXPECT_GT(after.json.value("message").toObject().value("id").toInteger(), id + 1);
}

// "Delete all" with a bound deletes the messages up to it only: what a guest
// wrote after the list the DJ was shown stays. Without one every message
// goes, as before; a bound that is no id is refused and deletes nothing. A
// message delete whose message is gone says so by its code; one whose event
// is gone says that instead.
TEST(Events, DeleteAllUpToAMessageKeepsWhatCameLater)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // Sends one guest message and returns its id. The status is checked with EXPECT because ASSERT
    // returns without a value and cannot be used in a lambda that returns one.
    const auto write = [&](const QString &text) {
        const auto sent = h.send(
            "POST", "/api/guest/events/e1/messages",
            {{"content", text}, {"guestName", "Ann"}, {"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}});
        EXPECT_EQ(sent.status, 201);
        return sent.json.value("message").toObject().value("id").toInteger();
    };
    // Reads the list afresh on every call and reduces it to the texts, so one comparison covers
    // which messages are left and their order.
    const auto listed = [&] {
        QStringList out;
        for (const QJsonValue &m : h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray())
            out << m.toObject().value("content").toString();
        return out;
    };
    write("one");
    // The middle message is the bound, so there is one message before it and one after it to tell
    // apart.
    const qint64 shown = write("two");
    write("three");
    // The empty bound matters most: taken as no bound at all, it would delete every message.
    for (const char *bad : {"?upTo=", "?upTo=two", "?upTo=-1"}) {
        const auto refused
            = h.request("DELETE", QStringLiteral("/api/events/e1/messages") + QLatin1String(bad), {}, dj.accessToken);
        EXPECT_EQ(refused.status, 400) << bad;
    }
    EXPECT_EQ(listed(), (QStringList {"one", "two", "three"}));
    EXPECT_EQ(
        h.request("DELETE", QStringLiteral("/api/events/e1/messages?upTo=%1").arg(shown), {}, dj.accessToken).status,
        200);
    // The bound is inclusive: "two" itself goes along with "one", and only "three" stays.
    EXPECT_EQ(listed(), QStringList {"three"});
    // Repeating the bounded delete finds nothing left to remove and still answers 200, unlike the
    // delete of a single message.
    EXPECT_EQ(
        h.request("DELETE", QStringLiteral("/api/events/e1/messages?upTo=%1").arg(shown), {}, dj.accessToken).status,
        200);
    EXPECT_EQ(listed(), QStringList {"three"});
    EXPECT_EQ(h.request("DELETE", "/api/events/e1/messages", {}, dj.accessToken).status, 200);
    EXPECT_TRUE(listed().isEmpty());

    const auto gone = h.request("DELETE", QStringLiteral("/api/events/e1/messages/%1").arg(shown), {}, dj.accessToken);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.json.value("code").toString(), "message_not_found");
    // The message id is the same as above but e9 was never created. Both answers are 404, so only
    // the code tells the app which of the two is gone.
    const auto noEvent
        = h.request("DELETE", QStringLiteral("/api/events/e9/messages/%1").arg(shown), {}, dj.accessToken);
    EXPECT_EQ(noEvent.status, 404);
    EXPECT_EQ(noEvent.json.value("code").toString(), "event_not_found");
}

TEST(Events, PreferencesRoundTripAndPinChange)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const auto defaults = h.get("/api/events/e1/preferences").json.value("preferences").toObject();
    EXPECT_EQ(defaults.value("maxRequestsPerGuest").toInt(), 3);
    EXPECT_EQ(defaults.value("eventType").toString(), "club");
    // A playlist that is not set is left out of the answer altogether, not sent as null.
    EXPECT_FALSE(defaults.contains("activePlaylistId"));

    // One body mixes a text, a number, a flag, lists and an explicit null, which the route must
    // accept as a value for the playlist.
    const QJsonObject body{{"eventName", "New name"}, {"maxRequestsPerGuest", 5}, {"voteOnlyMode", true},
                           {"tipAmounts", QJsonArray{2, 4}}, {"activePlaylistId", QJsonValue::Null},
                           {"welcomeMessage", "Hi"}, {"replyTemplates", QJsonArray{QJsonObject{{"text", "Thanks"}, {"language", "en"}}}}};
    EXPECT_EQ(h.send("PATCH", "/api/events/e1/preferences", body, dj.accessToken).status, 200);
    const auto prefs = h.get("/api/events/e1/preferences").json.value("preferences").toObject();
    EXPECT_EQ(prefs.value("maxRequestsPerGuest").toInt(), 5);
    EXPECT_TRUE(prefs.value("voteOnlyMode").toBool());
    EXPECT_EQ(prefs.value("eventName").toString(), "New name");
    EXPECT_EQ(prefs.value("tipAmounts").toArray(), (QJsonArray{2, 4}));
    // The name is sent as a preference but belongs to the event, so the open read of the event
    // must show it too.
    EXPECT_EQ(h.get("/api/events/e1").json.value("event_name").toString(), "New name");

    // A PATCH with a single field is enough. The check after it signs in with the new PIN, since
    // the change shows only in what dj-auth accepts.
    EXPECT_EQ(h.send("PATCH", "/api/events/e1/preferences", {{"djPin", "8642"}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.send("POST", "/api/events/e1/dj-auth", {{"pin", "8642"}}).status, 200);
}

// Every route refuses bad input with a 4xx and an error text, never a 5xx.
TEST(Events, BadInputIsRefusedWithAnErrorText)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    const auto other = h.signIn("other@example.com");
    h.createEvent(dj.accessToken, "e1");
    // An event of another DJ, so that the rows for a foreign event meet one that exists and get
    // 403 rather than 404.
    h.createEvent(other.accessToken, "theirs");
    struct Case
    {
        const char *name;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        // Rows that leave this out send the DJ's token; false sends none, for the reads open to
        // all and for the 401 case.
        bool auth = true;
    };
    // No request or message is ever created in e1, so some rows also fix the order of the checks.
    // An unknown status for request 1 and a reply without content to message 1 both answer 400,
    // not 404: the body is judged before the row is looked up.
    const Case cases[] = {
        {"create: pin missing", "POST", "/api/events", R"({"djName":"a","eventName":"b"})", 400},
        {"create: pin a number", "POST", "/api/events", R"({"djName":"a","eventName":"b","djPin":1234})", 400},
        {"create: body is a list", "POST", "/api/events", R"([])", 400},
        {"dj-auth: pin missing", "POST", "/api/events/e1/dj-auth", R"({})", 400, false},
        {"event: unknown", "GET", "/api/events/none", "", 404, false},
        {"requests: unknown event", "GET", "/api/events/none/requests", "", 404, false},
        {"active: not a bool", "PATCH", "/api/events/e1/active", R"({"active":"yes"})", 400},
        {"active: no token", "PATCH", "/api/events/e1/active", R"({"active":true})", 401, false},
        {"active: foreign event", "PATCH", "/api/events/theirs/active", R"({"active":true})", 403},
        {"status: unknown value", "PATCH", "/api/events/e1/requests/1", R"({"status":"maybe"})", 400},
        {"status: unknown request", "PATCH", "/api/events/e1/requests/999", R"({"status":"played"})", 404},
        {"status: id not a number", "PATCH", "/api/events/e1/requests/abc", R"({"status":"played"})", 404},
        {"reply: content missing", "POST", "/api/events/e1/messages/1/reply", R"({"sessionId":"s"})", 400},
        {"reply: unknown message", "POST", "/api/events/e1/messages/5/reply", R"({"content":"x","sessionId":"s"})", 404},
        {"now playing: artist missing", "POST", "/api/events/e1/now-playing", R"({"title":"x"})", 400},
        {"broadcast: content a number", "POST", "/api/events/e1/broadcast", R"({"content":5})", 400},
        {"ad: duration a string", "POST", "/api/events/e1/ads/active", R"({"html":"<p>","type":"designed","durationSeconds":"8"})", 400},
        {"ad: duration fractional", "POST", "/api/events/e1/ads/active", R"({"html":"<p>","type":"designed","durationSeconds":1.5})", 400},
        {"prefs: limit a string", "PATCH", "/api/events/e1/preferences", R"({"maxRequestsPerGuest":"3"})", 400},
        {"prefs: template without language", "PATCH", "/api/events/e1/preferences", R"({"replyTemplates":[{"text":"x"}]})", 400},
        {"prefs: foreign event", "PATCH", "/api/events/theirs/preferences", R"({"voteOnlyMode":true})", 403},
        {"upload: not multipart", "POST", "/api/events/e1/upload", R"({})", 415},
        {"stats: unknown event", "GET", "/api/events/none/stats", "", 404, false},
    };
    for (const Case &c : cases) {
        const auto r = h.request(c.method, c.path, c.body, c.auth ? dj.accessToken : QString());
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // name with the raw answer tells which one it was.
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.toStdString();
        EXPECT_FALSE(r.error().isEmpty()) << c.name;
    }
}

TEST(Events, UploadedBannerIsServedAndNamedInThePreferences)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // What follows the first bytes is plain text and not picture data. The upload is still
    // accepted, so the route does not need an image that can be decoded.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray("rest-of-image");
    const QByteArray boundary = "Boundary-1234";
    QByteArray body;
    // The body is put together by hand, so the line breaks and dashes count: each part opens with
    // two dashes and the boundary, and the last boundary also ends with two. The header of the
    // request names the boundary without them.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nbanner\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"banner.png\"\r\n"
                              "Content-Type: image/png\r\n\r\n" + png + "\r\n--" + boundary + "--\r\n";
    const auto r = h.request("POST", "/api/events/e1/upload", body, dj.accessToken, "multipart/form-data; boundary=" + boundary);
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    const QString url = r.json.value("url").toString();
    // The address is absolute. It must start with the harness's base, because the next step cuts
    // exactly that many characters off to get a path.
    ASSERT_TRUE(url.startsWith(h.base() + "/uploads/")) << url.toStdString();
    // The comparison is on raw bytes: the file must be served as it was sent.
    EXPECT_EQ(h.get(url.mid(h.base().size())).raw, png);
    // No PATCH was made; the upload with type "banner" sets the preference by itself.
    EXPECT_EQ(h.get("/api/events/e1/preferences").json.value("preferences").toObject().value("bannerUrl").toString(), url);

    // Only the content changes: the file name and the declared type still say PNG, so the 400
    // shows that the content itself is checked. replace() also changes body in place, which is
    // harmless only because body is not used again.
    const QByteArray notPng = body.replace(png, "GIF89a");
    EXPECT_EQ(h.request("POST", "/api/events/e1/upload", notPng, dj.accessToken, "multipart/form-data; boundary=" + boundary).status, 400);
}

// Request and message lists are written as JSON text by hand; awkward texts
// must come back exactly as the guest typed them.
TEST(Events, AwkwardTextsComeBackUnchanged)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // Each text strains something different: characters JSON must escape, control characters,
    // letters outside ASCII with an emoji that takes two UTF-16 units, and markup.
    const QString texts[] = {QStringLiteral("quote \" and backslash \\ end"), QStringLiteral("tab\tnew\nline\r\x01"),
                             QStringLiteral("Ünïcödé – 日本語 🎧"), QStringLiteral("</script><b>x</b>")};
    for (const QString &text : texts) {
        // The device id ends in the text's length, and the lengths 27, 14, 16 and 17 all differ.
        // Each request thus comes from its own device and stays clear of the default limit of
        // three per guest. A new text needs a length of its own.
        ASSERT_EQ(h.guestRequest("e1", "device-aaaa" + QString::number(text.size()), text, text.left(60)).status, 201);
        ASSERT_EQ(h.send("POST", "/api/guest/events/e1/messages",
                         {{"content", text}, {"deviceId", "device-m" + QString::number(text.size()) + "xxxx"},
                          {"sessionId", "session-aaaa"}}).status, 201);
    }
    const auto requests = h.get("/api/events/e1/requests").json.value("requests").toArray();
    const auto messages = h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray();
    // The sizes are asserted first because the loop below reads by index and expects the lists in
    // the order of sending.
    ASSERT_EQ(requests.size(), 4);
    ASSERT_EQ(messages.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // trimmed() allows for outer white space being dropped, but changes none of these texts:
        // the second one's carriage return is followed by a control character that does not count
        // as white space.
        EXPECT_EQ(requests.at(i).toObject().value("title").toString(), texts[i].trimmed());
        EXPECT_EQ(requests.at(i).toObject().value("guest_name").toString(), texts[i].left(60).trimmed());
        EXPECT_EQ(messages.at(i).toObject().value("content").toString(), texts[i].trimmed());
    }
}

// The event's track list is written straight to JSON text: every track
// reads as the record encoder writes it, optional fields present or not,
// whole and fractional tempos, texts that need escaping.
TEST(Events, TheTrackListReadsAsTheRecordEncoderWritesIt)
{
    ServiceHarness h;
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    // The first track has no optional field, the second has many of them and a fractional tempo,
    // the third a whole tempo, which must read as the encoder writes it.
    const QJsonArray tracks {
        QJsonObject {{"title", "Plain"}, {"artist", "A"}},
        QJsonObject {{"title", "Full \"quoted\" \\ Über\n"}, {"artist", "B\u2028"}, {"genre", "House"}, {"bpm", 123.45},
                     {"key", "8A"}, {"duration", 215}, {"source", "rekordbox"}, {"sourceId", "x/1"},
                     {"folderPath", "/m/a.mp3"}, {"rekordboxId", "77"}, {"externalId", "ext-1"},
                     {"streamingService", "spotify"}, {"streamingServiceId", "sp1"}, {"isrc", "DEA123456789"}},
        QJsonObject {{"title", "Whole"}, {"artist", "C"}, {"bpm", 128}},
    };
    ASSERT_EQ(h.send("POST", "/api/events/e1/tracks", {{"tracks", tracks}, {"libraryName", "Main"}}, dj.accessToken).status,
              200);
    // Relies on the first track of a fresh service having id 1. Dividing by 100 accepts any 2xx
    // status, for example 200 or 204. The hidden track must still appear in the list compared
    // below.
    ASSERT_EQ(h.send("PATCH", "/api/events/e1/tracks/1", {{"hidden", true}}, dj.accessToken).status / 100, 2);

    QJsonArray expected;
    // The rows are read past the route and encoded one by one. ORDER BY id matters because
    // QJsonArray compares element by element, in order.
    for (const QSqlRecord &r : h.service().database().rows(QStringLiteral("SELECT * FROM tracks ORDER BY id")))
        expected.append(Wire::track(r));
    // Guards the comparison: two empty lists would be equal and prove nothing.
    ASSERT_EQ(expected.size(), 3);
    const auto listed = h.get("/api/events/e1/tracks");
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.json.value("tracks").toArray(), expected);
    // All tracks came in one upload, so the library id of any row will do for the comparison.
    EXPECT_EQ(listed.json.value("library_id"), QJsonValue(h.service().database().scalar(
                                                   QStringLiteral("SELECT library_id FROM tracks LIMIT 1")).toLongLong()));
    // The lower-case search must find the title "Whole" and nothing else.
    const auto found = h.get("/api/events/e1/tracks?q=whole");
    ASSERT_EQ(found.json.value("tracks").toArray().size(), 1);
    // A search result must have the same form as an entry in the full list.
    EXPECT_EQ(found.json.value("tracks").toArray().at(0), expected.at(2));
}
