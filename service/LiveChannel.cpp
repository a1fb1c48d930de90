#include "LiveChannel.h"

#include "AddressCosts.h"
#include "ConnectionLimits.h"
#include "HttpRequest.h"
#include "ServiceLog.h"
#include "ThreadCharge.h"
#include "Wire.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <functional>

namespace {

constexpr qint64 kMaxFrameBytes = 1'000'000;
// How much of a socket's input is read ahead of the frames handled: about
// a hundred small frames, so that what one read of a flood brings is a short
// piece of work. A frame larger than that gets room for the largest frame
// and its header while it comes in (one socket of an address at a time).
constexpr qint64 kReadAheadBytes = 4 * 1024;
constexpr qint64 kWholeFrameBytes = kMaxFrameBytes + 14;
// While its address has spent its time, a socket reads nothing more: the
// byte such a buffer may take is no frame (the reader waits for two), and
// the rest stays in the network, which holds the phone back.
constexpr qint64 kHeldBytes = 1;
// A frame costs the thread more than its handling shows: its read, its
// decoding, the turn of the event loop it takes. That part is not timed;
// each frame is charged this much besides, which also bounds a flood of
// cheap frames at about 6,000 a second per address (a page sends a few a
// minute).
constexpr qint64 kFrameReadNs = 40'000;
constexpr qint64 kFrameReadNsPerChar = 4;

QString handshakeKey(const QHostAddress &peer, quint16 port)
{
    return peer.toString() + QLatin1Char('|') + QString::number(port);
}

bool validId(const QString &text, int maxLength)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_.:-]+$"));
    return !text.isEmpty() && text.size() <= maxLength && shape.match(text).hasMatch();
}

// A namespace name short and plain enough to be named in a connect error.
bool plainNamespace(const QString &nsp)
{
    static const QRegularExpression shape(QStringLiteral("^/[A-Za-z0-9_.-]{1,64}$"));
    return shape.match(nsp).hasMatch();
}

} // namespace

LiveChannel::LiveChannel(const ServiceConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_server(new QWebSocketServer(QStringLiteral("jukora-service"), QWebSocketServer::NonSecureMode, this))
    , m_readingTimer(new QTimer(this))
    , m_countPacer(config.guestCountIntervalMs)
{
    m_readingTimer->setSingleShot(true);
    connect(m_readingTimer, &QTimer::timeout, this, &LiveChannel::resumeReading);
    m_server->setMaxPendingConnections(256);
    connect(m_server, &QWebSocketServer::newConnection, this, &LiveChannel::onNewConnection);
}

LiveChannel::~LiveChannel()
{
    closeAll();
}

bool LiveChannel::accept(QTcpSocket *socket, const HttpRequest &request)
{
    if (request.path != QLatin1String("/ws/") && request.path != QLatin1String("/ws"))
        return false;
    if (request.queryValue(QStringLiteral("EIO")) != QLatin1String("4")
        || request.queryValue(QStringLiteral("transport")) != QLatin1String("websocket"))
        return false;
    // The socket keeps the connection slot the service gave it, through the
    // handshake and after; the service's caps apply here too. Its handshake
    // is in its buffer already; what follows is read ahead a little at a time.
    socket->setReadBufferSize(kReadAheadBytes);
    if (m_handshakes.size() >= 1024)
        m_handshakes.removeIf([](const auto &entry) { return entry.value().isNull(); });
    m_handshakes.insert(handshakeKey(socket->peerAddress(), socket->peerPort()), socket);
    m_server->handleConnection(socket);
    return true;
}

void LiveChannel::onNewConnection()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            continue;
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);

        Client client;
        client.sid = Wire::randomToken(15);
        client.peerKey = ConnectionLimits::peerKey(socket->peerAddress());
        const bool venueSide = m_config.venueAddress
            && socket->localAddress().isEqual(*m_config.venueAddress, QHostAddress::TolerantConversion);
        client.slotKey = ConnectionLimits::slotKey(socket->peerAddress(), venueSide);
        client.tcp = m_handshakes.take(handshakeKey(socket->peerAddress(), socket->peerPort()));
        client.pingTimer = new QTimer(socket);
        client.timeoutTimer = new QTimer(socket);
        client.pingTimer->setInterval(m_config.pingIntervalMs);
        client.timeoutTimer->setSingleShot(true);
        client.timeoutTimer->setInterval(m_config.pingTimeoutMs);
        client.joinTimer = new QTimer(socket);
        client.joinTimer->setSingleShot(true);
        client.joinTimer->setInterval(m_config.liveJoinTimeoutMs);
        QPointer<QWebSocket> guard(socket);
        connect(client.joinTimer, &QTimer::timeout, this, [this, guard] {
            if (guard) {
                const qint64 start = AddressCosts::threadCpuNs(); // saying so is part of the close
                ServiceLog::info(QStringLiteral("live channel client joined no event in time; closing"));
                dropCharged(guard, start);
            }
        });
        connect(client.pingTimer, &QTimer::timeout, this, [this, guard] {
            if (!guard)
                return;
            auto it = m_clients.find(guard.data());
            if (it == m_clients.end())
                return;
            send(guard, QStringLiteral("2"));
            if (!it->timeoutTimer->isActive())
                it->timeoutTimer->start();
        });
        connect(client.timeoutTimer, &QTimer::timeout, this, [this, guard] {
            if (guard) {
                const qint64 start = AddressCosts::threadCpuNs(); // saying so is part of the close
                ServiceLog::info(QStringLiteral("live channel client stopped answering pings; closing"));
                dropCharged(guard, start);
            }
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, guard](const QString &frame) {
            if (guard)
                onText(guard, frame);
        });
        connect(socket, &QWebSocket::bytesWritten, this, [this, guard] {
            if (!guard)
                return;
            countOutput(guard);
            flushDeferred(guard);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, guard] {
            if (guard)
                dropCharged(guard);
        });
        if (client.tcp) {
            // Queued: it looks at what the WebSocket reader left unread.
            connect(client.tcp, &QIODevice::readyRead, this, [this, guard] {
                if (guard)
                    adjustReading(guard);
            }, Qt::QueuedConnection);
        }
        m_clients.insert(socket, client);
        applyReading(m_clients[socket]); // its address may be held already

        const QJsonObject open{
            {"sid", client.sid},
            {"upgrades", QJsonArray{}},
            {"pingInterval", m_config.pingIntervalMs},
            {"pingTimeout", m_config.pingTimeoutMs},
            {"maxPayload", kMaxFrameBytes},
        };
        send(socket, QStringLiteral("0") + QString::fromUtf8(QJsonDocument(open).toJson(QJsonDocument::Compact)));
        client.pingTimer->start();
        client.joinTimer->start();
    }
}

