#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace jukora::cdjlink {

// Why a socket could not be opened; description() is the text the DJ sees.
struct CDJSocketError {
    enum class Kind { create, bind, listen };
    Kind kind = Kind::create;
    qint64 port = 0;
    QString message;  // the system's text for the error number
    int errorNumber = 0;

    QString description() const;
    bool operator==(const CDJSocketError &) const = default;
};

// Decides whether a datagram or a connection from `host` (dotted IPv4) is
// handled at all; the services let in only their interface's subnet.
using CDJPeerFilter = std::function<bool(const QString &host)>;

// A UDP socket on 0.0.0.0:port whose datagrams arrive on the thread that
// opened it (a CDJQueue). Non-blocking; open, send, close and destruction
// happen on that thread.
class CDJUdpSocket final {
public:
    using Handler = std::function<void(const QByteArray &bytes, const QString &host, quint16 port)>;

    // Bound and delivering, or nullptr with `error` set. Port 0 picks a free port.
    static std::unique_ptr<CDJUdpSocket> open(quint16 port, const QString &label, Handler handler,
                                              CDJSocketError *error);
    ~CDJUdpSocket();
    CDJUdpSocket(const CDJUdpSocket &) = delete;
    CDJUdpSocket &operator=(const CDJUdpSocket &) = delete;

    // Datagrams from hosts the filter refuses are dropped unread by the handler.
    void setPeerFilter(CDJPeerFilter filter) { m_filter = std::move(filter); }
    // One datagram to a dotted IPv4 host; a failure is logged ("ERR") and gives false.
    bool send(const QByteArray &bytes, const QString &host, quint16 port);
    // Stops delivery at once and closes the descriptor.
    void close();

    quint16 port() const { return m_port; }
    int fd() const { return m_fd; }

private:
    CDJUdpSocket(int fd, quint16 port, Handler handler);
    void readPending();

    int m_fd = -1;
    quint16 m_port = 0;
    Handler m_handler;
    CDJPeerFilter m_filter;
    QSocketNotifier *m_notifier = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One accepted TCP connection. Non-blocking: send() queues what the peer does
// not take at once and writes it when the socket is writable. A peer that lets
// the queue grow past maxQueuedBytes() or takes nothing for writeDeadlineMs()
// is disconnected, so a host that never reads cannot stall the link thread.
class CDJTcpConnection final : public std::enable_shared_from_this<CDJTcpConnection> {
public:
    static constexpr qsizetype kDefaultMaxQueuedBytes = 8 * 1024 * 1024;
    static constexpr int kDefaultWriteDeadlineMs = 20000;

    CDJTcpConnection(int fd, QString peer);
    ~CDJTcpConnection();
    CDJTcpConnection(const CDJTcpConnection &) = delete;
    CDJTcpConnection &operator=(const CDJTcpConnection &) = delete;

    std::function<void(const QByteArray &)> onData;
    std::function<void()> onClose;  // once, when the connection closes

    // Starts reading (the listener calls it right after onAccept).
    void start();
    // Queues the bytes; nothing happens when closed or empty.
    void send(const QByteArray &bytes);
    // Closes once; later calls do nothing.
    void close();

    bool isOpen() const { return m_open; }
    QString peer() const { return m_peer; }
    int fd() const { return m_fd; }
    qsizetype queuedBytes() const { return m_output.size() - m_outputOffset; }

    void setMaxQueuedBytes(qsizetype bytes) { m_maxQueued = bytes; }
    qsizetype maxQueuedBytes() const { return m_maxQueued; }
    void setWriteDeadlineMs(int ms) { m_writeDeadlineMs = ms; }
    int writeDeadlineMs() const { return m_writeDeadlineMs; }

private:
    void readPending();
    void flush();

    int m_fd = -1;
    QString m_peer;
    bool m_open = true;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_writeTimer = nullptr;
    QByteArray m_input;  // the receive buffer, made on the first read
    QByteArray m_output;
    qsizetype m_outputOffset = 0;
    qsizetype m_maxQueued = kDefaultMaxQueuedBytes;
    int m_writeDeadlineMs = kDefaultWriteDeadlineMs;
};

// A listening TCP socket on 0.0.0.0:port. onAccept receives each connection
// before it starts reading; whoever keeps the shared pointer owns it (a
// connection nobody keeps is closed). At most maxConnections() accepted
// connections of this listener are open at once; further ones are closed.
class CDJTcpListener final {
public:
    using AcceptHandler = std::function<void(const std::shared_ptr<CDJTcpConnection> &)>;
    static constexpr int kDefaultMaxConnections = 64;

    static std::unique_ptr<CDJTcpListener> open(quint16 port, const QString &label, AcceptHandler onAccept,
                                                CDJSocketError *error);
    ~CDJTcpListener();
    CDJTcpListener(const CDJTcpListener &) = delete;
    CDJTcpListener &operator=(const CDJTcpListener &) = delete;

    void setPeerFilter(CDJPeerFilter filter) { m_filter = std::move(filter); }
    void setMaxConnections(int count) { m_maxConnections = count; }
    // Stops accepting; accepted connections stay open.
    void close();

    quint16 port() const { return m_port; }

private:
    CDJTcpListener(int fd, quint16 port, AcceptHandler onAccept);
    void acceptPending();

    int m_fd = -1;
    quint16 m_port = 0;
    AcceptHandler m_onAccept;
    CDJPeerFilter m_filter;
    int m_maxConnections = kDefaultMaxConnections;
    QList<std::weak_ptr<CDJTcpConnection>> m_accepted;
    QSocketNotifier *m_notifier = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace jukora::cdjlink
