// Lists the DJ acts on while they change: held rows stay where they are while
// the pointer is over the list, and a press acts on the row it began on, once.

#include "ui/ListHold.h"
#include "ui/RowListModel.h"

#include "Waits.h"

#include <QAbstractItemModelTester>
#include <QCursor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using jukora::ui::CountedListModel;
using jukora::ui::ListHold;

namespace {

struct HeldItem {
    QString id;
    int value = 0;
    bool operator==(const HeldItem &) const = default;
};

class HeldModel : public jukora::ui::RowListModel<HeldItem> {
public:
    explicit HeldModel(bool ranked = false)
        : m_ranked(ranked)
    {
    }

protected:
    QVariant rowData(const HeldItem &row, int rowIndex, int role) const override
    {
        if (role == Qt::DisplayRole)
            return row.id + u':' + QString::number(row.value);
        return role == Qt::UserRole ? QVariant(rowIndex) : QVariant();
    }
    QString rowKey(const HeldItem &row) const override { return row.id; }
    bool rowsShowTheirPlace() const override { return m_ranked; }

private:
    bool m_ranked;
};

QList<HeldItem> heldItems(const char *ids, int value = 0)
{
    QList<HeldItem> out;
    for (const char *c = ids; *c; ++c)
        out.append({QString(QLatin1Char(*c)), value});
    return out;
}

// The rows as shown, a row that left marked with a trailing "-".
QString shownHeld(const HeldModel &model)
{
    QString out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out += model.rows().at(row).id;
        if (model.data(model.index(row), CountedListModel::kRowLeftRole).toBool())
            out += u'-';
    }
    return out;
}

} // namespace

