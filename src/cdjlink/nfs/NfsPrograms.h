#pragma once

#include "RpcMessage.h"

#include <QString>

#include <functional>
#include <optional>

namespace jukora::cdjlink {

// Writes one line of the link log: tag and message.
using NfsLogSink = std::function<void(const QString &tag, const QString &message)>;

// Where the three programs listen. The players expect the fixed ports below;
// tests run the same services on ports the system picks.
struct NfsPorts {
    quint16 portMapper = 50111;
    quint16 mount = 38251;
    quint16 nfsUdp = 2049;
    quint16 nfsTcp = 2049;
    bool operator==(const NfsPorts &) const = default;
};

// The root file handle that MNT hands out: 32 zero bytes.
const QByteArray &rootFileHandle();

// Network text made safe for one log line: control characters become "\xNN",
// and text past maxChars is cut off with a marker ("…[+N]", N characters left off).
QString printableForLog(const QString &text, qsizetype maxChars = 200);

// The port mapper (program 100000, version 2 only): NULL and GETPORT. Other
// programs, versions and procedures give no reply.
std::optional<QByteArray> portMapperReply(const RpcCall &call, const NfsPorts &ports, const NfsLogSink &log);

// The MOUNT program (any version). The export list names one directory, "/C/",
// with one group; every path mounts as the root handle.
class MountProgram {
public:
    MountProgram(QString interfaceAddress, NfsLogSink log);

    std::optional<QByteArray> reply(const RpcCall &call);

    // The group of the one export: the interface address with a /16 mask.
    // Some clients refuse an export whose group list is empty.
    QString exportGroup() const;

private:
    QString m_address;
    NfsLogSink m_log;
    qint64 m_exportCalls = 0;
};

} // namespace jukora::cdjlink
