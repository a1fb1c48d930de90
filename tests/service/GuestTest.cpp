/*
 * Drives the guest side of the service through its HTTP API and checks the status codes, JSON
 * fields and headers it answers with. Tests on the fixtures start with a signed-in DJ and an event
 * "e1"; the DJ's token changes settings, bans and contests, while guests carry no token and are
 * told apart by a device id. State builds up within a test, since requests, votes, messages and
 * bans stay in the service, so the order of calls often decides which refusal comes back.
 * SongRequestFixture adds a small track library on top, and the SongKey test calls songKey()
 * directly, the comparison behind songs that count as the same.
 */
#include "ServiceHarness.h"

#include "service/SongKey.h"

#include <QUrl>

#include <functional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so votes, bans and settings left by one test do
// not reach the next.
struct GuestFixture : ::testing::Test
{
    // The order of these three members matters: C++ initialises them as declared, the sign-in
    // needs the running harness, and creating the event needs the token from the sign-in.
    ServiceHarness h;
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    // Changes the event's preferences as the DJ. A failed ASSERT returns from this helper only, so
    // the calling test is marked as failed but goes on with the old settings.
    void prefs(const QJsonObject &body) { ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", body, dj.accessToken).status, 200); }
    // The session id is derived from the device id, so "voter-aaaa" votes as "session-voter-aaaa".
    // Code that wants to act as the same guest without this helper has to send the same pair. The
    // whole reply is returned because many tests expect a refusal.
    ServiceHarness::Reply vote(qint64 request, const QString &device)
    {
        return h.send("POST", QStringLiteral("/api/guest/events/e1/requests/%1/vote").arg(request),
                      {{"deviceId", device}, {"sessionId", "session-" + device}});
    }
    // Uses the same device and session pair as vote(). The guest name is fixed at "Ann", and the
    // flood test further down expects to find that name on the ban.
    ServiceHarness::Reply message(const QString &device, const QString &text = QStringLiteral("Hi"))
    {
        return h.send("POST", "/api/guest/events/e1/messages",
                      {{"content", text}, {"guestName", "Ann"}, {"deviceId", device}, {"sessionId", "session-" + device}});
    }
};

// The limit is counted per device: with 2 allowed, the third request of device-aaaa gets 429 while
// device-bbbb can still ask at the same event.
TEST_F(GuestFixture, RequestsPerGuestAreLimited)
{
    prefs({{"maxRequestsPerGuest", 2}});
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "One").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Two").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Three").status, 429);
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "Other guest").status, 201);
}

// With two votes per guest, the refused repeat must not use up a vote: after 200 and 409 on the
// first request, the second request still takes a vote, and only the third one hits the limit.
TEST_F(GuestFixture, VotesOncePerRequestWithinTheGuestsVoteLimit)
{
    prefs({{"maxVotesPerGuest", 2}});
    QList<qint64> ids;
    // Each request comes from a device of its own, so the voter below owns none of them and the
    // titles differ enough to stay three separate requests.
    for (const char *title : {"A", "B", "C"})
        ids.append(h.guestRequest("e1", QStringLiteral("owner-%1xx").arg(title), title)
                       .json.value("request").toObject().value("id").toInteger());
    const auto first = vote(ids[0], "voter-aaaa");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json.value("voteCount").toInt(), 1);
    EXPECT_EQ(vote(ids[0], "voter-aaaa").status, 409);
    EXPECT_EQ(vote(ids[1], "voter-aaaa").status, 200);
    EXPECT_EQ(vote(ids[2], "voter-aaaa").status, 429);
    // An unknown request answers 404 even though this voter has no votes left, so the lookup of
    // the request takes precedence over the limit.
    EXPECT_EQ(vote(999, "voter-aaaa").status, 404);
    // Of the five attempts only the two accepted ones are counted; the 409, 429 and 404 left
    // nothing behind.
    EXPECT_EQ(h.get("/api/events/e1/stats").json.value("total_votes").toInt(), 2);

    // voter-bbbb has not voted yet, so the 409 can only come from the request being declined and
    // not from a repeat or the vote limit.
    h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(ids[2]), {{"status", "declined"}}, dj.accessToken);
    EXPECT_EQ(vote(ids[2], "voter-bbbb").status, 409);
}

TEST_F(GuestFixture, VoteOnlyModeTakesVotesButNoRequests)
{
    // The request has to exist before the mode is switched on, because afterwards no new one is
    // taken and there would be nothing to vote for.
    const qint64 id = h.guestRequest("e1", "device-aaaa", "Before").json.value("request").toObject().value("id").toInteger();
    prefs({{"voteOnlyMode", true}});
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "After").status, 403);
    EXPECT_EQ(vote(id, "device-bbbb").status, 200);
    EXPECT_TRUE(h.get("/api/guest/events/e1").json.value("page").toObject().value("voteOnly").toBool());
}

// With a threshold of 2 the first two requests pass and the third within the five-minute window is
// refused as in vote-only mode. Each comes from another device, so no limit per guest can be the
// cause.
TEST_F(GuestFixture, BusyEventsSwitchToVotesOnlyWhenTheDjAsksForIt)
{
    prefs({{"activityVoteOnlyEnabled", true}, {"activityVoteOnlyThreshold", 2}, {"activityVoteOnlyWindowMinutes", 5}});
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "A").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "B").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-cccc", "C").status, 403);
}

// The wait applies to one device: device-aaaa gets 429 with a Retry-After header while device-bbbb
// may write at once. Setting the cooldown to 0 lifts it immediately, even for the device that was
// still waiting.
TEST_F(GuestFixture, MessagesWaitForTheCooldown)
{
    prefs({{"guestMessageCooldownMinutes", 1}});
    EXPECT_EQ(message("device-aaaa").status, 201);
    const auto again = message("device-aaaa");
    EXPECT_EQ(again.status, 429);
    EXPECT_FALSE(again.header("Retry-After").isEmpty());
    EXPECT_EQ(message("device-bbbb").status, 201);
    prefs({{"guestMessageCooldownMinutes", 0}});
    EXPECT_EQ(message("device-aaaa").status, 201);
}

