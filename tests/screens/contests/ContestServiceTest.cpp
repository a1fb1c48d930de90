// The contest service: loads, list actions and live events against the
// stand-in web service, and the list model the contests screen binds to.

#include "ContestFixture.h"

#include "model/LocalizedString.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace jukora;
using namespace jukora::contests;
using namespace jukora::contests::test;

// Checks contest type parsing and texts, then how loads, local switches, live event payloads and
// list actions change the service's list, and last how the list model turns those changes into row
// signals. Contests made with makeContest live at the web service and reach the local list only
// through loadContests, while setContests and modifyContests write the local list directly.
// Requests are run to their end with QCoro::waitFor before contests(), find() or activeContestId()
// are read. The active contest is tracked beside the isActive flags, so the tests check both.
TEST(ContestTypeTexts, UnknownTypesBehaveAsTombolaAndTextsAreGermanKeys)
{
    EXPECT_EQ(contestTypeOf(u"trivia"), ContestType::trivia);
    EXPECT_EQ(contestTypeOf(u"bestMessage"), ContestType::bestMessage);
    // The match is exact: "Trivia" fails on its capital and "tombola " on its trailing blank, and
    // both end as tombola like an empty text.
    for (const char *unknown : {"", "Trivia", "quiz", "tombola "})
        EXPECT_EQ(contestTypeOf(QString::fromUtf8(unknown)), ContestType::tombola) << unknown;

    // The German table keeps the texts as they stand, en dashes included.
    const StringTables &tables = StringTables::bundled();
    QStringList names;
    QStringList guestTexts;
    for (ContestType type : kAllContestTypes) {
        names.append(displayName(type));
        guestTexts.append(guestText(type));
    }
    // Two types sharing a text would shrink the list to 4, so the size check proves five distinct
    // texts.
    names.removeDuplicates();
    guestTexts.removeDuplicates();
    EXPECT_EQ(names.size(), 5);
    EXPECT_EQ(guestTexts.size(), 5);
    // The lookup gives an optional, so a missing key compares unequal to the expected text and
    // fails there. fromUtf8 is needed because the keys hold umlauts and en dashes.
    const auto de = [&](const char *key) { return tables.text(QStringLiteral("de"), QString::fromUtf8(key)); };
    EXPECT_EQ(de("Vote für Songs – wer am meisten voted, gewinnt!"),
              QStringLiteral("Vote für Songs \u2013 wer am meisten voted, gewinnt!"));
    EXPECT_EQ(de("Schick dem DJ eine Nachricht – die beste gewinnt!"),
              QStringLiteral("Schick dem DJ eine Nachricht \u2013 die beste gewinnt!"));
    EXPECT_TRUE(tables.text(QStringLiteral("en"), QStringLiteral("Musikquiz")).has_value());
}

using ContestServiceTest = ContestFixture;

