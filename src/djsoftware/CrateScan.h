#pragma once

// The one reader of Serato crate bytes. A crate is a series of chunks (4-byte
// tag, 4-byte big-endian length, value); each track is an "otrk" chunk holding
// a "ptrk" chunk whose value is the track's path in UTF-16 big-endian. The
// scan does not walk that tree: it looks for the "ptrk" tag at every byte, so
// it finds the paths wherever they stand and never trips over chunks it does
// not know.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QFile;

namespace jukora::djsoftware {

// n bytes of UTF-16 big-endian text with control and format characters
// (categories Cc and Cf) taken off both ends; nothing for an odd length or
// an unpaired surrogate.
std::optional<QString> decodeCrateText(const char *data, qsizetype n);

// The "ptrk" paths of crate bytes, in file order, repeats kept:
// - a scan position p runs while p < size - 8, so 8 bytes or fewer give nothing;
// - a tag whose length is 0, or whose value would end past the file, is not
//   taken and the scan moves on by one byte;
// - a value that does not decode is skipped whole (a tag inside it is never
//   seen), a decoded one gives its trimmed text (possibly empty); either way
//   the scan goes on behind the value.
// Positions are signed 64-bit and the length is at most 2^32 - 1, so
// p + 8 + length cannot overflow.
QStringList scanCratePaths(const QByteArray &bytes);

// The paths of the crate file at a path; nothing when it cannot be read. The
// file is read a block at a time, the scan following the reads.
std::optional<QStringList> readCratePaths(const QString &cratePath);
// The same for a file opened for reading, from its start.
std::optional<QStringList> readCratePaths(QFile &file);

} // namespace jukora::djsoftware
