// The list models' base: what setRows tells the views for each kind of
// change, watched by QAbstractItemModelTester, and the data guard.

#include "ui/RowListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The id tells which row it is, the value is a field that may change. Equality compares both, so
// a:0 and a:7 are the same row with changed content.
struct Item {
    QString id;
    int value = 0;
    bool operator==(const Item &) const = default;
};

class ItemModel : public jukora::ui::RowListModel<Item> {
public:
    using RowListModel::RowListModel;

protected:
    // The display text depends on the row's content alone, while the user role gives back the
    // row's index, which lets a test see what place the model passed in.
    QVariant rowData(const Item &row, int rowIndex, int role) const override
    {
        if (role == Qt::DisplayRole)
            return row.id + u':' + QString::number(row.value);
        return role == Qt::UserRole ? QVariant(rowIndex) : QVariant();
    }
    QString rowKey(const Item &row) const override { return row.id; }
};

// Makes one row per character, all with the same value: "abc" gives a:0, b:0 and c:0, and an empty
// text gives no rows. A repeated character would give two rows with one key.
QList<Item> items(const char *ids, int value = 0)
{
    QList<Item> out;
    for (const char *c = ids; *c; ++c)
        out.append({QString(QLatin1Char(*c)), value});
    return out;
}

// Reads through data() as a view would, not from the stored rows, so it also covers the path from
// index to row.
QStringList shown(const ItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), Qt::DisplayRole).toString();
    return out;
}

} // namespace

TEST(RowListModel, SetRowsChangesOnlyWhatChanged)
{
    struct Case {
        const char *name;
        QList<Item> before;
        QList<Item> after;
        int changed;   // dataChanged signals
        int inserted;  // rowsInserted signals
        int removed;   // rowsRemoved signals
        int resets;
        int counts;    // countChanged signals
    };
    // The expected numbers count signals, not rows: c, d and e added at the end are one insert of
    // a range. Keys only added or only removed are reported in place; a new order, or keys both
    // going and coming, is a reset. The count signal depends on the size alone, so "abc" to "cab"
    // resets without it, while "abcd" to "xbc" resets and sends it once, for 4 to 3.
    QList<Item> oneChanged = items("abc");
    oneChanged[1].value = 7;
    QList<Item> prependedAndChanged = items("xabc");
    prependedAndChanged[3].value = 5;
    const Case cases[] = {
        {"the same rows", items("abc"), items("abc"), 0, 0, 0, 0, 0},
        {"one row's fields", items("abc"), oneChanged, 1, 0, 0, 0, 0},
        {"one in front, another changed", items("abc"), prependedAndChanged, 1, 1, 0, 0, 1},
        {"several at the end", items("ab"), items("abcde"), 0, 1, 0, 0, 1},
        {"into an empty list", {}, items("ab"), 0, 1, 0, 0, 1},
        {"one from the middle", items("abcd"), items("abd"), 0, 0, 1, 0, 1},
        {"all of them", items("abc"), {}, 0, 0, 1, 0, 1},
        {"another order", items("abc"), items("cab"), 0, 0, 0, 1, 0},
        {"one out, one in", items("abc"), items("abx"), 0, 0, 0, 1, 0},
        {"out and in elsewhere", items("abcd"), items("xbc"), 0, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ItemModel model;
        model.setRows(c.before);
        // The tester and the spies are attached after the first rows are set, so only the second
        // setRows is checked and counted. Fatal mode ends the run at the first inconsistent
        // signal.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &jukora::ui::CountedListModel::countChanged);
        model.setRows(c.after);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(changed.count(), c.changed);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(resets.count(), c.resets);
        EXPECT_EQ(counts.count(), c.counts);
        EXPECT_EQ(model.property("count").toInt(), c.after.size());
    }
}

TEST(RowListModel, ChangedRowsAndInsertedRangeAreTheRightOnes)
{
    ItemModel model;
    model.setRows(items("abc"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Two rows come in at 2 and 3 while c moves from row 2 to row 4 and gets a new value. The
    // insert's arguments are the parent, the first and the last row, the last included. The
    // changed row must be named by its new place, 4.
    QList<Item> next = items("abxyc");
    next[4].value = 9;
    model.setRows(next);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 2);
    EXPECT_EQ(inserted.first().at(2).toInt(), 3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 4);
    EXPECT_EQ(shown(model), (QStringList {"a:0", "b:0", "x:0", "y:0", "c:9"}));
}

TEST(RowListModel, DataOutsideTheRowsIsEmpty)
{
    ItemModel model;
    model.setRows(items("ab"));
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // With two rows, index 2 is one past the end.
    EXPECT_FALSE(model.data(model.index(2), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.rowCount(model.index(0)), 0); // a row has no children
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole).toInt(), 1);
}

TEST(RowListModel, RowsThatShowTheirPlaceAreReadAgainWhenRowsMove)
{
    // A rank shown in each row would stay stale after an insert in front.
    class RankedModel : public ItemModel {
    public:
        using ItemModel::ItemModel;

    protected:
        // With this on, an insert in front resets the model, because the rows behind it show
        // another place although their own fields are equal.
        bool rowsShowTheirPlace() const override { return true; }
    };
    RankedModel model;
    model.setRows(items("ab"));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRows(items("xab"));
    EXPECT_EQ(resets.count(), 1);
    // The keys and their order are as before and only b's value differs, so one dataChanged is
    // enough and the reset count stays at 1.
    QList<Item> next = items("xab");
    next[2].value = 3;
    model.setRows(next); // the same places: in place
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(2), Qt::UserRole).toInt(), 2);
}

TEST(RowListModel, RowsThatMoveIntoPlaceKeepTheirIdentityInANewOrder)
{
    // A delegate with an open menu follows its row instead of being made anew.
    class MovingModel : public ItemModel {
    public:
        using ItemModel::ItemModel;

    protected:
        // With this on, the changes that reset the plain model must be told as moves, inserts and
        // removals, which keep persistent indexes alive.
        bool rowsMoveIntoPlace() const override { return true; }
    };
    struct Case {
        const char *name;
        QList<Item> before;
        QList<Item> after;
    };
    // Both at once: a and d change places and c moves up, while b stays at row 1 with a new value.
    // A changed field must not make b count as a different row.
    QList<Item> reorderedAndChanged = items("dbca");
    reorderedAndChanged[1].value = 4;
    const Case cases[] = {
        {"another order", items("abc"), items("cab")},
        {"one out, one in", items("abc"), items("abx")},
        {"out and in elsewhere", items("abcd"), items("xbc")},
        {"new order and a changed row", items("abcd"), reorderedAndChanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MovingModel model;
        model.setRows(c.before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Row 1 is b in each starting list, and b is in each resulting list too. The index must
        // therefore stay valid and follow b, for instance from row 1 to row 2 when "abc" becomes
        // "cab". Removing b and inserting it again would leave the rows right but the index
        // invalid.
        const QPersistentModelIndex b(model.index(1));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &jukora::ui::CountedListModel::countChanged);
        model.setRows(c.after);
        EXPECT_EQ(model.rows(), c.after);
        EXPECT_EQ(resets.count(), 0);
        // Only "abcd" to "xbc" changes the size, from 4 to 3; however many steps that takes, the
        // count is reported once.
        EXPECT_EQ(counts.count(), c.before.size() == c.after.size() ? 0 : 1);
        ASSERT_TRUE(b.isValid());
        EXPECT_EQ(model.rows().at(b.row()).id, QStringLiteral("b"));
    }
}
