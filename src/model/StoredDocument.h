#pragma once

#include "platform/PreferencesStore.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace jukora {

// Stores `bytes` under `key`, replacing what is there. When the value stored
// there now is one that `readable` rejects (the reader fell back to defaults
// because of it), that value is first copied to `backupKey` and one line opened
// by `logPrefix` is logged, so the next write never loses the DJ's data silently.
void replaceStoredDocument(platform::PreferencesStore &store, const QString &key, const QString &backupKey,
                           const QByteArray &bytes, const std::function<bool(const QByteArray &)> &readable,
                           const QString &logPrefix);

} // namespace jukora
