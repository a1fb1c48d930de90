#pragma once

#include "live/ConnectionState.h"
#include "live/LiveFrames.h"
#include "live/Scheduler.h"

#include "model/DJEvent.h"
#include "model/MusicRequest.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace jukora::live {

// The web service's push connection for one event: a WebSocket speaking
// Engine.IO 4 with Socket.IO packets on the default namespace.
//
// open() connects, answers the service's open packet with "40", joins the
// event with "join-dj" after every namespace acknowledgement (then signals
// joined()), answers each
// ping "2" with "3" and hands every event on as a signal (on the main thread,
// in arrival order). After a failure, a refused namespace ("44") included, it
// connects again after 2^(n-1) s, at most 10 s. When the service sends no ping
// for pingInterval + pingTimeout (from its open packet, each kept between 1 s
// and 10 min) the link counts as dead and is reopened the same way.
// close() leaves with close code 1000.
class WebSocketManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live store owns the one live channel.")
    Q_PROPERTY(jukora::live::ConnectionState state READ state NOTIFY stateChanged)      // shown by the sidebar header
    Q_PROPERTY(QString eventId READ eventId NOTIFY eventIdChanged)                       // the event joined
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)                 // base URL last given to open()
    Q_PROPERTY(qint64 reconnectAttempts READ reconnectAttempts NOTIFY reconnectAttemptsChanged)
public:
    static constexpr std::chrono::milliseconds kMaxReconnectDelay {10000};

    // Timers run on scheduler; without one the manager uses the real clock.
    explicit WebSocketManager(std::shared_ptr<Scheduler> scheduler = nullptr, QObject *parent = nullptr);
    ~WebSocketManager() override;

    // Opens a new connection for the event, after closing the present one
    // (the reconnect counter is kept). Any failure ends in state().
    void open(QString serverUrl, QString eventId);
    // Closes the connection with code 1000; state becomes disconnected and
    // the reconnect counter 0. The event id and the server URL are kept.
    void close();

    ConnectionState state() const { return m_state; }
    QString eventId() const { return m_eventId; }
    QString serverUrl() const { return m_serverUrl; }
    qint64 reconnectAttempts() const { return m_reconnectAttempts; }
    // The heartbeat of the current connection (defaults until its open packet).
    Heartbeat heartbeat() const { return m_heartbeat; }

    // Where the join takes the DJ's access token from, asked afresh at every
    // join, so the join after a reconnect carries the token as it is then
    // (renewed first when the provider finds it expired); without a provider,
    // or when it gives nothing, the join carries none. The join is sent when
    // the answer comes, on the connection it was asked for only: one that was
    // replaced or closed meanwhile sends nothing.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    void setTokenProvider(TokenProvider provider) { m_tokenProvider = std::move(provider); }

    // The delay before reconnect number n (n >= 1): 2^(n-1) s, at most 10 s.
    static std::chrono::milliseconds reconnectDelay(qint64 attempt);

Q_SIGNALS:
    void stateChanged();
    void eventIdChanged();
    void serverUrlChanged();
    void reconnectAttemptsChanged();
    // The join went out on a new connection (the first one and every
    // reconnect). The channel pushes only changes made while joined, so what
    // changed while it was away reaches the receiver only by loading it anew.
    void joined();

    // The live events; a signal without a receiver drops its event. A list or
    // an event's state names the event the channel joined when it came
    // (eventId()): after a switch the previous event's channel stays joined
    // until the next open.
    void requestsUpdated(const QString &eventId, const QList<jukora::MusicRequest> &requests);
    void newRequest(const QString &eventId, const QList<jukora::MusicRequest> &requests);
    void newMessage(const QString &eventId, const QList<jukora::GuestMessage> &messages);
    void guestCountChanged(const QString &eventId, qint64 count);
    void nowPlayingChanged(const QString &eventId, const jukora::NowPlayingInfo &info);
    void preferencesUpdated(const QString &eventId, const QJsonObject &payload);
    void contestUpdated(const QJsonObject &payload);
    void contestWinner(const QJsonObject &payload);
    void contestEntry(const QJsonObject &payload);
    void adShow(const QJsonObject &payload);
    void adHide();

private:
    void setState(ConnectionState state);
    void setReconnectAttempts(qint64 attempts);

    // Drops the current socket: its late signals are ignored from here on.
    void retireSocket(bool closeNormally);
    void handleFrame(quint64 generation, const QString &frame);
    void handleEvent(const LiveEvent &event);
    // Asks the token provider, then joins the event on connection `generation`.
    QCoro::Task<> join(quint64 generation);
    void send(const QString &frame);
    // The current connection failed: report it, drop it (closing it normally
    // when asked) and try again later.
    void fail(quint64 generation, const QString &reason, bool closeNormally = false);
    void scheduleReconnect();
    void cancelPendingReconnects();
    void armPingWatchdog();
    void cancelPingWatchdog();

    std::shared_ptr<Scheduler> m_scheduler;

    ConnectionState m_state = ConnectionState::disconnected();
    QPointer<QWebSocket> m_socket;
    QString m_eventId;
    QString m_serverUrl;
    qint64 m_reconnectAttempts = 0;
    Heartbeat m_heartbeat;
    TokenProvider m_tokenProvider;

    // Bumped whenever a socket is dropped, so that a stale socket's failure
    // can neither change the state of its successor nor schedule a reconnect.
    quint64 m_generation = 0;
    std::optional<Scheduler::TaskId> m_pingWatchdog;
    std::vector<Scheduler::TaskId> m_pendingReconnects;
};

} // namespace jukora::live
