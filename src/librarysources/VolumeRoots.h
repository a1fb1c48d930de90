#pragma once

// The volumes of this system, for lists that name their files relative to
// the root of a volume (Serato's crates name them relative to the volume
// that holds their "_Serato_" folder).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora::librarysources {

// The mount points of a mount table laid out as /proc/self/mountinfo: the
// fifth field of each line, its octal escapes ("\040" for a space) decoded.
// Lines with fewer fields are skipped.
QStringList mountPointsOf(const QByteArray &mountInfo);

// The mount points of this system, read anew on each call; "/" alone when
// the table cannot be read.
QStringList systemMountPoints();

// Tests point the system's mount table at a text of their own; nothing
// returns to /proc/self/mountinfo.
void setMountTableOverride(std::optional<QByteArray> mountInfo);

// The mount point that holds an absolute path without links: the longest of
// `mountPoints` that is the path or a folder above it; "/" when none is.
QString volumeRootOf(const QString &path, const QStringList &mountPoints);

} // namespace jukora::librarysources
