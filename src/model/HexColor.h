#pragma once

#include <QColor>
#include <QString>

namespace jukora {

// A colour text as the forms keep it: blanks and line breaks around it and a
// leading "#" are ignored; eight hexadecimal digits are alpha, red, green and
// blue, otherwise the digits are red, green and blue at full opacity. A text
// that does not read as hexadecimal gives black.
QColor colorFromHex(const QString &text);

// "#RRGGBB" in upper case from the colour's sRGB components; alpha is dropped.
// "#7C3AED" for a colour that is not valid.
QString hexString(const QColor &color);

} // namespace jukora
