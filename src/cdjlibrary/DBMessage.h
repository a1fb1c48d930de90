#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace jukora::cdjlink {

// The players' remote database protocol: messages of typed fields, big-endian.
// A message is a header (magic, transaction id, type, argument count, a tag
// list with one kind byte per argument) followed by its arguments.

inline constexpr quint32 kDbMagic = 0x872349ae;

// Kind bytes of the tag list.
inline constexpr char kDbKindNumber = 0x06;
inline constexpr char kDbKindString = 0x02;
inline constexpr char kDbKindBlob = 0x03;

// One argument of a request: a number (any width, widened), a text or a blob.
using CDJDbArg = std::variant<quint32, QString, QByteArray>;

// A request as the reader cuts it out of the stream.
struct CDJDbRequest {
    quint32 txid = 0;
    quint16 type = 0;
    int declaredCount = 0;  // the count byte of the header; more than were read when trailing blobs are left out
    QList<CDJDbArg> args;

    // The transaction id in the low 32 bits, the type in the next 16.
    quint64 header() const { return quint64(txid) | (quint64(type) << 32); }
    // Argument i as a number or a text; a missing argument or one of another kind reads as 0 or "".
    quint32 number(qsizetype i) const;
    QString text(qsizetype i) const;
    bool isNumber(qsizetype i) const { return i < args.size() && std::holds_alternative<quint32>(args[i]); }
};

// One argument of a reply.
struct CDJOutArg {
    enum class Kind { i32, str, strWrapped, blob };
    Kind kind = Kind::i32;
    quint32 number = 0;
    QString text;
    QByteArray bytes;

    static CDJOutArg i32(quint32 value) { return {Kind::i32, value, {}, {}}; }
    static CDJOutArg str(const QString &text) { return {Kind::str, 0, text, {}}; }
    // A text framed by U+FFFA and U+FFFB (menu entries of the root and sort menus).
    static CDJOutArg strWrapped(const QString &text) { return {Kind::strWrapped, 0, text, {}}; }
    static CDJOutArg blob(const QByteArray &bytes) { return {Kind::blob, 0, {}, bytes}; }
};

// Cuts request messages out of one connection's byte stream.
class CDJDbReader final {
public:
    // A message, together with the bytes its declared lengths may claim, never
    // exceeds this; a stream that announces more is out of step (or hostile).
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;

    struct Result {
        enum class Status { message, incomplete, desync };
        Status status = Status::incomplete;
        CDJDbRequest request;  // with `message`
        QString reason;        // with `desync`
    };

    void append(const QByteArray &bytes) { m_buf.append(bytes); }
    // The first message of the buffer, which loses exactly its bytes; with
    // `incomplete` or `desync` the buffer is left as it was.
    Result next();
    const QByteArray &buffer() const { return m_buf; }

private:
    QByteArray m_buf;
};

// The bytes of one string field: UTF-16 units, big-endian, with a terminating
// zero unit; `wrapped` frames a non-empty text with U+FFFA … U+FFFB.
QByteArray encodeDbString(const QString &text, bool wrapped);

// One reply message. The argument count is the number of args unless
// `argc` is given; `extraTags` are written after the args' own kinds, and
// `tagsOverride` replaces the tag list (12 bytes). The odd count/tag forms
// exist for the replies that declare more arguments than they carry.
struct CDJDbShape {
    std::optional<int> argc;
    QByteArray extraTags;
    std::optional<QByteArray> tagsOverride;
};
// The reply form of every blob the server sends: [echoed type, 0, length,
// blob] and, for the replies that carry one, a closing number.
QByteArray blobReply(quint32 txid, quint16 type, quint32 echoedType, const QByteArray &bytes,
                     std::optional<quint32> closing = std::nullopt);

// The bytes behind their length as a 32-bit little-endian number (blob payloads of analysis data).
QByteArray lengthPrefixedLE(const QByteArray &bytes);

QByteArray buildDbMessage(quint32 txid, quint16 type, const QList<CDJOutArg> &args, const CDJDbShape &shape = {});

} // namespace jukora::cdjlink
