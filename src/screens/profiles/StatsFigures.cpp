/*
 * Computes the figures of the statistics screens and their CSV export from per-event counts and
 * music requests. Counts are summed over events, turned into bar widths, or packed with labels and
 * colour names into variant maps. The ranking by votes also sets the order of the requests in the
 * export. Nothing is kept between calls; the small classes only read the values they hold.
 */
#include "StatsFigures.h"

#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::profiles {

EventStats StatsTotals::asEventStats() const
{
    EventStats s;
    s.pendingCount = pending;
    s.confirmedCount = confirmed;
    s.declinedCount = declined;
    s.playedCount = played;
    s.totalVotes = votes;
    s.messageCount = messages;
    s.uniqueGuests = uniqueGuests;
    return s;
}

StatsTotals statsTotals(const QList<SingleEventStats> &events)
{
    StatsTotals t;
    for (const SingleEventStats &e : events) {
        t.pending += e.pendingCount;
        t.confirmed += e.confirmedCount;
        t.played += e.playedCount;
        t.declined += e.declinedCount;
        t.votes += e.totalVotes;
        t.messages += e.messageCount;
        // Adds up per-event counts, so a guest counted at two events counts twice: 40 and 25 give
        // 65 whoever they were.
        t.uniqueGuests += e.uniqueGuests;
    }
    return t;
}

// Returns the requests with the most votes first; equal votes keep the order of the input. A
// negative limit means all, 0 gives an empty list, and a limit above the size is cut to it.
QList<MusicRequest> requestsByVotes(const QList<MusicRequest> &requests, qsizetype limit)
{
    // Sorting positions keeps the copies of whole records to the ones returned.
    QList<qsizetype> order(requests.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto moreVotes = [&requests](qsizetype a, qsizetype b) {
        return requests.at(a).voteCount > requests.at(b).voteCount;
    };
    const qsizetype count = limit < 0 ? order.size() : std::min(limit, order.size());
    // With 100 requests a limit of 10 is below 25 and takes the partial sort, while 25 takes the
    // full one. Fewer than four requests always get the full sort, as the quarter rounds down to
    // 0.
    if (count < order.size() / 4) {
        // A short top list: a stable partial sort by (votes, position).
        std::partial_sort(order.begin(), order.begin() + count, order.end(), [&](qsizetype a, qsizetype b) {
            // partial_sort does not keep equal elements in order, so the position breaks ties.
            // Both branches thus agree: votes 5, 7, 7 give the positions 1, 2, 0.
            return moreVotes(a, b) || (!moreVotes(b, a) && a < b);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), moreVotes);
    }
    QList<MusicRequest> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(requests.at(order.at(i)));
    return out;
}

qint64 RequestStatusBar::total() const
{
    return m_stats.pendingCount + m_stats.confirmedCount + m_stats.declinedCount + m_stats.playedCount;
}

std::array<double, 4> RequestStatusBar::widths(double offeredWidth) const
{
    const qint64 all = total();
    // Without requests the division below would be by zero; all four parts get no width instead.
    if (all < 1)
        return {0, 0, 0, 0};
    // Each part gets its share of the offered width. Counts of 2 pending, 5 confirmed, 2 played
    // and 1 declined in a width of 200 give 40, 100, 40 and 20. The result lists played before
    // declined, so whoever draws the parts must match colours in that order.
    const auto width = [&](qint64 count) { return double(count) / double(all) * offeredWidth; };
    return {width(m_stats.pendingCount), width(m_stats.confirmedCount), width(m_stats.playedCount),
            width(m_stats.declinedCount)};
}

QString StatusBadge::text() const
{
    switch (m_status) {
    case RequestStatus::pending: return localizedString(QStringLiteral("status_pending"));
    case RequestStatus::confirmed: return localizedString(QStringLiteral("status_confirmed"));
    case RequestStatus::played: return localizedString(QStringLiteral("status_played"));
    case RequestStatus::declined: return localizedString(QStringLiteral("status_declined"));
    }
    // Reached only by a value outside the four cases, which then shows its wire name. Leaving out
    // a default lets the compiler warn when a status is added but not handled here.
    return toWire(m_status);
}

QString StatusBadge::colorName() const
{
    switch (m_status) {
    case RequestStatus::pending: return QStringLiteral("orange");
    case RequestStatus::confirmed: return QStringLiteral("green");
    case RequestStatus::played: return QStringLiteral("blue");
    case RequestStatus::declined: return QStringLiteral("red");
    }
    // A value outside the four cases looks like a pending one.
    return QStringLiteral("orange");
}

QVariantMap StatDetailCard::toMap() const
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("value"), value}, {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), icon}, {QStringLiteral("color"), color}};
}

