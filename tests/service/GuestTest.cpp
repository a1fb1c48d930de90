#include "ServiceHarness.h"

#include <gtest/gtest.h>

namespace {

struct GuestFixture : ::testing::Test
{
    ServiceHarness h;
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    void prefs(const QJsonObject &body) { ASSERT_EQ(h.send("PATCH", "/api/events/e1/preferences", body, dj.accessToken).status, 200); }
    ServiceHarness::Reply vote(qint64 request, const QString &device)
    {
        return h.send("POST", QStringLiteral("/api/guest/events/e1/requests/%1/vote").arg(request),
                      {{"deviceId", device}, {"sessionId", "session-" + device}});
    }
    ServiceHarness::Reply message(const QString &device, const QString &text = QStringLiteral("Hi"))
    {
        return h.send("POST", "/api/guest/events/e1/messages",
                      {{"content", text}, {"guestName", "Ann"}, {"deviceId", device}, {"sessionId", "session-" + device}});
    }
};

} // namespace

TEST_F(GuestFixture, RequestsPerGuestAreLimited)
{
    prefs({{"maxRequestsPerGuest", 2}});
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "One").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Two").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Three").status, 429);
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "Other guest").status, 201);
}

TEST_F(GuestFixture, VotesOncePerRequestWithinTheGuestsVoteLimit)
{
    prefs({{"maxVotesPerGuest", 2}});
    QList<qint64> ids;
    for (const char *title : {"A", "B", "C"})
        ids.append(h.guestRequest("e1", QStringLiteral("owner-%1xx").arg(title), title)
                       .json.value("request").toObject().value("id").toInteger());
    const auto first = vote(ids[0], "voter-aaaa");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json.value("voteCount").toInt(), 1);
    EXPECT_EQ(vote(ids[0], "voter-aaaa").status, 409);
    EXPECT_EQ(vote(ids[1], "voter-aaaa").status, 200);
    EXPECT_EQ(vote(ids[2], "voter-aaaa").status, 429);
    EXPECT_EQ(vote(999, "voter-aaaa").status, 404);
    EXPECT_EQ(h.get("/api/events/e1/stats").json.value("total_votes").toInt(), 2);

    h.send("PATCH", QStringLiteral("/api/events/e1/requests/%1").arg(ids[2]), {{"status", "declined"}}, dj.accessToken);
    EXPECT_EQ(vote(ids[2], "voter-bbbb").status, 409);
}

TEST_F(GuestFixture, VoteOnlyModeTakesVotesButNoRequests)
{
    const qint64 id = h.guestRequest("e1", "device-aaaa", "Before").json.value("request").toObject().value("id").toInteger();
    prefs({{"voteOnlyMode", true}});
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "After").status, 403);
    EXPECT_EQ(vote(id, "device-bbbb").status, 200);
    EXPECT_TRUE(h.get("/api/guest/events/e1").json.value("page").toObject().value("voteOnly").toBool());
}

TEST_F(GuestFixture, BusyEventsSwitchToVotesOnlyWhenTheDjAsksForIt)
{
    prefs({{"activityVoteOnlyEnabled", true}, {"activityVoteOnlyThreshold", 2}, {"activityVoteOnlyWindowMinutes", 5}});
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "A").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-bbbb", "B").status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-cccc", "C").status, 403);
}

TEST_F(GuestFixture, MessagesWaitForTheCooldown)
{
    prefs({{"messageCooldownSeconds", 60}});
    EXPECT_EQ(message("device-aaaa").status, 201);
    const auto again = message("device-aaaa");
    EXPECT_EQ(again.status, 429);
    EXPECT_FALSE(again.header("Retry-After").isEmpty());
    EXPECT_EQ(message("device-bbbb").status, 201);
    prefs({{"messageCooldownSeconds", 0}});
    EXPECT_EQ(message("device-aaaa").status, 201);
}

TEST_F(GuestFixture, BannedDevicesAndBlockedNamesAreTurnedAway)
{
    const auto ban = h.send("POST", "/api/moderation/bans",
                            {{"deviceId", "device-bad1"}, {"reason", "spam"}, {"banType", "permanent"}, {"eventId", "e1"}},
                            dj.accessToken);
    ASSERT_EQ(ban.status, 201);
    EXPECT_EQ(h.guestRequest("e1", "device-bad1", "Song").status, 403);
    EXPECT_EQ(message("device-bad1").status, 403);
    h.request("DELETE", QStringLiteral("/api/moderation/bans/%1").arg(ban.json.value("id").toInteger()), {}, dj.accessToken);
    EXPECT_EQ(h.guestRequest("e1", "device-bad1", "Song").status, 201);

    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 15}, {"windowMinutes", 10},
            {"banDurationMinutes", 60}, {"nameBlocklist", QJsonArray{"idiot"}}},
           dj.accessToken);
    EXPECT_EQ(h.guestRequest("e1", "device-cccc", "Song", "Big IDIOT").status, 400);
}

TEST_F(GuestFixture, FloodingDeviceIsBannedAutomaticallyAndTheDjIsTold)
{
    h.send("PATCH", "/api/moderation/settings",
           {{"autoBanEnabled", true}, {"requestsPerWindow", 20}, {"messagesPerWindow", 2}, {"windowMinutes", 10},
            {"banDurationMinutes", 30}, {"nameBlocklist", QJsonArray{}}},
           dj.accessToken);
    prefs({{"messageCooldownSeconds", 0}});
    EXPECT_EQ(message("device-loud").status, 201);
    EXPECT_EQ(message("device-loud").status, 201);
    EXPECT_EQ(message("device-loud").status, 403);
    EXPECT_EQ(h.guestRequest("e1", "device-loud", "Song").status, 403);
    const auto bans = h.get("/api/moderation/bans", dj.accessToken).json.value("bans").toArray();
    ASSERT_EQ(bans.size(), 1);
    EXPECT_EQ(bans.at(0).toObject().value("created_by").toString(), "auto");
    EXPECT_EQ(bans.at(0).toObject().value("ban_type").toString(), "temp");
    const auto notices = h.get("/api/dj/notifications", dj.accessToken).json;
    EXPECT_EQ(notices.value("notifications").toArray().at(0).toObject().value("severity").toString(), "warning");
}

TEST_F(GuestFixture, OfflineEventTakesNothing)
{
    h.send("PATCH", "/api/events/e1/active", {{"active", false}}, dj.accessToken);
    EXPECT_EQ(h.guestRequest("e1", "device-aaaa", "Song").status, 403);
    EXPECT_EQ(message("device-aaaa").status, 403);
}

TEST_F(GuestFixture, GuestInputIsValidated)
{
    struct Case
    {
        const char *name;
        QJsonObject body;
        int status;
    };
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
        EXPECT_FALSE(r.error().isEmpty()) << c.name;
    }
    // Markup in what guests type is stored as typed; the pages put it on screen as text.
    const auto r = h.guestRequest("e1", "device-1234", "<img src=x onerror=alert(1)>", "<b>Bob</b>");
    ASSERT_EQ(r.status, 201);
    const auto list = h.get("/api/events/e1/requests").json.value("requests").toArray();
    EXPECT_EQ(list.at(0).toObject().value("title").toString(), "<img src=x onerror=alert(1)>");
}

TEST_F(GuestFixture, GuestPageIsServedWithAStrictPolicy)
{
    const auto page = h.get("/e1");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains("/guest/app.js"));
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("script-src 'self'"));
    EXPECT_EQ(h.get("/no-such-event").status, 404);
    EXPECT_EQ(h.get("/guest/app.js").status, 200);
}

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
