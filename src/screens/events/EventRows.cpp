#include "EventRows.h"

#include <QSet>

namespace jukora::events {

namespace {

QString eventRowId(const QVariantMap &row)
{
    return row.value(QStringLiteral("id")).toString();
}

} // namespace

QVariant EventRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != EntryRole)
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> EventRowsModel::roleNames() const
{
    return {{EntryRole, "entry"}};
}

void EventRowsModel::setRows(const QList<QVariantMap> &rows)
{
    QSet<QString> wanted;
    for (const QVariantMap &row : rows)
        wanted.insert(eventRowId(row));
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(eventRowId(m_rows.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString id = eventRowId(rows.at(i));
        qsizetype at = i;
        while (at < m_rows.size() && eventRowId(m_rows.at(at)) != id)
            ++at;
        if (at == m_rows.size()) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, rows.at(i));
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_rows.move(at, i);
            endMoveRows();
        }
        if (m_rows.at(i) != rows.at(i)) {
            m_rows[i] = rows.at(i);
            const QModelIndex changed = index(int(i));
            Q_EMIT dataChanged(changed, changed, {EntryRole});
        }
    }
}

} // namespace jukora::events

#include "moc_EventRows.cpp"
