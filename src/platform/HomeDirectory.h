#pragma once

#include <QString>

namespace jukora::platform {

// The user's real home folder from the user database (not $HOME, which a
// sandbox or a wrapper script may have changed).
QString realHomeDirectory();

// Tests point the home folder at a temporary directory; an empty path clears it.
void setHomeDirectoryOverride(const QString &path);

} // namespace jukora::platform
