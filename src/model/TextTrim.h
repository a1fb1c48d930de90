#pragma once

#include <QString>

namespace jukora {

// Trims only horizontal white space (the tab and every Unicode space
// separator: space, no-break space, em space, ...) at both ends; line breaks
// stay. The one trim of names and texts the DJ types or files carry.
QString trimmedOfSpacesAndTabs(const QString &text);

} // namespace jukora