// Control frames go out at once; a client whose unsent bytes pass twice the
// cap (it sends but does not read) is closed.
void LiveChannel::send(QWebSocket *socket, const QString &frame)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (socket->bytesToWrite() > 2 * m_config.maxLivePendingOutput
        || (socket->bytesToWrite() > 0 && addressOverfull(socket))) {
        dropLater(socket);
        return;
    }
    socket->sendTextMessage(frame);
    countOutput(socket);
}

// A phone's unsent frames count against its address's share of unsent
// output (AddressCosts), over all its sockets and its requests' replies.
void LiveChannel::countOutput(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || !m_costs || !ConnectionLimits::isVenueKey(it->slotKey))
        return;
    const qint64 unsent = socket->bytesToWrite();
    if (unsent != it->outputCounted)
        m_costs->addOutput(it->peerKey, unsent - it->outputCounted);
    it->outputCounted = unsent;
}

// The address holds its share of unsent output: a socket of it that has
// frames of its own still unsent gets only the latest of each event.
bool LiveChannel::addressFull(QWebSocket *socket) const
{
    const auto it = m_clients.constFind(socket);
    return it != m_clients.cend() && m_costs && ConnectionLimits::isVenueKey(it->slotKey)
        && m_costs->outputFull(it->peerKey);
}

// Twice its share: a socket of it that does not take what it has is closed.
bool LiveChannel::addressOverfull(QWebSocket *socket) const
{
    const auto it = m_clients.constFind(socket);
    return it != m_clients.cend() && m_costs && ConnectionLimits::isVenueKey(it->slotKey)
        && m_costs->output(it->peerKey) > 2 * m_costs->limits().outputBytes;
}

// Every pushed event is a complete state (a whole list, a count, the
// playing track) or a hint to reload, so a client that is behind only needs
// the latest of each: its unsent bytes stay near the cap however much is pushed.
void LiveChannel::deliver(QWebSocket *socket, Client &client, const QString &name, const QString &frame)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (client.deferredOrder.isEmpty() && socket->bytesToWrite() <= m_config.maxLivePendingOutput
        && (socket->bytesToWrite() == 0 || !addressFull(socket))) {
        send(socket, frame);
        return;
    }
    dropDeferred(client, name);
    client.deferred.insert(name, frame);
    client.deferredOrder.append(name);
    client.deferredBytes += frame.size() * 2;
}

// A console is pushed a list only once it has taken in everything it was
// sent before: a whole list is a complete state, so one that comes while
// the last is still unsent waits as the newest of its kind, replacing any
// held before. A slow console thus gets fewer, newer lists, and holds at
// most the one being sent and one waiting. A "new-request" held and then
// replaced by a "requests-updated" goes out as a "new-request" (with the
// newer list).
void LiveChannel::deliverList(QWebSocket *socket, Client &client, const QString &name, const QByteArray &frame)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (client.deferredOrder.isEmpty() && socket->bytesToWrite() == 0) {
        sendWire(socket, client, frame);
        return;
    }
    const QString key = heldListKey(name);
    bool newRequest = name == QLatin1String("new-request");
    if (const auto held = client.heldLists.constFind(key); held != client.heldLists.cend()) {
        newRequest = newRequest || held->newRequest;
        dropDeferred(client, key);
    }
    client.heldLists.insert(key, {frame, newRequest});
    client.deferredOrder.append(key);
    client.deferredBytes += frame.size();
}

