/*
 * Serves the overlay page and its fonts over HTTP and pushes events to open pages over WebSocket,
 * all on one port. Received bytes pass through readFrom to handleRequest until the upgrade
 * succeeds, and to readFrames from then on. Outgoing bytes are put in a connection's queue and
 * handed to its socket in slices by pump. Buffers can be shared between connections and are
 * counted in m_sharedBytes, which enforceBudget limits. Queueing may drop the connection it was
 * meant for, so callers have to heed a false result and keep the Connection alive through its
 * shared_ptr.
 */
#include "OverlayServer.h"

#include "OverlayEventJson.h"
#include "OverlayPage.h"
#include "model/Tr.h"
#include "model/WebFonts.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <deque>

namespace jukora::overlay {

namespace {

constexpr auto kLogPrefix = "[OverlayServer] ";
// The fixed text RFC 6455 has the server append to the client's key in webSocketAccept; with
// another value browsers refuse the handshake.
constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum : quint16 { kCloseNormal = 1000, kCloseProtocolError = 1002, kCloseTooBig = 1009 };

// A close code a peer may send (RFC 6455 section 7.4): 1005, 1006 and 1015
// are reserved for local use, codes below 1000 and unassigned ones are invalid.
bool isSendableCloseCode(quint16 code)
{
    // 1012 passes, while 1004, 2999 and 5000 do not.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// The host part of a "host[:port]" text, without IPv6 brackets, and the port
// (or -1 when none is given).
std::pair<QString, int> splitHostPort(const QString &text)
{
    // The port tells three cases apart: a number that was given, -1 for none, and -2 for text that
    // is no number. "studio:8080" gives "studio" and 8080, "studio" gives -1, and "studio:abc"
    // gives -2, which the callers refuse.
    const QString value = text.trimmed();
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype end = value.indexOf(QLatin1Char(']'));
        if (end < 0)
            return {QString(), -1};
        const QString rest = value.mid(end + 1);
        bool ok = false;
        const int port = rest.startsWith(QLatin1Char(':')) ? rest.mid(1).toInt(&ok) : -1;
        // Anything after the bracket has to be a colon and a number; other text leaves ok false
        // and yields -2.
        return {value.mid(1, end - 1), rest.isEmpty() ? -1 : (ok ? port : -2)};
    }
    // The last colon separates the port, which is why an IPv6 address has to come in brackets.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {value, -1};
    bool ok = false;
    const int port = value.mid(colon + 1).toInt(&ok);
    return {value.left(colon), ok ? port : -2};
}

} // namespace

// State of one accepted socket. It begins as a request, then either becomes a page (webSocket) or
// gets one last reply (closing). m_connections holds it by shared_ptr, so code that is still
// working on it can keep it alive after dropConnection has taken it out of the table.
struct OverlayServer::Connection {
    // One buffer waiting to be sent. The bytes may be shared with other connections' queues, so
    // progress is kept here in offset and the buffer itself is never changed.
    struct Outgoing {
        std::shared_ptr<const QByteArray> bytes;
        qsizetype offset = 0;
        FrameKind kind = FrameKind::other;
    };

