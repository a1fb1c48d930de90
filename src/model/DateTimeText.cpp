#include "DateTimeText.h"

namespace jukora {

QString shortDateTimeText(const QDateTime &moment, const QLocale &locale, const QTimeZone &zone)
{
    const QDateTime there = moment.toTimeZone(zone);
    return locale.toString(there.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(there.time(), QLocale::ShortFormat);
}

} // namespace jukora
