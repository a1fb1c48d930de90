/*
 * Answers RPC calls for the port mapper, MOUNT and NFS over UDP, and for MOUNT and NFS over TCP.
 * start() opens the sockets in turn and stop() undoes it, also after a partial start. A datagram
 * is parsed, routed by program number and answered to its sender; TCP bytes first pass through a
 * reader per connection that yields whole messages. The handlers set m_logPeer before they route a
 * call, so that log lines count against that host.
 */
#include "CDJNfsServer.h"

#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"

#include <QTimer>

#ifdef Q_OS_MACOS
#include <sys/sysctl.h>
#endif

namespace jukora::cdjlink {

namespace {

// Lines are counted against the peer whose call is being answered (none
// outside a call), so one host's flood cannot fill the log.
NfsLogSink linkLog(const QString *peer = nullptr)
{
    // The pointer is read when a line is logged, so one sink follows each change of the peer. The
    // string must outlive the sink.
    return [peer](const QString &tag, const QString &message) {
        if (peer && !peer->isEmpty())
            CDJLog::logFrom(*peer, tag, message);
        else
            CDJLog::log(tag, message);
    };
}

NfsTrackFile trackFileOf(const CDJTrack &track)
{
    return {track.id, track.effectiveFileType(), track.filePath};
}

} // namespace

// Gives the largest UDP payload, or nothing if the system cannot tell. The fixed 65507 is 65535
// less 20 bytes of IPv4 header and 8 of UDP header.
std::optional<qint64> systemMaxDatagram()
{
#ifdef Q_OS_MACOS
    int value = 0;
    size_t size = sizeof value;
    if (::sysctlbyname("net.inet.udp.maxdgram", &value, &size, nullptr, 0) != 0)
        return std::nullopt;
    return value;
#else
    // Linux has no datagram limit of its own below what IPv4 carries.
    return 65507;
#endif
}

std::optional<NfsTrackFile> CDJLibraryFileSource::trackNamed(const QString &name) const
{
    const auto track = m_library->track(name);
    if (!track)
        return std::nullopt;
    return trackFileOf(*track);
}

QList<NfsTrackFile> CDJLibraryFileSource::tracks() const
{
    const auto tracks = m_library->tracks();
    QList<NfsTrackFile> files;
    files.reserve(tracks.size());
    for (const CDJTrack &track : tracks)
        files.append(trackFileOf(track));
    return files;
}

// Members are initialised in the order of their declaration, not of this list: m_source must be
// declared before m_files, which is built on *m_source, and m_iface before m_mount. The read limit
// is worked out outside a call, so its sink has no peer.
CDJNfsServer::CDJNfsServer(CDJInterface iface, std::shared_ptr<const NfsFileSource> files, NfsPorts ports)
    : m_iface(std::move(iface)),
      m_source(std::move(files)),
      m_ports(ports),
      m_files(*m_source, NfsFileService::maxReadFor(systemMaxDatagram(), linkLog()), linkLog(&m_logPeer)),
      m_mount(m_iface.address, linkLog(&m_logPeer))
{
}

CDJNfsServer::~CDJNfsServer()
{
    stop();
    *m_alive = false;
}

CDJServiceFactory CDJNfsServer::factory(NfsPorts ports)
{
    return [ports](const CDJServiceContext &context) -> std::unique_ptr<CDJLinkService> {
        return std::make_unique<CDJNfsServer>(context.iface, std::make_shared<CDJLibraryFileSource>(context.library),
                                              ports);
    };
}

std::optional<CDJSocketError> CDJNfsServer::start()
{
    const CDJInterface iface = m_iface;
    // Holds its own copy of the interface, so the filters do not depend on the server's lifetime.
    const auto inSubnet = [iface](const QString &host) { return iface.containsHost(host); };
    // The callbacks call lock() on this before they use the server; it fails once the server and
    // its flag are gone.
    const std::weak_ptr<bool> alive = m_alive;
    CDJSocketError error;

    const auto openUdp = [&](std::unique_ptr<CDJUdpSocket> &socket, quint16 &port, const QString &label,
                             void (CDJNfsServer::*handler)(const QByteArray &, const QString &, quint16)) {
        socket = CDJUdpSocket::open(
            port, label,
            [this, alive, handler](const QByteArray &bytes, const QString &host, quint16 from) {
                if (alive.lock())
                    (this->*handler)(bytes, host, from);
            },
            &error);
        if (!socket)
            return false;
        socket->setPeerFilter(inSubnet);
        // Writes the bound port back into m_ports, which the port mapper answers from; a requested
        // 0 would be useless to a caller.
        port = socket->port();
        return true;
    };
    // The chain ends at the first failure, so the returned error belongs to the socket that
    // failed.
    bool opened = openUdp(m_pm, m_ports.portMapper, QStringLiteral("Portmapper (Pioneer 50111)"),
                          &CDJNfsServer::onPortMapper)
                  && openUdp(m_mountSocket, m_ports.mount, QStringLiteral("MOUNT v1"), &CDJNfsServer::onMount)
                  && openUdp(m_nfs, m_ports.nfsUdp, QStringLiteral("NFSv2"), &CDJNfsServer::onNfsDatagram);
    if (opened) {
        m_nfsTcp = CDJTcpListener::open(
            m_ports.nfsTcp, QStringLiteral("NFS/TCP"),
            [this, alive](const std::shared_ptr<CDJTcpConnection> &connection) {
                if (alive.lock())
                    onAccept(connection);
            },
            &error);
        opened = m_nfsTcp != nullptr;
    }
    if (!opened) {
        stop();
        return error;
    }
    // Setting the filter after opening is early enough, because connections are accepted only once
    // control is back in the event loop.
    m_nfsTcp->setPeerFilter(inSubnet);
    m_nfsTcp->setMaxConnections(kMaxTcpConnections);
    m_ports.nfsTcp = m_nfsTcp->port();
    return std::nullopt;
}

void CDJNfsServer::stop()
{
    for (auto *socket : {&m_pm, &m_mountSocket, &m_nfs}) {
        if (*socket)
            (*socket)->close();
        socket->reset();
    }
    if (m_nfsTcp)
        m_nfsTcp->close();
    m_nfsTcp.reset();
    // The map is emptied before the connections close, since each close runs an onClose that
    // removes from m_tcp and would disturb the loop.
    const auto connections = std::exchange(m_tcp, {});
    for (const TcpPeer &peer : connections)
        peer.connection->close();
}

std::optional<QByteArray> CDJNfsServer::route(const RpcCall &call)
{
    if (call.program == kMountProgram)
        return m_mount.reply(call);
    if (call.program == kNfsProgram)
        return m_files.handleNfs(call.xid, call.procedure, call.arguments);
    // Calls to other programs get no answer at all, not an error reply.
    return std::nullopt;
}

// Sends the reply now and again about 1 ms later. The socket is passed as a member pointer and
// looked up anew for the second send, as stop() may have reset it by then.
void CDJNfsServer::sendTwice(std::unique_ptr<CDJUdpSocket> CDJNfsServer::*socket, const QByteArray &reply, const QString &host,
                             quint16 port)
{
    (this->*socket)->send(reply, host, port);
    const std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(1, Qt::PreciseTimer, [this, alive, socket, reply, host, port] {
        if (alive.lock() && (this->*socket))
            (this->*socket)->send(reply, host, port);
    });
}

void CDJNfsServer::onPortMapper(const QByteArray &bytes, const QString &host, quint16 port)
{
    const auto call = parseRpcCall(bytes);
    if (!call)
        return;
    m_logPeer = host;
    if (const auto reply = portMapperReply(*call, m_ports, linkLog(&m_logPeer)))
        sendTwice(&CDJNfsServer::m_pm, *reply, host, port);
}

void CDJNfsServer::onMount(const QByteArray &bytes, const QString &host, quint16 port)
{
    const auto call = parseRpcCall(bytes);
    if (!call)
        return;
    m_logPeer = host;
    if (const auto reply = route(*call))
        sendTwice(&CDJNfsServer::m_mountSocket, *reply, host, port);
}

void CDJNfsServer::onNfsDatagram(const QByteArray &bytes, const QString &host, quint16 port)
{
    const auto call = parseRpcCall(bytes);
    if (!call)
        return;
    m_logPeer = host;
    // Sent once, unlike the port mapper and MOUNT replies.
    if (const auto reply = route(*call); reply && m_nfs)
        m_nfs->send(*reply, host, port);
}

void CDJNfsServer::onAccept(const std::shared_ptr<CDJTcpConnection> &connection)
{
    // The callbacks capture the bare pointer as a map key. A shared pointer stored in the
    // connection's own callbacks would keep it alive forever.
    CDJTcpConnection *key = connection.get();
    connection->setMaxQueuedBytes(kMaxQueuedReplyBytes);
    const std::weak_ptr<bool> alive = m_alive;
    connection->onData = [this, alive, key](const QByteArray &bytes) {
        if (alive.lock())
            onTcpData(key, bytes);
    };
    connection->onClose = [this, alive, key] {
        if (alive.lock())
            m_tcp.remove(key);
    };
    // This entry owns the connection; the listener keeps only a weak pointer and would otherwise
    // let it close.
    m_tcp.insert(key, TcpPeer{connection, {}});
}

void CDJNfsServer::onTcpData(CDJTcpConnection *key, const QByteArray &bytes)
{
    const auto it = m_tcp.find(key);
    if (it == m_tcp.end())
        return;
    const std::shared_ptr<CDJTcpConnection> connection = it->connection;   // a send may close it
    m_logPeer = connection->peer();
    QList<QByteArray> messages;
    // One chunk may complete several messages or none. They are all collected here, because a send
    // below can close the connection and remove the entry that the iterator points to.
    if (it->reader.append(bytes, messages) == RecordMarkReader::Result::fragmentTooLong) {
        CDJLog::logFrom(m_logPeer, QStringLiteral("WARN"),
                    QStringLiteral("NFS/TCP %1: RPC-Fragment über %2 B → Verbindung getrennt")
                        .arg(connection->peer())
                        .arg(RecordMarkReader::kMaxFragment));
        connection->close();
        return;
    }
    for (const QByteArray &message : messages) {
        if (!connection->isOpen())
            return;
        // A message that does not parse is skipped, and the connection stays open for the next
        // one.
        const auto call = parseRpcCall(message);
        if (!call)
            continue;
        if (const auto reply = route(*call))
            connection->send(recordMarked(*reply));
    }
}

} // namespace jukora::cdjlink