// Held, rows keep their places whatever arrives: a confirmed request stays
// (left) where it was, a new one comes in after the last row, a new order
// waits; released, the list takes the rows it was given last. Plain and ranked
// lists alike, with no reset and no move while held (a reset would make the
// row under the pointer anew in the middle of a press).
TEST(ListHold, HeldRowsStayInPlaceUntilReleased)
{
    for (const bool ranked : {false, true}) {
        SCOPED_TRACE(ranked ? "ranked" : "plain");
        HeldModel model(ranked);
        model.setRows(heldItems("abc"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setHeld(true);

        model.setRows(heldItems("bcd"));     // a went, d came
        EXPECT_EQ(shownHeld(model), QStringLiteral("a-bcd"));
        EXPECT_EQ(changed.count(), 1);   // a's mark
        model.setRows(heldItems("dcb", 5));  // a new order and new values
        EXPECT_EQ(shownHeld(model), QStringLiteral("a-bcd"));
        EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("b:5"));
        model.setRows(heldItems("ab"));      // a is back, c and d went
        EXPECT_EQ(shownHeld(model), QStringLiteral("abc-d-"));
        EXPECT_EQ(resets.count() + removed.count() + moved.count(), 0);

        model.setHeld(false);
        EXPECT_EQ(shownHeld(model), QStringLiteral("ab"));
        model.setRows(heldItems("ba"));      // released, a new order shows at once
        EXPECT_EQ(shownHeld(model), QStringLiteral("ba"));
    }
}

// The hold follows the pointer onto the list it was given; another list, or
// the hold's end, releases the one it held.
TEST(ListHold, HoldsTheListItIsGiven)
{
    HeldModel first;
    HeldModel second;
    first.setRows(heldItems("ab"));
    {
        qint64 nowMs = 0;
        ListHold hold([&nowMs] { return nowMs; }, nullptr);
        hold.setRows(&first);
        EXPECT_FALSE(first.isHeld()); // until the pointer comes
        hold.setHovered(true);
        EXPECT_TRUE(first.isHeld());
        first.setRows(heldItems("b"));
        EXPECT_EQ(shownHeld(first), QStringLiteral("a-b"));
        hold.setRows(&second);
        EXPECT_FALSE(first.isHeld());
        EXPECT_EQ(shownHeld(first), QStringLiteral("b"));
        EXPECT_TRUE(second.isHeld());
        hold.setHovered(false); // the pointer is nowhere near: the hold ends in a moment
        nowMs = ListHold::kLeaveGraceMs;
        hold.checkPointer();
        EXPECT_FALSE(second.isHeld());
        hold.setHovered(true);
    }
    EXPECT_FALSE(second.isHeld());
}

// A press acts on the row it began on, and a double-click acts once: its
// second press does nothing, on the same row or on a row that came to the
// place of the first since.
TEST(ListHold, APressActsOnTheRowItBeganOnOnce)
{
    struct Press {
        const char *key;
        int place;
        qint64 atMs;
        const char *clickedKey; // the row whose button sends the click
        bool acts;
    };
    struct Case {
        const char *name;
        QList<Press> presses;
    };
    const Case cases[] = {
        {"a single press", {{"A", 0, 0, "A", true}}},
        {"released on another row", {{"A", 0, 0, "B", false}}},
        {"double-click on one row", {{"A", 0, 0, "A", true}, {"A", 0, 200, "A", false}}},
        {"double-click on a row that took the place", {{"A", 0, 0, "A", true}, {"B", 0, 200, "B", false}}},
        {"double-click after the row moved", {{"A", 0, 0, "A", true}, {"A", 1, 200, "A", false}}},
        {"another row elsewhere at once", {{"A", 0, 0, "A", true}, {"C", 2, 100, "C", true}}},
        {"the same place after the interval", {{"A", 0, 0, "A", true}, {"B", 0, 400, "B", true}}},
        {"after a press that did not act", {{"A", 0, 0, "B", false}, {"A", 0, 100, "A", true}}},
        {"a triple click acts twice", {{"A", 0, 0, "A", true}, {"A", 0, 200, "A", false}, {"A", 0, 450, "A", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 nowMs = 0;
        ListHold hold([&nowMs] { return nowMs; }, nullptr);
        hold.setDoubleClickInterval(400);
        for (const Press &press : c.presses) {
            nowMs = press.atMs;
            hold.pressed(QString::fromLatin1(press.key), press.place);
            EXPECT_EQ(hold.acts(QString::fromLatin1(press.clickedKey)), press.acts) << press.atMs;
        }
    }
    // A click no press began (the keyboard) acts; a press acts only once.
    ListHold hold;
    EXPECT_TRUE(hold.acts(QStringLiteral("A")));
    hold.pressed(QStringLiteral("A"), 0);
    EXPECT_TRUE(hold.acts(QStringLiteral("A")));
}

// The hold follows where the pointer is, not only its hover: a notice or
// another window passing over the list ends the hover while the pointer rests
// on the list, and the rows stay where they are. The hold ends a moment after
// the pointer was seen outside (the poll finds it there also when no hover
// event says so), or when the list is no longer shown.
TEST(ListHold, HoldsWhileThePointerIsOverTheListWhateverPassesOverIt)
{
    QQuickWindow window;
    window.setGeometry(100, 100, 300, 400);
    QQuickItem list(window.contentItem());
    list.setSize(QSizeF(300, 300)); // the rest of the window is not the list
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint onList = window.mapToGlobal(QPoint(150, 150));
    const QPoint belowList = window.mapToGlobal(QPoint(150, 350));

    enum class Step { hover, hoverEnds, pointerOff, poll, hideList };
    struct Act {
        Step step;
        qint64 atMs;
        bool held;
    };
    struct Case {
        const char *name;
        QList<Act> acts;
    };
    const Case cases[] = {
        {"a notice passes over the resting pointer",
         {{Step::hover, 0, true},
          {Step::hoverEnds, 10, true},
          {Step::poll, 600, true},
          {Step::poll, 60'000, true},
          {Step::hover, 60'100, true}}},
        {"the pointer leaves",
         {{Step::hover, 0, true},
          {Step::pointerOff, 10, true},
          {Step::hoverEnds, 10, true},
          {Step::poll, 509, true},
          {Step::poll, 510, false},
          {Step::poll, 5'000, false}}},
        {"the pointer leaves and comes back within the moment",
         {{Step::hover, 0, true},
          {Step::pointerOff, 10, true},
          {Step::hoverEnds, 10, true},
          {Step::poll, 400, true},
          {Step::hover, 450, true},
          {Step::pointerOff, 900, true},
          {Step::hoverEnds, 900, true},
          {Step::poll, 1'399, true},
          {Step::poll, 1'400, false}}},
        {"the pointer leaves under the notice, with no hover event",
         {{Step::hover, 0, true},
          {Step::hoverEnds, 10, true},
          {Step::poll, 300, true},
          {Step::pointerOff, 350, true},
          {Step::poll, 400, true},
          {Step::poll, 899, true},
          {Step::poll, 900, false}}},
        {"the list is no longer shown",
         {{Step::hover, 0, true},
          {Step::hoverEnds, 10, true},
          {Step::hideList, 20, true},
          {Step::poll, 519, true},
          {Step::poll, 520, false}}},
    };
    HeldModel model;
    model.setRows(heldItems("abc"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 nowMs = 0;
        QCursor::setPos(onList);
        list.setVisible(true);
        ListHold hold([&nowMs] { return nowMs; }, nullptr);
        hold.setRows(&model);
        hold.setArea(&list);
        for (const Act &act : c.acts) {
            nowMs = act.atMs;
            switch (act.step) {
            case Step::hover:
                hold.setHovered(true);
                break;
            case Step::hoverEnds:
                hold.setHovered(false);
                break;
            case Step::pointerOff:
                QCursor::setPos(belowList);
                break;
            case Step::poll:
                hold.checkPointer();
                break;
            case Step::hideList:
                list.setVisible(false);
                hold.checkPointer();
                break;
            }
            EXPECT_EQ(hold.held(), act.held) << act.atMs;
            EXPECT_EQ(model.isHeld(), act.held) << act.atMs;
        }
    }
}

// A press on a place whose row changed just before acts on nothing and
// flashes that row: the DJ aimed at the row that was there. A place whose
// row stayed (rows changed below it, or a value changed in place) takes the
// press at once, and a moved place takes it again once the moment is over.
TEST(ListHold, APressOnARowThatJustCameUnderThePointerActsOnNothing)
{
    struct Case {
        const char *name;
        QList<const char *> lists; // the first before the hold sees it, the last when the press comes
        int place;
        qint64 pressAfterMs;
        bool acts;
    };
    const Case cases[] = {
        {"a row came in above", {"bc", "abc"}, 1, 0, false},
        {"a row came in above, a moment later", {"bc", "abc"}, 1, 399, false},
        {"a row came in above, after the moment", {"bc", "abc"}, 1, 400, true},
        {"the row above left", {"abc", "bc"}, 0, 100, false},
        {"a new order", {"abc", "cba"}, 0, 100, false},
        {"a row came in below", {"ab", "abc"}, 1, 0, true},
        {"the row that came in below", {"ab", "abc"}, 2, 0, true},
        {"the row that came in below after another", {"ab", "abc", "abcd"}, 3, 0, true},
        {"a row left below", {"abc", "ab"}, 0, 0, true},
        {"values changed in place", {"abc", "abc"}, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 nowMs = 1'000;
        HeldModel model;
        model.setRows(heldItems(c.lists.first()));
        ListHold hold([&nowMs] { return nowMs; }, nullptr);
        hold.setRows(&model);
        QSignalSpy refused(&hold, &ListHold::pressRefused);
        for (const char *list : c.lists.mid(1))
            model.setRows(heldItems(list, 7));
        nowMs += c.pressAfterMs;
        const QString key = model.rows().at(c.place).id;
        hold.pressed(key, c.place);
        EXPECT_EQ(hold.acts(key), c.acts);
        EXPECT_EQ(refused.count(), c.acts ? 0 : 1);
        if (!c.acts && !refused.isEmpty())
            EXPECT_EQ(refused.first().first().toString(), key);
    }
}

// Nothing but the poll tells the hold that the pointer left while the hover
// events are silent: on the real clock the hold lets go by itself, a moment
// after the pointer went, and holds again when the hover comes back.
TEST(ListHold, ThePollLetsGoOnceThePointerHasGone)
{
    QQuickWindow window;
    window.setGeometry(100, 100, 300, 400);
    QQuickItem list(window.contentItem());
    list.setSize(QSizeF(300, 300));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    HeldModel model;
    model.setRows(heldItems("abc"));
    ListHold hold;
    hold.setRows(&model);
    hold.setArea(&list);
    QCursor::setPos(window.mapToGlobal(QPoint(150, 150)));
    hold.setHovered(true);
    hold.setHovered(false); // a notice came over the resting pointer
    ASSERT_TRUE(hold.held());
    QCursor::setPos(window.mapToGlobal(QPoint(150, 350)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hold.held(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(model.isHeld());
    hold.setHovered(true);
    EXPECT_TRUE(hold.held());
}
