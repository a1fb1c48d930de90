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
// 0...1, halves rounded away from zero); alpha is dropped. `fallback` for a
// colour that is not valid. The one formatter behind both names below.
QString hexString(const QColor &color, const QString &fallback);

// The settings screens' form: the brand purple for a colour that is not valid.
inline QString hexString(const QColor &color)
{
    return hexString(color, QStringLiteral("#7C3AED"));
}

// The design editors' form (ads, contests): a colour that is not valid has
// all components 0 and reads as black.
inline QString hexStringFromColor(const QColor &color)
{
    return hexString(color, QStringLiteral("#000000"));
}

// Exactly "#RRGGBB" (either case): the only colour text that HTML built from
// a design takes as it stands.
bool isRgbHexText(QStringView text);

} // namespace jukora