QString LiveChannel::heldListKey(const QString &name)
{
    return name == QLatin1String("new-request") ? QStringLiteral("requests-updated") : name;
}

QByteArray LiveChannel::listFrame(const QString &name, qsizetype payloadSize,
                                  const std::function<void(QByteArray &)> &appendPayload)
{
    // FIN and text, unmasked as a server's frames are: 42["name",payload]
    QByteArray quotedName;
    Wire::appendString(quotedName, name);
    const qint64 length = 3 + quotedName.size() + 1 + payloadSize + 1;
    QByteArray frame;
    frame.reserve(10 + length);
    frame.append(char(0x81));
    if (length < 126) {
        frame.append(char(length));
    } else if (length < 65536) {
        frame.append(char(126)).append(char(length >> 8)).append(char(length & 0xff));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xff));
    }
    frame.append("42[").append(quotedName).append(',');
    const qsizetype payloadAt = frame.size();
    appendPayload(frame);
    if (frame.size() - payloadAt != payloadSize) {
        // Miscounted: the header must say the length, so the frame is written again.
        const QByteArray payload = frame.mid(payloadAt);
        return listFrame(name, payload.size(), [&payload](QByteArray &out) { out.append(payload); });
    }
    return frame.append(']');
}

// The frame goes straight onto the connection under the WebSocket, between
// the frames the WebSocket writes (each of which it writes whole): the
// bytes are shared with every other socket they go to, where the
// WebSocket would encode the text again for each.
void LiveChannel::sendWire(QWebSocket *socket, Client &client, const QByteArray &wire)
{
    if (!client.tcp || client.tcp->state() != QAbstractSocket::ConnectedState) {
        // Without its connection (never for a socket accepted here): as text.
        const quint8 lengthByte = quint8(wire.at(1));
        const qsizetype header = lengthByte == 127 ? 10 : lengthByte == 126 ? 4 : 2;
        send(socket, QString::fromUtf8(wire.constData() + header, wire.size() - header));
        return;
    }
    if (socket->bytesToWrite() > 2 * m_config.maxLivePendingOutput
        || (socket->bytesToWrite() > 0 && addressOverfull(socket))) {
        dropLater(socket);
        return;
    }
    client.tcp->write(wire);
    countOutput(socket);
}

void LiveChannel::dropDeferred(Client &client, const QString &name)
{
    if (const auto text = client.deferred.constFind(name); text != client.deferred.cend()) {
        client.deferredBytes -= text->size() * 2;
        client.deferred.erase(text);
        client.deferredOrder.removeOne(name);
    } else if (const auto held = client.heldLists.constFind(name); held != client.heldLists.cend()) {
        client.deferredBytes -= held->frame.size();
        client.heldLists.erase(held);
        client.deferredOrder.removeOne(name);
    }
}

void LiveChannel::flushDeferred(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    Client &client = it.value();
    while (!client.deferredOrder.isEmpty() && socket->bytesToWrite() <= m_config.maxLivePendingOutput / 2
           && (socket->bytesToWrite() == 0 || !addressFull(socket))) {
        const QString name = client.deferredOrder.first();
        if (const auto held = client.heldLists.constFind(name); held != client.heldLists.cend()) {
            // A list goes once the console has taken in all it was sent.
            if (socket->bytesToWrite() > 0)
                break;
            client.deferredOrder.removeFirst();
            HeldList list = client.heldLists.take(name);
            client.deferredBytes -= list.frame.size();
            const qsizetype textAt = (quint8(list.frame.at(1)) & 0x7f) == 127   ? 10
                                     : (quint8(list.frame.at(1)) & 0x7f) == 126 ? 4
                                                                                : 2;
            if (list.newRequest && !QByteArrayView(list.frame).sliced(textAt).startsWith(R"(42["new-request",)")) {
                // The newer list came as "requests-updated": the same list as a "new-request".
                const qsizetype payloadAt = list.frame.indexOf(',', textAt) + 1;
                const QByteArrayView payload(list.frame.constData() + payloadAt, list.frame.size() - payloadAt - 1);
                list.frame = listFrame(QStringLiteral("new-request"), payload.size(),
                                       [payload](QByteArray &out) { out.append(payload); });
            }
            sendWire(socket, client, list.frame);
            continue;
        }
        client.deferredOrder.removeFirst();
        const QString frame = client.deferred.take(name);
        client.deferredBytes -= frame.size() * 2;
        send(socket, frame);
    }
}

// Closes a client later, never while a room is being walked.
void LiveChannel::dropLater(QWebSocket *socket)
{
    QPointer<QWebSocket> guard(socket);
    QMetaObject::invokeMethod(this, [this, guard] {
        if (guard && m_clients.contains(guard.data())) {
            const qint64 start = AddressCosts::threadCpuNs();
            ServiceLog::info(QStringLiteral("live channel client does not read its frames; closing"));
            dropCharged(guard, start);
        }
    }, Qt::QueuedConnection);
}

