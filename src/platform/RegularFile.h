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

} // namespace jukora::platform
