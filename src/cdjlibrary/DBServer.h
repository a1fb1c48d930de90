#pragma once

#include "DBSession.h"

#include "cdjlink/CDJInterface.h"
#include "cdjlink/CDJLinkService.h"
#include "cdjlink/CDJSockets.h"
#include "live/Scheduler.h"

#include <QHash>

#include <memory>
#include <optional>

namespace jukora::cdjlink {

class CDJLinkServer;

struct CDJDbPorts {
    quint16 portQuery = 12523;
    // None: the database port of the settings. 0 lets the system choose (tests).
    std::optional<quint16> database;
    // The one folder artwork is sent from; empty: the track cache's default artwork folder.
    QString artworkFolder;
};

// The remote database server the players browse: a port query on TCP 12523
// that tells the database port, and the database listener whose connections
// each become one session. Lives on the link thread; every socket delivers
// there. Only hosts in the interface's subnet are answered.
class CDJDbServer final : public CDJLinkService {
public:
    static constexpr int kMaxSessions = 24;
    static constexpr int kMaxQueryConnections = 16;
    // A port query is a length and a short service name; one announcing more is cut off.
    static constexpr qint64 kMaxQueryNameBytes = 256;
    // A port-query connection that has not asked within this time is closed.
    static constexpr int kQueryTimeoutMs = 10000;
    // Replies a player has not taken yet (a render of a long list is a few hundred KB).
    static constexpr qsizetype kMaxQueuedReplyBytes = 4 * 1024 * 1024;

    CDJDbServer(CDJInterface iface, std::shared_ptr<CDJLibrary> library, CDJLinkSettings settings,
                CDJDbPorts ports = {}, CDJDbLogSink log = {});

    // Tag changes are taken only from hosts this accepts (the link server's discovered players).
    void setPlayerCheck(std::function<bool(const QString &host)> check) { m_context.isDiscoveredPlayer = std::move(check); }
    // Artwork is sent only from inside this folder (default: the track cache's artwork folder).
    void setArtworkFolder(QString folder) { m_context.artworkFolder = std::move(folder); }
    // The clock of the port-query time-out, used on the server's thread (none: a QTimer there).
    void setScheduler(live::Scheduler *scheduler) { m_scheduler = scheduler; }
    ~CDJDbServer() override;

    // For the link server: the database server over its library. Install it with
    // server.setDatabaseServiceFactory(CDJDbServer::factory()).
    static CDJServiceFactory factory(CDJDbPorts ports = {});

    std::optional<CDJSocketError> start() override;
    void stop() override;
    void updateSettings(const CDJLinkSettings &settings) override { m_context.settings = settings; }

    quint16 queryPort() const { return m_queryPort; }
    quint16 databasePort() const { return m_dbPort; }
    qsizetype openSessions() const { return m_sessions.size(); }

private:
    struct Peer {
        std::shared_ptr<CDJTcpConnection> connection;
        std::unique_ptr<CDJDbSession> session;
        CDJDbReader reader;
        bool handshakeDone = false;
        QByteArray hsBuf;
    };

    void log(const QString &tag, const QString &message) const { m_context.log(tag, message); }
    void logFrom(const QString &peer, const QString &tag, const QString &message) const
    {
        if (m_context.peerLog)
            m_context.peerLog(peer, tag, message);
        else
            m_context.log(tag, message);
    }
    void onQueryAccept(const std::shared_ptr<CDJTcpConnection> &connection);
    void onQueryData(CDJTcpConnection *key, const QByteArray &bytes);
    void onDbAccept(const std::shared_ptr<CDJTcpConnection> &connection);
    void onDbData(CDJTcpConnection *key, const QByteArray &bytes);
    void onDbClose(CDJTcpConnection *key);

    CDJInterface m_iface;
    CDJDbPorts m_ports;
    CDJDbContext m_context;
    std::unique_ptr<CDJTcpListener> m_queryListener;
    std::unique_ptr<CDJTcpListener> m_dbListener;
    quint16 m_queryPort = 0;
    quint16 m_dbPort = 0;
    QHash<CDJTcpConnection *, std::shared_ptr<CDJTcpConnection>> m_queryConns;
    QHash<CDJTcpConnection *, QByteArray> m_queryBuffers;
    QHash<CDJTcpConnection *, std::shared_ptr<Peer>> m_sessions;
    int m_sessionCount = 0;
    live::Scheduler *m_scheduler = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace jukora::cdjlink
