#include "EventRows.h"

namespace jukora::events {

QVariant EventRowsModel::rowData(const QVariantMap &row, int, int role) const
{
    return role == EntryRole ? QVariant(row) : QVariant();
}

QString EventRowsModel::rowKey(const QVariantMap &row) const
{
    return row.value(QStringLiteral("id")).toString();
}

QHash<int, QByteArray> EventRowsModel::roleNames() const
{
    return {{EntryRole, "entry"}};
}

} // namespace jukora::events

#include "moc_EventRows.cpp"