    // Turns null by itself when the socket is destroyed, hence the checks before use.
    QPointer<QTcpSocket> socket;
    QString peer; // peerKey(): whose share it takes
    // Received bytes not yet consumed: an incomplete request head or an incomplete frame.
    QByteArray buffer;
    bool webSocket = false;
    // No more input is wanted: readFrom discards what arrives, broadcasts pass the connection by,
    // and it no longer counts as a client.
    bool closing = false;
    // Set once the last reply is queued: the connection ends when it is sent.
    bool closeWhenSent = false;
    // A fragmented data message has begun and awaits its continuations.
    bool inMessage = false;
    QUuid id;
    // The three timers are children of the socket and go with it. pingTimer stays null until the
    // WebSocket handshake is done.
    QTimer *requestTimer = nullptr;
    QTimer *writeDeadline = nullptr;
    QTimer *pingTimer = nullptr;
    // Read from clock, which starts when the connection is accepted; ping compares the two to find
    // silent pages.
    qint64 lastHeardMs = 0;
    QElapsedTimer clock;
    std::deque<Outgoing> out;
};

OverlayServer::OverlayServer(QObject *parent) : QObject(parent)
{
    // The page's labels are in the interface language: after a switch the
    // next request gets the page anew, and the open pages are told to load it
    // again (a configuration frame makes a page reload).
    connect(&Tr::instance(), &Tr::languageChanged, this, &OverlayServer::languageChanged);
}

void OverlayServer::languageChanged()
{
    // The cached page goes first, so that a page reloading on the frame below cannot be given the
    // old labels. Configuration frames pass even when live data is off, so no force is needed.
    m_pageReply.reset();
    live::OverlayEvent reload;
    reload.type = live::OverlayEventType::config;
    reload.config = m_config;
    broadcast(reload, false);
}

OverlayServer::~OverlayServer()
{
    // The sockets are children of the listener and are destroyed after this object's members.
    // Their signals are cut here, before the table their handlers look in is gone.
    for (const auto &c : std::as_const(m_connections)) {
        if (c->socket)
            c->socket->disconnect(this);
    }
}

quint16 OverlayServer::listeningPort() const
{
    // The port really in use, which differs from the requested one when start was given 0 and the
    // system chose.
    return m_listener ? m_listener->serverPort() : 0;
}

void OverlayServer::setOverlayConfig(OverlayConfig config)
{
    if (m_config == config)
        return;
    m_config = std::move(config);
    // The next request builds the page from the new configuration. Open pages are not notified by
    // this method.
    m_pageReply.reset();
    Q_EMIT overlayConfigChanged();
}

qint64 OverlayServer::unsentBytes() const
{
    // A buffer shared by many queues counts once here, and in full until its last holder lets go.
    // What the sockets have already taken over is added below.
    qint64 total = *m_sharedBytes;
    // The page kept for the next request is no one's unsent data until a request takes it.
    if (m_pageReply && m_pageReply.use_count() == 1)
        total -= m_pageReply->size();
    for (const auto &c : std::as_const(m_connections)) {
        if (c->socket)
            total += c->socket->bytesToWrite();
    }
    return total;
}

std::shared_ptr<const QByteArray> OverlayServer::sharedBytes(QByteArray bytes)
{
    // Read before the move below, since the deleter must subtract exactly what was added.
    const qint64 size = bytes.size();
    *m_sharedBytes += size;
    // Held weakly because a buffer may outlive the server and its counter; the deleter then has
    // nothing left to correct.
    std::weak_ptr<qint64> counter = m_sharedBytes;
    return std::shared_ptr<const QByteArray>(new QByteArray(std::move(bytes)), [counter, size](const QByteArray *b) {
        if (const auto held = counter.lock())
            *held -= size;
        delete b;
    });
}

const std::shared_ptr<const QByteArray> &OverlayServer::pageReply()
{
    // Built on the first request after a change and shared by those that follow. setOverlayConfig
    // and languageChanged reset it, as must anything else that alters the page.
    if (!m_pageReply) {
        const QByteArray page = generateOverlayHTML(m_config).toUtf8();
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
        // The size is taken from the UTF-8 bytes, as Content-Length counts bytes and not
        // characters.
        reply += QByteArray::number(page.size());
        reply += "\r\nConnection: close\r\n\r\n";
        reply += page;
        m_pageReply = sharedBytes(std::move(reply));
    }
    return m_pageReply;
}

void OverlayServer::setLiveDataEnabled(bool enabled)
{
    m_liveDataEnabled = enabled;
}

void OverlayServer::setInitialStateProvider(std::function<live::OverlayEvent()> provider)
{
    // Called once for each page that connects, in acceptWebSocket; without a provider a new page
    // gets no initial state.
    m_initialState = std::move(provider);
}

// Returns nothing on success and the error text otherwise. The new listener is opened before the
// old one is given up, so a failed start leaves a running server as it was, though the requested
// port is already stored and announced.
std::optional<QString> OverlayServer::start(qint64 port)
{
    if (port < 0 || port > 65535)
        return QStringLiteral("%1 is not a TCP port").arg(port);
    if (m_port != port) {
        m_port = port;
        Q_EMIT portChanged();
    }
    auto *listener = new QTcpServer(this);
    // Every address: streaming software may run on another machine.
    if (!listener->listen(QHostAddress::Any, quint16(port))) {
        const QString error = listener->errorString();
        delete listener;
        return error;
    }
    if (m_listener)
        m_listener->deleteLater();
    m_listener = listener;
    connect(listener, &QTcpServer::newConnection, this, &OverlayServer::acceptConnections);
    qInfo().noquote() << kLogPrefix + QStringLiteral("Starting on port ") + QString::number(port);
    setRunning(true);
    return std::nullopt;
}

void OverlayServer::stop()
{
    // The copy keeps the connections alive while the table is emptied first; a handler that runs
    // in between finds nothing to act on.
    const auto connections = m_connections;
    m_connections.clear();
    for (const auto &c : connections) {
        if (c->socket) {
            // Disconnected before abort, which would otherwise report the end of the connection
            // back to dropConnection.
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    setRunning(false);
    recountClients();
    qInfo().noquote() << kLogPrefix + QStringLiteral("Stopped");
}

void OverlayServer::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT isRunningChanged();
}

void OverlayServer::recountClients()
{
    qint64 count = 0;
    // A page counts from the completed handshake until its close begins; plain HTTP requests never
    // do.
    for (const auto &c : std::as_const(m_connections))
        count += c->webSocket && !c->closing ? 1 : 0;
    if (count == m_connectedClients)
        return;
    m_connectedClients = count;
    Q_EMIT connectedClientsChanged();
}

void OverlayServer::broadcast(live::OverlayEvent event, bool force)
{
    // Configuration and initial state describe the page itself, so they pass with live data off.
    // Other events then need force, as the auto preview's samples use it.
    const bool always = event.type == live::OverlayEventType::config
        || event.type == live::OverlayEventType::initialState;
    if (!m_liveDataEnabled && !force && !always)
        return;
    // The kind lets queue replace an older unsent frame of the same kind; other events are kept
    // one by one.
    const FrameKind kind = event.type == live::OverlayEventType::config ? FrameKind::config
        : event.type == live::OverlayEventType::initialState           ? FrameKind::initialState
                                                                        : FrameKind::other;
    broadcastFrame(encodeOverlayEvent(event), kind);
}

void OverlayServer::broadcastJson(const QByteArray &eventJson)
{
    // Goes out regardless of the live data switch, and as kind other, so it never replaces a frame
    // that is still waiting.
    broadcastFrame(eventJson, FrameKind::other);
}

void OverlayServer::broadcastFrame(const QByteArray &eventJson, FrameKind kind)
{
    if (eventJson.isEmpty())
        return;
    // Framed once and shared by the queues: ten pages hold one buffer, not ten copies.
    const std::shared_ptr<const QByteArray> frame = sharedBytes(webSocketTextFrame(eventJson));
    // queue may drop a connection that has fallen behind, which would change the table during the
    // loop; the copy is not affected.
    const auto connections = m_connections;
    for (const auto &c : connections) {
        if (c->webSocket && !c->closing && c->socket)
            queue(*c, frame, kind);
    }
    enforceBudget();
}

void OverlayServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting sockets, so the loop takes them all.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        const QString peer = peerKey(socket->peerAddress());
        // Below the cap everyone is let in. At the cap makeRoomFor has to free a place, or the
        // newcomer is closed without a reply.
        if (m_connections.size() >= kMaxConnections && !makeRoomFor(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        c->peer = peer;
        c->requestTimer = new QTimer(socket);
        c->requestTimer->setSingleShot(true);
        // A request that never completes would hold the connection forever.
        connect(c->requestTimer, &QTimer::timeout, this, [this, socket] { dropConnection(socket); });
        c->requestTimer->start(kRequestTimeoutMs);
        c->writeDeadline = new QTimer(socket);
        c->writeDeadline->setSingleShot(true);
        // A reply the peer does not take in time would pin its bytes.
        connect(c->writeDeadline, &QTimer::timeout, this, [this, socket] {
            qInfo().noquote() << kLogPrefix + QStringLiteral("dropped a client that did not take its reply in time");
            dropConnection(socket);
        });
        c->clock.start();
        // In the table before any signal is connected, since the handlers find their connection by
        // its socket.
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Each time the socket has passed bytes on there may be room for the next slice. The
        // shared_ptr held here keeps the connection alive if pump ends it.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (const std::shared_ptr<Connection> held = m_connections.value(socket))
                pump(*held);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
        // One failure can raise both this signal and disconnected; dropConnection ignores the
        // second call because the socket is no longer in the table.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { dropConnection(socket); });
    }
}

QString OverlayServer::peerKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps IPv4-mapped IPv6
    if (isV4)
        return QHostAddress(v4).toString();
    // Clearing bytes 8 to 15 leaves the first 64 bits, the network part. One machine can commonly
    // use many IPv6 addresses within such a network, and counting them separately would give it
    // many shares.
    Q_IPV6ADDR v6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

// At the cap, a newcomer of a peer holding fewer connections than the peer
// holding the most takes the place of one of that peer's: first a request
// that is not complete yet (the oldest), then a reply on its way, then the
// page heard from longest ago. A newcomer of the heaviest peer is refused.
bool OverlayServer::makeRoomFor(const QString &peer)
{
    // If the peers hold 5, 2 and 1 connections, a newcomer of the second (2 < 5) is let in and one
    // of the first peer's five is closed. A newcomer of the first is refused, as is one of another
    // peer that also holds 5.
    QHash<QString, int> held;
    for (const auto &c : std::as_const(m_connections))
        ++held[c->peer];
    QString heaviest;
    int most = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        // On equal counts the smaller key wins, so the choice does not depend on the order of the
        // hash.
        if (it.value() > most || (it.value() == most && it.key() < heaviest)) {
            most = it.value();
            heaviest = it.key();
        }
    }
    if (held.value(peer) >= most)
        return false;
    // 0: a request not complete; 1: a reply being sent; 2: a page. Within
    // a kind, the one waiting longest.
    QTcpSocket *victim = nullptr;
    // Ranks above the three real kinds, 0 to 2.
    std::pair<int, qint64> victimRank {3, 0};
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const Connection &c = **it;
        if (c.peer != heaviest)
            continue;
        const int kind = c.webSocket && !c.closing ? 2 : c.closing ? 1 : 0;
        // A page waits since its last frame, the others since they were accepted.
        const qint64 waited = kind == 2 ? c.clock.elapsed() - c.lastHeardMs : c.clock.elapsed();
        // The smallest rank is closed. Waiting time is negated so that longer means smaller: (0,
        // -9000) comes before (0, -2000), and both come before (2, -60000).
        const std::pair<int, qint64> rank {kind, -waited};
        if (!victim || rank < victimRank) {
            victim = it.key();
            victimRank = rank;
        }
    }
    if (!victim)
        return false;
    qInfo().noquote() << kLogPrefix + QStringLiteral("connection limit reached; closed one of the peer holding the most");
    dropConnection(victim);
    return true;
}