// A failed load must leave the list and the active contest of the last good load in place and only
// set the error, which the next good load clears.
TEST_F(ContestServiceTest, LoadPicksTheFirstActiveAndAFailureKeepsTheList)
{
    // Two more events, so that two contests can run at once.
    ASSERT_EQ(m_service.createEvent(m_token, QStringLiteral("evt-contests-2"), QStringLiteral("DJ"), QStringLiteral("Two")).status, 201);
    ASSERT_EQ(m_service.createEvent(m_token, QStringLiteral("evt-contests-3"), QStringLiteral("DJ"), QStringLiteral("Three")).status, 201);
    const QString c = makeContest(QStringLiteral("C"), QStringLiteral("tombola"), QStringLiteral("evt-contests-3"));
    const QString b = makeContest(QStringLiteral("B"), QStringLiteral("tombola"), QStringLiteral("evt-contests-2"));
    const QString a = makeContest(QStringLiteral("A"));
    // A is never activated, so a service that took the first entry without looking at isActive
    // would fail whenever A is listed first.
    activate(c);
    activate(b);

    QCoro::waitFor(m_contests->loadContests());
    const QStringList listed = ids(); // in the service's order
    // Compared as sets because the order is the service's own; the exact order stays in listed for
    // the check after the failed load.
    ASSERT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>({a, b, c}));
    // The first active one of the list, whichever of B and C that is.
    const QString firstActive = listed.indexOf(b) < listed.indexOf(c) ? b : c;
    ASSERT_TRUE(m_contests->activeContest().has_value());
    EXPECT_EQ(m_contests->activeContest()->id, firstActive);
    EXPECT_FALSE(m_contests->isLoading());
    EXPECT_TRUE(m_contests->errorMessage().isEmpty());

    // The bad bearer makes the load fail. isLoading has to drop on this path too, or the screen
    // would stay busy.
    m_app.tokens.bearer = QStringLiteral("not-a-token");
    QCoro::waitFor(m_contests->loadContests());
    EXPECT_EQ(ids(), listed);
    EXPECT_EQ(m_contests->activeContest()->id, firstActive);
    EXPECT_FALSE(m_contests->errorMessage().isEmpty());
    EXPECT_FALSE(m_contests->isLoading());

    m_app.tokens.bearer = m_token;
    // Set up while the error still stands, so the count covers only the recovering load. The
    // message has to change to empty at least once; further signals are allowed.
    QSignalSpy errors(m_contests.get(), &ContestService::errorMessageChanged);
    QCoro::waitFor(m_contests->loadContests());
    EXPECT_TRUE(m_contests->errorMessage().isEmpty());
    EXPECT_GE(errors.count(), 1);
}

// Starting a contest makes it the active one and leaves the others running. Stopping the active
// one leaves none: no other running contest moves up.
TEST_F(ContestServiceTest, LocalActiveStateBothWays)
{
    struct Case {
        const char *name;
        // The flags before the call; id and on are its arguments, and the After flags with active
        // are the expected result.
        bool aActive, bActive;
        QString id;
        bool on;
        bool aAfter, bAfter;
        QString active; // empty: none
    };
    // Second row traced: A and B both run, A is stopped, so the flags become false and true, yet
    // activeContestId is empty although B still runs.
    const Case cases[] = {
        {"start B while A runs", true, false, "B", true, false, true, "B"},
        {"stop A while B runs too", true, true, "A", false, false, true, ""},
        {"stop B, active was B", false, true, "B", false, false, false, ""},
    };
    for (const Case &k : cases) {
        // Replaces the whole list, so each row starts from its own state although the service
        // object is shared.
        m_contests->setContests({local("A", k.aActive), local("B", k.bActive)});
        m_contests->updateLocalActiveState(k.id, k.on);
        EXPECT_EQ(m_contests->contests()[0].isActive, k.aAfter) << k.name;
        EXPECT_EQ(m_contests->contests()[1].isActive, k.bAfter) << k.name;
        EXPECT_EQ(m_contests->activeContestId(), k.active) << k.name;
    }
}

