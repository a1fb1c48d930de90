/*
 * Calls the draw function directly on a fixed list of entries, then drives the same draws through
 * a running service's HTTP routes. The direct tests pass in the random source, so they can dictate
 * its answers and check which ranges were asked for. The route tests share a fixture that starts a
 * service with a chosen seed, creates and activates a contest, and enters guests. Order matters
 * there: the event "e1" must exist before a contest is created for it, the helper activates the
 * contest before handing out its id, and guests enter before the draw. Each test or case builds
 * its own service, so no entries, bans or PIN attempts carry over.
 */
#include "ServiceHarness.h"

#include "service/ContestDraw.h"

#include <QDateTime>
#include <QUrlQuery>

#include <gtest/gtest.h>

// Contest draws: the rules over a round's entries with scripted random
// numbers, their fairness with the seeded source, and the routes around
// them (repeatable winners, quiz answer order, bans, redeeming a prize).

namespace {

// The data is picked so each rule gives a different answer. The second and third entries both
// match "Lina" once case and spaces are ignored, and both have 3 votes, while the first has a
// wrong answer and no votes. A quiz therefore picks index 1, and a vote raffle must choose between
// 1 and 2.
QList<DrawEntry> threeEntries()
{
    return {{"e1", "d1", 1, "Mara", 0}, {"e2", "d2", 2, "lina ", 3}, {"e3", "d3", 3, "Lina", 3}};
}

// Answers the scripted numbers in turn and records the bounds asked for.
struct ScriptedRandom
{
    QList<quint64> values;
    QList<quint64> bounds;
    quint64 operator()(quint64 bound)
    {
        bounds.append(bound);
        // Running out of script answers 0 instead of taking from an empty list. An unplanned extra
        // call still shows, because its bound was already recorded.
        return values.isEmpty() ? 0 : values.takeFirst();
    }
};

TEST(ContestDrawRules, ScriptedDraws)
{
    struct Case
    {
        const char *name;
        // In order: contest type, right answer, ids of entries left out, banned device ids.
        DrawRules rules;
        QList<quint64> random;
        // An index into the full entry list, not into the candidates left after exclusions;
        // nullopt when nobody can win.
        std::optional<qsizetype> winner;
        QList<quint64> bounds; // what the rule asked the random source
    };
    // Exclusions shrink the range before the number is asked for. With d2 banned, indices 0 and 2
    // remain, so the bound is 2 and the answer 1 means the second one left, index 2. The source is
    // not asked at all for a quiz or when no candidate is left, but a single remaining candidate
    // still costs one call with bound 1.
    const Case cases[] = {
        {"uniform, first", {"tombola", {}, {}, {}}, {0}, 0, {3}},
        {"uniform, last", {"luckyTicket", {}, {}, {}}, {2}, 2, {3}},
        {"uniform without the current winner", {"bestMessage", {}, {"e1"}, {}}, {0}, 1, {2}},
        {"uniform without the round's current and redeemed winners", {"tombola", {}, {"e1", "e3"}, {}}, {0}, 1, {1}},
        {"uniform without a banned device", {"tombola", {}, {}, {"d2"}}, {1}, 2, {2}},
        {"everyone excluded", {"tombola", {}, {"e2"}, {"d1", "d3"}}, {}, std::nullopt, {}},
        {"quiz: earliest right answer, no chance", {"trivia", "Lina", {}, {}}, {}, 1, {}},
        {"quiz: the next right answer after a win", {"trivia", " LINA", {"e2"}, {}}, {}, 2, {}},
        {"quiz: nobody right", {"trivia", "Ola", {}, {}}, {}, std::nullopt, {}},
        {"quiz without an answer", {"trivia", "", {}, {}}, {}, std::nullopt, {}},
        {"votes: a tie at the top is drawn, first", {"voteRaffle", {}, {}, {}}, {0}, 1, {2}},
        {"votes: a tie at the top is drawn, last", {"voteRaffle", {}, {}, {}}, {1}, 2, {2}},
        {"votes: the top voter left out", {"voteRaffle", {}, {}, {"d2", "d3"}}, {}, 0, {1}},
    };
    for (const Case &k : cases) {
        ScriptedRandom random{k.random, {}};
        // std::ref makes the calls land on this object. Were a copy called instead, the bounds
        // would be recorded in the copy and the check below would see an empty list.
        const auto winner = drawContestWinner(k.rules, threeEntries(), std::ref(random));
        EXPECT_EQ(winner, k.winner) << k.name;
        EXPECT_EQ(random.bounds, k.bounds) << k.name;
    }
}

TEST(ContestDrawRules, SeededUniformDrawsAreFairAndAnswerOrdersStable)
{
    // A fixed seed makes the counts the same on each run, so the tolerance below cannot fail by
    // chance now and then.
    QRandomGenerator64 source(20261214);
    const RandomBelow below = [&](quint64 bound) { return source.bounded(bound); };
    int wins[3] = {0, 0, 0};
    constexpr int kDraws = 30'000;
    for (int i = 0; i < kDraws; ++i)
        ++wins[*drawContestWinner({"tombola", {}, {}, {}}, threeEntries(), below)];
    // Each entry should win about 10,000 times. The tolerance of 0.02 allows roughly 9,400 to
    // 10,600, over seven standard deviations (about 82 wins) either way.
    for (int w : wins)
        EXPECT_NEAR(double(w) / kDraws, 1.0 / 3, 0.02) << w;

    EXPECT_EQ(answerOrder(3, 42), answerOrder(3, 42));
    // Sorting the order must give back 0 to 4, which shows that no answer is lost or repeated.
    QList<int> sorted = answerOrder(5, 7);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, QList<int>({0, 1, 2, 3, 4}));
    // Three answers have 3! = 6 orders, and the set keeps one copy of each that turns up over the
    // forty seeds.
    QSet<QList<int>> seen;
    for (quint64 seed = 0; seed < 40; ++seed)
        seen.insert(answerOrder(3, seed));
    EXPECT_EQ(seen.size(), 6); // every order occurs
}

