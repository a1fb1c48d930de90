#include "NfsPrograms.h"

namespace jukora::cdjlink {

QString printableForLog(const QString &text, qsizetype maxChars)
{
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool control = c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
        const QString piece = control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0')) : QString(c);
        if (out.size() + piece.size() > maxChars) {
            out += QStringLiteral("…[+%1]").arg(text.size() - i);
            break;
        }
        out += piece;
    }
    return out;
}

namespace {

QString protocolName(quint32 protocol)
{
    if (protocol == kProtocolUdp)
        return QStringLiteral("udp");
    if (protocol == kProtocolTcp)
        return QStringLiteral("tcp");
    return QString::number(protocol);
}

} // namespace

const QByteArray &rootFileHandle()
{
    static const QByteArray handle(kFileHandleSize, '\0');
    return handle;
}

std::optional<QByteArray> portMapperReply(const RpcCall &call, const NfsPorts &ports, const NfsLogSink &log)
{
    if (call.program != kPortMapperProgram || call.version != 2)
        return std::nullopt;
    if (call.procedure == 0)
        return rpcReply(call.xid).take();
    if (call.procedure != 3)
        return std::nullopt;

    XdrReader args(call.arguments);
    const quint32 program = args.word();
    const quint32 version = args.word();
    const quint32 protocol = args.word();
    quint16 port = 0;
    if (program == kNfsProgram)
        port = protocol == kProtocolTcp ? ports.nfsTcp : ports.nfsUdp;
    else if (program == kMountProgram)
        port = ports.mount;
    log(QStringLiteral("NFS"), QStringLiteral("Portmap GETPORT prog=%1 v%2 proto=%3 → %4")
                                   .arg(program)
                                   .arg(version)
                                   .arg(protocolName(protocol))
                                   .arg(port));
    return rpcReply(call.xid).word(port).take();
}

MountProgram::MountProgram(QString interfaceAddress, NfsLogSink log)
    : m_address(std::move(interfaceAddress)), m_log(std::move(log))
{
}

QString MountProgram::exportGroup() const
{
    return m_address + QStringLiteral("/255.255.0.0");
}

std::optional<QByteArray> MountProgram::reply(const RpcCall &call)
{
    switch (call.procedure) {
    case 0:
        return rpcReply(call.xid).take();
    case 1: {
        QByteArray path = XdrReader(call.arguments).opaque();
        path.removeIf([](char c) { return c == '\0'; });
        m_log(QStringLiteral("NFS"),
              QStringLiteral("MOUNT MNT \"%1\" → Root-Handle").arg(printableForLog(QString::fromUtf8(path))));
        return rpcReply(call.xid).word(0).fixed(rootFileHandle()).take();
    }
    case 3:
    case 4:
        m_log(QStringLiteral("NFS"), QStringLiteral("MOUNT UMNT"));
        return rpcReply(call.xid).take();
    case 5: {
        ++m_exportCalls;
        if (m_exportCalls <= 3)
            m_log(QStringLiteral("NFS"), QStringLiteral("MOUNT EXPORT #%1 → \"/C/\"").arg(m_exportCalls));
        XdrWriter reply = rpcReply(call.xid);
        reply.word(1).opaque("/C/").word(1).opaque(exportGroup().toUtf8()).word(0).word(0);
        return reply.take();
    }
    default:
        return std::nullopt;   // DUMP (2) and everything above EXPORT
    }
}

} // namespace jukora::cdjlink
