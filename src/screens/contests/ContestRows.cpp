/*
 * Flattens the service's contests into rows that compare by value and answers the view's role
 * queries from those rows alone. ContestListModel::follow() ties the model to one service: its
 * contestsChanged signal sends the whole list through setContests() to the base class's setRows().
 * ContestRow::of() turns the wire type into the enum, from which rowData() looks up the symbol and
 * name.
 */
#include "ContestRows.h"

#include "model/LocalizedString.h"
#include "promotions/ContestService.h"

namespace jukora::contests {

QString symbolOf(ContestType type)
{
    switch (type) {
    case ContestType::tombola:
        return QStringLiteral("ticket.fill");
    case ContestType::voteRaffle:
        return QStringLiteral("hand.thumbsup.fill");
    case ContestType::trivia:
        return QStringLiteral("questionmark.circle.fill");
    case ContestType::luckyTicket:
        return QStringLiteral("number.circle.fill");
    case ContestType::bestMessage:
        return QStringLiteral("star.bubble.fill");
    }
    // Reached by a value outside the enumerators; leaving default out of the switch lets the
    // compiler warn about a forgotten type.
    return QStringLiteral("ticket.fill");
}

ContestRow ContestRow::of(const ContestDTO &c)
{
    return ContestRow {c.id, c.title, contestTypeOf(c.type), c.isActive, c.participationCount, c.winner.has_value()};
}

QVariant ContestListModel::rowData(const ContestRow &row, int, int role) const
{
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SymbolRole:
        return symbolOf(row.type);
    case TypeNameRole:
        return displayName(row.type);
    case IsActiveRole:
        return row.isActive;
    case CountTextRole:
        return localizedCount(QStringLiteral("%lld Teilnehmer"), row.participationCount);
    case HasWinnerRole:
        return row.hasWinner;
    }
    return {};
}

QHash<int, QByteArray> ContestListModel::roleNames() const
{
    return {{IdRole, "contestId"},         {TitleRole, "title"},     {SymbolRole, "symbol"},
            {TypeNameRole, "typeName"},    {IsActiveRole, "isActive"}, {CountTextRole, "countText"},
            {HasWinnerRole, "hasWinner"}};
}

void ContestListModel::setContests(const QList<ContestDTO> &contests)
{
    QList<ContestRow> rows;
    rows.reserve(contests.size());
    for (const ContestDTO &c : contests)
        rows.append(ContestRow::of(c));
    setRows(std::move(rows));
}

void ContestListModel::follow(ContestService *service)
{
    // The old connection goes first, or a former service could still refill the rows.
    disconnect(m_following);
    m_following = {};
    if (service)
        m_following = connect(service, &ContestService::contestsChanged, this,
                              [this, service] { setContests(service->contests()); });
    // Fills the rows at once instead of waiting for the next signal; a null service leaves the
    // list empty.
    setContests(service ? service->contests() : QList<ContestDTO>());
}

} // namespace jukora::contests

#include "moc_ContestRows.cpp"
