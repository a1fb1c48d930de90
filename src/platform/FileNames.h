#pragma once

// The one rule that turns a text (an event, playlist or crate name) into a
// file name. Every writer that names a file after something the DJ typed goes
// through it, so the same name gives the same file everywhere.

#include <QString>

namespace jukora::platform {

// The name with every character that a file name on Linux, FAT or exFAT
// cannot hold replaced by "_", one "_" per character: the nine characters
// / \ : * ? " < > | and every control character (U+0000–U+001F,
// U+007F–U+009F, line feeds and tabs included). Nothing else changes.
QString safeFileName(const QString &name);

// The part of a file name that a text gives before an extension or more
// words: safeFileName without the dots and spaces at its end, so that
// "Sommerfest & Co." and ".mp4" do not meet as "Co..mp4".
QString fileNameStem(const QString &name);

} // namespace jukora::platform
