#pragma once

#include <QString>

namespace jukora::platform {

// The user's home folder: $HOME, as every Linux program reads it (a DJ who
// points it elsewhere keeps the libraries there); the user database only
// when $HOME is unset or empty.
QString realHomeDirectory();

// Tests point the home folder at a temporary directory; an empty path clears it.
void setHomeDirectoryOverride(const QString &path);

} // namespace jukora::platform