// The two events treat gaps differently: an update without its fields falls back to defaults,
// while an entry without a usable count is dropped whole.
TEST_F(ContestServiceTest, LiveEventsReadTheirPayloadsStrictly)
{
    m_contests->setContests({local("A", true, 2), local("B", false, 1)});
    m_contests->handleContestUpdated({{"contestId", "B"}, {"isActive", true}, {"participationCount", 7}});
    EXPECT_TRUE(m_contests->contests()[0].isActive); // an activation elsewhere deactivates nothing
    EXPECT_EQ(m_contests->contests()[1].participationCount, 7);
    EXPECT_EQ(m_contests->activeContestId(), QStringLiteral("B"));

    m_contests->handleContestUpdated({{"contestId", "B"}}); // falls back to inactive with 0
    EXPECT_FALSE(m_contests->contests()[1].isActive);
    EXPECT_EQ(m_contests->contests()[1].participationCount, 0);
    // B was the active contest, so its fallback to inactive leaves none, even though A still runs.
    EXPECT_EQ(m_contests->activeContestId(), QString());

    // An entry for a running contest also makes it the active one: the id was empty before this
    // call and is A after it.
    m_contests->handleContestEntry({{"contestId", "A"}, {"count", 3}});
    EXPECT_EQ(m_contests->contests()[0].participationCount, 3);
    EXPECT_EQ(m_contests->activeContestId(), QStringLiteral("A")); // A is running
    m_contests->handleContestEntry({{"contestId", "B"}, {"count", 4}});
    EXPECT_EQ(m_contests->activeContestId(), QStringLiteral("A")); // B is not

    // Each payload breaks one rule: a count sent as text, no count, a fraction, no contestId. None
    // is converted or rounded, so A stays at 3.
    for (const QJsonObject &ignored : {QJsonObject {{"contestId", "A"}, {"count", "9"}}, QJsonObject {{"contestId", "A"}},
                                       QJsonObject {{"contestId", "A"}, {"count", 2.5}}, QJsonObject {{"count", 9}}})
        m_contests->handleContestEntry(ignored);
    EXPECT_EQ(m_contests->contests()[0].participationCount, 3);
    // A numeric contestId matches nothing. Had the event reached A, the absent participationCount
    // would have fallen back to 0, which the unchanged 3 rules out.
    m_contests->handleContestUpdated({{"contestId", 5}, {"isActive", true}});
    EXPECT_EQ(m_contests->contests()[0].participationCount, 3);
}

TEST_F(ContestServiceTest, DuplicateDeleteAndRenameKeepTheRestOfTheRecord)
{
    const QString b = makeContest(QStringLiteral("B"), QStringLiteral("trivia"));
    const QString a = makeContest(QStringLiteral("A"));
    QCoro::waitFor(m_contests->loadContests());
    const QStringList listed = ids();
    ASSERT_EQ(listed.size(), 2);

    const auto copy = QCoro::waitFor(m_contests->duplicate(b));
    ASSERT_TRUE(copy.ok()) << copy.failure().logText().toStdString();
    // The copy goes in front without a reload and the others keep their order: {x, y} becomes
    // {copy, x, y}.
    EXPECT_EQ(ids(), QStringList {copy->id} + listed);

    // Three separate changes to one record; each must keep what the ones before it stored.
    ASSERT_TRUE(QCoro::waitFor(m_contests->rename(b, QStringLiteral("Quiz!"))).ok());
    ASSERT_TRUE(QCoro::waitFor(m_contests->updateNotifyAllOnWin(b, true)).ok());
    ContestDesign dark;
    dark.backgroundStyle = AdBackground::dark();
    ASSERT_TRUE(QCoro::waitFor(m_contests->saveDesign(dark, b)).ok());
    const ContestDTO *quiz = m_contests->find(b);
    EXPECT_EQ(quiz->title, QStringLiteral("Quiz!"));
    EXPECT_TRUE(quiz->notifyAllOnWin);
    EXPECT_EQ(quiz->design, dark);
    // No call above sets the answers. They date from the contest's creation, so a change that
    // rebuilt the record from only its own field would lose them.
    EXPECT_EQ(quiz->triviaAnswer, QStringLiteral("Lina"));
    EXPECT_EQ(quiz->triviaWrongAnswers, QStringList({QStringLiteral("Mara"), QStringLiteral("Ola")}));
    // The web service kept the same.
    QCoro::waitFor(m_contests->loadContests());
    EXPECT_EQ(m_contests->find(b)->design, dark);
    EXPECT_EQ(m_contests->find(b)->title, QStringLiteral("Quiz!"));

    // Made active first, so that the removal also has to clear the active contest.
    activate(a);
    QCoro::waitFor(m_contests->loadContests());
    ASSERT_EQ(m_contests->activeContestId(), a);
    // Taken just before the removal; the expected list is this one without a, which checks the
    // order of the rest too.
    const QStringList beforeDelete = ids();
    ASSERT_TRUE(QCoro::waitFor(m_contests->remove(a)).ok());
    QStringList afterDelete = beforeDelete;
    afterDelete.removeAll(a);
    EXPECT_EQ(ids(), afterDelete);
    EXPECT_FALSE(m_contests->activeContest().has_value());

    // A refused request changes nothing here.
    const auto missing = QCoro::waitFor(m_contests->rename(QStringLiteral("no-such-contest"), QStringLiteral("X")));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(ids(), afterDelete);
}

