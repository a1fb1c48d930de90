#pragma once

// The rekordbox module names each failure with a code ("playlist_not_found")
// and a plain technical detail (a path, an id, a program; often empty). The
// words the DJ reads come from the string tables ("rekordbox_error_<code>",
// its "%1" the detail), in the interface language.

#include <QString>

namespace jukora::djsoftware {

// The text of a module failure in the interface language. A code the tables
// do not know still shows, with its detail, in a general line.
QString rekordboxErrorText(const QString &code, const QString &detail);

} // namespace jukora::djsoftware