void OverlayServer::dropConnection(QTcpSocket *socket)
{
    // Being called twice for one socket is harmless, as the second call finds no entry. After the
    // call the Connection exists only if someone else holds its shared_ptr.
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    // Callers may still hold the connection: its frames go now, not with it.
    (*found)->out.clear();
    // Taken out and disconnected before abort, which can emit disconnected at once and would lead
    // back here.
    m_connections.erase(found);
    socket->disconnect(this);
    socket->abort();
    // Deleted later, because this often runs inside a handler of one of the socket's own signals.
    socket->deleteLater();
    recountClients();
}

void OverlayServer::readFrom(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    // Held for the whole call: the functions below take a plain reference and may drop the
    // connection on the way.
    const std::shared_ptr<Connection> c = *found;
    if (c->closing) {
        // Read and thrown away, so that input does not pile up while the last reply is being sent.
        socket->readAll();
        return;
    }
    // TCP keeps no message borders: a request or frame may come in pieces, or several in one read.
    c->buffer += socket->readAll();
    if (c->webSocket)
        readFrames(*c);
    else
        handleRequest(*c);
}

// Queues bytes for one connection and reports whether it is still there afterwards. False means
// the caller must stop working on it. The caller has to hold the shared_ptr, since c is read again
// after calls that may drop it.
bool OverlayServer::send(Connection &c, const QByteArray &bytes, FrameKind kind)
{
    if (!c.socket)
        return false;
    if (!queue(c, sharedBytes(bytes), kind))
        return false;
    enforceBudget();
    // After a drop the socket waits for its deletion and the pointer is not null yet, so the table
    // has to be asked as well.
    return c.socket != nullptr && m_connections.contains(c.socket);
}