struct SeededContests : ::testing::Test
{
    static ServiceConfig seeded(quint64 seed)
    {
        ServiceConfig config = ServiceHarness::testConfig();
        config.randomSeed = seed;
        return config;
    }

    // The names a fresh seeded service draws from six entries, redrawing five times.
    static QStringList drawSequence(quint64 seed)
    {
        // The service is local to the call, so a second call with the same seed starts from the
        // same state and the two results can be compared.
        ServiceHarness h(seeded(seed));
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        const QString id = SeededContests::create(h, dj.accessToken, {{"type", "tombola"}});
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(SeededContests::enter(h, id, QString::number(i)).status, 201);
        QStringList names;
        for (int i = 0; i < 5; ++i)
            names.append(h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken)
                             .json.value("winner").toObject().value("guestName").toString());
        return names;
    }

    // Returns the id of a contest that is already activated. The default body names the event
    // "e1", so the caller must have created it.
    static QString create(ServiceHarness &h, const QString &token, const QJsonObject &extra)
    {
        QJsonObject body{{"type", "tombola"}, {"title", "Win"},           {"prize", "Shirt"}, {"description", ""},
                         {"emoji", "🎁"},      {"notifyAllOnWin", false}, {"eventId", "e1"}};
        // Inserting an existing key replaces its value, so a caller's "trivia" overrides the
        // default "tombola", and new keys such as the quiz answers are added.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        const auto created = h.send("POST", "/api/dj/contests", body, token);
        // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a QString.
        EXPECT_EQ(created.status, 201) << created.raw.toStdString();
        const QString id = created.json.value("contest").toObject().value("id").toString();
        EXPECT_EQ(h.request("PATCH", "/api/dj/contests/" + id + "/activate", "{}", token).status, 200);
        return id;
    }

    // Device, session and name all derive from `who`: "b" enters as device-b, session-b and "Guest
    // b". The votes and the ban in the raffle test rely on this pattern to reach the same guest.
    static ServiceHarness::Reply enter(ServiceHarness &h, const QString &id, const QString &who, const QString &answer = {})
    {
        QJsonObject body{{"deviceId", "device-" + who}, {"sessionId", "session-" + who}, {"guestName", "Guest " + who}};
        if (!answer.isEmpty())
            body.insert("answer", answer);
        return h.send("POST", "/api/guest/events/e1/contests/" + id + "/enter", body);
    }
};

