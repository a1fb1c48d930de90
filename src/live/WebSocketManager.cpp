#include "WebSocketManager.h"

#include <QDebug>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace jukora::live {

namespace {

// How long a socket we closed ourselves may take for the closing handshake.
constexpr std::chrono::milliseconds kCloseGrace {5000};

const QString kInvalidUrlText = QStringLiteral("Invalid WebSocket URL");
const QString kPingTimeoutText = QStringLiteral("Ping timeout");

bool isChannelUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"ws" || url.scheme() == u"wss") && !url.host().isEmpty();
}

// Why a socket ended: its error when it has one (refused, reset, TLS), else
// the close the server sent.
QString endedText(const QWebSocket &socket)
{
    if (socket.error() != QAbstractSocket::UnknownSocketError)
        return socket.errorString();
    QString text = QStringLiteral("The server closed the connection (code %1)").arg(int(socket.closeCode()));
    if (!socket.closeReason().isEmpty())
        text += QStringLiteral(": ") + socket.closeReason();
    return text;
}

} // namespace

WebSocketManager::WebSocketManager(std::shared_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>())
{
}

WebSocketManager::~WebSocketManager()
{
    for (const Scheduler::TaskId id : m_pendingReconnects)
        m_scheduler->cancel(id);
    retireSocket(true);
}

std::chrono::milliseconds WebSocketManager::reconnectDelay(qint64 attempt)
{
    // 1, 2, 4, 8 s, then the cap; the shift stays small so it cannot overflow.
    if (attempt < 1)
        attempt = 1;
    if (attempt > 16)
        return kMaxReconnectDelay;
    const std::chrono::milliseconds delay {qint64(1000) << (attempt - 1)};
    return std::min(delay, kMaxReconnectDelay);
}

void WebSocketManager::open(QString serverUrl, QString eventId)
{
    retireSocket(true);
    // A reconnect still waiting belongs to the link replaced here; left
    // alone it would start a second back-off chain beside this one.
    cancelPendingReconnects();
    const quint64 opening = m_generation;

    if (m_eventId != eventId) {
        m_eventId = eventId;
        Q_EMIT eventIdChanged();
    }
    if (m_serverUrl != serverUrl) {
        m_serverUrl = serverUrl;
        Q_EMIT serverUrlChanged();
    }
    setState(ConnectionState::connecting());
    if (m_generation != opening)
        return; // an observer closed or reopened the channel meanwhile

    const QUrl url(channelUrl(serverUrl), QUrl::StrictMode);
    if (!isChannelUrl(url)) {
        qWarning().noquote() << "[WebSocket] Invalid channel URL for server" << serverUrl;
        setState(ConnectionState::failed(kInvalidUrlText));
        return;
    }

    const quint64 generation = ++m_generation;
    m_heartbeat = {};
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;

    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, generation](const QString &message) { handleFrame(generation, message); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, generation](const QByteArray &message) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(message);
        if (decoder.hasError())
            return; // not UTF-8: dropped
        handleFrame(generation, text);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, generation, socket](QAbstractSocket::SocketError) { fail(generation, socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, generation, socket] { fail(generation, endedText(*socket)); });

    qInfo().noquote() << "[WebSocket] Connecting to" << url.toString() << "for event" << m_eventId;
    // Until the open packet names the service's heartbeat, its defaults bound
    // how long the handshake may take.
    armPingWatchdog();
    socket->open(url);
}

void WebSocketManager::close()
{
    retireSocket(true);
    cancelPendingReconnects();
    setState(ConnectionState::disconnected());
    setReconnectAttempts(0);
}