bool OverlayServer::queue(Connection &c, std::shared_ptr<const QByteArray> bytes, FrameKind kind)
{
    // A newer configuration or initial state replaces one the page has not begun to receive.
    // (Only the head can have begun: the rest waits whole.)
    if (kind != FrameKind::other)
        std::erase_if(c.out, [kind](const Connection::Outgoing &o) { return o.kind == kind && o.offset == 0; });
    // With an event and configuration A waiting, configuration B leaves the event and B. Had A
    // already begun, it would stay, because cutting a frame short would garble the stream.
    c.out.push_back({std::move(bytes), 0, kind});
    // The newest configuration and initial state do not count, so a large one cannot by itself
    // cost a page its connection.
    if (backlog(c, true) > m_limits.pagePendingBytes) {
        // A page that reads nothing would make the server keep everything.
        qInfo().noquote() << kLogPrefix + QStringLiteral("dropped a page that stopped reading");
        QTcpSocket *socket = c.socket;
        dropConnection(socket);
        return false;
    }
    // An idle socket gets the bytes at once; otherwise they wait for the next bytesWritten.
    pump(c);
    return true;
}

// Bytes the connection still owes: what waits in its socket and the unsent
// rest of its queue (without its newest configuration and initial state when
// `besidesConfiguration`).
qint64 OverlayServer::backlog(const Connection &c, bool besidesConfiguration) const
{
    qint64 total = c.socket ? c.socket->bytesToWrite() : 0;
    bool lastConfig = false;
    bool lastState = false;
    // Walked from the back, so that the first configuration and the first initial state met are
    // the newest. With 10 KB in the socket, 50 KB left of an event and a waiting configuration of
    // 300 KB, the result is 60 KB without the configuration and 360 KB with it.
    for (auto it = c.out.rbegin(); it != c.out.rend(); ++it) {
        if (besidesConfiguration && it->kind == FrameKind::config && !lastConfig) {
            lastConfig = true;
            continue;
        }
        if (besidesConfiguration && it->kind == FrameKind::initialState && !lastState) {
            lastState = true;
            continue;
        }
        total += it->bytes->size() - it->offset;
    }
    return total;
}

