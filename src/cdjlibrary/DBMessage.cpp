/*
 * Converts between the bytes of the database protocol and requests or replies. CDJDbReader::next
 * takes one request from the front of m_buf and removes its bytes only once everything it needs
 * has arrived, so it can be called again after more data is added. In the other direction
 * buildDbMessage writes header, tag list and arguments, with encodeDbString for the texts, and
 * blobReply builds on it. Numbers in the messages are big-endian; only lengthPrefixedLE writes a
 * little-endian length.
 */
#include "DBMessage.h"

#include "cdjlink/CDJBytes.h"

namespace jukora::cdjlink {

namespace {

constexpr char kFieldU8 = 0x0f;
constexpr char kFieldU16 = 0x10;
constexpr char kFieldU32 = 0x11;
constexpr char kFieldBlob = 0x14;
constexpr char kFieldString = 0x26;

quint8 byteAt(const QByteArray &bytes, qint64 i)
{
    // char may be signed, and a byte such as 0x80 would then read as -128.
    return quint8(bytes[qsizetype(i)]);
}

QString hexNumber(quint32 value)
{
    return QString::number(value, 16);
}

// Message types whose trailing blob arguments are read (the cue and waveform writes).
bool readsTrailingBlobs(quint16 type)
{
    return type == 0x2705 || type == 0x2805;
}

} // namespace

// A missing argument and one of another kind both read as 0. A caller that must tell them from a
// real 0 has to look at args itself, as renderMenu does with the argument count.
quint32 CDJDbRequest::number(qsizetype i) const
{
    if (i < 0 || i >= args.size())
        return 0;
    const auto *value = std::get_if<quint32>(&args[i]);
    return value ? *value : 0;
}

QString CDJDbRequest::text(qsizetype i) const
{
    if (i < 0 || i >= args.size())
        return {};
    const auto *value = std::get_if<QString>(&args[i]);
    return value ? *value : QString();
}

// Each field is read only after a check that its bytes are there. "incomplete" and "desync" both
// leave the buffer untouched, so the next call parses from the front again.
CDJDbReader::Result CDJDbReader::next()
{
    using Status = Result::Status;
    const Result incomplete {Status::incomplete, {}, {}};
    const auto desync = [](QString reason) { return Result {Status::desync, {}, std::move(reason)}; };
    const auto tooLong = [&desync] {
        return desync(QStringLiteral("Nachricht über %1 B").arg(kMaxMessageBytes));
    };

    const qint64 n = m_buf.size();
    if (n == 0)
        return incomplete;

    // Optional frame length in front of the message.
    qint64 start = 0;
    std::optional<qint64> frame;
    // A first byte of 0 is taken as the start of a big-endian length, so only lengths below
    // 0x01000000 are recognised.
    if (byteAt(m_buf, 0) == 0) {
        // Five bytes are needed, not four, because the byte after the length is read below even
        // when that length is 0.
        if (n <= 4)
            return incomplete;
        frame = readU32BE(0, m_buf);
        if (*frame > kMaxMessageBytes)
            return tooLong();
        if (n < *frame + 4)
            return incomplete;
        start = 4;
    }

    // m is the position of the magic number, whose field tag may be absent. From there the offsets
    // are fixed: transaction id field at 4, type at 9, argument count at 12, tag list at 14 with
    // its bytes from 19.
    const qint64 m = byteAt(m_buf, start) == quint8(kFieldU32) ? start + 1 : start;
    if (n < m + 4)
        return incomplete;
    if (readU32BE(m, m_buf) != kDbMagic)
        return desync(QStringLiteral("Magic falsch: ") + hexDump(m_buf.mid(m, 16), 16));
    if (n < m + 9)
        return incomplete;
    if (byteAt(m_buf, m + 4) != quint8(kFieldU32))
        return desync(QStringLiteral("txid-Feld erwartet"));
    CDJDbRequest request;
    request.txid = readU32BE(m + 5, m_buf);
    if (n < m + 12)
        return incomplete;
    if (byteAt(m_buf, m + 9) != quint8(kFieldU16))
        return desync(QStringLiteral("type-Feld erwartet"));
    request.type = readU16BE(m + 10, m_buf);
    if (n < m + 14)
        return incomplete;
    if (byteAt(m_buf, m + 12) != quint8(kFieldU8))
        return desync(QStringLiteral("argc-Feld erwartet"));
    const int declared = byteAt(m_buf, m + 13);
    request.declaredCount = declared;
    if (n < m + 19)
        return incomplete;
    if (byteAt(m_buf, m + 14) != quint8(kFieldBlob))
        return desync(QStringLiteral("tags-Feld erwartet"));
    const qint64 tagLength = readU32BE(m + 15, m_buf);
    // Checked before waiting for the bytes, so that an oversized length ends at once instead of
    // letting the buffer grow.
    if (tagLength > kMaxMessageBytes)
        return tooLong();
    if (n < m + 19 + tagLength)
        return incomplete;
    const qint64 tags = m + 19;

    // Trailing blobs are left unread, except by the two write requests.
    int count = declared;
    // Walks back from the last declared argument to the first one that is not a blob: tags of
    // number, blob, blob leave a count of 1. An argument without a tag byte counts as not a blob.
    // declaredCount still holds the number the player sent.
    if (!readsTrailingBlobs(request.type)) {
        count = 0;
        for (int i = declared; i > 0; --i) {
            if (i > tagLength || byteAt(m_buf, tags + i - 1) != quint8(kDbKindBlob)) {
                count = i;
                break;
            }
        }
    }

    qint64 p = tags + tagLength;
    for (int i = 0; i < count; ++i) {
        if (p >= n)
            return incomplete;
        const char tag = char(byteAt(m_buf, p));
        // Counts from the byte after the field tag at p.
        const auto need = [&](qint64 bytes) { return p + 1 + bytes <= n; };
        switch (tag) {
        case kFieldU8:
        case 0x04:
            if (!need(1))
                return incomplete;
            request.args.append(quint32(byteAt(m_buf, p + 1)));
            p += 2;
            break;
        case kFieldU16:
        case 0x05:
            if (!need(2))
                return incomplete;
            request.args.append(quint32(readU16BE(p + 1, m_buf)));
            p += 3;
            break;
        case kFieldU32:
        case 0x06:
            if (!need(4))
                return incomplete;
            request.args.append(readU32BE(p + 1, m_buf));
            p += 5;
            break;
        case kFieldBlob:
        case 0x03: {
            if (!need(4))
                return incomplete;
            const qint64 length = readU32BE(p + 1, m_buf);
            // The second test measures the message from its start, so several blobs within the
            // limit cannot add up to a message beyond it.
            if (length > kMaxMessageBytes || p + 5 + length - start > kMaxMessageBytes)
                return tooLong();
            if (!need(4 + length))
                return incomplete;
            request.args.append(m_buf.mid(p + 5, length));
            p += 5 + length;
            break;
        }
        case kFieldString:
        case 0x02: {
            if (!need(4))
                return incomplete;
            const qint64 units = readU32BE(p + 1, m_buf);
            // A unit takes two bytes, hence half the limit for the count.
            if (units > kMaxMessageBytes / 2 || p + 5 + 2 * units - start > kMaxMessageBytes)
                return tooLong();
            if (!need(4 + 2 * units))
                return incomplete;
            QString text;
            text.reserve(units);
            for (qint64 u = 0; u < units; ++u) {
                const char16_t unit = readU16BE(p + 5 + 2 * u, m_buf);
                // Zero units are dropped wherever they stand, which also removes the terminator.
                if (unit != 0)
                    text.append(QChar(unit));
            }
            // Unpaired surrogates become U+FFFD, as any other invalid UTF-16.
            request.args.append(QString::fromUtf8(text.toUtf8()));
            p += 5 + 2 * units;
            break;
        }
        default:
            // The length of an unknown field cannot be known, so there is no way to find the next
            // one.
            return desync(QStringLiteral("unbekanntes Feld-Tag 0x") + hexNumber(quint8(tag))
                          + QStringLiteral(" bei Typ 0x") + hexNumber(request.type));
        }
    }

    // With a frame length the whole frame is removed, including blobs left unread: a frame of 100
    // whose arguments end at byte 60 removes 104 bytes.
    qint64 end = p;
    if (frame)
        end = std::max(end, *frame + 4);
    m_buf.remove(0, end);
    return {Status::message, std::move(request), {}};
}

QByteArray encodeDbString(const QString &text, bool wrapped)
{
    const bool frame = wrapped && !text.isEmpty();
    // The count covers terminator and frame units: "AB" has 3 units plain and 5 wrapped, which
    // makes 11 and 15 bytes with the five bytes in front.
    const qint64 units = text.size() + 1 + (frame ? 2 : 0);
    Q_ASSERT(units < 0xFFFFFFFFLL);
    QByteArray out(5 + 2 * units, '\0');
    out[0] = kFieldString;
    writeU32BE(quint32(units), 1, out);
    qsizetype at = 5;
    const auto put = [&out, &at](char16_t unit) {
        writeU16BE(unit, at, out);
        at += 2;
    };
    if (frame)
        put(0xFFFA);
    for (const QChar c : text)
        put(c.unicode());
    if (frame)
        put(0xFFFB);
    put(0);
    return out;
}

QByteArray blobReply(quint32 txid, quint16 type, quint32 echoedType, const QByteArray &bytes,
                     std::optional<quint32> closing)
{
    // The blob's size goes out as a number of its own before the blob. A closing value of 0 is
    // still sent, as only an absent one is left out.
    QList<CDJOutArg> args {CDJOutArg::i32(echoedType), CDJOutArg::i32(0), CDJOutArg::i32(quint32(bytes.size())),
                           CDJOutArg::blob(bytes)};
    if (closing)
        args.append(CDJOutArg::i32(*closing));
    return buildDbMessage(txid, type, args);
}

QByteArray lengthPrefixedLE(const QByteArray &bytes)
{
    QByteArray out(4, '\0');
    // The length does not count its own four bytes: 300 bytes start with 2C 01 00 00.
    writeU32LE(quint32(bytes.size()), 0, out);
    return out + bytes;
}

QByteArray buildDbMessage(quint32 txid, quint16 type, const QList<CDJOutArg> &args, const CDJDbShape &shape)
{
    // The declared count can be set apart from the arguments, which are all written regardless. It
    // has to fit in one byte.
    const int count = shape.argc.value_or(int(args.size()));
    Q_ASSERT(count >= 0 && count <= 255);

    // The tag list has at least 12 bytes, with zeros behind the last argument: 3 arguments give 12
    // bytes, 16 give 16.
    QByteArray tags(std::max<qsizetype>(count, 12), '\0');
    for (qsizetype i = 0; i < args.size() && i < tags.size(); ++i) {
        switch (args[i].kind) {
        case CDJOutArg::Kind::i32:
            tags[i] = kDbKindNumber;
            break;
        case CDJOutArg::Kind::str:
        case CDJOutArg::Kind::strWrapped:
            tags[i] = kDbKindString;
            break;
        case CDJOutArg::Kind::blob:
            tags[i] = kDbKindBlob;
            break;
        }
    }
    // Extra tags follow those of the arguments and are cut off at the end of the list.
    for (qsizetype i = 0; i < shape.extraTags.size() && args.size() + i < tags.size(); ++i)
        tags[args.size() + i] = shape.extraTags[i];
    // Replaces the whole list, extra tags included, by exactly 12 bytes, padded with zeros or cut.
    if (shape.tagsOverride) {
        tags = QByteArray(12, '\0');
        for (qsizetype i = 0; i < 12 && i < shape.tagsOverride->size(); ++i)
            tags[i] = shape.tagsOverride->at(i);
    }

    QByteArray out;
    // The fields before the tag list's bytes take exactly 20 bytes; 16 per argument is only an
    // estimate, and the buffer grows when texts or blobs need more.
    out.reserve(20 + tags.size() + 16 * args.size());
    const auto number = [&out](quint32 value) {
        out.append(kFieldU32);
        out.append(u32BE(value));
    };
    number(kDbMagic);
    number(txid);
    out.append(kFieldU16);
    out.append(char(type >> 8));
    out.append(char(type & 0xff));
    out.append(kFieldU8);
    out.append(char(quint8(count)));
    out.append(kFieldBlob);
    out.append(u32BE(quint32(tags.size())));
    out.append(tags);
    for (const CDJOutArg &arg : args) {
        switch (arg.kind) {
        case CDJOutArg::Kind::i32:
            number(arg.number);
            break;
        case CDJOutArg::Kind::str:
            out.append(encodeDbString(arg.text, false));
            break;
        case CDJOutArg::Kind::strWrapped:
            out.append(encodeDbString(arg.text, true));
            break;
        case CDJOutArg::Kind::blob:
            out.append(kFieldBlob);
            out.append(u32BE(quint32(arg.bytes.size())));
            out.append(arg.bytes);
            break;
        }
    }
    return out;
}

} // namespace jukora::cdjlink