TEST_F(GuestFixture, BannedDevicesAndBlockedNamesAreTurnedAway)
{
    // The ban's id in this reply is needed to lift it again below; the ASSERT stops the test if
    // there is no ban to work with.
    const auto ban = h.send("POST", "/api/moderation/bans",
                            {{"deviceId", "device-bad1"}, {"reason", "spam"}, {"banType", "permanent"}, {"eventId", "e1"}},
                            dj.accessToken);
    ASSERT_EQ(ban.status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-bad1", "Song").status, 403);
    EXPECT_EQ(message("device-bad1").status, 403);
    // Lifting the ban takes effect at the next call: the same device and song that got 403 are
    // accepted now.
    h.request("DELETE", QStringLiteral("/api/moderation/bans/%1").arg(ban.json.value("id").toInteger()), {}, dj.accessToken);
    EXPECT_EQ(h.guestRequest("e1", "device-bad1", "Song").status, 201);

    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15}, {"windowMinutes", 10},
            {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{"idiot"}}},
           dj.accessToken);
    // The blocked word is found inside a longer name and in other capitals: "Big IDIOT" matches
    // "idiot". The device is new to the test, so the 400 is about the name and not about the ban
    // above.
    EXPECT_EQ(h.guestRequest("e1", "device-cccc", "Song", "Big IDIOT").status, 400);
}

// A guest who changed their name is listed under the name they were banned
// as, not under one they used earlier for a request.
TEST_F(GuestFixture, BansNameTheGuestAsTheyWereWhenBanned)
{
    // Entering a contest is how the guests below give a second name, so the contest is created and
    // activated before either of them acts.
    const auto created = h.send("POST", "/api/dj/contests",
                                {{"type", "tombola"}, {"title", "Win"}, {"prize", "Shirt"}, {"description", ""},
                                 {"emoji", "🎁"}, {"notifyAllOnWin", false}, {"eventId", "e1"}},
                                dj.accessToken);
    ASSERT_EQ(created.status, 201);
    const QString contest = created.json.value("contest").toObject().value("id").toString();
    ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + contest + "/activate", "{}", dj.accessToken).status, 200);
    // Leaves two names for one device, the request's first and the contest entry's later, so a ban
    // that took the name from the request would show the older one. The device id is part of the
    // title to keep the songs apart: a second request for the same song would become a vote and
    // answer 200 instead of 201.
    const auto renamed = [&](const QString &device, const QString &before, const QString &after) {
        ASSERT_EQ(h.guestRequest("e1", device, "Song " + device, before).status, 201);
        ASSERT_EQ(h.send("POST", "/api/guest/events/e1/contests/" + contest + "/enter",
                         {{"deviceId", device}, {"sessionId", "session-" + device}, {"guestName", after}})
                      .status,
                  201);
    };
    renamed("device-anna", "Anna", "Annie");
    renamed("device-carl", "Carl", "Charlie");
    // One ban at the event, one for every event of the DJ.
    ASSERT_EQ(h.send("POST", "/api/moderation/bans",
                     {{"deviceId", "device-anna"}, {"reason", "spam"}, {"banType", "permanent"}, {"eventId", "e1"}},
                     dj.accessToken)
                  .status,
              201);
    ASSERT_EQ(h.send("POST", "/api/moderation/bans", {{"deviceId", "device-carl"}, {"reason", "spam"}, {"banType", "permanent"}},
                     dj.accessToken)
                  .status,
              201);

    // Keyed by device id, so the comparison does not depend on the order in which the service
    // lists the bans. The list is read with the DJ's token and holds both the event's ban and the
    // one without an event.
    QMap<QString, QString> names;
    for (const QJsonValue &ban : h.get("/api/moderation/bans", dj.accessToken).json.value("bans").toArray())
        names.insert(ban.toObject().value("device_id").toString(), ban.toObject().value("guest_name").toString());
    EXPECT_EQ(names, (QMap<QString, QString> {{"device-anna", "Annie"}, {"device-carl", "Charlie"}}));
}

TEST_F(GuestFixture, FloodingDeviceIsBannedAutomaticallyAndTheDjIsTold)
{
    // Two messages per window are allowed, so the third trips the ban. The request limit stays far
    // away at 20, which leaves messages as the only possible trigger.
    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 2}, {"windowMinutes", 10},
            {"banDurationMinutes", 30}, {"nameBlocklist", QJsonArray{}}},
           dj.accessToken);
    prefs({{"messageCooldownSeconds", 0}});
    EXPECT_EQ(message("device-loud").status, 201);
    EXPECT_EQ(message("device-loud").status, 201);
    // The message that goes over the limit is itself refused, and its Retry-After gives the full
    // ban in seconds: 30 minutes are 1800.
    const auto banned = message("device-loud");
    EXPECT_EQ(banned.status, 403);
    EXPECT_EQ(banned.json.value("code").toString(), "flood_banned");
    EXPECT_EQ(banned.header("Retry-After"), "1800");
    // Later calls while the pause holds get the same answer with the time
    // left, so the page says how long it lasts; a DJ's ban besides it is a ban.
    const auto later = h.guestRequest("e1", "device-loud", "Song");
    EXPECT_EQ(later.status, 403);
    EXPECT_EQ(later.json.value("code").toString(), "flood_banned");
    // The time left counts down from 1800, so an exact value would make the test depend on its own
    // speed. The lower bound leaves it almost 100 seconds to get here.
    const int left = later.header("Retry-After").toInt();
    EXPECT_TRUE(left > 1700 && left <= 1800) << left;
    const auto bans = h.get("/api/moderation/bans", dj.accessToken).json.value("bans").toArray();
    // Still one ban after the refused song request: acting during the pause does not add another.
    ASSERT_EQ(bans.size(), 1);
    // "auto" in created_by marks a ban the service set by itself, and the name is the one
    // message() sends.
    EXPECT_EQ(bans.at(0).toObject().value("created_by").toString(), "auto");
    EXPECT_EQ(bans.at(0).toObject().value("ban_type").toString(), "temp");
    EXPECT_EQ(bans.at(0).toObject().value("guest_name").toString(), "Ann");
    const auto notices = h.get("/api/dj/notifications", dj.accessToken).json;
    EXPECT_EQ(notices.value("notifications").toArray().at(0).toObject().value("severity").toString(), "warning");
    // Dividing by 100 accepts any success status, since 200 and 201 both give 2. This ban is added
    // while the automatic one is still running.
    ASSERT_EQ(h.send("POST", "/api/moderation/bans", {{"deviceId", "device-loud"}, {"reason", "spam"}, {"banType", "temp"},
                                                       {"durationMinutes", 60}},
                     dj.accessToken).status / 100,
              2);
    // With both bans in force the DJ's one decides the answer: the code turns from "flood_banned"
    // to "banned", and no waiting time is given although this ban is temporary too.
    const auto byTheDj = message("device-loud");
    EXPECT_EQ(byTheDj.json.value("code").toString(), "banned");
    EXPECT_TRUE(byTheDj.header("Retry-After").isEmpty());
}

