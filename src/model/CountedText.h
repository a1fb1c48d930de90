#pragma once

#include "model/LocalizedString.h"

namespace jukora {

// The form localizedCount picks, unfilled: for a text whose count is not its
// "%1" ("by %1 · %2 tracks"), filled by the caller.
QString localizedCountForm(const QString &key, qint64 count,
                           platform::PreferencesStore &store = platform::PreferencesStore::standard());

namespace localization {

// The form of a counted text in one language: "<key>_one" for 1 and
// "<key>_zero" for 0 when the table has them (a sentence about nobody may
// read better without its number), else "<key>_other" when it has that, else
// "<key>" (the key itself when the table lacks it too).
QString countForm(const StringTables &tables, const QString &language, const QString &key, qint64 count);
// A counted form with its "%1" (or "%lld") replaced by the count.
QString fillCount(QString form, qint64 count);

} // namespace localization

} // namespace jukora