void OverlayServer::setLimits(Limits limits)
{
    // Running timers begin again with their new length. The byte limits are not applied here but
    // with the next data that is queued.
    m_limits = limits;
    for (const auto &connection : std::as_const(m_connections)) {
        Connection &c = *connection;
        if (c.writeDeadline && c.writeDeadline->isActive())
            c.writeDeadline->start(m_limits.writeDeadlineMs);
        if (c.pingTimer && c.pingTimer->isActive())
            c.pingTimer->start(m_limits.pingIntervalMs);
    }
}

// Hands the socket the next slice once it has sent what it held. The write
// deadline runs while a reply is on its way and restarts with the next one.
void OverlayServer::pump(Connection &c)
{
    if (!c.socket)
        return;
    // Another slice is added only while the socket holds less than one, so its own buffer stays
    // below two slices and the rest remains in the shared buffers.
    while (!c.out.empty() && c.socket->bytesToWrite() < kSocketSliceBytes) {
        Connection::Outgoing &head = c.out.front();
        // Started by the first slice alone: a client that takes a large reply drop by drop does
        // not gain time with each slice.
        if (head.offset == 0)
            c.writeDeadline->start(m_limits.writeDeadlineMs);
        const qsizetype slice = std::min<qsizetype>(kSocketSliceBytes, head.bytes->size() - head.offset);
        c.socket->write(head.bytes->constData() + head.offset, slice);
        head.offset += slice;
        if (head.offset >= head.bytes->size())
            c.out.pop_front();
    }
    // An empty queue means only that the socket has taken everything; the deadline runs until the
    // socket has passed it on too.
    if (c.out.empty() && c.socket->bytesToWrite() == 0) {
        c.writeDeadline->stop();
        if (c.closeWhenSent) {
            c.closeWhenSent = false;
            // Has to stay the last step: with nothing left to write, disconnected may be emitted
            // at once and drop the connection.
            c.socket->disconnectFromHost();
        }
    }
}

// Past the budget, the connection owing the most goes first.
void OverlayServer::enforceBudget()
{
    // Measured again after each drop, since a shared buffer is released only when its last queue
    // lets go. Each round removes one connection, so the loop ends.
    while (unsentBytes() > m_limits.unsentBudget) {
        QTcpSocket *worst = nullptr;
        qint64 worstBacklog = 0;
        for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
            // Here the newest configuration and initial state do count, because they take up
            // memory like the rest.
            const qint64 owed = backlog(**it, false);
            if (owed > worstBacklog) {
                worstBacklog = owed;
                worst = it.key();
            }
        }
        // Nobody owes anything, so dropping connections would not bring the total down.
        if (!worst)
            return;
        qInfo().noquote() << kLogPrefix + QStringLiteral("dropped the slowest client: unsent data over the budget");
        dropConnection(worst);
    }
}

void OverlayServer::ping(Connection &c)
{
    if (!c.socket || c.closing)
        return;
    // Any complete frame from the page renews lastHeardMs in readFrames, not just the answer to a
    // ping.
    if (c.clock.elapsed() - c.lastHeardMs > m_limits.idleLimitMs) {
        qInfo().noquote() << kLogPrefix + QStringLiteral("dropped a page that answered no ping");
        QTcpSocket *socket = c.socket;
        dropConnection(socket);
        return;
    }
    // 0x89 is a final frame with opcode 9, ping, and 0x00 an empty payload. The length is passed
    // because the text contains a zero byte.
    send(c, QByteArray("\x89\x00", 2));
}

