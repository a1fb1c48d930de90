#pragma once

// The local overlay server: every HTTP GET gets the overlay page, and a
// WebSocket upgrade on the same port registers a page that receives every
// pushed event as one text frame. Runs on the main thread's event loop.
//
// It expects hostile clients: an upgrade is accepted only from the page's own
// origin (or without an Origin header), requests must name an IP address,
// "localhost" or this machine as their host, a first request that does not
// complete within a few seconds is closed, and client frames are read
// strictly (masked, known opcodes, small sizes) with a close on any breach.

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
    // Connections beyond this number are closed at once.
    static constexpr int kMaxConnections = 256;
    // A page whose unsent data grows past this is dropped.
    static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;

    explicit OverlayServer(QObject *parent = nullptr);
    ~OverlayServer() override;

    bool isRunning() const override { return m_running; }
    qint64 port() const { return m_port; }
    qint64 connectedClients() const { return m_connectedClients; }
    // The port the listener is bound to (differs from port() after a start on 0).
    quint16 listeningPort() const;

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

signals:
    void isRunningChanged();
    void portChanged();
    void connectedClientsChanged();
    void overlayConfigChanged();

private:
    struct Connection;

    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void handleRequest(Connection &c);
    void servePage(Connection &c);
    void acceptWebSocket(Connection &c, const QString &request);
    void readFrames(Connection &c);
    void closeWithFrame(Connection &c, quint16 code);
    void refuse(Connection &c, const QByteArray &status);
    void send(Connection &c, const QByteArray &bytes);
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
};

} // namespace jukora::overlay
