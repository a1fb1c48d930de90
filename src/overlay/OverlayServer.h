#pragma once

// The local overlay server: every HTTP GET gets the overlay page, and a
// WebSocket upgrade on the same port registers a page that receives every
// pushed event as one text frame. Runs on the main thread's event loop.
//
// It expects hostile clients: an upgrade is accepted only from the page's own
// origin (or without an Origin header), requests must name an IP address,
// "localhost" or this machine as their host, a first request that does not
// complete within a few seconds is closed, and client frames are read
// strictly (masked, known opcodes, small sizes, fragments in order) with a
// close on any breach.
//
// Memory stays bounded whatever the peers do: every reply and frame is held
// once, shared by the connections that still owe it, and handed to a socket a
// slice at a time as the peer reads. One budget covers what all connections
// have not sent; past it the page owing the most is dropped. A reply that is
// not taken within the write deadline ends its connection, and a page that
// answers no ping within the idle limit is dropped.

#include "live/OverlayServerApi.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace jukora::overlay {

class OverlayServer final : public QObject, public live::OverlayServerApi {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(qint64 port READ port NOTIFY portChanged)
    Q_PROPERTY(qint64 connectedClients READ connectedClients NOTIFY connectedClientsChanged)

public:
    // The largest client frame payload read; a page sends nothing but
    // control frames, so anything larger closes the connection.
    static constexpr qint64 kMaxClientPayload = 4096;
    // A first request must arrive whole within this time and size.
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr qsizetype kMaxRequestBytes = 8192;
    // Connections at most. Beyond it they are shared fairly: a newcomer of
    // a peer (an IPv4 address or an IPv6 /64) holding fewer than the peer
    // holding the most takes the place of one of that peer's; a newcomer of
    // the heaviest peer is closed at once.
    static constexpr int kMaxConnections = 256;
    // At most this much of a reply waits in one socket's own buffer; the rest
    // stays in the shared frame until the peer has read what came before.
    static constexpr qint64 kSocketSliceBytes = 64 * 1024;

    struct Limits {
        // Unsent bytes over all connections: shared frames once, plus what
        // waits in the sockets.
        qint64 unsentBudget = 64 * 1024 * 1024;
        // A page owing more than this besides its newest configuration and
        // initial state is dropped (those two replace their unsent
        // predecessors, so one full pair always fits, whatever the logo).
        qint64 pagePendingBytes = 8 * 1024 * 1024;
        // A reply (the page, a frame) must be taken whole within this time.
        int writeDeadlineMs = 30'000;
        // Pages are pinged this often and dropped when nothing came back
        // (a pong or any frame) within the idle limit.
        int pingIntervalMs = 15'000;
        int idleLimitMs = 45'000;
    };

    explicit OverlayServer(QObject *parent = nullptr);
    ~OverlayServer() override;

    bool isRunning() const override { return m_running; }
    qint64 port() const { return m_port; }
    qint64 connectedClients() const { return m_connectedClients; }
    // The port the listener is bound to (differs from port() after a start on 0).
    quint16 listeningPort() const;
    // Applies to every connection, the open ones included: a running write
    // deadline and the pings start again with the new times (tests shorten
    // the times once their peers are in place).
    void setLimits(Limits limits);
    Limits limits() const { return m_limits; }
    // Bytes held for all connections and not yet sent (see Limits::unsentBudget).
    qint64 unsentBytes() const;
    // Open connections, pages and plain requests alike.
    qsizetype openConnections() const { return m_connections.size(); }

    OverlayConfig overlayConfig() const override { return m_config; }
    void setOverlayConfig(OverlayConfig config) override;
    bool liveDataEnabled() const override { return m_liveDataEnabled; }
    void setLiveDataEnabled(bool enabled) override;
    void setInitialStateProvider(std::function<live::OverlayEvent()> provider) override;
    std::optional<QString> start(qint64 port) override;
    void stop() override;
    void broadcast(live::OverlayEvent event, bool force) override;
    // Sends to every page whatever the live-data switch says (designer tests).
    Q_INVOKABLE void broadcastJson(const QByteArray &eventJson);

    // ---- Wire helpers ----------------------------------------------------------
    static QByteArray webSocketTextFrame(const QByteArray &utf8);
    static std::optional<QString> webSocketKeyFromRequest(const QString &request);
    static QString webSocketAccept(const QString &key);
    // True when the request's Host names an IP address, "localhost" or this
    // machine, and its Origin (when present) names the same host and port.
    static bool hostAllowed(const QString &hostHeader, const QString &localHostName);
    static bool originMatchesHost(const QString &origin, const QString &hostHeader);

Q_SIGNALS:
    void isRunningChanged();
    void portChanged();
    void connectedClientsChanged();
    void overlayConfigChanged();

private:
    struct Connection;
    enum class FrameKind { other, config, initialState };

    void languageChanged();
    void acceptConnections();
    static QString peerKey(const QHostAddress &address);
    bool makeRoomFor(const QString &peer);
    void readFrom(QTcpSocket *socket);
    void handleRequest(Connection &c);
    void servePage(Connection &c);
    // A font of the page's themes (GET /fonts/<name>), read from its file per
    // request; 404 for any other name.
    void serveFont(Connection &c, const QString &name);
    void acceptWebSocket(Connection &c, const QString &request);
    void readFrames(Connection &c);
    void closeWithFrame(Connection &c, quint16 code);
    void refuse(Connection &c, const QByteArray &status);
    void broadcastFrame(const QByteArray &eventJson, FrameKind kind);
    // Queues one reply; false when the connection was dropped for it.
    bool send(Connection &c, const QByteArray &bytes, FrameKind kind = FrameKind::other);
    bool queue(Connection &c, std::shared_ptr<const QByteArray> bytes, FrameKind kind);
    void pump(Connection &c);
    qint64 backlog(const Connection &c, bool besidesConfiguration) const;
    void enforceBudget();
    void ping(Connection &c);
    std::shared_ptr<const QByteArray> sharedBytes(QByteArray bytes);
    const std::shared_ptr<const QByteArray> &pageReply();
    void dropConnection(QTcpSocket *socket);
    void recountClients();
    void setRunning(bool running);

    bool m_running = false;
    qint64 m_port = 8765;
    qint64 m_connectedClients = 0;
    bool m_liveDataEnabled = true;
    OverlayConfig m_config;
    std::function<live::OverlayEvent()> m_initialState;
    QTcpServer *m_listener = nullptr;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    Limits m_limits;
    // The whole GET reply, built once per configuration and interface language.
    std::shared_ptr<const QByteArray> m_pageReply;
    // Bytes of the shared frames some connection still holds.
    std::shared_ptr<qint64> m_sharedBytes = std::make_shared<qint64>(0);
};

} // namespace jukora::overlay