// An automatic ban changes no message, yet the DJ's console is sent the
// message list again: it reads the bans with each list, and offers the
// banned guest no reply from then on. A flood of requests bans as one of
// messages does.
TEST_F(GuestFixture, AnAutomaticBanSendsTheDjTheMessageListAgain)
{
    // The limits are the other way round from the previous test: two requests but 15 messages per
    // window, so the single message below cannot cause the ban.
    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", true},
            {"requestsPerWindow", 2},
            {"messagesPerWindow", 15},
            {"windowMinutes", 10},
            {"banDurationMinutes", 30},
            {"nameBlocklist", QJsonArray {}}},
           dj.accessToken);
    // The console has to join before the first message is sent, or it could miss the event that
    // serves as the reference for the comparison at the end.
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    ASSERT_EQ(message("device-loud").status, 201);
    // Taking this event off the console here means that the next "new-message" it waits for has to
    // come from something later.
    const auto first = console.waitEvent("new-message");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(h.guestRequest("e1", "device-loud", "One").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-loud", "Two").status, 201);
    // The third request goes over the limit of 2 and sets the ban. No message was sent since the
    // first event, so the ban is what triggers the next one.
    const auto banned = h.guestRequest("e1", "device-loud", "Three");
    EXPECT_EQ(banned.json.value("code").toString(), "flood_banned");
    const auto again = console.waitEvent("new-message");
    ASSERT_TRUE(again.has_value());
    // An equal payload shows that the list was sent again as it stood, with nothing added or
    // changed by the ban.
    EXPECT_EQ(again, first);
}

// Taking the event offline closes requests and messages alike with 403; the code that goes with it
// is checked in the test of refusal codes below.
TEST_F(GuestFixture, OfflineEventTakesNothing)
{
    h.send("PATCH", "/api/events/e1/active", {{"active", false}}, dj.accessToken);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Song").status, 403);
    EXPECT_EQ(message("device-aaaa").status, 403);
}

TEST_F(GuestFixture, GuestInputIsValidated)
{
    // One row per broken rule. The name is added to the failure text, since the loop's line number
    // would not tell which row failed.
    struct Case
    {
        const char *name;
        QJsonObject body;
        int status;
    };
    // Each row is valid apart from the field it is about, so the 400 points to that field. A title
    // of spaces counts as empty, a number is not converted to text, and 61 characters are too many
    // for a guest name.
    const Case cases[] = {
        {"no device", {{"title", "x"}, {"sessionId", "session-1"}}, 400},
        {"short device id", {{"title", "x"}, {"deviceId", "a"}, {"sessionId", "session-1"}}, 400},
        {"device id with markup", {{"title", "x"}, {"deviceId", "<script>x"}, {"sessionId", "session-1"}}, 400},
        {"empty title", {{"title", "  "}, {"deviceId", "device-1234"}, {"sessionId", "session-1"}}, 400},
        {"title a number", {{"title", 5}, {"deviceId", "device-1234"}, {"sessionId", "session-1"}}, 400},
        {"name too long", {{"title", "x"}, {"guestName", QString(61, 'n')}, {"deviceId", "device-1234"}, {"sessionId", "session-1"}}, 400},
    };
    for (const Case &c : cases) {
        const auto r = h.send("POST", "/api/guest/events/e1/requests", c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        // A refusal must carry a text for the client and not just a status.
        EXPECT_FALSE(r.error().isEmpty()) << c.name;
    }
    // "dj-reply" names the DJ's replies: a guest's message under it would be
    // hidden by the app yet counted as unread.
    for (const char *reserved : {"dj-reply", "DJ-Reply"}) {
        // Both spellings are tried because the reserved session id is compared without regard to
        // case; an exact comparison would let "DJ-Reply" through.
        const auto r = h.send("POST", "/api/guest/events/e1/messages",
                              {{"content", "hi"}, {"deviceId", "device-1234"}, {"sessionId", reserved}});
        EXPECT_EQ(r.status, 400) << reserved;
        EXPECT_TRUE(r.error().contains("reserved")) << reserved << " " << r.raw.toStdString();
    }
    // The refused messages must not have been stored either, which a status of 400 alone would not
    // show.
    EXPECT_TRUE(h.get("/api/events/e1/messages", dj.accessToken).json.value("messages").toArray().isEmpty());
    // Markup in what guests type is stored as typed; the pages put it on screen as text.
    const auto r = h.guestRequest("e1", "device-1234", "<img src=x onerror=alert(1)>", "<b>Bob</b>");
    ASSERT_EQ(r.status, 201);
    const auto list = h.get("/api/events/e1/requests").json.value("requests").toArray();
    EXPECT_EQ(list.at(0).toObject().value("title").toString(), "<img src=x onerror=alert(1)>");
}

// With script-src 'self' the browser runs script files from the service's own origin but no inline
// script. The page therefore depends on /guest/app.js being served by the service too, which the
// last line checks.
TEST_F(GuestFixture, GuestPageIsServedWithAStrictPolicy)
{
    const auto page = h.get("/e1");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains("/guest/app.js"));
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("script-src 'self'"));
    EXPECT_EQ(h.get("/no-such-event").status, 404);
    EXPECT_EQ(h.get("/guest/app.js").status, 200);
}

