#pragma once

#include <QString>

namespace jukora {

// Trims only horizontal white space (spaces, tabs and the other space
// characters) at both ends; line breaks stay.
QString trimmedOfSpacesAndTabs(const QString &text);

} // namespace jukora