void OverlayServer::refuse(Connection &c, const QByteArray &status)
{
    // The flags are set before sending, as send already runs pump, which looks at closeWhenSent.
    // From here the write deadline limits the connection in place of the request timer.
    c.closing = true;
    c.requestTimer->stop();
    c.closeWhenSent = true;
    send(c, "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void OverlayServer::handleRequest(Connection &c)
{
    // The head ends at the first empty line. Until it has arrived the buffer is kept and the next
    // read tries again, within kMaxRequestBytes and the request timer.
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (c.buffer.size() > kMaxRequestBytes)
            refuse(c, "431 Request Header Fields Too Large");
        return;
    }
    // A head can arrive complete and still be too large, which the check above does not see.
    if (headerEnd > kMaxRequestBytes) {
        refuse(c, "431 Request Header Fields Too Large");
        return;
    }
    c.requestTimer->stop();
    const QString request = QString::fromUtf8(c.buffer.left(headerEnd + 4));
    // What follows the head stays in the buffer: after an upgrade it may already hold the first
    // frames, which acceptWebSocket reads.
    c.buffer.remove(0, headerEnd + 4);

    QString host;
    QString origin;
    for (const QString &line : request.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips lines without a field name, such as the empty ones at the end and a request line
        // without a colon.
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        if (name == QLatin1String("host"))
            host = line.mid(colon + 1).trimmed();
        else if (name == QLatin1String("origin"))
            origin = line.mid(colon + 1).trimmed();
    }
    // Checked before anything is served, so the page, the fonts and the WebSocket all follow the
    // same rule for the name they were reached by.
    if (!hostAllowed(host, QHostInfo::localHostName())) {
        refuse(c, "403 Forbidden");
        return;
    }
    if (request.contains(QLatin1String("Upgrade: websocket")) || request.contains(QLatin1String("upgrade: websocket"))) {
        // Browsers send an Origin with a WebSocket request, and it must be the address this server
        // was reached by. Programs that are not browsers may send none and are let in.
        if (!origin.isEmpty() && !originMatchesHost(origin, host)) {
            qInfo().noquote() << kLogPrefix + QStringLiteral("refused a page from another origin");
            refuse(c, "403 Forbidden");
            return;
        }
        acceptWebSocket(c, request);
        return;
    }
    if (request.startsWith(QLatin1String("GET"))) {
        // "GET <path> HTTP/1.1": the fonts have their own path, anything else gets the page.
        const QString path = request.section(QLatin1Char(' '), 1, 1);
        if (path.startsWith(QLatin1String(kWebFontPath)))
            serveFont(c, path.mid(qsizetype(qstrlen(kWebFontPath))));
        else
            servePage(c);
        return;
    }
    refuse(c, "405 Method Not Allowed");
}

void OverlayServer::servePage(Connection &c)
{
    // Both flags are set before queueing, because pump may already finish the reply within that
    // call. The connection serves this one request, as its Connection: close header says.
    c.closing = true;
    c.closeWhenSent = true;
    if (queue(c, pageReply(), FrameKind::other))
        enforceBudget();
}

void OverlayServer::serveFont(Connection &c, const QString &name)
{
    // The name is looked up in the list of known fonts and never used as a path itself; an unknown
    // one gets 404.
    const WebFontFile *font = webFontFile(name);
    QFile file(font ? QString::fromLatin1(font->path) : QString());
    if (!font || !file.open(QIODevice::ReadOnly)) {
        if (font)
            qWarning().noquote() << kLogPrefix + QStringLiteral("cannot read the font ") + file.fileName();
        refuse(c, "404 Not Found");
        return;
    }
    const QByteArray bytes = file.readAll();
    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: ";
    reply += font->mime;
    reply += "\r\nContent-Length: " + QByteArray::number(bytes.size());
    // 86400 seconds let the browser keep the font for a day instead of fetching it with each
    // reload of the page.
    reply += "\r\nCache-Control: max-age=86400\r\nConnection: close\r\n\r\n";
    reply += bytes;
    c.closing = true;
    c.closeWhenSent = true;
    if (queue(c, sharedBytes(std::move(reply)), FrameKind::other))
        enforceBudget();
}

void OverlayServer::acceptWebSocket(Connection &c, const QString &request)
{
    // Without a key there is no valid answer to the handshake, so the connection is closed without
    // one.
    const std::optional<QString> key = webSocketKeyFromRequest(request);
    if (!key) {
        QTcpSocket *socket = c.socket;
        dropConnection(socket);
        return;
    }
    if (!send(c, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: "
                     + webSocketAccept(*key).toLatin1() + "\r\n\r\n"))
        return;
    // Set after the 101 reply is queued: broadcasts skip the connection until then, so no frame
    // can get ahead of the reply.
    c.webSocket = true;
    c.id = QUuid::createUuid();
    // Counts as heard from now, or a slow handshake would shorten the page's first idle period.
    c.lastHeardMs = c.clock.elapsed();
    QTcpSocket *socket = c.socket;
    c.pingTimer = new QTimer(socket);
    // The lambda looks the connection up by its socket and holds it, so a ping that drops it
    // leaves nothing dangling.
    connect(c.pingTimer, &QTimer::timeout, this, [this, socket] {
        if (const std::shared_ptr<Connection> held = m_connections.value(socket))
            ping(*held);
    });
    c.pingTimer->start(m_limits.pingIntervalMs);
    recountClients();
    if (m_initialState) {
        // Sent straight to this page, whatever the live data switch says, so that it does not stay
        // empty until the next event.
        const QByteArray json = encodeOverlayEvent(m_initialState());
        if (!json.isEmpty() && !send(c, webSocketTextFrame(json), FrameKind::initialState))
            return;
    }
    // Frames that came together with the request raise no further readyRead and would lie here
    // until the page sent more.
    if (!c.buffer.isEmpty() && c.socket)
        readFrames(c);
}

void OverlayServer::closeWithFrame(Connection &c, quint16 code)
{
    if (!c.socket)
        return;
    // Set before recounting, so that the page leaves the client count now. Frames queued earlier
    // are still sent ahead of the close.
    c.closing = true;
    c.closeWhenSent = true;
    if (c.pingTimer)
        c.pingTimer->stop();
    recountClients();
    // Opcode 8 with a payload of two bytes, the code with its high byte first: 1002 becomes 0x03
    // 0xEA.
    const char frame[] = {char(0x88), 0x02, char(code >> 8), char(code & 0xFF)};
    send(c, QByteArray(frame, sizeof frame));
}

// Client frames (RFC 6455 section 5): each must be masked, use a known opcode
// without reserved bits, and stay within kMaxClientPayload; control frames
// are unfragmented and at most 125 bytes. Pings are answered, a close is
// answered and ends the page, text and binary data are read and ignored.
void OverlayServer::readFrames(Connection &c)
{
    // Takes one frame per round. A frame that is not complete leaves the buffer untouched, and the
    // next read starts again at its first byte.
    while (c.socket && !c.closing && c.buffer.size() >= 2) {
        const auto b0 = quint8(c.buffer.at(0));
        const auto b1 = quint8(c.buffer.at(1));
        // A first byte of 0x81 is a final text frame: the top bit marks the end of the message and
        // the low four bits hold opcode 1.
        const bool fin = b0 & 0x80;
        const int opcode = b0 & 0x0F;
        const bool masked = b1 & 0x80;
        const bool control = opcode >= 0x8;
        if ((b0 & 0x70) || !masked || (opcode > 0x2 && opcode < 0x8) || opcode > 0xA || (control && !fin)) {
            closeWithFrame(c, kCloseProtocolError);
            return;
        }
        // Up to 125 this is the length itself; 126 announces two more length bytes and 127 eight,
        // high byte first. 126 followed by 0x01 0x00 means 256 bytes and a header of 4.
        qint64 length = b1 & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (c.buffer.size() < 4)
                return;
            length = (quint8(c.buffer.at(2)) << 8) | quint8(c.buffer.at(3));
            header = 4;
        } else if (length == 127) {
            if (c.buffer.size() < 10)
                return;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(c.buffer.at(i));
            header = 10;
            // A length with the top bit set turns negative in a signed number and would slip past
            // the size check below.
            if (length < 0) {
                closeWithFrame(c, kCloseTooBig);
                return;
            }
        }
        if ((control && length > 125)) {
            closeWithFrame(c, kCloseProtocolError);
            return;
        }
        // Judged by the announced length before waiting for the payload, so an oversized frame is
        // never collected.
        if (length > kMaxClientPayload) {
            closeWithFrame(c, kCloseTooBig);
            return;
        }
        // The 4 is the mask, which stands between header and payload and was required above.
        const qsizetype total = header + 4 + qsizetype(length);
        if (c.buffer.size() < total)
            return;
        // A continuation needs a message begun; a new message may not start inside one.
        if (!control && ((opcode == 0x0) != c.inMessage)) {
            closeWithFrame(c, kCloseProtocolError);
            return;
        }
        // A text frame without the final bit opens a message, and a continuation with it closes
        // the message. Control frames may come in between and leave the state alone.
        if (!control)
            c.inMessage = !fin;
        QByteArray payload = c.buffer.mid(header + 4, length);
        const QByteArray mask = c.buffer.mid(header, 4);
        // Undoes the client's masking: byte i was combined by XOR with byte i % 4 of the mask.
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload.at(i) ^ mask.at(i % 4));
        // Removed before the frame is acted on, so the next round begins at the following frame.
        c.buffer.remove(0, total);
        c.lastHeardMs = c.clock.elapsed();

        if (opcode == 0x9) {
            // False means the connection was dropped while answering, and its buffer must not be
            // read further.
            if (!send(c, QByteArray("\x8A\x00", 2)))
                return;
        } else if (opcode == 0x8) {
            // An empty close is answered with 1000; a code a peer may not send, or a
            // payload of one byte, with 1002.
            quint16 code = kCloseNormal;
            if (payload.size() == 1) {
                code = kCloseProtocolError;
            } else if (payload.size() >= 2) {
                code = quint16((quint8(payload.at(0)) << 8) | quint8(payload.at(1)));
                if (!isSendableCloseCode(code))
                    code = kCloseProtocolError;
            }
            closeWithFrame(c, code);
            return;
        }
        // Text, binary, continuation and pong carry nothing the server needs.
    }
}

