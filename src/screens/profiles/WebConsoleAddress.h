#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace jukora::profiles {

// The web console's page on the service: the base address without trailing
// slashes + "/console/", with "#" + the session's fragment when there is one
// and the whole still parses as an address.
QUrl webConsoleAddress(const QString &serverBaseUrl, const std::optional<QString> &fragment);

} // namespace jukora::profiles
