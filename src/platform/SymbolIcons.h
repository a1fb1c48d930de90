#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace jukora::platform {

// Icons by symbol name ("checkmark.circle.fill", "clock", …). Screens name
// their icons with these names; each is drawn as a glyph of the Material Icons
// font (Debian fonts-material-design-icons-iconfont, Apache 2.0), which the
// application carries in its resources. A name without an entry draws the
// neutral fallback glyph, and a test scans the sources for names in use.
//
// In C++ write a name as sfSymbol(u"gear") so that the scan finds it; in QML
// use SymbolImage { symbol: "gear" }.
namespace symbols {

inline constexpr QStringView sfSymbol(QStringView name) { return name; }

// Family name of the icon font; loads the font on first use. Empty when the
// font could not be loaded (the glyphs then show as boxes, nothing fails).
QString fontFamily();

// The glyph (one character of the icon font) for a symbol name; the fallback
// glyph for a name without an entry.
QString glyph(QStringView name);
bool isKnown(QStringView name);
// The Material icon name a symbol is drawn with, e.g. "check_circle".
QString materialName(QStringView name);

// Every symbol name of the table, and the fallback's glyph.
QStringList knownNames();
QString fallbackGlyph();

// Resource path of the icon font.
inline constexpr auto kFontResource = ":/jukora/fonts/MaterialIcons-Regular.ttf";

} // namespace symbols
} // namespace jukora::platform