// The guest types the song in other capitals than the library has, and the request still gets the
// track's id together with its tempo and key, which the guest did not send. The track's own
// request count goes up to 1 with it.
TEST_F(GuestFixture, ARequestNamingALibraryTrackIsLinkedToIt)
{
    h.send("POST", "/api/events/e1/tracks",
           {{"tracks", QJsonArray{QJsonObject{{"title", "Blue"}, {"artist", "Eiffel"}, {"bpm", 128.0}, {"key", "8A"}}}}},
           dj.accessToken);
    const auto r = h.send("POST", "/api/guest/events/e1/requests",
                          {{"title", "blue"}, {"artist", "EIFFEL"}, {"deviceId", "device-1234"}, {"sessionId", "session-1234"}});
    ASSERT_EQ(r.status, 201);
    const auto request = h.get("/api/events/e1/requests").json.value("requests").toArray().at(0).toObject();
    EXPECT_GT(request.value("track_id").toInteger(), 0);
    EXPECT_EQ(request.value("bpm").toDouble(), 128.0);
    EXPECT_EQ(request.value("key_notation").toString(), "8A");
    EXPECT_EQ(h.get("/api/events/e1/tracks").json.value("tracks").toArray().at(0).toObject().value("request_count").toInt(), 1);
}

TEST(SongKey, OneKeyWhateverCaseAccentsAndPunctuation)
{
    // Each row compares the keys of two spellings and not the keys themselves, so the table stays
    // valid if the form of the key changes. Composed and decomposed accents, full-width letters
    // and "ß" against "SS" end up equal. "Æ" is a letter of its own and does not turn into "Ae",
    // and a missing space is not made up for.
    const struct {
        const char *name;
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {"case and full stop", QStringLiteral("Mr. Brightside"), QStringLiteral("mr brightside"), true},
        {"spaces around and between", QStringLiteral("  Mr.  Brightside "), QStringLiteral("MR BRIGHTSIDE"), true},
        {"accent", QStringLiteral("Beyoncé"), QStringLiteral("BEYONCE"), true},
        {"accent typed decomposed", QStringLiteral("Beyonce\u0301"), QStringLiteral("Beyoncé"), true},
        {"apostrophe", QStringLiteral("Don't Stop Me Now"), QStringLiteral("Dont stop me now"), true},
        {"compatibility forms", QStringLiteral("ＡＢＣ"), QStringLiteral("abc"), true},
        {"sharp s", QStringLiteral("Straße"), QStringLiteral("STRASSE"), true},
        {"other letters stay", QStringLiteral("Ærø"), QStringLiteral("Aero"), false},
        {"words stay apart", QStringLiteral("Mr Brightside"), QStringLiteral("MrBrightside"), false},
        {"another song", QStringLiteral("Mr. Brightside"), QStringLiteral("Mr. Blue Sky"), false},
    };
    // Both keys are printed on failure, because the two titles alone would not show which step of
    // the folding went wrong.
    for (const auto &c : cases)
        EXPECT_EQ(songKey(c.a) == songKey(c.b), c.same) << c.name << ": " << songKey(c.a).toStdString() << " / "
                                                        << songKey(c.b).toStdString();
    // The exact form is pinned once: punctuation dropped, lower case, words one space apart.
    EXPECT_EQ(songKey(QStringLiteral("Mr. Brightside")), QStringLiteral("mr brightside"));
    // A title of nothing but punctuation leaves an empty key, so callers must not take two empty
    // keys as proof of the same song.
    EXPECT_EQ(songKey(QStringLiteral("?!")), QString());
}

// Adds a library of two visible tracks and a hidden one to the event. The members of GuestFixture
// are already constructed when SetUp() runs, so the DJ's token and the event are there to use.
struct SongRequestFixture : GuestFixture
{
    // Gives each track a folder path on the DJ's machine, which the search test relies on: it
    // compares whole results, so a path that reached guests would make it fail.
    QJsonObject trackOf(const QString &title, const QString &artist, const QString &id)
    {
        return {{"title", title}, {"artist", artist}, {"source", "serato"}, {"sourceId", id}, {"folderPath", "/home/dj/" + id}};
    }
    // If an ASSERT fails in SetUp(), GoogleTest skips the test body, so no test runs against a
    // half-filled library.
    void SetUp() override
    {
        const QJsonArray tracks {trackOf("Mr. Brightside", "The Killers", "1"), trackOf("Halo", "Beyoncé", "2"),
                                 trackOf("Hidden Gem", "Nobody", "3")};
        ASSERT_EQ(h.send("POST", "/api/events/e1/tracks", {{"tracks", tracks}, {"libraryName", "Main"}}, dj.accessToken).status, 200);
        // The service assigns the track ids, so they are read back and kept by title. This has to
        // come before hiding a track, as the PATCH addresses it by id.
        for (const QJsonValue v : h.get("/api/events/e1/tracks").json.value("tracks").toArray())
            ids.insert(v.toObject().value("title").toString(), v.toObject().value("id").toInteger());
        ASSERT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/tracks/%1").arg(ids.value("Hidden Gem")), {{"hidden", true}},
                         dj.accessToken).status, 200);
    }
    // The query is percent-encoded so that spaces, accents and a literal "%" arrive as typed: "%"
    // travels as "%25". The encoded form is plain ASCII, which makes the Latin-1 conversion
    // lossless.
    QJsonArray search(const QString &query)
    {
        return h.get("/api/guest/events/e1/tracks?q=" + QString::fromLatin1(QUrl::toPercentEncoding(query)))
            .json.value("tracks").toArray();
    }
    // Takes the song either as a trackId picked from the search or as a typed title and artist,
    // and adds the guest's identity in the same form as vote(). The reply tells the outcomes
    // apart: 201 is a new request, 200 a vote on an open one.
    ServiceHarness::Reply ask(const QString &device, const QJsonObject &what)
    {
        QJsonObject body = what;
        body.insert("deviceId", device);
        body.insert("sessionId", "session-" + device);
        return h.send("POST", "/api/guest/events/e1/requests", body);
    }
    QJsonArray pending() { return h.get("/api/events/e1/requests?status=pending").json.value("requests").toArray(); }
    // Track ids by title. value() gives 0 for a title that is not there, so a misspelt title in a
    // test shows up as an unknown track and not as a crash.
    QHash<QString, qint64> ids;
};

