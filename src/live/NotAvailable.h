#pragma once

#include <QString>

namespace jukora::live {

// The one log line of a neighbour that this build does not contain yet:
// "[DJManager] not available in this build: syncEventPlaylist".
void logNotAvailable(const QString &component, const QString &call);

} // namespace jukora::live
