#pragma once

#include <QString>

namespace jukora::app {

// Makes the rest of the process speak the interface language: QLocale's
// default (dates, times and numbers that a screen formats through QLocale())
// and Qt's own texts (standard buttons, file dialogs), from Debian's
// qt6-translations-l10n. Called whenever the language may have changed; a
// repeated call with the same language does nothing. Answers whether Qt's own
// texts were found for it (English needs none).
bool applyInterfaceLanguage(const QString &language);

} // namespace jukora::app
