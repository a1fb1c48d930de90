// Lists the DJ acts on while they change: held rows stay where they are while
// the pointer is over the list, and a press acts on the row it began on, once.

#include "ui/ListHold.h"
#include "ui/RowListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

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
        ListHold hold;
        hold.setRows(&first);
        EXPECT_FALSE(first.isHeld()); // until the pointer comes
        hold.setHeld(true);
        EXPECT_TRUE(first.isHeld());
        first.setRows(heldItems("b"));
        EXPECT_EQ(shownHeld(first), QStringLiteral("a-b"));
        hold.setRows(&second);
        EXPECT_FALSE(first.isHeld());
        EXPECT_EQ(shownHeld(first), QStringLiteral("b"));
        EXPECT_TRUE(second.isHeld());
        hold.setHeld(false);
        EXPECT_FALSE(second.isHeld());
        hold.setHeld(true);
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
        ListHold hold;
        hold.setDoubleClickInterval(400);
        for (const Press &press : c.presses) {
            hold.pressedAt(QString::fromLatin1(press.key), press.place, press.atMs);
            EXPECT_EQ(hold.acts(QString::fromLatin1(press.clickedKey)), press.acts) << press.atMs;
        }
    }
    // A click no press began (the keyboard) acts; a press acts only once.
    ListHold hold;
    EXPECT_TRUE(hold.acts(QStringLiteral("A")));
    hold.pressedAt(QStringLiteral("A"), 0, 0);
    EXPECT_TRUE(hold.acts(QStringLiteral("A")));
}
