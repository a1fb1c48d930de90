#pragma once

#include "cdjlibrary/DBMessage.h"
#include "cdjlink/CDJBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace jukora::cdjlink::test {

// A reply message taken apart field by field (every field, blobs included).
struct DecodedReply {
    quint32 txid = 0;
    quint16 type = 0;
    int declared = 0;
    QByteArray tags;
    QList<CDJDbArg> args;

    quint32 number(qsizetype i) const { return std::get<quint32>(args.at(i)); }
    QString text(qsizetype i) const { return std::get<QString>(args.at(i)); }
    QByteArray blob(qsizetype i) const { return std::get<QByteArray>(args.at(i)); }
};

inline DecodedReply decodeReply(const QByteArray &m)
{
    DecodedReply r;
    r.txid = readU32BE(6, m);
    r.type = readU16BE(11, m);
    r.declared = quint8(m[14]);
    const qsizetype tagLength = readU32BE(16, m);
    r.tags = m.mid(20, tagLength);
    qsizetype p = 20 + tagLength;
    while (p < m.size()) {
        const quint8 tag = quint8(m[p]);
        if (tag == 0x11) {
            r.args.append(readU32BE(p + 1, m));
            p += 5;
        } else if (tag == 0x14) {
            const qsizetype n = readU32BE(p + 1, m);
            r.args.append(m.mid(p + 5, n));
            p += 5 + n;
        } else if (tag == 0x26) {
            const qsizetype units = readU32BE(p + 1, m);
            QString text;
            for (qsizetype u = 0; u + 1 < units; ++u)
                text.append(QChar(readU16BE(p + 5 + 2 * u, m)));
            r.args.append(text);
            p += 5 + 2 * units;
        } else {
            break;
        }
    }
    return r;
}

// A request as a player sends it, built with the reply writer (same field layout).
inline QByteArray requestBytes(quint32 txid, quint16 type, const QList<CDJOutArg> &args)
{
    return buildDbMessage(txid, type, args);
}

inline CDJDbRequest request(quint32 txid, quint16 type, const QList<CDJDbArg> &args)
{
    CDJDbRequest r;
    r.txid = txid;
    r.type = type;
    r.declaredCount = int(args.size());
    r.args = args;
    return r;
}

// The menu argument of a request: menu number in the second-highest byte.
inline quint32 menuArg(int menu, int player = 17)
{
    return (quint32(player) << 24) | (quint32(menu) << 16) | 0x0101;
}

} // namespace jukora::cdjlink::test