qint64 LiveChannel::pendingOutput() const
{
    qint64 total = 0;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        total += it.key()->bytesToWrite() + it->deferredBytes;
    return total;
}

int LiveChannel::audienceCount() const
{
    int count = 0;
    for (const Client &c : m_clients) {
        if (c.role == Role::Guest || c.role == Role::Viewer)
            ++count;
    }
    return count;
}

QString LiveChannel::eventFrame(const QString &name, const QJsonValue &payload)
{
    QJsonArray array{name};
    if (!payload.isUndefined())
        array.append(payload);
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A phone's frames are charged the thread time they took to its address,
// like its requests (a DJ's console is not counted).
void LiveChannel::onText(QWebSocket *socket, const QString &frame)
{
    const auto it = m_clients.constFind(socket);
    if (!m_costs || it == m_clients.cend() || it->role == Role::Dj || !ConnectionLimits::isVenueKey(it->slotKey)) {
        handleText(socket, frame);
        return;
    }
    const QString peerKey = it->peerKey;
    const qint64 before = AddressCosts::threadCpuNs();
    handleText(socket, frame);
    const qint64 spent = AddressCosts::threadCpuNs() - before + kFrameReadNs + frame.size() * kFrameReadNsPerChar;
    if (const qint64 owed = m_costs->charge(peerKey, spent, AddressCosts::nowMs()); owed > 0)
        holdReading(peerKey, owed);
}

// Whether the client's reading follows its address's time.
bool LiveChannel::isCounted(const Client &client) const
{
    return m_costs && client.role != Role::Dj && ConnectionLimits::isVenueKey(client.slotKey);
}

void LiveChannel::applyReading(Client &client)
{
    if (!client.tcp)
        return;
    const qint64 size = isCounted(client) && m_heldReading.contains(client.peerKey) ? kHeldBytes
        : client.wholeFrame                                                          ? kWholeFrameBytes
                                                                                     : kReadAheadBytes;
    // Growing it lets the socket read again at once.
    if (client.tcp->readBufferSize() != size)
        client.tcp->setReadBufferSize(size);
}

// The address owes the thread `forMs` of its time: none of its sockets
// reads on until it has paid (the frames already read are handled).
void LiveChannel::holdReading(const QString &peerKey, qint64 forMs)
{
    const qint64 until = AddressCosts::nowMs() + forMs;
    const auto held = m_heldReading.find(peerKey);
    if (held != m_heldReading.end()) {
        held.value() = qMax(held.value(), until);
        return; // its sockets are held already; the timer looks again when due
    }
    m_heldReading.insert(peerKey, until);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->peerKey == peerKey)
            applyReading(it.value());
    }
    if (!m_readingTimer->isActive() || m_readingTimer->remainingTime() > forMs)
        m_readingTimer->start(int(qMin<qint64>(forMs, 60'000)));
}

// Addresses that have paid their debt read again; the others are looked at
// again when they will have.
void LiveChannel::resumeReading()
{
    const qint64 now = AddressCosts::nowMs();
    qint64 next = -1;
    QStringList resumed;
    for (auto it = m_heldReading.begin(); it != m_heldReading.end();) {
        const qint64 owed = m_costs ? m_costs->overdrawnMs(it.key(), now) : 0;
        if (owed > 0) {
            it.value() = now + owed;
            next = next < 0 ? owed : qMin(next, owed);
            ++it;
            continue;
        }
        resumed.append(it.key());
        it = m_heldReading.erase(it);
    }
    if (!resumed.isEmpty()) {
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (resumed.contains(it->peerKey))
                applyReading(it.value());
        }
    }
    if (next >= 0)
        m_readingTimer->start(int(qMin<qint64>(next, 60'000)));
}

// After the WebSocket reader took the whole frames: what is left unread and
// fills the buffer is the start of a frame larger than it, which gets the
// room of the largest frame. One socket of an address has that room at a
// time; another waits, full, until the first is back to its few frames.
void LiveChannel::adjustReading(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || !it->tcp)
        return;
    Client &client = it.value();
    const bool needsWhole = client.tcp->bytesAvailable() >= kReadAheadBytes;
    if (needsWhole == client.wholeFrame)
        return;
    if (needsWhole) {
        QPointer<QWebSocket> &reader = m_wholeFrameReaders[client.peerKey];
        if (reader && reader != socket)
            return;
        reader = socket;
        client.wholeFrame = true;
        applyReading(client);
        return;
    }
    client.wholeFrame = false;
    applyReading(client);
    releaseWholeFrame(client.peerKey);
}

// The address's room for a large frame is free: a socket of it that waits
// for it has its turn.
void LiveChannel::releaseWholeFrame(const QString &peerKey)
{
    m_wholeFrameReaders.remove(peerKey);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->peerKey == peerKey && !it->wholeFrame && it->tcp && it->tcp->bytesAvailable() >= kReadAheadBytes) {
            QMetaObject::invokeMethod(this, [this, next = QPointer<QWebSocket>(it.key())] {
                if (next)
                    adjustReading(next);
            }, Qt::QueuedConnection);
            return;
        }
    }
}

void LiveChannel::handleText(QWebSocket *socket, const QString &frame)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || frame.isEmpty())
        return;
    Client &client = it.value();
    const QChar type = frame.at(0);
    if (type == QLatin1Char('3')) { // pong
        client.timeoutTimer->stop();
        return;
    }
    if (type == QLatin1Char('2')) { // a client's own ping (probe) gets a pong; nothing else is echoed
        if (frame == QLatin1String("2") || frame == QLatin1String("2probe"))
            send(socket, QStringLiteral("3") + frame.mid(1));
        return;
    }
    if (type == QLatin1Char('1')) { // close
        drop(socket);
        return;
    }
    if (type != QLatin1Char('4') || frame.size() < 2)
        return;

    // A Socket.IO packet: type digit, optional "/nsp,", optional ack id, JSON data.
    const QChar packet = frame.at(1);
    QString rest = frame.mid(2);
    QString nsp = QStringLiteral("/");
    if (rest.startsWith(QLatin1Char('/'))) {
        const int comma = rest.indexOf(QLatin1Char(','));
        nsp = comma < 0 ? rest : rest.left(comma);
        rest = comma < 0 ? QString() : rest.mid(comma + 1);
    }
    if (packet == QLatin1Char('0')) { // connect
        if (nsp != QLatin1String("/")) {
            // The error names the namespace only when it is short and plain.
            if (!plainNamespace(nsp)) {
                drop(socket);
                return;
            }
            send(socket, QStringLiteral("44%1,{\"message\":\"Invalid namespace\"}").arg(nsp));
            return;
        }
        client.namespaceOpen = true;
        send(socket, QStringLiteral("40{\"sid\":\"%1\"}").arg(client.sid));
        return;
    }
    if (packet == QLatin1Char('1')) { // namespace disconnect
        leave(socket);
        client.namespaceOpen = false;
        client.joinTimer->start();
        return;
    }
    if (packet != QLatin1Char('2') || !client.namespaceOpen || nsp != QLatin1String("/"))
        return;
    int i = 0;
    while (i < rest.size() && rest.at(i).isDigit())
        ++i;
    const QJsonDocument doc = QJsonDocument::fromJson(rest.mid(i).toUtf8());
    if (!doc.isArray() || doc.array().isEmpty() || !doc.array().at(0).isString())
        return;
    const QJsonArray array = doc.array();
    onSocketEvent(socket, array.at(0).toString(), array.size() > 1 ? array.at(1) : QJsonValue());
}