// Guests find the event's tracks as they type: names and ids only, hidden tracks never.
TEST_F(SongRequestFixture, TheLibraryIsSearchedAsGuestsType)
{
    const QJsonArray found = search("brights");
    ASSERT_EQ(found.size(), 1);
    // Compares the whole object, so a field added to the guests' search results fails here as well
    // as a wrong value.
    EXPECT_EQ(found.at(0).toObject(), (QJsonObject {{"id", ids.value("Mr. Brightside")}, {"title", "Mr. Brightside"},
                                                    {"artist", "The Killers"}}));
    EXPECT_EQ(search("beyonce").size(), 1);        // accents need not be typed
    EXPECT_EQ(search("KILLERS mr").size(), 1);     // artist before title
    // An empty query finds nothing instead of listing the whole library.
    EXPECT_EQ(search("").size(), 0);
    EXPECT_EQ(search("hidden").size(), 0);
    // "%" is a wildcard in SQL's LIKE; typed by a guest it must be an ordinary character and not
    // match every track.
    EXPECT_EQ(search("%").size(), 0);
    EXPECT_EQ(h.get("/api/guest/events/nope/tracks?q=a").status, 404);
}

// The same song asked for again, picked or typed in other capitals, accents
// or punctuation, is a vote on the open request under the guest's vote rules.
TEST_F(SongRequestFixture, ASongAskedForAgainBecomesAVoteOnItsRequest)
{
    const qint64 brightside = ids.value("Mr. Brightside");
    const auto first = ask("device-aaaa", {{"trackId", brightside}, {"guestName", "Ann"}});
    ASSERT_EQ(first.status, 201) << first.raw.toStdString();
    const qint64 request = first.json.value("request").toObject().value("id").toInteger();
    // Only the track's id was sent, so the title has to come from the library.
    EXPECT_EQ(first.json.value("request").toObject().value("title").toString(), QStringLiteral("Mr. Brightside"));

    // The first guest's asking is no vote, so the count is 1 after this one and 2 after the next.
    // The reply names the existing request, which shows that no second one was made.
    const auto typed = ask("device-bbbb", {{"title", "mr brightside"}, {"artist", "the killers"}});
    EXPECT_EQ(typed.status, 200) << typed.raw.toStdString();
    EXPECT_TRUE(typed.json.value("voted").toBool());
    EXPECT_EQ(typed.json.value("voteCount").toInt(), 1);
    EXPECT_EQ(typed.json.value("request").toObject().value("id").toInteger(), request);
    const auto picked = ask("device-cccc", {{"trackId", brightside}});
    EXPECT_EQ(picked.json.value("voteCount").toInt(), 2);
    EXPECT_EQ(ask("device-bbbb", {{"trackId", brightside}}).status, 409); // one vote per guest
    EXPECT_EQ(ask("device-aaaa", {{"title", "MR. BRIGHTSIDE!"}, {"artist", "The Killers"}}).status, 409); // own request

    // Another artist's song of that name is another request.
    EXPECT_EQ(ask("device-dddd", {{"title", "Mr. Brightside"}, {"artist", "A Cover Band"}}).status, 201);
    // The request with two votes comes before the newer one without any. Its track id is still
    // that of the picked track after a vote by typed title.
    QJsonArray open = pending();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.at(0).toObject().value("vote_count").toInt(), 2);
    EXPECT_EQ(open.at(0).toObject().value("track_id").toInteger(), brightside);

    // The vote limit holds: a guest without votes left asks in vain, and no row appears.
    prefs({{"maxVotesPerGuest", 1}});
    // Halo becomes the third open request and gives device-ffff something to spend its only vote
    // on. Asking for Mr. Brightside then needs a second vote and gets 429, with the count of open
    // requests still at 3.
    const auto halo = ask("device-eeee", {{"trackId", ids.value("Halo")}});
    ASSERT_EQ(halo.status, 201);
    EXPECT_EQ(vote(halo.json.value("request").toObject().value("id").toInteger(), "device-ffff").status, 200);
    EXPECT_EQ(ask("device-ffff", {{"title", "Mr Brightside"}, {"artist", "The Killers"}}).status, 429);
    EXPECT_EQ(pending().size(), 3);

    // Vote-only: asking for an open song still counts as a vote, a new one is refused.
    prefs({{"maxVotesPerGuest", 0}, {"voteOnlyMode", true}});
    EXPECT_EQ(ask("device-gggg", {{"title", "halo"}, {"artist", "BEYONCE"}}).status, 200);
    EXPECT_EQ(ask("device-gggg", {{"title", "Something new"}}).status, 403);

    // A hidden track, an unknown one and another event's cannot be picked.
    prefs({{"voteOnlyMode", false}});
    // A hidden track answers exactly like one that does not exist, so a guest cannot tell the two
    // apart.
    EXPECT_EQ(ask("device-hhhh", {{"trackId", ids.value("Hidden Gem")}}).status, 404);
    EXPECT_EQ(ask("device-hhhh", {{"trackId", 999999}}).status, 404);
    // The id must be a JSON number; the text "1" is refused as invalid input and not converted.
    EXPECT_EQ(ask("device-hhhh", {{"trackId", "1"}}).status, 400);

    // Once the DJ confirms the song, nothing of it stays open.
    ASSERT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(request), {{"status", "confirmed"}},
                     dj.accessToken).status, 200);
    // Halo and the cover band's song may still be open, so the check goes by artist and not by an
    // empty list.
    for (const QJsonValue v : pending())
        EXPECT_NE(v.toObject().value("artist").toString(), QStringLiteral("The Killers"));
}

