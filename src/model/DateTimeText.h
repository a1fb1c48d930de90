#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace jukora {

// A moment as the DJ reads it: date and time in the locale's short forms
// ("14.03.26 13:05" in German, "3/14/26 1:05 PM" in English), in the given
// time zone. The default locale is the interface language's.
QString shortDateTimeText(const QDateTime &moment, const QLocale &locale = QLocale(),
                          const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace jukora