int LiveChannel::liveliness(const Client &c)
{
    if (c.role == Role::None)
        return 0;
    if (c.role == Role::Viewer)
        return 1;
    return c.state == QLatin1String("hidden") ? 2 : c.state == QLatin1String("idle") ? 3 : 4;
}

// The audience's seats are shared by address: a newcomer takes the seat of
// the least lively page of the address holding the most, as long as that
// address keeps more seats than the newcomer's then holds. Made-up device ids
// from one address thus never keep another address's guests out.
bool LiveChannel::makeSeatFor(const QString &peerKey)
{
    QHash<QString, int> seats;
    for (const Client &c : std::as_const(m_clients)) {
        if (c.role == Role::Guest || c.role == Role::Viewer)
            ++seats[c.peerKey];
    }
    QString heaviest;
    int most = 0;
    for (auto it = seats.cbegin(); it != seats.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < heaviest)) {
            most = it.value();
            heaviest = it.key();
        }
    }
    if (seats.value(peerKey) + 1 >= most)
        return false;
    QWebSocket *victim = nullptr;
    int victimRank = 5;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if ((it->role != Role::Guest && it->role != Role::Viewer) || it->peerKey != heaviest)
            continue;
        if (const int r = liveliness(it.value()); r < victimRank) {
            victim = it.key();
            victimRank = r;
        }
    }
    if (!victim)
        return false;
    ServiceLog::info(QStringLiteral("live channel is full of guests (%1); closed a guest of %2 (%3 seats) for %4"),
                     m_config.maxLiveGuests, heaviest, most, peerKey);
    drop(victim);
    return true;
}

