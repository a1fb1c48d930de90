// Live counts end to end: the stand-in's "contest-updated" and
// "contest-entry" reach the contest service through the live channel and
// AppStore, and change only the row of their contest.

#include "StandInAppStoreTest.h"

#include "promotions/ContestService.h"
#include "screens/contests/ContestRows.h"

#include "live/AppStore.h"
#include "platform/Log.h"
#include "Waits.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::contests;

namespace {

constexpr auto kEvent = "contests-live";

} // namespace

class ContestLiveTest : public live::test::StandInAppStoreTest {
protected:
    void SetUp() override
    {
        // The settings name the event before anything signs in. The event is then created under
        // the same id, and the token is read last because it exists only after the sign-in.
        ASSERT_TRUE(startService(false, [](AppSettings &s) {
            s.activeEventId = QString::fromLatin1(kEvent);
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
        }));
        ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
        ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(kEvent), QStringLiteral("DJ Live"), QStringLiteral("Party")));
        // A missing token becomes an empty string, which the next line turns into a failure here
        // instead of a refused request later.
        m_token = m_auth.accessToken().value_or(QString());
        ASSERT_FALSE(m_token.isEmpty());
    }

    QString makeContest(const QString &title)
    {
        const auto reply = m_service.call("POST", QStringLiteral("/api/dj/contests"),
                                          {{"type", "tombola"}, {"title", title}, {"prize", "1x Cocktail"}, {"description", ""},
                                           {"emoji", "🎁"}, {"notifyAllOnWin", false}, {"eventId", kEvent}},
                                          m_token);
        EXPECT_EQ(reply.status, 201) << reply.raw.toStdString();
        return reply.json.value("contest").toObject().value("id").toString();
    }

    void enter(const QString &contestId, const QString &name)
    {
        const auto reply = m_service.guestPost(QString::fromLatin1(kEvent), QStringLiteral("contests/%1/enter").arg(contestId),
                                               {{"deviceId", "device-" + name}, {"sessionId", "session-" + name},
                                                {"guestName", name}});
        // In a void helper this ends the helper only; the test goes on to its own wait.
        ASSERT_EQ(reply.status, 201) << reply.raw.toStdString();
    }

    live::test::FakeDJManager m_dj;
    QString m_token;
};

TEST_F(ContestLiveTest, GuestEntriesCountInTheirOwnRowOverTheLiveChannel)
{
    ContestService contests(m_client);
    // Declared after the contest service it refers to, so it is destroyed first.
    live::AppStore store(live::AppStoreServices {m_events, m_auth, m_notifier, m_dj, m_cdj, m_cdjLog, contests, m_ads,
                                                 m_overlay, m_preferences.store(), m_settings, nullptr});
    // The second contest shows a count that lands in the wrong row: it has to stay at 0 to the
    // end.
    const QString quiet = makeContest(QStringLiteral("Quiet"));
    const QString id = makeContest(QStringLiteral("Tombola"));
    QCoro::waitFor(contests.loadContests());
    ASSERT_EQ(contests.contests().size(), 2);
    // The row is looked up, not assumed, so the test does not depend on how the service orders the
    // list.
    const int row = contests.contests().at(0).id == id ? 0 : 1;

    // Starts before the connection, so the log line about the join cannot slip by unseen. Without
    // waiting for it, the activation below could happen before anyone listens.
    log::Capture capture;
    QCoro::waitFor(store.session()->connectToEvent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.contains(QStringLiteral("DJ console joined event contests-live")); }, jukora::test::kGiveUpMs));

    // Started elsewhere (the web console): the list learns it live.
    ASSERT_EQ(m_service.call("PATCH", QStringLiteral("/api/dj/contests/%1/activate").arg(id), {}, m_token).status / 100, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contests.activeContestId() == id; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(contests.find(id)->isActive);

    // Attached after the load and the activation, so the spies see what the two entries cause and
    // nothing from the setup.
    ContestListModel rows;
    rows.follow(&contests);
    // Checks the model's own consistency at each signal and aborts on a broken rule.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    enter(id, QStringLiteral("Anna"));
    // Ben enters once Anna's count has arrived. Two entries sent together could show up as one
    // step from 0 to 2, and the signal count below would not be certain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contests.find(id)->participationCount == 1; }, jukora::test::kGiveUpMs));
    enter(id, QStringLiteral("Ben"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contests.find(id)->participationCount == 2; }, jukora::test::kGiveUpMs));

    // One change per entry: 0 to 1 for Anna, 1 to 2 for Ben.
    ASSERT_EQ(changed.count(), 2);
    // The first two arguments are the top left and bottom right index. Both in the same row means
    // that no neighbour was reported as changed.
    for (const QList<QVariant> &signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().row(), row);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), row);
    }
    // A reset or an insert would show the right numbers too, but would cost a view its selection
    // or scroll position.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(contests.find(quiet)->participationCount, 0);
    // The active contest has to carry the live count as well, not a state from before the entries.
    ASSERT_TRUE(contests.activeContest());
    EXPECT_EQ(contests.activeContest()->participationCount, 2);
}
