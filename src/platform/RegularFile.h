#pragma once

// Opening a file of the DJ's library for reading: only a regular file (a link
// is followed) within a size cap. A FIFO, a device or a folder named like a
// library file is refused without waiting, so no reader blocks on a pipe or
// reads a device until memory runs out.

#include <QIODevice>
#include <QString>

#include <optional>

class QFile;

namespace jukora::platform {

// Caps for the files of DJ programs, far above any real library.
inline constexpr qint64 kCrateFileCap = qint64(64) << 20;        // Serato crate
inline constexpr qint64 kListFileCap = qint64(64) << 20;         // .vdjfolder, M3U, order file
inline constexpr qint64 kHistoryFileCap = qint64(64) << 20;      // Serato history session
inline constexpr qint64 kLibraryFileCap = qint64(1) << 30;      // database.xml, Library.xml, master.db

enum class RegularFileProblem {
    missing,     // no such file
    notRegular,  // a folder, FIFO, socket or device
    tooLarge,    // larger than the cap
    unreadable,  // the system refused to open it
    notOwn,      // a link, or a file of another user, where only our own file may be
};

struct RegularFileCheck {
    RegularFileProblem problem = RegularFileProblem::missing;
    QString reason; // the system's text, for messages and log lines
};

// Opens path read-only into file (closed first) when it is a regular file of
// at most maxBytes bytes; otherwise leaves file closed and says why. The open
// never waits for a writer at the other end of a FIFO. extraMode may add
// QIODevice::Unbuffered or QIODevice::Text.
std::optional<RegularFileCheck> openRegularFile(QFile &file, const QString &path, qint64 maxBytes,
                                                QIODevice::OpenMode extraMode = {});

// Why path would not open as above (nothing when it would); opens nothing.
std::optional<RegularFileCheck> checkRegularFile(const QString &path, qint64 maxBytes);

// A small file of the program's own (a cache, a kept answer) opened for
// reading: as openRegularFile, but the path itself must be a regular file of
// this user, not a link to one.
std::optional<RegularFileCheck> openOwnFile(QFile &file, const QString &path, qint64 maxBytes);

// Writes such a file whole: a temporary file under a fresh name beside it,
// readable by this user only, renamed over the path. Nothing is written where
// anything else than a regular file of this user sits at the path (a link,
// also one leading nowhere, a FIFO, a folder): the problem is answered, and
// what is there stays as it is. The folder must exist.
std::optional<RegularFileCheck> writeOwnFile(const QString &path, const QByteArray &bytes);

} // namespace jukora::platform
