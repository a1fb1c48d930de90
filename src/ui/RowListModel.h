#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace jukora::ui {

// A flat list model whose layouts choose between the list and its empty state
// by `count`.
class CountedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged) // rows shown

public:
    // Whether a row left the list while it was held ("rowLeft"): its layout
    // dims it and takes no press. A model whose list may be held names the
    // role (`withRowLeftRole`).
    static constexpr int kRowLeftRole = Qt::UserRole + 0x100;
    static QHash<int, QByteArray> withRowLeftRole(QHash<int, QByteArray> names)
    {
        names.insert(kRowLeftRole, QByteArrayLiteral("rowLeft"));
        return names;
    }

    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex &parent = {}) const final { return parent.isValid() ? 0 : count(); }

    // While held (the pointer is over the list) no shown row moves: see
    // RowListModel. Released, the list takes the rows it was last given. A
    // list that changes only by the DJ's own hand keeps the flag alone.
    bool isHeld() const { return m_held; }
    virtual void setHeld(bool held)
    {
        if (m_held == held)
            return;
        m_held = held;
        Q_EMIT heldChanged();
    }
    // What names the row at `row` across lists (none when the model names no rows).
    virtual QVariant keyAt(int row) const
    {
        Q_UNUSED(row);
        return {};
    }

Q_SIGNALS:
    void countChanged();
    // The list was held or let go: what waited for the pointer to leave may change now.
    void heldChanged();

protected:
    bool m_held = false;

    // Replaces the data in one reset (`apply` changes it); `countChanged`
    // follows when the count moved.
    template <typename Apply>
    void resetRows(Apply &&apply)
    {
        const int before = count();
        beginResetModel();
        std::forward<Apply>(apply)();
        endResetModel();
        if (before != count())
            Q_EMIT countChanged();
    }
};

// The list model of rows kept by value. A subclass says what a row shows for
// a role (`rowData`) and, for `setRows`, which key names a row (`rowKey`).
//
// `setRows` changes what changed and no more: rows whose key stayed in its
// place change in place (`dataChanged`, only where the row differs); rows
// added at one place are inserted there, rows gone from one place removed;
// anything else (a new order, rows added and removed at once) resets the list.
// A model whose rows show their place (a rank, a row index) resets whenever
// rows move, so every row reads its place again. A model whose delegates keep
// state of their own (an open context menu) moves its rows instead of a reset:
// gone rows are removed, new ones inserted and kept ones moved one by one.
//
// While the list is held (`setHeld`, the pointer is over it) no shown row
// moves: a row still listed changes in place, a row gone from the list stays
// where it is with `rowLeft` set, and new rows come in after the last one.
// Released, the list takes the rows it was last given, in their order.
template <typename Row, typename Key = QString>
class RowListModel : public CountedListModel {
public:
    using CountedListModel::CountedListModel;

    int count() const override { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return {};
        if (role == kRowLeftRole)
            return m_left.contains(rowKey(m_rows.at(index.row())));
        return rowData(m_rows.at(index.row()), index.row(), role);
    }

    QVariant keyAt(int row) const override
    {
        return row >= 0 && row < m_rows.size() ? QVariant::fromValue(rowKey(m_rows.at(row))) : QVariant();
    }

    // Whether the shown row with this key left the list while it was held.
    bool hasLeft(const Key &key) const { return m_left.contains(key); }

    void setRows(QList<Row> rows)
    {
        if (!m_held) {
            m_given.reset();
            showRows(std::move(rows), {});
            return;
        }
        // Shown rows keep their places; new ones follow in their own order.
        QHash<Key, qsizetype> givenAt;
        for (qsizetype i = 0; i < rows.size(); ++i)
            givenAt.insert(rowKey(rows.at(i)), i);
        QList<Row> held;
        held.reserve(qMax(m_rows.size(), rows.size()));
        QSet<Key> shown;
        QSet<Key> left;
        for (const Row &row : std::as_const(m_rows)) {
            const Key key = rowKey(row);
            shown.insert(key);
            const auto at = givenAt.constFind(key);
            if (at != givenAt.cend()) {
                held.append(rows.at(*at));
            } else {
                held.append(row);
                left.insert(key);
            }
        }
        for (const Row &row : std::as_const(rows)) {
            if (!shown.contains(rowKey(row)))
                held.append(row);
        }
        m_given = std::move(rows);
        showRows(std::move(held), std::move(left));
    }