// The "DJ-Link" the app shows: a page for every event, with the DJ's public
// profile when the event names one; never the PIN.
TEST_F(GuestFixture, TheDjPageShowsTheDjAndTheEvent)
{
    const auto page = h.get("/dj/e1");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    // default-src 'none' blocks every kind of content the policy does not allow by name, so
    // anything new on this page needs its own entry in the policy.
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("default-src 'none'"));
    EXPECT_TRUE(page.raw.contains("/guest/dj.js"));
    EXPECT_EQ(h.get("/guest/dj.js").status, 200);
    // A link to an unknown event still opens as an HTML page, with the status 404.
    const auto unknown = h.get("/dj/no-such-event");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.header("Content-Type").startsWith("text/html"));

    auto data = h.get("/api/guest/events/e1/dj").json;
    EXPECT_TRUE(data.value("isLive").toBool());
    // isNull() is true for a JSON null but not for a missing key, so the reply has to contain
    // "profile" even when there is none to show.
    EXPECT_TRUE(data.value("profile").isNull());

    // The angle brackets and the ampersand are there to show that the JSON returns the texts as
    // they were entered, without escaping.
    const auto created = h.send("POST", "/api/dj/profiles",
                                {{"profileName", "DJ <Nova>"}, {"djPin", "4321"}, {"website", "https://nova.example"},
                                 {"bio", "Vinyl & more"}, {"socials", QJsonObject {{"instagram", "@nova"}}}},
                                dj.accessToken);
    ASSERT_LT(created.status, 300) << created.raw.toStdString();
    const qint64 profileId = created.json.value("profile").toObject().value("id").toInteger();
    // A profile appears on the page only once the event's preferences name it; creating it is not
    // enough.
    prefs({{"djProfileId", profileId}});
    const auto withProfile = h.get("/api/guest/events/e1/dj");
    const QJsonObject profile = withProfile.json.value("profile").toObject();
    EXPECT_EQ(profile.value("profileName").toString(), QStringLiteral("DJ <Nova>"));
    EXPECT_EQ(profile.value("website").toString(), QStringLiteral("https://nova.example"));
    EXPECT_EQ(profile.value("socials").toObject().value("instagram").toString(), QStringLiteral("@nova"));
    // Searches the raw reply, so the PIN would be found under any key or nesting. The two checks
    // after it make sure that the private fields are left out altogether.
    EXPECT_FALSE(withProfile.raw.contains("4321"));
    EXPECT_FALSE(profile.contains("djPin"));
    EXPECT_FALSE(profile.contains("tipSettings"));

    // Another DJ's profile id in the preferences shows nothing of it.
    ServiceHarness::Session other = h.signIn("other@example.com");
    const auto foreign = h.send("POST", "/api/dj/profiles", {{"profileName", "Someone"}, {"djPin", "1111"}}, other.accessToken);
    // prefs() expects 200, so the service accepts the foreign id when it is stored. Whose profile
    // it is counts when the page's data is read, and the answer is then the same null as without a
    // profile.
    prefs({{"djProfileId", foreign.json.value("profile").toObject().value("id").toInteger()}});
    EXPECT_TRUE(h.get("/api/guest/events/e1/dj").json.value("profile").isNull());
}

// The page's list of open requests is read once per state of the store and
// shared; every change (guests' requests and votes, the DJ's answers) and
// each guest's own votes show at the next read.
TEST_F(GuestFixture, PageListFollowsEveryChangeWithTheReadersOwnVotes)
{
    // id, vote count, voted: for device-bbbb's page.
    using Row = std::tuple<qint64, qint64, bool>;
    // Loads the page as the given device and reduces each request to a comparable row, keeping the
    // order of the list. EXPECT is used because the ASSERT macros need a function that returns
    // nothing.
    auto page = [&](const QString &device) {
        std::vector<Row> rows;
        const auto r = h.get("/api/guest/events/e1?deviceId=" + device + "&sessionId=session-" + device);
        EXPECT_EQ(r.status, 200);
        for (const QJsonValue &v : r.json.value("requests").toArray()) {
            const QJsonObject o = v.toObject();
            rows.emplace_back(o.value("id").toInteger(), o.value("vote_count").toInteger(), o.value("voted").toBool());
        }
        return rows;
    };
    const qint64 first = h.guestRequest("e1", "device-aaaa", "First").json.value("request").toObject().value("id").toInteger();
    EXPECT_EQ(page("device-bbbb"), (std::vector<Row> {{first, 0, false}}));
    const qint64 second = h.guestRequest("e1", "device-bbbb", "Second").json.value("request").toObject().value("id").toInteger();
    // With equal votes the older request comes first.
    EXPECT_EQ(page("device-bbbb"), (std::vector<Row> {{first, 0, false}, {second, 0, false}}));

    ASSERT_EQ(vote(second, "device-aaaa").status, 200);
    ASSERT_EQ(vote(second, "device-cccc").status, 200);
    ASSERT_EQ(vote(first, "device-bbbb").status, 200);
    // Two votes move the second request to the front. Both devices see the same order and counts,
    // but "voted" is true only on the request each of them voted for, so the shared list must not
    // carry one reader's marks to another.
    EXPECT_EQ(page("device-bbbb"), (std::vector<Row> {{second, 2, false}, {first, 1, true}}));
    EXPECT_EQ(page("device-aaaa"), (std::vector<Row> {{second, 2, true}, {first, 1, false}}));

    ASSERT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(second), {{"status", "declined"}},
                     dj.accessToken).status, 200);
    // Declining takes the request off both pages, and with it the vote device-aaaa had on it.
    EXPECT_EQ(page("device-bbbb"), (std::vector<Row> {{first, 1, true}}));
    EXPECT_EQ(page("device-aaaa"), (std::vector<Row> {{first, 1, false}}));
}

