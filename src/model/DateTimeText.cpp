/*
 * Renders moments as short locale text, moving them into the wanted time zone before formatting.
 */
#include "DateTimeText.h"

#include "model/IsoDateTime.h"

namespace jukora {

QString shortDateTimeText(const QDateTime &moment, const QLocale &locale, const QTimeZone &zone)
{
    // Convert before splitting: 23:30 UTC is already the next day at UTC+1, so the date must come
    // from the converted moment.
    const QDateTime there = moment.toTimeZone(zone);
    return locale.toString(there.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(there.time(), QLocale::ShortFormat);
}

QString timeOfDayText(const QString &serviceTime, const QLocale &locale, const QTimeZone &zone)
{
    const std::optional<QDateTime> moment = parseIsoDateTimeWithFraction(serviceTime);
    if (!moment)
        return serviceTime;
    return locale.toString(moment->toTimeZone(zone).time(), QLocale::ShortFormat);
}

} // namespace jukora
