#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace jukora::cdjlink {

// ONC RPC as the players speak it: XDR words and opaques, the call header,
// the one reply header we ever send, and record marking on TCP.

constexpr quint32 kPortMapperProgram = 100000;
constexpr quint32 kNfsProgram = 100003;
constexpr quint32 kMountProgram = 100005;
constexpr quint32 kProtocolTcp = 6;
constexpr quint32 kProtocolUdp = 17;

constexpr qsizetype kFileHandleSize = 32;

// Reads XDR leniently: a word missing at the end reads as 0, a 32-byte handle
// that is not wholly present reads as empty, and an opaque whose length runs
// past the end reads as empty; after any of these the reader stands at the end.
class XdrReader {
public:
    explicit XdrReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    quint32 word();
    QByteArray handle();
    QByteArray opaque();
    qsizetype position() const { return m_pos; }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Appends XDR: big-endian words, opaques with length and zero padding, and
// fixed-size bytes without a length.
class XdrWriter {
public:
    XdrWriter &word(quint32 value);
    XdrWriter &opaque(const QByteArray &bytes);
    XdrWriter &fixed(const QByteArray &bytes);
    void reserve(qsizetype bytes) { m_bytes.reserve(bytes); }

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

// A call message as far as the server reads it.
struct RpcCall {
    quint32 xid = 0;
    quint32 program = 0;
    quint32 version = 0;
    quint32 procedure = 0;
    QByteArray arguments;
    bool operator==(const RpcCall &) const = default;
};

// Accepts a call of at least 40 bytes whose type word is 0 and whose
// credential and verifier bodies (with their padding) are wholly present.
// Anything else gives nothing.
std::optional<RpcCall> parseRpcCall(const QByteArray &message);

// The 24-byte header of every reply: xid, reply, accepted, null verifier,
// success. The procedure's result follows it.
XdrWriter rpcReply(quint32 xid);

// Rounds a length up to the next multiple of four.
constexpr qint64 xdrPadded(qint64 length) { return (length + 3) & ~qint64(3); }

// Splits the byte stream of one TCP connection into RPC messages (record
// marking). Each fragment counts as one whole message; the last-fragment bit
// is not looked at. A fragment longer than the cap means the peer is not an
// RPC client we serve: the reader reports it and the owner closes the
// connection.
class RecordMarkReader {
public:
    static constexpr qint64 kMaxFragment = 1024 * 1024;

    enum class Result { ok, fragmentTooLong };

    // Appends received bytes and moves every complete fragment into messages.
    Result append(const QByteArray &received, QList<QByteArray> &messages);
    qsizetype buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

// A reply framed as one last fragment: the record mark, then the reply.
QByteArray recordMarked(const QByteArray &reply);

} // namespace jukora::cdjlink
