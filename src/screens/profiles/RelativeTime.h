#pragma once

#include <QDateTime>
#include <QString>

namespace jukora::profiles {

// How long ago (or until) `moment` is, seen from `now`, in words: named
// phrases where there are some ("now", "yesterday", "last week"), units
// written out ("5 minutes ago"). Language "de" or "en" (anything else: "en").
QString relativeTimeText(const QDateTime &moment, const QDateTime &now, const QString &language);

} // namespace jukora::profiles
