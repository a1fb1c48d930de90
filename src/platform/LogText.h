#pragma once

// Text from outside (a pasted link, a peer's path or device name, a guest's
// search) goes into a log line only through logSafe, so one value can neither
// forge a line of its own nor fill the log.

#include <QString>
#include <QStringView>

namespace jukora::log {

// The value as one bounded line: line feeds, carriage returns and tabs become
// \n, \r and \t; a backslash becomes \\; every other control character
// (U+0000–U+001F, U+007F–U+009F), the Unicode line and paragraph separators and
// the bidirectional controls that reorder what a terminal shows become \u{XXXX}.
// When the escaped text would pass maxChars, it is cut there (never inside a
// surrogate pair or an escape) and ends with "…[+N]", N being the characters of
// the value that were left off.
QString logSafe(QStringView value, int maxChars = 200);

} // namespace jukora::log
