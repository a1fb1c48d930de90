/*
 * Turns guest messages into list rows, newest first, each with its time as shown, and hands their
 * fields to QML by role. buildRows sorts the messages and then takes each time from the caller's
 * cache or from one formatter used for the whole pass. A field reaches QML only if its role has
 * both a case in rowData and a name in roleNames.
 */
#include "MessageRowsModel.h"

#include "MessageTimes.h"

#include "model/IsoDateTime.h"

#include <algorithm>
#include <limits>

namespace jukora::console {

QList<GuestMessage> messagesNewestFirst(const QList<GuestMessage> &messages)
{
    // By the moment (a stamp with a fraction and one without in the same
    // second compare as times, not as texts), then by the service's id, which
    // grows with every message: messages of one second keep the order they
    // were written in. A stamp that does not read sorts last.
    struct Keyed {
        // Each stamp is parsed once here rather than in every comparison, and the sort moves small
        // keys instead of whole messages. The pointers refer into the caller's list, which has to
        // stay unchanged until the copy below.
        qint64 ms;
        const GuestMessage *message;
    };
    QList<Keyed> keyed;
    keyed.reserve(messages.size());
    for (const GuestMessage &message : messages) {
        const std::optional<QDateTime> at = parseIsoDateTimeWithFraction(message.createdAt);
        // The smallest possible value puts unreadable stamps at the end of the descending order.
        keyed.append({at ? at->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), &message});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // At equal times the higher id comes first: 9 stands above 7. Entries equal in both keep
        // their input order.
        return a.ms != b.ms ? a.ms > b.ms : a.message->id > b.message->id;
    });
    QList<GuestMessage> out;
    out.reserve(keyed.size());
    for (const Keyed &k : std::as_const(keyed))
        out.append(*k.message);
    return out;
}

QList<MessageRowsModel::Row> MessageRowsModel::buildRows(const QList<GuestMessage> &messages,
                                                        QHash<QString, QString> *times, const QLocale &locale)
{
    QList<Row> rows;
    rows.reserve(messages.size());
    CompactTimeFormatter formatter(locale);
    for (const GuestMessage &message : messagesNewestFirst(messages)) {
        if (!times) {
            // guestBanned keeps its default of false in the rows built here.
            rows.append(Row {message, formatter.text(message.createdAt)});
            continue;
        }
        auto known = times->constFind(message.createdAt);
        // insert() returns the new entry, so `known` is valid either way. The key is the createdAt
        // text without the locale, so a caller that changes the locale needs to start with an
        // empty cache.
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
        // The index comes from the caller and is not stored in the row, so a row that moves shows
        // its new place.
        return rowIndex;
    case IsDjReplyRole:
        return row.message.isDjReply;
    case GuestBannedRole:
        return row.guestBanned;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageRowsModel::roleNames() const
{
    return withRowLeftRole({{MessageIdRole, "messageId"}, {ContentRole, "content"}, {GuestNameRole, "guestName"},
            {IsReadRole, "isRead"},       {TimeRole, "time"},       {RowIndexRole, "rowIndex"},
            {IsDjReplyRole, "isDjReply"}, {GuestBannedRole, "guestBanned"}});
}

} // namespace jukora::console

#include "moc_MessageRowsModel.cpp"
