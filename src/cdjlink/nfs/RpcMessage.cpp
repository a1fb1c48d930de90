/*
 * Decodes ONC RPC calls from bytes and encodes the replies. On a TCP connection RecordMarkReader
 * cuts the stream into messages, parseRpcCall checks one and separates its arguments, and an
 * XdrReader walks those word by word. rpcReply starts the answer as an XdrWriter to which the
 * result is appended, and recordMarked frames the finished bytes for TCP.
 */
#include "RpcMessage.h"

#include "cdjlink/CDJBytes.h"

namespace jukora::cdjlink {

quint32 XdrReader::word()
{
    const quint32 value = readU32BE(m_pos, m_bytes);   // 0 when fewer than 4 bytes are left
    m_pos = std::min(m_pos + 4, m_bytes.size());
    return value;
}

QByteArray XdrReader::handle()
{
    if (m_bytes.size() - m_pos < kFileHandleSize) {
        m_pos = m_bytes.size();
        return {};
    }
    QByteArray value = m_bytes.sliced(m_pos, kFileHandleSize);
    m_pos += kFileHandleSize;
    return value;
}

QByteArray XdrReader::opaque()
{
    if (m_bytes.size() - m_pos < 4) {
        m_pos = m_bytes.size();
        return {};
    }
    const qint64 length = readU32BE(m_pos, m_bytes);
    const qint64 start = qint64(m_pos) + 4;
    // Compared in 64 bits, so a length near 2^32 from the network cannot wrap and pass the check.
    if (length > qint64(m_bytes.size()) - start) {
        m_pos = m_bytes.size();
        return {};
    }
    QByteArray value = m_bytes.sliced(start, length);
    // Steps over the padding too: a length of 5 read at position 0 leaves the reader at 4 + 8 =
    // 12, or at the end if the final padding is absent.
    m_pos = qsizetype(std::min<qint64>(start + xdrPadded(length), m_bytes.size()));
    return value;
}

XdrWriter &XdrWriter::word(quint32 value)
{
    const char word[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    m_bytes.append(word, 4);
    return *this;
}

XdrWriter &XdrWriter::opaque(const QByteArray &bytes)
{
    word(quint32(bytes.size()));
    m_bytes.append(bytes);
    m_bytes.append(xdrPadded(bytes.size()) - bytes.size(), '\0');
    return *this;
}

XdrWriter &XdrWriter::fixed(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

std::optional<RpcCall> parseRpcCall(const QByteArray &message)
{
    const qint64 size = message.size();
    if (size < 40 || readU32BE(4, message) != 0)
        return std::nullopt;
    const qint64 credential = xdrPadded(readU32BE(28, message));
    // A 5-byte credential takes 8 bytes, so the verifier length is read at 44 and the arguments
    // start at 48 when the verifier is empty.
    if (40 + credential > size)
        return std::nullopt;
    const qint64 verifier = xdrPadded(readU32BE(36 + credential, message));
    const qint64 arguments = 40 + credential + verifier;
    if (arguments > size)
        return std::nullopt;
    RpcCall call;
    call.xid = readU32BE(0, message);
    call.program = readU32BE(12, message);
    call.version = readU32BE(16, message);
    call.procedure = readU32BE(20, message);
    call.arguments = message.sliced(arguments);
    return call;
}

XdrWriter rpcReply(quint32 xid)
{
    XdrWriter reply;
    reply.reserve(128);   // most replies are a status and attributes
    reply.word(xid).word(1).word(0).word(0).word(0).word(0);
    return reply;
}

RecordMarkReader::Result RecordMarkReader::append(const QByteArray &received, QList<QByteArray> &messages)
{
    // Once a length was refused, the next message boundary is unknown, so the failure is permanent
    // for this reader.
    if (m_failed)
        return Result::fragmentTooLong;
    m_buffer.append(received);
    qint64 consumed = 0;
    const qint64 size = m_buffer.size();
    while (size - consumed >= 4) {
        const qint64 length = readU32BE(consumed, m_buffer) & 0x7fffffffu;
        // Tested before waiting for the body, so an oversized fragment is refused as soon as its
        // mark arrives. Messages already split off in this call stay in the list.
        if (length > kMaxFragment) {
            m_failed = true;
            m_buffer.clear();
            return Result::fragmentTooLong;
        }
        if (size - consumed - 4 < length)
            break;
        messages.append(m_buffer.sliced(consumed + 4, length));
        consumed += 4 + length;
    }
    // Removed once after the loop; what remains is an incomplete mark or fragment that the next
    // call continues.
    m_buffer.remove(0, consumed);
    return Result::ok;
}

QByteArray recordMarked(const QByteArray &reply)
{
    XdrWriter framed;
    // The top bit marks the last fragment: a 28-byte reply gets the mark 0x8000001c.
    framed.word(0x80000000u | quint32(reply.size())).fixed(reply);
    return framed.take();
}

} // namespace jukora::cdjlink
