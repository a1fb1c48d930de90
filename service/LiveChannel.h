#pragma once

#include "ServiceConfig.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
struct HttpRequest;

// The live channel: Engine.IO 4 over WebSocket carrying Socket.IO packets
// on the namespace "/". A DJ console joins an event's DJ room with
// "join-dj"; the guest page joins its guest room with "join-guest".
class LiveChannel : public QObject
{
    Q_OBJECT

public:
    struct GuestStates
    {
        int active = 0;
        int idle = 0;
        int hidden = 0;
        int total() const { return active + idle + hidden; }
    };

    explicit LiveChannel(const ServiceConfig &config, QObject *parent = nullptr);
    ~LiveChannel() override;

    // Whether a join for this event may be accepted.
    void setEventExists(std::function<bool(const QString &)> check) { m_eventExists = std::move(check); }
    // Whether an access token belongs to the event's owner: a "join-dj"
    // carrying one receives the guests' real ids in the message lists.
    void setDjVerifier(std::function<bool(const QString &eventId, const QString &token)> check)
    {
        m_verifyDj = std::move(check);
    }

    // Takes an upgrade request for "/ws/"; false when the request is not ours.
    bool accept(QTcpSocket *socket, const HttpRequest &request);

    void emitToDj(const QString &eventId, const QString &name, const QJsonValue &payload = QJsonValue::Undefined);
    // The payload given as JSON text.
    void emitRawToDj(const QString &eventId, const QString &name, const QByteArray &payloadJson);
    // "new-message": the owner's consoles get the list with the guests' ids,
    // other sockets in the DJ room the list with aliases.
    void emitMessagesToDj(const QString &eventId, const QByteArray &withIds, const QByteArray &withAliases);
    void emitToGuests(const QString &eventId, const QString &name, const QJsonValue &payload = QJsonValue::Undefined);
    void emitToSession(const QString &eventId, const QString &sessionId, const QString &name,
                       const QJsonValue &payload = QJsonValue::Undefined);

    GuestStates guestStates(const QString &eventId) const;
    int connectionCount() const { return m_clients.size(); }
    int guestCount() const;
    // Frame bytes written but not yet taken by the clients.
    qint64 pendingOutput() const;
    void closeAll();

signals:
    // The set or the states of an event's connected guests changed.
    void guestsChanged(const QString &eventId);

private:
    enum class Role { None, Dj, Guest };

    struct Client
    {
        QString sid;
        bool namespaceOpen = false;
        Role role = Role::None;
        QString eventId;
        QString deviceId;
        QString sessionId;
        QString state = QStringLiteral("active");
        bool owner = false; // joined the DJ room with the owner's token
        QTimer *pingTimer = nullptr;
        QTimer *timeoutTimer = nullptr;
        QTimer *joinTimer = nullptr;
        // Event frames held back while the client is behind, the latest per
        // event name, in the order they were last updated.
        QStringList deferredOrder;
        QHash<QString, QString> deferred;
        qint64 deferredBytes = 0;
    };

    void onNewConnection();
    void onText(QWebSocket *socket, const QString &frame);
    void onSocketEvent(QWebSocket *socket, Client &client, const QString &name, const QJsonValue &payload);
    void leave(QWebSocket *socket);
    void drop(QWebSocket *socket);
    void send(QWebSocket *socket, const QString &frame);
    // An event frame: while the client is behind, it replaces the held-back
    // frame of the same name instead of queueing behind it.
    void deliver(QWebSocket *socket, Client &client, const QString &name, const QString &frame);
    void flushDeferred(QWebSocket *socket);
    void dropLater(QWebSocket *socket);
    static QString eventFrame(const QString &name, const QJsonValue &payload);

    const ServiceConfig &m_config;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Client> m_clients;
    std::function<bool(const QString &)> m_eventExists;
    std::function<bool(const QString &, const QString &)> m_verifyDj;
};
