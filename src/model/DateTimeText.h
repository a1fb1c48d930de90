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

// The time of day of a time stamp the web service sent ("2026-12-15T11:47:05Z",
// fractions of a second allowed) in the locale's short form ("12:47" in German,
// "12:47 PM" in English), in the given time zone. A text that does not read as
// such a time stamp comes back as it is.
QString timeOfDayText(const QString &serviceTime, const QLocale &locale = QLocale(),
                      const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace jukora
