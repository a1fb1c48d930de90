#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace jukora::cdjlink {

// Fixed-width numbers and text fields at given offsets of a byte array. Network
// numbers are big-endian; little-endian ones occur only inside database blobs
// and analysis data. Callers size their buffers first; a read or write that
// would reach outside the array is a programming error: readers then give 0
// and writers change nothing (checked, never undefined).

quint32 readU32BE(qsizetype offset, const QByteArray &bytes);
quint16 readU16BE(qsizetype offset, const QByteArray &bytes);
void writeU32BE(quint32 value, qsizetype offset, QByteArray &bytes);
void writeU16BE(quint16 value, qsizetype offset, QByteArray &bytes);
void writeU32LE(quint32 value, qsizetype offset, QByteArray &bytes);
void writeU16LE(quint16 value, qsizetype offset, QByteArray &bytes);
QByteArray u32BE(quint32 value);

// Zeroes `width` bytes from `offset` (as far as the array reaches), then copies
// at most `width` bytes of the text's UTF-8 form there; no terminator beyond
// the field, and a long text is cut even inside a multi-byte character.
void writeStringField(const QString &text, qsizetype offset, qsizetype width, QByteArray &bytes);

// Copies `values` to `offset` in order, stopping at the end of the array.
void writeBytes(const QByteArray &values, qsizetype offset, QByteArray &bytes);

// The first `max` bytes as lower-case hex pairs joined by one space.
QString hexDump(const QByteArray &bytes, qsizetype max);

} // namespace jukora::cdjlink
