/*
 * Turns the distance between two moments into a German or English phrase by taking the largest
 * unit that fits from a table and wording its whole count, either as a fixed phrase or as number
 * plus unit.
 */
#include "RelativeTime.h"

#include <cstdlib>

namespace jukora::profiles {

namespace {

// One table row. The four last/next phrases must be set or null together, since only enLast is
// tested before one of them is used.
struct RelativeUnit {
    qint64 seconds;
    const char *enOne;    // "minute"
    const char *enMany;   // "minutes"
    const char *deOne;    // "Minute"
    const char *deAgo;    // "Minuten" (dative after "vor")
    const char *deIn;     // "Minuten"
    const char *enLast;   // "last week"; null: none
    const char *enNext;
    const char *deLast;
    const char *deNext;
};

// Fixed lengths, not calendar ones: 360 days are still "12 months ago", because a year starts at
// 365.
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;
constexpr qint64 kMonth = 30 * kDay;
constexpr qint64 kYear = 365 * kDay;

// Must stay ordered from largest to smallest, as the first unit that fits wins.
constexpr RelativeUnit kUnits[] = {
    {kYear, "year", "years", "Jahr", "Jahren", "Jahren", "last year", "next year", "letztes Jahr", "nächstes Jahr"},
    {kMonth, "month", "months", "Monat", "Monaten", "Monaten", "last month", "next month", "letzten Monat", "nächsten Monat"},
    {kWeek, "week", "weeks", "Woche", "Wochen", "Wochen", "last week", "next week", "letzte Woche", "nächste Woche"},
    {kDay, "day", "days", "Tag", "Tagen", "Tagen", "yesterday", "tomorrow", "gestern", "morgen"},
    {kHour, "hour", "hours", "Stunde", "Stunden", "Stunden", nullptr, nullptr, nullptr, nullptr},
    {kMinute, "minute", "minutes", "Minute", "Minuten", "Minuten", nullptr, nullptr, nullptr, nullptr},
};

} // namespace

QString relativeTimeText(const QDateTime &moment, const QDateTime &now, const QString &language)
{
    const bool german = language == QLatin1String("de");
    // secsTo gives 0 when either moment is invalid, which ends up as "now".
    const qint64 delta = moment.secsTo(now); // > 0: in the past
    const qint64 span = std::llabs(delta);
    const bool past = delta >= 0;
    if (span < kMinute)
        return german ? QStringLiteral("jetzt") : QStringLiteral("now");
    for (const RelativeUnit &unit : kUnits) {
        if (span < unit.seconds)
            continue;
        // Cuts off the remainder: 13 days count as 1 week and read "last week", 119 seconds as 1
        // minute.
        const qint64 count = span / unit.seconds;
        // Depends on elapsed time, not on midnight: anything from 24 up to 48 hours ago is
        // "yesterday".
        if (count == 1 && unit.enLast)
            return QString::fromUtf8(german ? (past ? unit.deLast : unit.deNext) : (past ? unit.enLast : unit.enNext));
        if (german) {
            // Only German has single words for two days; English goes on to "2 days ago" or "in 2
            // days".
            if (unit.seconds == kDay && count == 2)
                return QString::fromUtf8(past ? "vorgestern" : "übermorgen");
            const char *word = count == 1 ? unit.deOne : (past ? unit.deAgo : unit.deIn);
            return QStringLiteral("%1 %2 %3")
                .arg(past ? QStringLiteral("vor") : QStringLiteral("in"))
                .arg(count)
                .arg(QString::fromUtf8(word));
        }
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? unit.enOne : unit.enMany));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return german ? QStringLiteral("jetzt") : QStringLiteral("now");
}

} // namespace jukora::profiles
