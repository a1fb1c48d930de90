#pragma once

#include <QString>

namespace jukora::platform {

// Replaces the clipboard's content with the text as plain text.
void copyTextToClipboard(const QString &text);

} // namespace jukora::platform
