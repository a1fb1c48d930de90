#include "LiveChannel.h"

#include "HttpRequest.h"
#include "Wire.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

constexpr qint64 kMaxFrameBytes = 1'000'000;

bool validId(const QString &text, int maxLength)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_.:-]+$"));
    return !text.isEmpty() && text.size() <= maxLength && shape.match(text).hasMatch();
}

} // namespace

LiveChannel::LiveChannel(const ServiceConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_server(new QWebSocketServer(QStringLiteral("jukora-service"), QWebSocketServer::NonSecureMode, this))
{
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
    if (m_clients.size() >= m_config.maxConnections)
        return false;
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
        client.pingTimer = new QTimer(socket);
        client.timeoutTimer = new QTimer(socket);
        client.pingTimer->setInterval(m_config.pingIntervalMs);
        client.timeoutTimer->setSingleShot(true);
        client.timeoutTimer->setInterval(m_config.pingTimeoutMs);
        QPointer<QWebSocket> guard(socket);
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
                qInfo().noquote() << "[Service] live channel client stopped answering pings; closing";
                drop(guard);
            }
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, guard](const QString &frame) {
            if (guard)
                onText(guard, frame);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, guard] {
            if (guard)
                drop(guard);
        });
        m_clients.insert(socket, client);

        const QJsonObject open{
            {"sid", client.sid},
            {"upgrades", QJsonArray{}},
            {"pingInterval", m_config.pingIntervalMs},
            {"pingTimeout", m_config.pingTimeoutMs},
            {"maxPayload", kMaxFrameBytes},
        };
        send(socket, QStringLiteral("0") + QString::fromUtf8(QJsonDocument(open).toJson(QJsonDocument::Compact)));
        client.pingTimer->start();
    }
}

void LiveChannel::send(QWebSocket *socket, const QString &frame)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(frame);
}

QString LiveChannel::eventFrame(const QString &name, const QJsonValue &payload)
{
    QJsonArray array{name};
    if (!payload.isUndefined())
        array.append(payload);
    return QStringLiteral("42") + QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void LiveChannel::onText(QWebSocket *socket, const QString &frame)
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
    if (type == QLatin1Char('2')) { // a client's own ping (probe) gets a pong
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
    onSocketEvent(socket, client, array.at(0).toString(), array.size() > 1 ? array.at(1) : QJsonValue());
}

void LiveChannel::onSocketEvent(QWebSocket *socket, Client &client, const QString &name, const QJsonValue &payload)
{
    const QJsonObject data = payload.toObject();
    const QString eventId = data.value(QStringLiteral("eventId")).toString();
    if (name == QLatin1String("join-dj") || name == QLatin1String("join-guest")) {
        if (!validId(eventId, 64) || (m_eventExists && !m_eventExists(eventId))) {
            qInfo().noquote() << QStringLiteral("[Service] live channel join for unknown event %1 ignored")
                                     .arg(eventId.left(64));
            return;
        }
        const bool guest = name == QLatin1String("join-guest");
        const QString deviceId = data.value(QStringLiteral("deviceId")).toString();
        const QString sessionId = data.value(QStringLiteral("sessionId")).toString();
        if (guest && (!validId(deviceId, 128) || !validId(sessionId, 128)))
            return;
        leave(socket);
        client.role = guest ? Role::Guest : Role::Dj;
        client.eventId = eventId;
        client.deviceId = deviceId;
        client.sessionId = sessionId;
        client.state = QStringLiteral("active");
        if (guest)
            emit guestsChanged(eventId);
        else
            qInfo().noquote() << QStringLiteral("[Service] DJ console joined event %1").arg(eventId);
        return;
    }
    if (name == QLatin1String("guest-state") && client.role == Role::Guest) {
        const QString state = data.value(QStringLiteral("state")).toString();
        if ((state == QLatin1String("active") || state == QLatin1String("idle") || state == QLatin1String("hidden"))
            && state != client.state) {
            client.state = state;
            emit guestsChanged(client.eventId);
        }
    }
}

void LiveChannel::leave(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    const bool wasGuest = it->role == Role::Guest;
    const QString eventId = it->eventId;
    it->role = Role::None;
    it->eventId.clear();
    if (wasGuest)
        emit guestsChanged(eventId);
}

void LiveChannel::drop(QWebSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    leave(socket);
    m_clients.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LiveChannel::closeAll()
{
    const auto sockets = m_clients.keys();
    for (QWebSocket *socket : sockets) {
        m_clients.remove(socket);
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

void LiveChannel::emitToDj(const QString &eventId, const QString &name, const QJsonValue &payload)
{
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == Role::Dj && it->eventId == eventId)
            send(it.key(), frame);
    }
}

void LiveChannel::emitRawToDj(const QString &eventId, const QString &name, const QByteArray &payloadJson)
{
    QByteArray frame("42[");
    Wire::appendString(frame, name);
    frame.append(',').append(payloadJson).append(']');
    const QString text = QString::fromUtf8(frame);
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == Role::Dj && it->eventId == eventId)
            send(it.key(), text);
    }
}

void LiveChannel::emitToGuests(const QString &eventId, const QString &name, const QJsonValue &payload)
{
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == Role::Guest && it->eventId == eventId)
            send(it.key(), frame);
    }
}

void LiveChannel::emitToSession(const QString &eventId, const QString &sessionId, const QString &name,
                                const QJsonValue &payload)
{
    const QString frame = eventFrame(name, payload);
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == Role::Guest && it->eventId == eventId && it->sessionId == sessionId)
            send(it.key(), frame);
    }
}

LiveChannel::GuestStates LiveChannel::guestStates(const QString &eventId) const
{
    // One guest per device, in the liveliest state of its open pages.
    QHash<QString, int> best; // 0 hidden, 1 idle, 2 active
    for (const Client &c : m_clients) {
        if (c.role != Role::Guest || c.eventId != eventId)
            continue;
        const int rank = c.state == QLatin1String("active") ? 2 : c.state == QLatin1String("idle") ? 1 : 0;
        best[c.deviceId] = qMax(best.value(c.deviceId, -1), rank);
    }
    GuestStates states;
    for (int rank : std::as_const(best)) {
        if (rank == 2)
            ++states.active;
        else if (rank == 1)
            ++states.idle;
        else
            ++states.hidden;
    }
    return states;
}