// Renaming a demo contest or deleting from its history succeeds on the local list alone,
// duplicating one is refused, and none of the three may send a request for it.
TEST_F(ContestServiceTest, DemoContestsStayLocal)
{
    ContestDTO demo = local(QStringLiteral("demo-contest-1"));
    ContestWinnerHistoryDTO h;
    h.redeemed = true;
    QList<ContestWinnerHistoryDTO> history;
    for (const char *id : {"h1", "h2", "h3"}) {
        h.id = QString::fromLatin1(id);
        history.append(h);
    }
    demo.winnersHistory = history;
    const QString real = makeContest(QStringLiteral("Real"));
    // Put in before the load, which has to bring in the real contest and still keep this one in
    // front.
    m_contests->modifyContests([&](QList<ContestDTO> &list) { list.prepend(demo); });
    QCoro::waitFor(m_contests->loadContests()); // demo contests survive a reload
    ASSERT_EQ(ids(), QStringList({QStringLiteral("demo-contest-1"), real}));

    // Cleared so that the loop at the end sees only requests sent by the demo actions below.
    m_service.service().journal().clear();
    // The middle one of three goes, so the result shows both that the right entry was hit and that
    // h1 and h3 keep their order.
    ASSERT_TRUE(QCoro::waitFor(m_contests->deleteHistoryEntry(QStringLiteral("demo-contest-1"), QStringLiteral("h2"))).ok());
    QStringList left;
    for (const auto &entry : *m_contests->contests().first().winnersHistory)
        left.append(entry.id);
    EXPECT_EQ(left, QStringList({QStringLiteral("h1"), QStringLiteral("h3")}));
    ASSERT_TRUE(QCoro::waitFor(m_contests->rename(QStringLiteral("demo-contest-1"), QStringLiteral("Neu"))).ok());
    EXPECT_FALSE(QCoro::waitFor(m_contests->duplicate(QStringLiteral("demo-contest-1"))).ok());
    for (const auto &e : m_service.service().journal().entries())
        EXPECT_FALSE(e.path.contains(QLatin1String("demo-contest"))) << e.path.toStdString();
}

TEST(ContestListModelTest, OneEntryChangesOneRowNeverAReset)
{
    webservice::APIClient client;
    ContestService service(client);
    ContestListModel model;
    model.follow(&service);
    // Checks the model's signals and indexes on every change from here on; Fatal aborts the test
    // program at the first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto make = [](const char *id, bool active = false) {
        ContestDTO c;
        c.id = QString::fromLatin1(id);
        c.type = QStringLiteral("tombola");
        c.title = c.id;
        c.isActive = active;
        return c;
    };
    service.setContests({make("a"), make("b", true), make("c")});
    ASSERT_EQ(model.rowCount(), 3);

    // The spies start after the first fill, so its signals are not counted below.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    service.handleContestEntry({{"contestId", "b"}, {"count", 12}});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    // Only the number and the blank are compared, as the word after them depends on the interface
    // language.
    EXPECT_EQ(model.data(model.index(1), ContestListModel::CountTextRole).toString().left(3), QStringLiteral("12 "));
    service.handleContestEntry({{"contestId", "b"}, {"count", 12}}); // the same count: nothing to redraw
    EXPECT_EQ(changed.count(), 1);

    service.insertFront(make("new"));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.data(model.index(0), ContestListModel::IdRole).toString(), QStringLiteral("new"));
    // The rows are new, a, b, c by now, so index 2 is b. One removal leaves new, a, c.
    service.modifyContests([](QList<ContestDTO> &list) { list.removeAt(2); });
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(reset.count(), 0);

    // From new, a, c to c, a: the kept rows swap places, which removals alone cannot express, so
    // one reset is expected here.
    service.setContests({make("c"), make("a")}); // another order: rebuilt
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.data(model.index(0), ContestListModel::IdRole).toString(), QStringLiteral("c"));
}
