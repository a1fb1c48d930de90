#pragma once

#include "cdjlink/nfs/NfsPrograms.h"
#include "cdjlink/nfs/RpcMessage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>

#include <initializer_list>

namespace jukora::cdjlink::test {

// Big-endian words as bytes, for writing expected packets as tables.
inline QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 v : values) {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

inline QByteArray xdrString(const QByteArray &bytes)
{
    QByteArray out = words({quint32(bytes.size())}) + bytes;
    out.append((4 - bytes.size() % 4) % 4, '\0');
    return out;
}

// A call message with an AUTH_UNIX-like credential body of credLength bytes.
inline QByteArray callMessage(quint32 xid, quint32 program, quint32 version, quint32 procedure,
                              const QByteArray &arguments = {}, quint32 credLength = 0)
{
    QByteArray out = words({xid, 0, 2, program, version, procedure, 1, credLength});
    out.append(QByteArray((credLength + 3) & ~3u, 'c'));
    out.append(words({0, 0}));
    return out + arguments;
}

inline QByteArray replyHeader(quint32 xid)
{
    return words({xid, 1, 0, 0, 0, 0});
}

// Collects log lines as "TAG message".
struct LogLines {
    QStringList lines;
    NfsLogSink sink()
    {
        return [this](const QString &tag, const QString &message) { lines.append(tag + u' ' + message); };
    }
};

} // namespace jukora::cdjlink::test