TEST_F(SeededContests, TheSameSeedDrawsTheSameWinners)
{
    const QStringList first = drawSequence(77);
    EXPECT_EQ(first.size(), 5);
    // Equal sequences would say little if each draw gave the same name, so at least two different
    // names are required.
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size() >= 2, true);
    EXPECT_EQ(drawSequence(77), first);
}

TEST_F(SeededContests, QuizOrderHoldsPerRoundAndTheEarliestRightAnswerWins)
{
    ServiceHarness h(seeded(5));
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    const QString id = create(h, dj.accessToken,
                              {{"type", "trivia"}, {"triviaQuestion", "Wer?"}, {"triviaAnswer", "Lina"},
                               {"triviaWrongAnswer1", "Mara"}, {"triviaWrongAnswer2", "Ola"}});
    const auto options = [&](const QString &session) {
        return h.get("/api/guest/events/e1?sessionId=" + session).json.value("contest").toObject().value("options").toArray();
    };
    const QJsonArray shown = options("session-a");
    // The right answer plus two wrong ones. This has to stop the test, since empty lists would
    // also compare equal in the loop below.
    ASSERT_EQ(shown.size(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(options("session-" + QString::number(i)), shown);

    // The wrong answer comes in first, so being earliest is not enough to win. " lina" then counts
    // as right despite its space and lower case, and beats the later exact "Lina".
    enter(h, id, "wrong", "Mara");
    enter(h, id, "first", " lina");
    enter(h, id, "second", "Lina");
    const auto drawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    EXPECT_EQ(drawn.json.value("winner").toObject().value("guestName").toString(), "Guest first");
    const auto again = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    EXPECT_EQ(again.json.value("winner").toObject().value("guestName").toString(), "Guest second");
    // Only the current winner is left out: the earliest right answer again.
    const auto third = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    EXPECT_EQ(third.json.value("winner").toObject().value("guestName").toString(), "Guest first");
}

TEST_F(SeededContests, BannedDevicesAreNeverDrawnAndVotesDecideTheRaffle)
{
    // b, the top voter, is banned once entered: while the ban holds, c, the next voter, wins.
    struct Case
    {
        const char *name;
        QJsonObject ban;
        qint64 expiredSecondsAgo; // > 0: the ban ran out that long before the draw
        const char *winner;
    };
    const Case cases[] = {
        {"permanent ban", {{"banType", "permanent"}}, 0, "Guest c"},
        {"temporary ban still running", {{"banType", "temp"}, {"durationMinutes", 60}}, 0, "Guest c"},
        {"temporary ban run out", {{"banType", "temp"}, {"durationMinutes", 60}}, 60, "Guest b"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new service per case keeps one case's ban and votes out of the next.
        ServiceHarness h(seeded(11));
        const auto dj = h.signIn("dj@example.com");
        h.createEvent(dj.accessToken, "e1");
        const QString id = create(h, dj.accessToken, {{"type", "voteRaffle"}});
        for (const char *who : {"a", "b", "c"})
            ASSERT_EQ(enter(h, id, who).status, 201);
        // b votes twice, c once.
        const qint64 r1 = h.guestRequest("e1", "device-x", "One").json.value("request").toObject().value("id").toInteger();
        const qint64 r2 = h.guestRequest("e1", "device-y", "Two").json.value("request").toObject().value("id").toInteger();
        // Two votes for b, one for c and none for a. The outcome thus hangs on the ban alone: b
        // wins if drawable, otherwise c, without a tie to settle.
        for (const auto &[request, who] : {std::pair{r1, "b"}, std::pair{r2, "b"}, std::pair{r1, "c"}}) {
            const auto voted = h.send("POST", QStringLiteral("/api/guest/events/e1/requests/%1/vote").arg(request),
                                      {{"deviceId", QStringLiteral("device-") + who}, {"sessionId", QStringLiteral("session-") + who}});
            ASSERT_EQ(voted.status / 100, 2) << voted.raw.toStdString();
        }
        QJsonObject ban = k.ban;
        ban.insert("deviceId", "device-b");
        ban.insert("reason", "spam");
        const auto banned = h.send("POST", "/api/moderation/bans", ban, dj.accessToken);
        ASSERT_EQ(banned.status / 100, 2) << banned.raw.toStdString();
        // Moves the stored end of the ban into the past instead of waiting out its 60 minutes. The
        // column holds seconds since the epoch, and the ban's own reply supplies the row id.
        if (k.expiredSecondsAgo > 0)
            h.service().database().exec("UPDATE bans SET expires_at = ? WHERE id = ?",
                                        {QDateTime::currentSecsSinceEpoch() - k.expiredSecondsAgo,
                                         banned.json.value("id").toInteger()});
        const auto drawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
        ASSERT_EQ(drawn.status, 200) << drawn.raw.toStdString();
        EXPECT_EQ(drawn.json.value("winner").toObject().value("guestName").toString().toStdString(), k.winner);
    }
}

TEST_F(SeededContests, APrizeIsRedeemedOnceWithTheDjPin)
{
    ServiceHarness h(seeded(3));
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1", "2580");
    // The console joins before the draw so that it is there to receive the winner event.
    LiveClient console(h.base());
    console.joinDj("e1", dj.accessToken);
    const QString id = create(h, dj.accessToken, {});
    enter(h, id, "a");
    const QString url = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken)
                            .json.value("winner").toObject().value("verifyUrl").toString();
    // Takes the event the draw caused, so the later wait needs a second one, sent on redeeming.
    ASSERT_TRUE(console.waitEvent("contest-winner").has_value());
    // The winner's link is absolute; cutting off the base leaves the path the harness requests
    // take.
    const QString path = url.mid(h.base().size());
    // Posts the PIN as a web form with an empty token, so the PIN is what decides.
    const auto redeem = [&](const QString &pin) {
        QUrlQuery form;
        form.addQueryItem("pin", pin);
        return h.request("POST", path, form.toString(QUrl::FullyEncoded).toUtf8(), {}, "application/x-www-form-urlencoded");
    };
    EXPECT_TRUE(h.get(path).raw.contains("data-redeemed=\"false\""));
    const auto wrong = redeem("0000");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(wrong.raw.contains("data-redeemed=\"false\""));
    const auto right = redeem("2580");
    EXPECT_EQ(right.status, 200);
    EXPECT_TRUE(right.raw.contains("data-redeemed=\"true\""));
    ASSERT_TRUE(console.waitEvent("contest-winner").has_value()); // the DJ's list reloads
    // The right PIN a second time is a conflict, not another success.
    EXPECT_EQ(redeem("2580").status, 409);
    const auto list = h.get("/api/dj/contests", dj.accessToken).json.value("contests").toArray();
    EXPECT_TRUE(list.at(0).toObject().value("winner").toObject().value("redeemed").toBool());

    // A new draw does not take a redeemed win back: it stays in the history,
    // its page keeps answering, and the next winner is someone else.
    enter(h, id, "b");
    // Guest a is left out as redeemed, so b is the one candidate and the result does not depend on
    // the seed.
    const auto redrawn = h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken);
    ASSERT_EQ(redrawn.status, 200) << redrawn.raw.toStdString();
    EXPECT_EQ(redrawn.json.value("winner").toObject().value("guestName").toString(), "Guest b");
    const auto page = h.get(path);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains("data-redeemed=\"true\"")) << page.raw.toStdString();
    const QJsonObject contest = h.get("/api/dj/contests", dj.accessToken).json.value("contests").toArray().at(0).toObject();
    const QJsonArray history = contest.value("winnersHistory").toArray();
    // The current winner, b, is reported under "winner" and is not counted in the history.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).toObject().value("guestName").toString(), "Guest a");
    EXPECT_TRUE(history.at(0).toObject().value("redeemed").toBool());
    EXPECT_EQ(contest.value("winner").toObject().value("guestName").toString(), "Guest b");
    // Nobody is left: the redeemed winner is not drawn again.
    EXPECT_EQ(h.request("POST", "/api/dj/contests/" + id + "/draw", "{}", dj.accessToken).status, 409);

    // Guessing is limited like every PIN of the event.
    int limited = 0;
    // Asks for at least one 429 without fixing at which attempt it starts. This runs last because
    // a limited PIN would get in the way of the 401, 200 and 409 checks above.
    for (int i = 0; i < 8; ++i)
        limited += redeem("9999").status == 429 ? 1 : 0;
    EXPECT_GT(limited, 0);
}

} // namespace