QVariantMap StatMini::toMap() const
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("color"), color}};
}

// The same sum as the Requests column of statsCsv; a new status has to be added in both places,
// and in RequestStatusBar::total().
qint64 EventStatRow::requests() const
{
    return m_stat.pendingCount + m_stat.confirmedCount + m_stat.playedCount + m_stat.declinedCount;
}

QList<StatMini> EventStatRow::figures() const
{
    return {{localizedString(QStringLiteral("nav_requests")), requests(), QStringLiteral("blue")},
            {localizedString(QStringLiteral("status_played")), m_stat.playedCount, QStringLiteral("pink")},
            {QStringLiteral("Votes"), m_stat.totalVotes, QStringLiteral("orange")},
            {localizedString(QStringLiteral("stats_guests")), m_stat.uniqueGuests, QStringLiteral("purple")}};
}

QVariantMap EventStatRow::toRow() const
{
    QVariantList figures;
    // The local list hides the method of the same name, hence this->.
    for (const StatMini &mini : this->figures())
        figures.append(mini.toMap());
    return {{QStringLiteral("eventName"), m_stat.eventName},
            {QStringLiteral("djName"), m_stat.djName},
            {QStringLiteral("isActive"), m_isActive},
            {QStringLiteral("figures"), figures}};
}

// Builds a single event's entry from overall figures, so that code working on a list of events can
// show them too. The DJ name is not among the inputs and keeps its default.
SingleEventStats fallbackStatsEntry(const QString &activeEventId, const QString &eventName, const EventStats &stats,
                                    qint64 guestCount)
{
    SingleEventStats e;
    e.eventId = activeEventId;
    e.eventName = eventName;
    e.pendingCount = stats.pendingCount;
    e.confirmedCount = stats.confirmedCount;
    e.playedCount = stats.playedCount;
    e.declinedCount = stats.declinedCount;
    e.totalVotes = stats.totalVotes;
    e.messageCount = stats.messageCount;
    e.uniqueGuests = stats.uniqueGuests;
    e.guestCount = guestCount;
    return e;
}

QString csvTextField(const QString &text)
{
    QString field = text;
    if (!field.isEmpty()) {
        const QChar first = field.front();
        // Spreadsheets read a cell beginning with one of these characters as a formula or drop the
        // character; the apostrophe makes it text, so =1+1 becomes '=1+1. This comes before the
        // quoting so that the apostrophe ends up inside the quotes.
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            field.prepend(QLatin1Char('\''));
    }
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
        || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quote)
        return field;
    // Quotes inside a quoted field are doubled: Say "Hi", Bob becomes "Say ""Hi"", Bob". This has
    // to happen before the outer quotes are added, or those would be doubled as well.
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString statsCsv(const QList<SingleEventStats> &events, const QList<MusicRequest> &requests)
{
    QString out;
    // A rough guess that saves regrowing; longer names merely make the string grow.
    out.reserve(64 * (events.size() + requests.size()) + 128);
    // Puts the comma in front of the number, so a row has to begin with a text field.
    const auto number = [&out](qint64 n) {
        out += QLatin1Char(',');
        out += QString::number(n);
    };
    out += QStringLiteral("Event,Requests,Pending,Confirmed,Played,Declined,Votes,Messages,Guests");
    for (const SingleEventStats &e : events) {
        out += QLatin1Char('\n');
        out += csvTextField(e.eventName);
        number(e.pendingCount + e.confirmedCount + e.playedCount + e.declinedCount);
        number(e.pendingCount);
        number(e.confirmedCount);
        number(e.playedCount);
        number(e.declinedCount);
        number(e.totalVotes);
        number(e.messageCount);
        number(e.uniqueGuests);
    }
    // The blank line separates two tables with different columns in one file. Rows put their line
    // break in front, so the text ends without one.
    out += QStringLiteral("\n\nTitle,Artist,Votes,Status");
    for (const MusicRequest &r : requestsByVotes(requests)) {
        out += QLatin1Char('\n');
        out += csvTextField(r.title);
        out += QLatin1Char(',');
        out += csvTextField(r.artist);
        number(r.voteCount);
        out += QLatin1Char(',');
        // Uses the wire name instead of the localized badge text, so the export reads the same in
        // either language.
        out += toWire(r.status);
    }
    return out;
}

} // namespace jukora::profiles
