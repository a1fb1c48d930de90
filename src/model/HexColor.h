#pragma once

#include <QColor>
#include <QString>

namespace jukora {

// Reads a stored colour text. Blanks and line breaks around it and every "#"
// in it are ignored. Exactly eight user-perceived characters are read as
// AARRGGBB (alpha first); any other length as one hexadecimal number whose
// lowest 24 bits are RRGGBB, at full opacity. A part that does not read as an
// unsigned hexadecimal number (one optional "+", or "-" followed by zeros
// only; no "0x", no blanks inside, at most 64 bits) counts as 0, except an
// unreadable alpha, which counts as 255. Never fails.
QColor colorFromHex(const QString &text);

// "#RRGGBB" in upper case from the colour's sRGB components (clamped to
// 0...1, halves rounded away from zero); alpha is dropped. "#7C3AED" for a
// colour that is not valid.
QString hexString(const QColor &color);

} // namespace jukora