QByteArray OverlayServer::webSocketTextFrame(const QByteArray &utf8)
{
    QByteArray frame;
    const quint64 length = quint64(utf8.size());
    // 10 is the largest header: two bytes and a length of eight.
    frame.reserve(utf8.size() + 10);
    // A final text frame. Server frames carry no mask, so the payload follows the length directly.
    frame.append(char(0x81));
    // The shortest form that fits is used, as RFC 6455 demands: 125 bytes take one length byte,
    // 300 become 126, 0x01, 0x2C, and 65536 needs the eight byte form.
    if (length < 126) {
        frame.append(char(length));
    } else if (length <= 0xFFFF) {
        frame.append(char(126));
        frame.append(char(length >> 8));
        frame.append(char(length & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xFF));
    }
    frame.append(utf8);
    return frame;
}

std::optional<QString> OverlayServer::webSocketKeyFromRequest(const QString &request)
{
    for (const QString &line : request.split(QStringLiteral("\r\n"))) {
        // The field name is compared without regard to case, but the key is taken from the
        // original line, since its exact letters go into the hash.
        if (!line.toLower().startsWith(QLatin1String("sec-websocket-key:")))
            continue;
        const QString key = line.split(QStringLiteral(": ")).last();
        qsizetype begin = 0;
        qsizetype end = key.size();
        while (begin < end && (key.at(begin) == QLatin1Char(' ') || key.at(begin) == QLatin1Char('\t')))
            ++begin;
        while (end > begin && (key.at(end - 1) == QLatin1Char(' ') || key.at(end - 1) == QLatin1Char('\t')))
            --end;
        return key.mid(begin, end - begin);
    }
    // Tells a missing field apart from an empty key; acceptWebSocket drops the connection on the
    // former.
    return std::nullopt;
}

