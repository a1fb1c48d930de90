/*
 * Reads and writes fixed-width numbers, text fields and raw bytes inside buffers that the caller
 * has already sized. Every number access first passes one shared bounds check, and the byte and
 * text writers stop at the end of the array, so no function here makes a buffer grow.
 */
#include "CDJBytes.h"

namespace jukora::cdjlink {

namespace {
bool fitsBytes(qsizetype offset, qsizetype width, qsizetype length)
{
    // Testing the width first keeps length - width from going negative, and subtracting avoids the
    // overflow that offset + width could hit with a huge offset. For 4 bytes in a 4-byte array
    // only offset 0 passes.
    return offset >= 0 && width <= length && offset <= length - width;
}
quint8 byteAt(const QByteArray &bytes, qsizetype i)
{
    // Where char is signed, 0xFF would widen to -1 and set all higher bits in the readers' OR
    // expressions.
    return static_cast<quint8>(bytes.at(i));
}
} // namespace

quint32 readU32BE(qsizetype offset, const QByteArray &bytes)
{
    if (!fitsBytes(offset, 4, bytes.size()))
        return 0;
    return (quint32(byteAt(bytes, offset)) << 24) | (quint32(byteAt(bytes, offset + 1)) << 16)
        | (quint32(byteAt(bytes, offset + 2)) << 8) | quint32(byteAt(bytes, offset + 3));
}

quint16 readU16BE(qsizetype offset, const QByteArray &bytes)
{
    if (!fitsBytes(offset, 2, bytes.size()))
        return 0;
    return quint16((quint16(byteAt(bytes, offset)) << 8) | byteAt(bytes, offset + 1));
}

void writeU32BE(quint32 value, qsizetype offset, QByteArray &bytes)
{
    if (!fitsBytes(offset, 4, bytes.size()))
        return;
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (24 - 8 * i)) & 0xff);
}

void writeU16BE(quint16 value, qsizetype offset, QByteArray &bytes)
{
    if (!fitsBytes(offset, 2, bytes.size()))
        return;
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value & 0xff);
}

void writeU32LE(quint32 value, qsizetype offset, QByteArray &bytes)
{
    if (!fitsBytes(offset, 4, bytes.size()))
        return;
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

void writeU16LE(quint16 value, qsizetype offset, QByteArray &bytes)
{
    if (!fitsBytes(offset, 2, bytes.size()))
        return;
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char(value >> 8);
}

QByteArray u32BE(quint32 value)
{
    QByteArray out(4, '\0');
    writeU32BE(value, 0, out);
    return out;
}

void writeStringField(const QString &text, qsizetype offset, qsizetype width, QByteArray &bytes)
{
    if (offset < 0 || width <= 0)
        return;
    for (qsizetype i = offset; i < offset + width && i < bytes.size(); ++i)
        bytes[i] = '\0';
    // The cut comes after the conversion, so the width counts bytes and not characters.
    writeBytes(text.toUtf8().left(width), offset, bytes);
}

void writeBytes(const QByteArray &values, qsizetype offset, QByteArray &bytes)
{
    if (offset < 0)
        return;
    for (qsizetype i = 0; i < values.size() && offset + i < bytes.size(); ++i)
        bytes[offset + i] = values.at(i);
}

QString hexDump(const QByteArray &bytes, qsizetype max)
{
    if (max <= 0)
        return {};
    return QString::fromLatin1(bytes.left(max).toHex(' '));
}

} // namespace jukora::cdjlink
