/*
 * Turns a strictly checked internet timestamp into the local time of day in the locale's short
 * form, with few locale conversions for long lists. The formatter parses the text, gets the UTC
 * offset of its hour and looks up the shown text by local minute, or by second if the locale shows
 * seconds. An hour without a single offset takes the slower full Qt conversion, and a text that
 * does not parse is returned as it came. The caches belong to one formatter and so to one locale.
 */
#include "MessageTimes.h"

#include <QDateTime>
#include <QTime>

namespace jukora::console {

namespace {

constexpr qint64 kSecsPerDay = 86400;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr qint64 daysFromCivil(qint64 year, int month, int day)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01 the year becomes 1969, in era 4 with year 369 and day 306: 584388 + 135080 -
    // 719468 = 0.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month has to be 1 to 12, as it indexes the table.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds towards zero, which would put moments before 1970 into the wrong hour:
    // -1 / 3600 is 0, while this gives -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

QString localTimeText(const QLocale &locale, qint64 msecs)
{
    return locale.toString(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace

std::optional<qint64> internetDateTimeMSecs(QStringView text)
{
    // "yyyy-MM-ddThh:mm:ss" then "Z" or "+hh:mm" / "-hh:mm".
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // Returns -1 at the first character that is not an ASCII digit; the range checks below then
    // refuse the text. The length check above keeps the positions read here inside the text.
    const auto number = [text](qsizetype at, qsizetype count) {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    int offset = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = text[19].unicode();
        const int offsetHours = number(20, 2), offsetMinutes = number(23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || offsetHours < 0 || offsetHours > 23
            || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below: "+02:00" gives 7200, so 12:00:00+02:00 becomes 10:00
        // UTC.
        offset = (offsetHours * 60 + offsetMinutes) * 60 * (sign == u'-' ? -1 : 1);
    }
    // The month is checked before daysInMonth uses it.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    // 24:00:00 adds a full 86400 seconds, so 2024-02-29T24:00:00Z equals 2024-03-01T00:00:00Z.
    const bool midnightAfter = hour == 24 && minute == 0 && second == 0; // the end of the day
    if (hour < 0 || (hour > 23 && !midnightAfter) || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const qint64 secs = daysFromCivil(year, month, day) * kSecsPerDay + hour * 3600 + minute * 60 + second - offset;
    return secs * 1000;
}

// Suits a single text: the formatter and its caches last for this call only.
QString compactMessageTime(const QString &text, const QLocale &locale)
{
    return CompactTimeFormatter(locale).text(text);
}

// Formats two times of the same minute; if the texts differ, the short form shows seconds and the
// cache needs a key per second.
CompactTimeFormatter::CompactTimeFormatter(const QLocale &locale)
    : m_locale(locale)
    , m_showsSeconds(m_locale.toString(QTime(12, 0, 0), QLocale::ShortFormat)
                     != m_locale.toString(QTime(12, 0, 59), QLocale::ShortFormat))
{
}

// Takes hours since 1970 in UTC. One offset serves the whole hour if its first and last second
// agree; a clock change at half past a UTC hour makes them differ and gives nothing.
std::optional<int> CompactTimeFormatter::hourOffset(qint64 hour)
{
    auto known = m_offsets.constFind(hour);
    if (known != m_offsets.cend())
        return *known;
    const QDateTime first = QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC).toLocalTime();
    const QDateTime last = QDateTime::fromSecsSinceEpoch(hour * 3600 + 3599, Qt::UTC).toLocalTime();
    std::optional<int> offset;
    if (first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc())
        offset = first.offsetFromUtc();
    // The empty result is stored too, so such an hour is examined only once.
    return *m_offsets.insert(hour, offset);
}

QString CompactTimeFormatter::text(const QString &createdAt)
{
    const std::optional<qint64> msecs = internetDateTimeMSecs(createdAt);
    if (!msecs)
        return createdAt;
    const qint64 secs = *msecs / 1000; // whole seconds: fractions are refused
    const std::optional<int> offset = hourOffset(floorDiv(secs, 3600));
    if (!offset)
        return localTimeText(m_locale, *msecs);
    const qint64 local = secs + *offset;
    // At 23:00 UTC on 1970-01-01 with an offset of 7200, local is 90000. Taking off one whole day
    // leaves 3600, which is 01:00. The floor keeps the result within 0 to 86399 for negative
    // values too.
    const int secondOfDay = int(local - floorDiv(local, kSecsPerDay) * kSecsPerDay);
    // By minute there are at most 1440 texts, however many messages are formatted.
    const int key = m_showsSeconds ? secondOfDay : secondOfDay / 60;
    auto known = m_texts.constFind(key);
    if (known == m_texts.cend()) {
        const QTime time(secondOfDay / 3600, secondOfDay / 60 % 60, m_showsSeconds ? secondOfDay % 60 : 0);
        known = m_texts.insert(key, m_locale.toString(time, QLocale::ShortFormat));
    }
    return *known;
}

} // namespace jukora::console