    void setHeld(bool held) override
    {
        if (m_held == held)
            return;
        m_held = held;
        if (!held && m_given)
            showRows(*std::exchange(m_given, std::nullopt), {});
        Q_EMIT heldChanged();
    }

protected:
    virtual QVariant rowData(const Row &row, int rowIndex, int role) const = 0;
    // What names a row across lists (an id); rows of one list have distinct keys.
    virtual Key rowKey(const Row &row) const = 0;
    // Whether a role shows the row's place in the list.
    virtual bool rowsShowTheirPlace() const { return false; }
    // Whether rows move into a new order rather than the list being reset.
    virtual bool rowsMoveIntoPlace() const { return false; }

    QList<Row> m_rows;

private:
    QSet<Key> m_left;               // shown rows that left the list while it was held
    std::optional<QList<Row>> m_given; // the rows last given while held

    // Shows `rows`, of which those in `left` left the list while it was held.
    void showRows(QList<Row> rows, QSet<Key> left)
    {
        const QSet<Key> leftBefore = std::exchange(m_left, std::move(left));
        const qsizetype shown = m_rows.size();
        const qsizetype next = rows.size();
        qsizetype head = 0;
        while (head < shown && head < next && rowKey(m_rows.at(head)) == rowKey(rows.at(head)))
            ++head;
        qsizetype tail = 0;
        while (tail < shown - head && tail < next - head
               && rowKey(m_rows.at(shown - 1 - tail)) == rowKey(rows.at(next - 1 - tail)))
            ++tail;
        const qsizetype removed = shown - head - tail;
        const qsizetype added = next - head - tail;
        // Rows after a change at the end keep their places.
        const bool placesMove = (removed > 0 || added > 0) && tail > 0;
        if ((removed > 0 && added > 0) || (placesMove && rowsShowTheirPlace())) {
            if (rowsMoveIntoPlace() && !rowsShowTheirPlace())
                moveRows(std::move(rows), leftBefore);
            else
                resetRows([&] { m_rows = std::move(rows); });
            return;
        }
        if (removed > 0) {
            beginRemoveRows({}, int(head), int(head + removed - 1));
            m_rows.remove(head, removed);
            endRemoveRows();
        } else if (added > 0) {
            beginInsertRows({}, int(head), int(head + added - 1));
            for (qsizetype i = 0; i < added; ++i)
                m_rows.insert(head + i, rows.at(head + i));
            endInsertRows();
        }
        for (qsizetype i = 0; i < next; ++i) {
            if (m_rows.at(i) == rows.at(i) && !leftChanged(leftBefore, rowKey(rows.at(i))))
                continue;
            m_rows[i] = std::move(rows[i]);
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
        if (removed > 0 || added > 0)
            Q_EMIT countChanged();
    }

    bool leftChanged(const QSet<Key> &leftBefore, const Key &key) const
    {
        return leftBefore.contains(key) != m_left.contains(key);
    }

    void moveRows(QList<Row> rows, const QSet<Key> &leftBefore)
    {
        const qsizetype before = m_rows.size();
        QSet<Key> wanted;
        for (const Row &row : rows)
            wanted.insert(rowKey(row));
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
            if (wanted.contains(rowKey(m_rows.at(i))))
                continue;
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Key key = rowKey(rows.at(i));
            qsizetype at = i;
            while (at < m_rows.size() && rowKey(m_rows.at(at)) != key)
                ++at;
            if (at == m_rows.size()) {
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(i, std::move(rows[i]));
                endInsertRows();
                continue;
            }
            if (at != i) {
                beginMoveRows({}, int(at), int(at), {}, int(i));
                m_rows.move(at, i);
                endMoveRows();
            }
            if (m_rows.at(i) != rows.at(i) || leftChanged(leftBefore, key)) {
                m_rows[i] = std::move(rows[i]);
                const QModelIndex changed = index(int(i));
                Q_EMIT dataChanged(changed, changed);
            }
        }
        if (before != m_rows.size())
            Q_EMIT countChanged();
    }
};

} // namespace jukora::ui