// The page's event data is kept between writes: every kind of write that
// changes what the page shows is there at the next load, and loads between
// writes read nothing of it again.
TEST_F(GuestFixture, ThePageShowsEveryChangeAtItsNextLoadAndIsNotReadAgainBetweenChanges)
{
    // The same device and session that vote() would send for device-bbbb, so the vote and the
    // contest entry below belong to the guest whose page is loaded.
    const QString path = QStringLiteral("/api/guest/events/e1?deviceId=device-bbbb&sessionId=session-device-bbbb");
    auto load = [&] {
        const auto r = h.get(path);
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.json;
    };
    // On a page without requests at(0) is undefined and becomes an empty object, so the checks
    // using it simply turn out false.
    auto firstRequest = [](const QJsonObject &page) { return page.value("requests").toArray().at(0).toObject(); };
    const qint64 request = h.guestRequest("e1", "device-aaaa", "First").json.value("request").toObject().value("id").toInteger();
    // Filled in when the contest is created and read by the later entries of the table, which
    // capture it by reference.
    QString contest;

    // A write together with the test of whether a page shows it. "shown" has to be false before
    // the write and true after it, otherwise the loop below would prove nothing.
    struct Change
    {
        const char *what;
        std::function<void()> write;
        std::function<bool(const QJsonObject &)> shown;
    };
    // The order of the entries matters, as each builds on the state left by those before it: the
    // vote needs the open request, the guest's entry needs the running contest, and taking the
    // event offline comes last because it ends what the others show.
    const std::vector<Change> changes {
        {"a guest's request", [&] { h.guestRequest("e1", "device-cccc", "Second"); },
         [](const QJsonObject &p) { return p.value("requests").toArray().size() == 2; }},
        {"a vote", [&] { ASSERT_EQ(vote(request, "device-bbbb").status, 200); },
         [&](const QJsonObject &p) { return firstRequest(p).value("vote_count").toInt() == 1 && firstRequest(p).value("voted").toBool(); }},
        {"the DJ's decision", [&] {
             // Declining the older request leaves the one from device-cccc as the only row, so the
             // page must show a single request with another id.
             ASSERT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(request), {{"status", "declined"}},
                              dj.accessToken).status, 200);
         },
         [&](const QJsonObject &p) { return p.value("requests").toArray().size() == 1 && firstRequest(p).value("id").toInteger() != request; }},
        {"the event's settings", [&] { prefs({{"welcomeMessage", "Welcome in"}}); },
         [](const QJsonObject &p) { return p.value("page").toObject().value("welcomeMessage").toString() == "Welcome in"; }},
        {"the song playing", [&] {
             ASSERT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "Now"}, {"artist", "A"}}, dj.accessToken).status, 200);
         },
         [](const QJsonObject &p) {
             return p.value("event").toObject().value("nowPlaying").toObject().value("track_title").toString() == "Now";
         }},
        {"a contest started", [&] {
             const auto created = h.send("POST", "/api/dj/contests",
                                         {{"type", "tombola"}, {"title", "Win"}, {"prize", "Shirt"}, {"description", "Join"},
                                          {"emoji", "x"}, {"eventId", "e1"}, {"notifyAllOnWin", false}}, dj.accessToken);
             ASSERT_EQ(created.status, 201) << created.raw.toStdString();
             contest = created.json.value("contest").toObject().value("id").toString();
             ASSERT_EQ(h.request("PATCH", "/api/dj/contests/" + contest + "/activate", "{}", dj.accessToken).status, 200);
         },
         [&](const QJsonObject &p) {
             const QJsonObject c = p.value("contest").toObject();
             // Before the write both ids are empty and therefore equal, so the second half
             // decides. A missing "entered" is undefined, which does not equal a JSON false; a
             // plain toBool() would not see the difference.
             return c.value("id").toString() == contest && c.value("entered") == QJsonValue(false);
         }},
        {"the guest's entry", [&] {
             ASSERT_EQ(h.send("POST", "/api/guest/events/e1/contests/" + contest + "/enter",
                              {{"deviceId", "device-bbbb"}, {"sessionId", "session-device-bbbb"}, {"guestName", "Bea"}}).status, 201);
         },
         [](const QJsonObject &p) { return p.value("contest").toObject().value("entered").toBool(); }},
        {"an ad shown", [&] {
             ASSERT_EQ(h.send("POST", "/api/events/e1/ads/active", {{"html", "<p>Bar</p>"}, {"type", "banner"}, {"durationSeconds", 8}},
                              dj.accessToken).status, 200);
         },
         [](const QJsonObject &p) { return p.value("ad").toObject().value("html").toString() == "<p>Bar</p>"; }},
        {"the event taken offline", [&] {
             ASSERT_EQ(h.send("PATCH", "/api/events/e1/active", {{"active", false}}, dj.accessToken).status, 200);
         },
         [](const QJsonObject &p) {
             // An offline event also hides the ad and the contest that the earlier entries put on
             // the page.
             return !p.value("event").toObject().value("isLive").toBool() && p.value("ad").isNull()
                 && p.value("contest").toObject().isEmpty();
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Besides checking the state before the write, this load makes the service hold the page's
        // data from before it. Stale data would then show up in the checks after the write.
        EXPECT_FALSE(change.shown(load()));
        change.write();
        // Taken after the write, so reads caused by the write itself are not counted. The first
        // load that follows reads once and the second not at all, which makes reads + 1.
        const int reads = h.service().guestEventPageReads();
        EXPECT_TRUE(change.shown(load()));
        EXPECT_TRUE(change.shown(load()));
        EXPECT_EQ(h.service().guestEventPageReads(), reads + 1);
    }
}

