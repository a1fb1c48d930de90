#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace jukora {

// The one reader and writer of the internet date-times the application stores
// and sends (planned starts, creation and use times).
//
// The reader takes exactly "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset
// "+HH:MM"/"-HH:MM": no fractional seconds, no bare date, no missing zone.
// Anything else, or a calendar value that does not exist, gives nothing.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The same, first with fractional seconds after the seconds (".123", one
// digit or more), then without them, as the web service's time stamps come.
std::optional<QDateTime> parseIsoDateTimeWithFraction(const QString &text);

// The moment in UTC with whole seconds and the suffix "Z", such as
// "2026-05-01T20:00:00Z"; milliseconds are dropped.
QString isoDateTimeText(const QDateTime &moment);

} // namespace jukora