void LiveChannel::onSocketEvent(QWebSocket *socket, const QString &name, const QJsonValue &payload)
{
    if (!m_clients.contains(socket))
        return;
    const QJsonObject data = payload.toObject();
    const QString eventId = data.value(QStringLiteral("eventId")).toString();
    if (name == QLatin1String("join-dj") || name == QLatin1String("join-guest")) {
        if (!validId(eventId, 64) || (m_eventExists && !m_eventExists(eventId))) {
            ServiceLog::info(QStringLiteral("live channel join for unknown event %1 ignored"), eventId.left(64));
            return;
        }
        const bool guest = name == QLatin1String("join-guest");
        const QString deviceId = data.value(QStringLiteral("deviceId")).toString();
        const QString sessionId = data.value(QStringLiteral("sessionId")).toString();
        if (guest && (!validId(deviceId, 128) || !validId(sessionId, 128)))
            return;
        // The DJ room is the owner's: a "join-dj" without the owner's access
        // token only watches what the guests see.
        const QString token = data.value(QStringLiteral("token")).toString();
        const DjToken checked = guest || token.isEmpty() || !m_verifyDj ? DjToken::NotOwner : m_verifyDj(eventId, token);
        if (checked == DjToken::Refused) {
            ServiceLog::info(QStringLiteral("join of the DJ room of event %1 with an expired or unknown token: "
                                            "closed, so the console renews it and joins again"),
                             eventId);
            drop(socket);
            return;
        }
        const bool owner = checked == DjToken::Owner;
        const Role role = guest ? Role::Guest : owner ? Role::Dj : Role::Viewer;
        // Guests and watchers fill at most their share, so a DJ console always finds room.
        const Client &joining = m_clients[socket];
        if (role != Role::Dj && joining.role != Role::Guest && joining.role != Role::Viewer
            && audienceCount() >= m_config.maxLiveGuests && !makeSeatFor(joining.peerKey)) {
            ServiceLog::info(QStringLiteral("live channel is full of guests (%1); closing a new one"), m_config.maxLiveGuests);
            drop(socket);
            return;
        }
        // Looked up again: closing another socket for the seat changed the table.
        Client &client = m_clients[socket];
        leave(socket);
        client.role = role;
        client.eventId = eventId;
        client.deviceId = deviceId;
        client.sessionId = sessionId;
        client.state = QStringLiteral("active");
        client.joinTimer->stop();
        if (role == Role::Guest) {
            guestsChangedAt(eventId);
        } else if (role == Role::Dj) {
            djConsolesChanged(eventId, 1);
            ServiceLog::info(QStringLiteral("DJ console joined event %1"), eventId);
        }
        else
            ServiceLog::info(QStringLiteral("join of the DJ room of event %1 without the owner's token: guest view only"),
                             eventId);
        return;
    }
    Client &client = m_clients[socket];
    if (name == QLatin1String("guest-state") && client.role == Role::Guest) {
        const QString state = data.value(QStringLiteral("state")).toString();
        if (state == QLatin1String("active") || state == QLatin1String("idle") || state == QLatin1String("hidden"))
            setGuestState(socket, state);
    }
}

// While the page's address has spent its time (AddressCosts), its latest
// state waits until the address has credit again: a page that flips its
// state in a loop changes the count at the pace its address may afford.
void LiveChannel::setGuestState(QWebSocket *socket, const QString &state)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || it->role != Role::Guest)
        return;
    Client &client = it.value();
    const qint64 wait = m_costs && ConnectionLimits::isVenueKey(client.slotKey)
        ? m_costs->overdrawnMs(client.peerKey, AddressCosts::nowMs())
        : 0;
    if (wait > 0) {
        client.heldState = state;
        if (!client.stateTimer) {
            client.stateTimer = new QTimer(socket);
            client.stateTimer->setSingleShot(true);
            QPointer<QWebSocket> guard(socket);
            connect(client.stateTimer, &QTimer::timeout, this, [this, guard] {
                const auto held = guard ? m_clients.find(guard.data()) : m_clients.end();
                if (held != m_clients.end() && !held->heldState.isEmpty())
                    setGuestState(guard, std::exchange(held->heldState, QString()));
            });
        }
        if (!client.stateTimer->isActive())
            client.stateTimer->start(int(qMin<qint64>(wait, 60'000)));
        return;
    }
    client.heldState.clear();
    if (state != client.state) {
        client.state = state;
        guestsChangedAt(client.eventId);
    }
}

void LiveChannel::leave(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    const Role role = it->role;
    const QString eventId = it->eventId;
    it->role = Role::None;
    it->eventId.clear();
    if (role == Role::Guest)
        guestsChangedAt(eventId);
    else if (role == Role::Dj)
        djConsolesChanged(eventId, -1);
}

void LiveChannel::drop(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    const bool counted = isCounted(it.value()); // before it leaves its room
    leave(socket);
    const bool wholeFrame = it->wholeFrame;
    const QString peerKey = it->peerKey;
    if (m_costs && it->outputCounted > 0)
        m_costs->addOutput(peerKey, -it->outputCounted);
    const QPointer<QTcpSocket> tcp = it->tcp;
    if (tcp)
        tcp->disconnect(this);
    m_clients.remove(socket);
    socket->disconnect(this);
    socket->abort();
    if (counted) {
        // The connection under it is freed apart from it, later.
        for (QObject *freed : {static_cast<QObject *>(socket), static_cast<QObject *>(tcp.data())}) {
            if (!freed)
                continue;
            m_freeing.insert(freed, peerKey);
            freed->installEventFilter(this);
        }
    }
    socket->deleteLater();
    if (wholeFrame)
        releaseWholeFrame(peerKey);
}

void LiveChannel::dropCharged(QWebSocket *socket, qint64 startNs)
{
    const auto it = m_clients.constFind(socket);
    if (it == m_clients.cend())
        return;
    const QString peerKey = it->peerKey;
    ThreadCharge::Nesting nesting;
    const ThreadCharge charge(isCounted(it.value()) ? m_costs : nullptr, peerKey, nesting, startNs);
    drop(socket);
}

// Freeing a phone's closed socket (its deferred delete: the WebSocket, the
// connection under it, its timers) is its address's, as an HTTP
// connection's is.
bool LiveChannel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete)
        return QObject::eventFilter(watched, event);
    const auto it = m_freeing.constFind(watched);
    if (it == m_freeing.cend() || !m_costs)
        return QObject::eventFilter(watched, event);
    const QString peerKey = it.value();
    m_freeing.erase(it);
    ThreadCharge::chargeFreeing(*m_costs, peerKey, [&] { watched->event(event); }); // deletes it
    return true;
}