// The guest page shows its own text for each refusal, chosen by the code
// beside the message; other clients keep reading the message.
TEST_F(GuestFixture, RefusalsNameTheirCaseByACodeBesideTheMessage)
{
    prefs({{"maxVotesPerGuest", 2}, {"maxRequestsPerGuest", 2}, {"guestMessageCooldownMinutes", 1}});
    const auto send = [this](const QString &path, const QJsonObject &body) {
        return h.send("POST", "/api/guest/events/e1" + path, body);
    };
    const QJsonObject guestA{{"deviceId", "device-aaaa"}, {"sessionId", "session-aaaa"}};
    // Returns a copy of the body with more fields. insert() replaces a key that is already there,
    // which is how a later call swaps the device id while keeping the rest of guestA.
    const auto with = [](QJsonObject body, const QJsonObject &more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    };
    // device-aaaa uses one of its two requests here; the other two belong to different devices, so
    // they can be voted for later.
    const qint64 first = h.guestRequest("e1", "device-aaaa", "First").json.value("request").toObject().value("id").toInteger();
    const qint64 second = h.guestRequest("e1", "device-bbbb", "Second").json.value("request").toObject().value("id").toInteger();
    const qint64 third = h.guestRequest("e1", "device-cccc", "Third").json.value("request").toObject().value("id").toInteger();
    // Starts the cooldown that the last entry of the table runs into.
    ASSERT_EQ(message("device-aaaa").status, 201);
    // Automatic bans are off, as the many calls of one device could otherwise end in
    // "flood_banned" in place of the code under test. The blocked name is for the "name_blocked"
    // entry.
    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", false}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15}, {"windowMinutes", 10},
            {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{"idiot"}}},
           dj.accessToken);

    struct Case
    {
        const char *name;
        // A function and not a finished reply: the calls have to run one by one in the loop, since
        // later entries count on what earlier ones used up.
        std::function<ServiceHarness::Reply()> act;
        int status;
        const char *code;
    };
    // Hides the fixture's vote() for the rest of this test; from here on the name stands for the
    // path, with the request's id to be filled in.
    const QString vote = QStringLiteral("/requests/%1/vote");
    // All entries but two act as device-aaaa or guestA, and their order spends the allowances step
    // by step. Refusals in between use up nothing, so an entry added here must not take a request
    // or a vote that a later one counts on.
    const Case cases[] = {
        {"not a JSON object", [&] { return h.request("POST", "/api/guest/events/e1/requests", "[]"); }, 400, "invalid_input"},
        {"unknown event", [&] { return h.send("POST", "/api/guest/events/nope/requests", with(guestA, {{"title", "X"}})); },
         404, "event_not_found"},
        {"title of spaces", [&] { return send("/requests", with(guestA, {{"title", "   "}})); }, 400, "title_missing"},
        {"blocked name", [&] { return send("/requests", with(guestA, {{"title", "X"}, {"guestName", "idiot"}})); }, 400,
         "name_blocked"},
        {"own song again", [&] { return send("/requests", with(guestA, {{"title", "first"}, {"artist", "ARTIST"}})); }, 409,
         "already_requested"},
        {"track outside the library", [&] { return send("/requests", with(guestA, {{"trackId", 99}})); }, 404,
         "track_not_found"},
        {"requests used up", [&] {
             // "First" was request one of two, so "Another" is the last one allowed and "One more"
             // is refused.
             send("/requests", with(guestA, {{"title", "Another"}}));
             return send("/requests", with(guestA, {{"title", "One more"}}));
         }, 429, "request_limit"},
        {"vote for an unknown request", [&] { return send(vote.arg(999), guestA); }, 404, "request_not_found"},
        {"second vote", [&] {
             // The first call is accepted and uses one of the two votes; only the repeat is
             // checked.
             send(vote.arg(second), guestA);
             return send(vote.arg(second), guestA);
         }, 409, "already_voted"},
        {"votes used up", [&] {
             // Uses the second and last vote, so the next one is refused for the limit.
             send(vote.arg(third), guestA);
             return send(vote.arg(first), guestA);
         }, 429, "vote_limit"},
        {"message of spaces", [&] { return send("/messages", with(guestA, {{"content", "  "}})); }, 400, "message_missing"},
        {"message too soon", [&] { return message("device-aaaa"); }, 429, "message_cooldown"},
    };
    for (const Case &c : cases) {
        const auto reply = c.act();
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.toStdString();
        // The code is what the guest page goes by, so changing one is a change to the interface
        // even if the status stays the same.
        EXPECT_EQ(reply.json.value("code").toString(), QString::fromLatin1(c.code)) << c.name;
        EXPECT_FALSE(reply.error().isEmpty()) << c.name;
    }
    EXPECT_FALSE(message("device-aaaa").header("Retry-After").isEmpty()); // the page says how long to wait

    h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(third), {{"status", "declined"}}, dj.accessToken);
    // guestA has no votes left, so a fresh device is put in; the refusal then comes from the
    // declined request and not from the vote limit.
    EXPECT_EQ(send(vote.arg(third), with(guestA, {{"deviceId", "device-dddd"}})).json.value("code").toString(), "request_closed");
    prefs({{"voteOnlyMode", true}});
    EXPECT_EQ(h.guestRequest("e1", "device-eeee", "New").json.value("code").toString(), "vote_only");
    // Without an eventId the ban covers the DJ's events in general, and it is checked with a
    // message, as vote-only mode would refuse a request anyway.
    ASSERT_EQ(h.send("POST", "/api/moderation/bans", {{"deviceId", "device-eeee"}, {"reason", "spam"}, {"banType", "permanent"}},
                     dj.accessToken).status,
              201);
    EXPECT_EQ(message("device-eeee").json.value("code").toString(), "banned");
    h.send("PATCH", "/api/events/e1/active", {{"active", false}}, dj.accessToken);
    // device-ffff is neither banned nor waiting for a cooldown, which leaves the closed event as
    // the only reason.
    EXPECT_EQ(message("device-ffff").json.value("code").toString(), "event_closed");
}

} // namespace
