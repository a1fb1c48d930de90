#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace jukora::profiles {

// The web console's page on the service: the base address without trailing
// slashes + "/console/", with "#" + the session's fragment when there is one
// and the whole still parses as an address.
QUrl webConsoleAddress(const QString &serverBaseUrl, const std::optional<QString> &fragment);

// How long ago (or until) `moment` is, seen from `now`, in words: named
// phrases where there are some ("now", "yesterday", "last week"), units
// written out ("5 minutes ago"). Language "de" or "en" (anything else: "en").
QString relativeTimeText(const QDateTime &moment, const QDateTime &now, const QString &language);

} // namespace jukora::profiles
