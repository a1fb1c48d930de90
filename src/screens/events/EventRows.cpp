/*
 * Turns a saved event into the map that one list row shows, and serves such maps through a model.
 * The caller works out the start label and the flags first, then passes them in with the event.
 * The model hands out each map whole under a single role and takes its key from the map's id.
 */
#include "EventRows.h"

#include "model/DateTimeText.h"
#include "model/IsoDateTime.h"

namespace jukora::events {

// Missing and unreadable start texts both give no label, so the row then has no start.
std::optional<StartLabel> startLabel(const std::optional<QString> &startsAt, const QDateTime &now,
                                     const QLocale &locale)
{
    if (!startsAt)
        return std::nullopt;
    const std::optional<QDateTime> moment = parseIsoDateTime(*startsAt);
    if (!moment)
        return std::nullopt;
    // Strictly later: a start at exactly `now` no longer counts as future.
    return StartLabel {shortDateTimeText(*moment, locale), *moment > now};
}

// Without a start, hasStart and startIsFuture are false and startText is empty, so the keys are
// present in each map.
QVariantMap rowEntry(const SavedEvent &event, const RowFlags &flags, const std::optional<StartLabel> &start)
{
    return {{QStringLiteral("id"), event.id},
            {QStringLiteral("eventName"), event.eventName},
            {QStringLiteral("djName"), event.djName},
            {QStringLiteral("isOnline"), flags.isOnline},
            {QStringLiteral("isActive"), flags.isActive},
            {QStringLiteral("isVoteOnly"), flags.isVoteOnly},
            {QStringLiteral("hasConfirmedRequests"), flags.hasConfirmedRequests},
            {QStringLiteral("hasNewRequests"), flags.hasNewRequests},
            {QStringLiteral("hasStart"), start.has_value()},
            {QStringLiteral("startText"), start ? start->text : QString()},
            {QStringLiteral("startIsFuture"), start && start->isFuture}};
}

QVariant EventRowsModel::rowData(const QVariantMap &row, int, int role) const
{
    return role == EntryRole ? QVariant(row) : QVariant();
}

// The id stays the same when an event's name or flags change, so the key does too.
QString EventRowsModel::rowKey(const QVariantMap &row) const
{
    return row.value(QStringLiteral("id")).toString();
}

// Delegates read the fields through this name, as in entry.eventName.
QHash<int, QByteArray> EventRowsModel::roleNames() const
{
    return {{EntryRole, "entry"}};
}

} // namespace jukora::events

#include "moc_EventRows.cpp"
