#include "MessageRowsModel.h"

#include "MessageTimes.h"

#include <algorithm>

namespace jukora::console {

QList<GuestMessage> messagesNewestFirst(const QList<GuestMessage> &messages)
{
    QList<GuestMessage> out = messages;
    std::stable_sort(out.begin(), out.end(), [](const GuestMessage &a, const GuestMessage &b) {
        return QString::compare(a.createdAt, b.createdAt, Qt::CaseSensitive) > 0;
    });
    return out;
}

QList<MessageRowsModel::Row> MessageRowsModel::buildRows(const QList<GuestMessage> &messages,
                                                        QHash<QString, QString> *times)
{
    QList<Row> rows;
    rows.reserve(messages.size());
    CompactTimeFormatter formatter;
    for (const GuestMessage &message : messagesNewestFirst(messages)) {
        if (!times) {
            rows.append(Row {message, formatter.text(message.createdAt)});
            continue;
        }
        auto known = times->constFind(message.createdAt);
        if (known == times->cend())
            known = times->insert(message.createdAt, formatter.text(message.createdAt));
        rows.append(Row {message, *known});
    }
    return rows;
}

QVariant MessageRowsModel::rowData(const MessageRow &row, int rowIndex, int role) const
{
    switch (role) {
    case MessageIdRole:
        return row.message.id;
    case ContentRole:
        return row.message.content;
    case GuestNameRole:
        return row.message.guestName;
    case IsReadRole:
        return row.message.isRead;
    case TimeRole:
        return row.time;
    case RowIndexRole:
        return rowIndex;
    case IsDjReplyRole:
        return row.message.isDjReply;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageRowsModel::roleNames() const
{
    return {{MessageIdRole, "messageId"}, {ContentRole, "content"}, {GuestNameRole, "guestName"},
            {IsReadRole, "isRead"},       {TimeRole, "time"},       {RowIndexRole, "rowIndex"},
            {IsDjReplyRole, "isDjReply"}};
}

} // namespace jukora::console

#include "moc_MessageRowsModel.cpp"