void WebSocketManager::setState(ConnectionState state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void WebSocketManager::setReconnectAttempts(qint64 attempts)
{
    if (m_reconnectAttempts == attempts)
        return;
    m_reconnectAttempts = attempts;
    Q_EMIT reconnectAttemptsChanged();
}

void WebSocketManager::retireSocket(bool closeNormally)
{
    ++m_generation;
    cancelPingWatchdog();
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;

    // From here on nothing this socket reports reaches the manager; it
    // deletes itself once closed (this may run inside one of its own signals).
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    if (closeNormally && socket->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kCloseGrace, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->close(QWebSocketProtocol::CloseCodeNormal);
    } else {
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
        socket->deleteLater();
    }
}

void WebSocketManager::handleFrame(quint64 generation, const QString &frame)
{
    if (generation != m_generation)
        return;

    switch (classifyFrame(frame)) {
    case FrameKind::open:
        m_heartbeat = heartbeatFromOpenPacket(frame);
        armPingWatchdog();
        send(kNamespaceConnectFrame.toString());
        break;
    case FrameKind::ping:
        armPingWatchdog();
        send(kPongFrame.toString());
        break;
    case FrameKind::pong:
        break;
    case FrameKind::namespaceConnected:
        qInfo().noquote() << "[WebSocket] Connected, joining event" << m_eventId;
        setReconnectAttempts(0);
        setState(ConnectionState::connected());
        // A receiver of stateChanged may have closed or reopened the channel.
        if (generation == m_generation)
            join(generation);
        break;
    case FrameKind::event:
        if (const std::optional<LiveEvent> event = decodeEventFrame(frame))
            handleEvent(*event);
        break;
    case FrameKind::namespaceLeft:
        qInfo().noquote() << "[WebSocket] The server left the namespace";
        setState(ConnectionState::disconnected());
        // An observer that opened or closed the channel meanwhile owns it now.
        if (generation == m_generation)
            scheduleReconnect();
        break;
    case FrameKind::namespaceRefused:
        // The link itself is sound: leave it normally, then try again later.
        fail(generation, refusalReason(frame), true);
        break;
    case FrameKind::other:
        break;
    }
}

QCoro::Task<> WebSocketManager::join(quint64 generation)
{
    QPointer<WebSocketManager> self(this);
    std::optional<QString> token;
    if (m_tokenProvider)
        token = co_await m_tokenProvider();
    if (!self || generation != m_generation)
        co_return;
    send(joinFrame(m_eventId, token));
    // A join that could not be sent failed the connection; its successor signals.
    if (generation == m_generation)
        Q_EMIT joined();
}

void WebSocketManager::handleEvent(const LiveEvent &event)
{
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::RequestsUpdated>)
                Q_EMIT requestsUpdated(m_eventId, e.requests);
            else if constexpr (std::is_same_v<E, event::NewRequest>)
                Q_EMIT newRequest(m_eventId, e.requests);
            else if constexpr (std::is_same_v<E, event::NewMessage>)
                Q_EMIT newMessage(m_eventId, e.messages);
            else if constexpr (std::is_same_v<E, event::GuestCount>)
                Q_EMIT guestCountChanged(m_eventId, e.count);
            else if constexpr (std::is_same_v<E, event::NowPlaying>)
                Q_EMIT nowPlayingChanged(m_eventId, e.info);
            else if constexpr (std::is_same_v<E, event::PreferencesUpdated>)
                Q_EMIT preferencesUpdated(m_eventId, e.payload);
            else if constexpr (std::is_same_v<E, event::ContestUpdated>)
                Q_EMIT contestUpdated(e.payload);
            else if constexpr (std::is_same_v<E, event::ContestWinner>)
                Q_EMIT contestWinner(e.payload);
            else if constexpr (std::is_same_v<E, event::ContestEntry>)
                Q_EMIT contestEntry(e.payload);
            else if constexpr (std::is_same_v<E, event::AdShow>)
                Q_EMIT adShow(e.payload);
            else if constexpr (std::is_same_v<E, event::AdHide>)
                Q_EMIT adHide();
        },
        event);
}

void WebSocketManager::send(const QString &frame)
{
    if (!m_socket)
        return; // no connection: dropped
    const qint64 expected = frame.toUtf8().size();
    if (m_socket->sendTextMessage(frame) != expected) {
        const QString reason = m_socket->errorString().isEmpty() ? QStringLiteral("Could not send on the live channel")
                                                                 : m_socket->errorString();
        fail(m_generation, reason);
    }
}

void WebSocketManager::fail(quint64 generation, const QString &reason, bool closeNormally)
{
    if (generation != m_generation || !m_socket)
        return; // a socket we already dropped
    qWarning().noquote() << "[WebSocket] Connection failed:" << reason;
    retireSocket(closeNormally);
    const quint64 failed = m_generation;
    setState(ConnectionState::failed(reason));
    // An observer of the state may have opened a new link (or closed the
    // channel); a reconnect scheduled now would belong to that link.
    if (failed == m_generation)
        scheduleReconnect();
}

void WebSocketManager::scheduleReconnect()
{
    const qint64 attempt = m_reconnectAttempts + 1;
    setReconnectAttempts(attempt);
    const std::chrono::milliseconds delay = reconnectDelay(attempt);
    qInfo().noquote() << "[WebSocket] Reconnect" << attempt << "in" << delay.count() << "ms";

    auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = m_scheduler->schedule(delay, [this, id] {
        std::erase(m_pendingReconnects, *id);
        // Only a failed channel is reopened; a connected, connecting or
        // deliberately closed one is left as it is.
        if (m_state.is(ConnectionState::Kind::error) && !m_eventId.isEmpty())
            open(m_serverUrl, m_eventId);
    });
    m_pendingReconnects.push_back(*id);
}

void WebSocketManager::cancelPendingReconnects()
{
    for (const Scheduler::TaskId id : m_pendingReconnects)
        m_scheduler->cancel(id);
    m_pendingReconnects.clear();
}

void WebSocketManager::armPingWatchdog()
{
    cancelPingWatchdog();
    const quint64 generation = m_generation;
    const std::chrono::milliseconds deadline = m_heartbeat.deadline();
    m_pingWatchdog = m_scheduler->schedule(deadline, [this, generation, deadline] {
        m_pingWatchdog.reset();
        if (generation != m_generation)
            return;
        qWarning().noquote() << "[WebSocket] No ping from the server for" << deadline.count() << "ms";
        fail(generation, kPingTimeoutText);
    });
}

void WebSocketManager::cancelPingWatchdog()
{
    if (m_pingWatchdog) {
        m_scheduler->cancel(*m_pingWatchdog);
        m_pingWatchdog.reset();
    }
}

} // namespace jukora::live

#include "moc_WebSocketManager.cpp"
#include "moc_ConnectionState.cpp"