QString OverlayServer::webSocketAccept(const QString &key)
{
    // The SHA-1 digest has 20 bytes, so the Base64 text is 28 characters long. The browser
    // computes the same value and compares.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8() + kWebSocketGuid, QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64());
}

bool OverlayServer::hostAllowed(const QString &hostHeader, const QString &localHostName)
{
    // The port has to be readable but is not compared with the listening one.
    const auto [host, port] = splitHostPort(hostHeader);
    if (host.isEmpty() || port == -2)
        return false;
    // Any literal address passes, IPv6 included, because splitHostPort has taken the brackets off.
    if (!QHostAddress(host).isNull())
        return true;
    const QString lower = host.toLower();
    if (lower == QLatin1String("localhost"))
        return true;
    const QString self = localHostName.toLower();
    // On a machine called "Studio", "studio:8080" and "STUDIO.local" are accepted and other names
    // refused. An empty local name matches nothing.
    return !self.isEmpty() && (lower == self || lower == self + QStringLiteral(".local"));
}

bool OverlayServer::originMatchesHost(const QString &origin, const QString &hostHeader)
{
    const QUrl url(origin);
    // Also turns away the origin "null", which browsers send for pages without a web address of
    // their own, such as local files.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    const auto [host, port] = splitHostPort(hostHeader);
    if (host.isEmpty() || port == -2)
        return false;
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return url.host().compare(host, Qt::CaseInsensitive) == 0
        && url.port(defaultPort) == (port < 0 ? defaultPort : port);
}

} // namespace jukora::overlay

#include "moc_OverlayServer.cpp"
