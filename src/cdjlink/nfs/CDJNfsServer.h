#pragma once

#include "NfsFileService.h"
#include "NfsFileSource.h"
#include "NfsPrograms.h"
#include "RpcMessage.h"

#include "cdjlink/CDJInterface.h"
#include "cdjlink/CDJLinkService.h"
#include "cdjlink/CDJSockets.h"

#include <QHash>

#include <memory>
#include <optional>

namespace jukora::cdjlink {

class CDJLibrary;

// The tracks of the library shown to the players, as the file service sees them.
class CDJLibraryFileSource final : public NfsFileSource {
public:
    explicit CDJLibraryFileSource(std::shared_ptr<CDJLibrary> library) : m_library(std::move(library)) {}

    std::optional<NfsTrackFile> trackNamed(const QString &name) const override;
    QList<NfsTrackFile> tracks() const override;

private:
    std::shared_ptr<CDJLibrary> m_library;
};

// The file service for the players while the link server runs: a port mapper
// on UDP 50111, MOUNT on UDP 38251 and NFS version 2 on UDP and TCP 2049.
// Lives on the link thread; every socket delivers there. Only hosts in the
// interface's subnet are answered. Port mapper and MOUNT replies over UDP go
// out twice, 1 ms apart (players that miss the first reply take the second).
class CDJNfsServer final : public CDJLinkService {
public:
    // At most this many NFS connections over TCP are open at once.
    static constexpr int kMaxTcpConnections = 16;
    // Replies a TCP peer has not taken yet; a player keeps a few READs of
    // 16 KB in flight, a peer that lets more pile up is disconnected.
    static constexpr qsizetype kMaxQueuedReplyBytes = 2 * 1024 * 1024;

    CDJNfsServer(CDJInterface iface, std::shared_ptr<const NfsFileSource> files, NfsPorts ports = {});
    ~CDJNfsServer() override;

    // For the link server: the service over its library, on the standard ports.
    static CDJServiceFactory factory(NfsPorts ports = {});

    std::optional<CDJSocketError> start() override;
    void stop() override;

    // The ports in use (a port 0 asked for is replaced by the one the system chose).
    NfsPorts ports() const { return m_ports; }
    qint64 maxRead() const { return m_files.maxRead(); }

private:
    void onPortMapper(const QByteArray &bytes, const QString &host, quint16 port);
    void onMount(const QByteArray &bytes, const QString &host, quint16 port);
    void onNfsDatagram(const QByteArray &bytes, const QString &host, quint16 port);
    void onAccept(const std::shared_ptr<CDJTcpConnection> &connection);
    void onTcpData(CDJTcpConnection *connection, const QByteArray &bytes);

    // MOUNT and NFS calls, wherever they arrive; other programs get nothing.
    std::optional<QByteArray> route(const RpcCall &call);
    void sendTwice(std::unique_ptr<CDJUdpSocket> CDJNfsServer::*socket, const QByteArray &reply, const QString &host, quint16 port);

    CDJInterface m_iface;
    // The host whose call is being answered: its log lines count against it.
    QString m_logPeer;
    std::shared_ptr<const NfsFileSource> m_source;
    NfsPorts m_ports;
    NfsFileService m_files;
    MountProgram m_mount;
    std::unique_ptr<CDJUdpSocket> m_pm;
    std::unique_ptr<CDJUdpSocket> m_mountSocket;
    std::unique_ptr<CDJUdpSocket> m_nfs;
    std::unique_ptr<CDJTcpListener> m_nfsTcp;
    struct TcpPeer {
        std::shared_ptr<CDJTcpConnection> connection;
        RecordMarkReader reader;
    };
    QHash<CDJTcpConnection *, TcpPeer> m_tcp;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The largest UDP datagram the system sends (the read limit follows it).
std::optional<qint64> systemMaxDatagram();

} // namespace jukora::cdjlink