void LiveChannel::closeAll()
{
    const auto sockets = m_clients.keys();
    m_guestStates.clear();
    if (m_rooms) {
        for (auto it = m_djConsoles.cbegin(); it != m_djConsoles.cend(); ++it)
            m_rooms->set(m_lane, it.key(), 0);
    }
    m_djConsoles.clear();
    for (QWebSocket *socket : sockets) {
        if (m_costs && m_clients.value(socket).outputCounted > 0)
            m_costs->addOutput(m_clients.value(socket).peerKey, -m_clients.value(socket).outputCounted);
        m_clients.remove(socket);
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

bool LiveChannel::evictOne(const QString &slotKey, bool guests)
{
    QWebSocket *victim = nullptr;
    int victimRank = 5;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == Role::Dj || (!guests && it->role != Role::None) || it->slotKey != slotKey)
            continue;
        if (const int r = liveliness(it.value()); r < victimRank) {
            victim = it.key();
            victimRank = r;
        }
    }
    if (!victim)
        return false;
    // Aborted: the slot is given back now, not after a closing handshake. Its
    // close is its own address's from here, not the newcomer's turn's.
    dropCharged(victim, AddressCosts::threadCpuNs());
    return true;
}

void LiveChannel::relay(std::function<void(LiveChannel &)> call)
{
    if (!m_relay || m_relayed)
        return;
    m_relay([call = std::move(call)](LiveChannel &other) {
        other.m_relayed = true;
        call(other);
        other.m_relayed = false;
    });
}

void LiveChannel::djConsolesChanged(const QString &eventId, int delta)
{
    int &consoles = m_djConsoles[eventId];
    consoles = qMax(0, consoles + delta);
    if (m_rooms)
        m_rooms->set(m_lane, eventId, consoles);
    if (consoles == 0)
        m_djConsoles.remove(eventId);
}

bool LiveChannel::otherLaneHasDj(const QString &eventId) const
{
    return !m_rooms || m_rooms->consoles(1 - m_lane, eventId) > 0;
}

bool LiveChannel::djListens(const QString &eventId) const
{
    return m_djConsoles.value(eventId) > 0 || (m_relay && otherLaneHasDj(eventId));
}

void LiveChannel::emitToDj(const QString &eventId, const QString &name, const QJsonValue &payload)
{
    if (otherLaneHasDj(eventId))
        relay([=](LiveChannel &other) { other.emitToDj(eventId, name, payload); });
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->role == Role::Dj && it->eventId == eventId)
            deliver(it.key(), it.value(), name, frame);
    }
}

void LiveChannel::emitListToDj(const QString &eventId, const QString &name, const QByteArray &frame)
{
    const bool here = m_djConsoles.value(eventId) > 0;
    const bool there = m_relay && !m_relayed && otherLaneHasDj(eventId);
    if (there)
        relay([=](LiveChannel &other) { other.emitListToConsoles(eventId, name, frame); });
    if (here)
        emitListToConsoles(eventId, name, frame);
}

void LiveChannel::emitListToConsoles(const QString &eventId, const QString &name, const QByteArray &frame)
{
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->role == Role::Dj && it->eventId == eventId)
            deliverList(it.key(), it.value(), name, frame);
    }
}

void LiveChannel::emitToGuests(const QString &eventId, const QString &name, const QJsonValue &payload)
{
    relay([=](LiveChannel &other) { other.emitToGuests(eventId, name, payload); });
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if ((it->role == Role::Guest || it->role == Role::Viewer) && it->eventId == eventId)
            deliver(it.key(), it.value(), name, frame);
    }
}

