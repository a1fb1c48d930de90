#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace jukora::platform {

// Remembered access to a folder the DJ picked. Linux grants a program every
// folder its user may read, so there is no access to remember beyond the
// folder's place: the stored bytes are the folder's canonical path in UTF-8
// (symbolic links resolved). Starting and stopping access do nothing. Bytes
// made on another computer name a path that does not exist here and do not
// resolve; there is no "stale" state, a moved or deleted folder simply no
// longer resolves.
namespace FolderAccess {

// The bytes to store for `path`; empty when the folder does not exist.
QByteArray bookmarkFor(const QString &path);

// The folder the bytes name, when they are not empty and it exists as a folder.
std::optional<QString> resolve(const QByteArray &bookmark);

// Kept so that callers read as on platforms that grant access per folder.
inline bool startAccess(const QString &) { return true; }
inline void stopAccess(const QString &) {}

} // namespace FolderAccess

} // namespace jukora::platform
