#pragma once

#include "AddressCosts.h"
#include "AuthService.h"
#include "ConnectionLimits.h"
#include "Database.h"
#include "HttpConnection.h"
#include "LiveChannel.h"
#include "RequestJournal.h"
#include "Router.h"
#include "ServiceConfig.h"
#include "ServiceContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <optional>

class AccountRoutes;
class AdRoutes;
class AuthRoutes;
class ContestRoutes;
class EventRoutes;
class GuestRoutes;
class LibraryRoutes;
class ModerationRoutes;
class ProfileRoutes;

// The local web service: HTTP routes and the live channel on one port,
// backed by SQLite. Tests run it in-process on port 0.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(ServiceConfig config, QObject *parent = nullptr);
    ~Service() override;

    bool start(QString *error = nullptr);
    // Whether the request came in on the venue network's address.
    bool isVenueSide(const HttpRequest &request) const;
    quint16 port() const;
    QUrl baseUrl() const;

    RequestJournal &journal() { return m_journal; }
    LiveChannel &live() { return *m_live; }
    Database &database() { return m_db; }
    // Times a guest page's event data was read from the store rather than kept.
    int guestEventPageReads() const;
    AuthService &authService() { return m_auth; }
    const ServiceConfig &config() const { return m_config; }

    // Answers one request; the HTTP connections call it.
    HttpResponse handle(HttpRequest &request);
    // Refuses a request from its head alone: unknown route, missing or bad
    // token on a DJ route, body over the route's cap.
    std::optional<HttpResponse> checkHead(HttpRequest &request, qint64 contentLength);

    // What the service holds for its clients right now, by its own count.
    struct Load
    {
        int connections = 0;          // every open socket, handshakes included
        int pausedConnections = 0;    // HTTP connections waiting for their client to read
        qint64 bodyBytesReserved = 0; // request bodies being received
        qint64 httpPendingOutput = 0; // unsent HTTP reply bytes
        qint64 livePendingOutput = 0; // unsent live channel bytes
        int liveClients = 0;
        int brakedWaiting = 0;        // requests of refused addresses waiting for their turn
    };
    Load load() const;
    const ConnectionLimits &limits() const { return m_limits; }
    bool isAccepting() const { return m_server.isListening() && !m_acceptPaused; }

private:
    HttpResponse route(HttpRequest &request);
    void onNewConnection(QTcpServer *server);
    void holdSlot(QTcpSocket *socket, const QHostAddress &peer, bool venueSide);
    void updateAccepting();
    // Frees a slot for a newcomer of this peer when the service is full;
    // false when nothing may be closed for it.
    bool makeRoomFor(const QHostAddress &peer, bool venueSide);
    void onAcceptError(QAbstractSocket::SocketError error);
    HttpConnection::Pace pace(HttpConnection *connection);
    void scheduleBrakedTurns();
    void giveBrakedTurns();

    ServiceConfig m_config;
    Database m_db;
    AuthService m_auth;
    LiveChannel *m_live = nullptr;
    ServiceContext m_context;
    RequestJournal m_journal;
    Router m_router;
    // Declared before the server: sockets the server still owns give their
    // slot back while it is destroyed.
    ConnectionLimits m_limits;
    BodyBudget m_bodyBudget;
    QHash<HttpConnection *, QString> m_httpConnections; // with their slot keys
    // Addresses refused by a limit: their requests take turns (pace()).
    RefusalBrake m_brake;
    QElapsedTimer m_brakeClock;
    QTimer *m_brakeTimer = nullptr;
    HttpResponse m_brakeRefusal; // built once: a refusal costs no work
    // What each phone's address may take (its time, bodies, unsent replies).
    AddressCosts m_costs;
    bool m_acceptPaused = false; // the loopback side
    bool m_venuePaused = false;
    bool m_acceptRetryPending = false;
    bool m_stopping = false;
    QTcpServer m_server;
    QTcpServer m_venueServer; // listening in venue mode only

    std::unique_ptr<EventRoutes> m_events;
    std::unique_ptr<AuthRoutes> m_authRoutes;
    std::unique_ptr<GuestRoutes> m_guests;
    std::unique_ptr<LibraryRoutes> m_libraries;
    std::unique_ptr<ProfileRoutes> m_profiles;
    std::unique_ptr<AdRoutes> m_ads;
    std::unique_ptr<ContestRoutes> m_contests;
    std::unique_ptr<ModerationRoutes> m_moderation;
    std::unique_ptr<AccountRoutes> m_account;
};