void LiveChannel::hintGuests(const QString &eventId, const QString &name, const QJsonValue &payload)
{
    relay([=](LiveChannel &other) { other.hintGuests(eventId, name, payload); });
    const QString frame = eventFrame(name, payload);
    const QString key = eventId + QLatin1Char('\n') + name;
    auto it = m_hintRounds.find(key);
    if (it != m_hintRounds.end()) {
        it->next = frame;
        return;
    }
    HintRound &round = m_hintRounds[key];
    round.eventId = eventId;
    round.name = name;
    round.timer = new QTimer(this);
    round.timer->setTimerType(Qt::PreciseTimer);
    round.timer->setInterval(qMax(1, m_config.guestHintTickMs));
    connect(round.timer, &QTimer::timeout, this, [this, key] { hintTick(key); });
    startHintRound(round, frame);
    hintTick(key);
    if (m_hintRounds.contains(key))
        round.timer->start();
}

void LiveChannel::startHintRound(HintRound &round, const QString &frame)
{
    round.frame = frame;
    round.next.reset();
    round.waiting.clear();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if ((it->role == Role::Guest || it->role == Role::Viewer) && it->eventId == round.eventId)
            round.waiting.append(it.key());
    }
    const int ticks = qMax(1, m_config.guestHintSpreadMs / qMax(1, m_config.guestHintTickMs));
    round.ticksLeft = ticks;
    round.slice = qMax(qsizetype(qMax(1, m_config.guestHintSlice)), (round.waiting.size() + ticks - 1) / ticks);
}

void LiveChannel::hintTick(const QString &key)
{
    auto it = m_hintRounds.find(key);
    if (it == m_hintRounds.end())
        return;
    HintRound &round = it.value();
    if (round.ticksLeft <= 0) {
        // The round's time is over: hinted again meanwhile, the room hears
        // of it once more (those who joined since too); else the next hint
        // goes out at once.
        if (!round.next) {
            round.timer->stop();
            round.timer->deleteLater();
            m_hintRounds.erase(it);
            return;
        }
        startHintRound(round, *round.next);
    }
    --round.ticksLeft;
    for (qsizetype sent = 0; sent < round.slice && !round.waiting.isEmpty();) {
        QWebSocket *socket = round.waiting.takeFirst();
        auto client = socket ? m_clients.find(socket) : m_clients.end();
        if (client == m_clients.end() || client->eventId != round.eventId
            || (client->role != Role::Guest && client->role != Role::Viewer))
            continue; // gone or moved on meanwhile
        deliver(socket, client.value(), round.name, round.frame);
        ++sent;
    }
}

void LiveChannel::emitToSession(const QString &eventId, const QString &sessionId, const QString &name,
                                const QJsonValue &payload)
{
    relay([=](LiveChannel &other) { other.emitToSession(eventId, sessionId, name, payload); });
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (it->role == Role::Guest && it->eventId == eventId && it->sessionId == sessionId)
            send(it.key(), frame); // each reply counts, none replaces another
    }
}

// The counts are counted again when next read; the DJ hears of the change
// at the count's pace (PushPacer): at once after a quiet spell, then at most
// once per ServiceConfig::guestCountIntervalMs, however fast pages come, go
// and flip their state.
void LiveChannel::guestsChangedAt(const QString &eventId)
{
    m_guestStates.remove(eventId);
    const std::optional<qint64> delay = m_countPacer.changed(eventId, AddressCosts::nowMs());
    if (!delay)
        return; // the push that is due carries this change
    QTimer::singleShot(int(*delay), this, [this, eventId] {
        m_countPacer.sent(eventId, AddressCosts::nowMs());
        Q_EMIT guestsChanged(eventId);
    });
}

LiveChannel::GuestStates LiveChannel::guestStates(const QString &eventId) const
{
    // Counted again only after a guest of the event came, left or changed state.
    if (const auto kept = m_guestStates.constFind(eventId); kept != m_guestStates.cend())
        return kept.value();
    // One guest per device, in the liveliest state of its open pages
    // (0 hidden, 1 idle, 2 active), on the address it was first seen at.
    struct Device
    {
        int rank = -1;
        QString peerKey;
    };
    QHash<QString, Device> best;
    for (const Client &c : m_clients) {
        if (c.role != Role::Guest || c.eventId != eventId)
            continue;
        const int rank = c.state == QLatin1String("active") ? 2 : c.state == QLatin1String("idle") ? 1 : 0;
        Device &device = best[c.deviceId];
        if (device.peerKey.isEmpty())
            device.peerKey = c.peerKey;
        device.rank = qMax(device.rank, rank);
    }
    // Each address counts its liveliest devices, at most the configured number.
    QHash<QString, QList<int>> byAddress;
    for (const Device &device : std::as_const(best))
        byAddress[device.peerKey].append(device.rank);
    GuestStates states;
    for (QList<int> &ranks : byAddress) {
        std::sort(ranks.begin(), ranks.end(), std::greater<int>());
        for (qsizetype i = 0; i < ranks.size() && i < qMax(1, m_config.guestDevicesPerAddress); ++i) {
            if (ranks.at(i) == 2)
                ++states.active;
            else if (ranks.at(i) == 1)
                ++states.idle;
            else
                ++states.hidden;
        }
    }
    if (m_guestStates.size() >= 256)
        m_guestStates.clear();
    m_guestStates.insert(eventId, states);
    return states;
}

#include "moc_LiveChannel.cpp"
