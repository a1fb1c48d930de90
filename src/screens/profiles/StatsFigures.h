#pragma once

// The figures of the statistics screen as plain values: totals, the request
// bar, status badges, tiles, the events table and the CSV export.

#include "model/DJEvent.h"
#include "model/MusicRequest.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>

namespace jukora::profiles {

// Sums over all events of the statistics reply.
struct StatsTotals {
    qint64 pending = 0;
    qint64 confirmed = 0;
    qint64 played = 0;
    qint64 declined = 0;
    qint64 votes = 0;
    qint64 messages = 0;
    qint64 uniqueGuests = 0;

    qint64 requests() const { return pending + confirmed + played + declined; }
    // The counters as the status bar takes them; the guest counters 0.
    EventStats asEventStats() const;
    bool operator==(const StatsTotals &) const = default;
};

StatsTotals statsTotals(const QList<SingleEventStats> &events);

// The requests ordered by votes, most first; equal votes keep their order.
// Every status takes part. `limit` < 0: all of them.
QList<MusicRequest> requestsByVotes(const QList<MusicRequest> &requests, qsizetype limit = -1);

// The bar of the requests by status.
class RequestStatusBar {
public:
    explicit RequestStatusBar(const EventStats &stats) : m_stats(stats) {}
    qint64 total() const;
    // The blocks' widths in the order pending, confirmed, played, declined:
    // each count ÷ total × the offered width. All 0 when there is no request.
    std::array<double, 4> widths(double offeredWidth) const;

private:
    EventStats m_stats;
};

// A request's status as its badge shows it: the wire value with a capital
// first letter, in the status's colour.
class StatusBadge {
public:
    explicit StatusBadge(RequestStatus status) : m_status(status) {}
    QString text() const;
    // "orange", "green", "blue" or "red".
    QString colorName() const;

private:
    RequestStatus m_status;
};

// One tile of the statistics: {title, value, subtitle, icon, color}.
struct StatDetailCard {
    QString title;
    QString value;
    QString subtitle;
    QString icon;
    QString color;
    QVariantMap toMap() const;
};

// One figure of a row of the events table: {label, value, color}.
struct StatMini {
    QString label;
    qint64 value = 0;
    QString color;
    QVariantMap toMap() const;
};

// One row of the events table.
class EventStatRow {
public:
    EventStatRow(const SingleEventStats &stat, bool isActive) : m_stat(stat), m_isActive(isActive) {}
    qint64 requests() const;
    // Requests, played, votes ("Votes" as it stands) and unique guests.
    QList<StatMini> figures() const;
    // {eventName, djName, isActive, figures}
    QVariantMap toRow() const;

private:
    SingleEventStats m_stat;
    bool m_isActive;
};

// The one entry shown when the statistics cannot be loaded: the active
// event's live counters.
SingleEventStats fallbackStatsEntry(const QString &activeEventId, const QString &eventName, const EventStats &stats,
                                    qint64 guestCount);

// One CSV field: a text field holding a comma, a double quote, CR or LF goes
// between double quotes with its quotes doubled; a text field starting with
// "=", "+", "-", "@", TAB or CR gets a leading "'" so that spreadsheets do not
// take it for a formula. Numbers are written as they are.
QString csvTextField(const QString &text);

// The export: the events table, an empty line, the requests table (all
// requests, most votes first). Lines joined by LF, none after the last.
QString statsCsv(const QList<SingleEventStats> &events, const QList<MusicRequest> &requests);

} // namespace jukora::profiles
