#pragma once

#include "platform/PreferencesStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace jukora {

// How many copies of unreadable documents are kept per document; a new copy
// removes the oldest beyond this number.
inline constexpr int kKeptUnreadableCopies = 3;

// Stores `bytes` under `key`, replacing what is there. When the value stored
// there now is one that `readable` rejects (the reader fell back to defaults
// because of it), that value is first copied to a key of its own, `backupKey`
// followed by "." and the UTC time of the copy ("appSettings.unreadable.
// 2026-12-14T09:06:46.123Z"), and one line opened by `logPrefix` is logged, so
// the next write never loses the DJ's data silently. The newest
// kKeptUnreadableCopies copies are kept. `now` is the time of the copy; an
// invalid one means the current time. False when the store could not write
// the file; what it holds then is what it held before.
bool replaceStoredDocument(platform::PreferencesStore &store, const QString &key, const QString &backupKey,
                           const QByteArray &bytes, const std::function<bool(const QByteArray &)> &readable,
                           const QString &logPrefix, const QDateTime &now = {});

// Copies `bytes`, a stored value that no longer reads, to a key of its own
// under `backupKey` as replaceStoredDocument does, for documents that live
// inside another one (`what` names it in the log line).
void keepUnreadableCopy(platform::PreferencesStore &store, const QString &backupKey, const QByteArray &bytes,
                        const QString &what, const QString &logPrefix, const QDateTime &now = {});

// The keys of the kept copies made for `backupKey`, oldest first.
QStringList unreadableCopyKeys(const platform::PreferencesStore &store, const QString &backupKey);

} // namespace jukora
