#pragma once

#include "platform/PreferencesStore.h"

#include <QString>
#include <QStringList>

namespace jukora::platform {

// Where the open and folder pickers start. Left alone, Qt's dialogs open in
// the process's working directory, which means nothing to the DJ; every
// picker starts in the last folder used, else in a folder of its own kind,
// else in the real home folder.

// `lastUsed` when it is an existing folder (a file's own folder when it names
// a file), else the first of `fallbacks` that is an existing folder, else the
// real home folder.
QString pickerStartFolder(const QString &lastUsed, const QStringList &fallbacks = {});

// The folder a picker of `purpose` was last used in (preference key
// "pickerFolder.<purpose>"), through pickerStartFolder with the fallbacks.
QString rememberedPickerFolder(const QString &purpose, const QStringList &fallbacks = {},
                               PreferencesStore &store = PreferencesStore::standard());

// Remembers where a pick of `purpose` was made: a picked file's folder, a
// picked folder itself. An empty path (a cancelled picker) changes nothing.
void rememberPickerFolder(const QString &purpose, const QString &picked,
                          PreferencesStore &store = PreferencesStore::standard());

} // namespace jukora::platform
