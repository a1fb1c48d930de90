#pragma once

// File helpers shared by the Serato and VirtualDJ bridges and the playlist
// export: safe writes, folder look-ups and the cleaning of names and texts.

#include "djsoftware/DJSoftwareTypes.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace jukora::djsoftware {

// Writes through a temporary file beside the target that then takes its
// place in one step; the target keeps its old content when anything fails.
DJStatus writeFileAtomically(const QString &path, const QByteArray &bytes);

// Writes the bytes to a temporary file beside the target, made under a fresh
// name no other file or link holds, and renames it over the target (the
// target is created when missing; a link at the target is replaced, not
// followed).
DJStatus replaceFileExclusively(const QString &path, const QByteArray &bytes);

// Creates the file with the bytes when nothing is at the path; anything there
// (a file, a folder, a link, also one pointing nowhere) is left as it is and
// counts as done. Nothing is ever created through a link, and the file
// appears whole or not at all.
DJStatus createFileIfMissing(const QString &path, const QByteArray &bytes);

// Before a file Jukora itself wrote is replaced: keeps a copy of it as
// path + ".jukora.bak" (replacing an older copy). Does nothing when there is
// no file; a failed copy is not reported (the write goes on).
void keepBackupCopy(const QString &path);

// A file a write replaced, and the copy its old content was kept in.
struct ReplacedFile {
    QString path;
    QString keptAs;
    bool operator==(const ReplacedFile &) const = default;
};

// Copies the file to path + ".jukora-original-<UTC yyyyMMdd-HHmmss>" (with
// "-2", "-3", … when that name is taken), a name no later write uses, and
// answers the copy's path.
DJResult<QString> keepOriginalAside(const QString &path);

// Whether the file is one Jukora wrote and nobody changed since: the folder's
// record ".jukora-written" holds the SHA-256 of exactly its bytes.
bool isUnchangedJukoraFile(const QString &path);

// Writes a file of the DJ's library that may already exist and may be the
// DJ's own: through a hidden temporary file renamed over the target. A file
// Jukora wrote and nobody changed is kept as path + ".jukora.bak"; any other
// existing file is first kept aside (keepOriginalAside) and answered, and
// when that copy fails nothing is written. A target that is no regular file
// is refused. The bytes written are recorded, so the next write knows them.
DJResult<std::optional<ReplacedFile>> writeDJFile(const QString &path, const QByteArray &bytes);

// Creates the folder and every missing folder above it.
DJStatus ensureFolder(const QString &path);

// parent + "/" + name, where an existing entry whose name differs only in
// case stands for name (DJ programs made on case-insensitive file systems
// spell their folders either way). Without such an entry: the exact name.
QString childPath(const QString &parent, const QString &name);

// A playlist name as a file name (platform::safeFileName): each of
// / \ : * ? " < > | and every control character becomes "_".
QString cleanPlaylistFileName(const QString &name);

// Text for an XML attribute value between double quotes: & " < > as entity
// references, TAB, LF and CR as character references, other C0 control
// characters (which XML 1.0 does not allow) dropped.
QString escapeXmlAttribute(const QString &text);

// Why a typed sub-folder would lead out of the folder it belongs in (an
// absolute path or a ".." component); nothing when it stays inside.
std::optional<QString> unsafeSubFolderReason(const QString &subFolder);

// What a file operation's failure tells the DJ.
DJBridgeError fileError(const QString &what, const QString &path, const QString &reason);

} // namespace jukora::djsoftware
