#include "RpcMessage.h"

#include <QtEndian>

namespace jukora::cdjlink {

namespace {

quint32 wordAt(QByteArrayView bytes, qint64 offset)
{
    return qFromBigEndian<quint32>(bytes.data() + offset);
}

} // namespace

quint32 XdrReader::word()
{
    if (m_bytes.size() - m_pos < 4) {
        m_pos = m_bytes.size();
        return 0;
    }
    const quint32 value = wordAt(m_bytes, m_pos);
    m_pos += 4;
    return value;
}

QByteArray XdrReader::handle()
{
    if (m_bytes.size() - m_pos < kFileHandleSize) {
        m_pos = m_bytes.size();
        return {};
    }
    QByteArray value = m_bytes.sliced(m_pos, kFileHandleSize).toByteArray();
    m_pos += kFileHandleSize;
    return value;
}

QByteArray XdrReader::opaque()
{
    if (m_bytes.size() - m_pos < 4) {
        m_pos = m_bytes.size();
        return {};
    }
    const qint64 length = wordAt(m_bytes, m_pos);
    const qint64 start = qint64(m_pos) + 4;
    if (length > qint64(m_bytes.size()) - start) {
        m_pos = m_bytes.size();
        return {};
    }
    QByteArray value = m_bytes.sliced(start, length).toByteArray();
    m_pos = qsizetype(std::min<qint64>(start + xdrPadded(length), m_bytes.size()));
    return value;
}

XdrWriter &XdrWriter::word(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    m_bytes.append(bytes, 4);
    return *this;
}

XdrWriter &XdrWriter::opaque(QByteArrayView bytes)
{
    word(quint32(bytes.size()));
    m_bytes.append(bytes);
    m_bytes.append(xdrPadded(bytes.size()) - bytes.size(), '\0');
    return *this;
}

XdrWriter &XdrWriter::fixed(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    return *this;
}

std::optional<RpcCall> parseRpcCall(QByteArrayView message)
{
    const qint64 size = message.size();
    if (size < 40 || wordAt(message, 4) != 0)
        return std::nullopt;
    const qint64 credential = xdrPadded(wordAt(message, 28));
    if (40 + credential > size)
        return std::nullopt;
    const qint64 verifier = xdrPadded(wordAt(message, 36 + credential));
    const qint64 arguments = 40 + credential + verifier;
    if (arguments > size)
        return std::nullopt;
    RpcCall call;
    call.xid = wordAt(message, 0);
    call.program = wordAt(message, 12);
    call.version = wordAt(message, 16);
    call.procedure = wordAt(message, 20);
    call.arguments = message.sliced(arguments).toByteArray();
    return call;
}

XdrWriter rpcReply(quint32 xid)
{
    XdrWriter reply;
    reply.word(xid).word(1).word(0).word(0).word(0).word(0);
    return reply;
}

RecordMarkReader::Result RecordMarkReader::append(QByteArrayView received, QList<QByteArray> &messages)
{
    if (m_failed)
        return Result::fragmentTooLong;
    m_buffer.append(received);
    qint64 consumed = 0;
    const qint64 size = m_buffer.size();
    while (size - consumed >= 4) {
        const qint64 length = wordAt(m_buffer, consumed) & 0x7fffffffu;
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
    m_buffer.remove(0, consumed);
    return Result::ok;
}

QByteArray recordMarked(QByteArrayView reply)
{
    XdrWriter framed;
    framed.word(0x80000000u | quint32(reply.size())).fixed(reply);
    return framed.take();
}

} // namespace jukora::cdjlink
