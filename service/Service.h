#pragma once

#include "AddressCosts.h"
#include "AuthService.h"
#include "BodyBudget.h"
#include "ConnectionLimits.h"
#include "Database.h"
#include "FairTurns.h"
#include "HttpConnection.h"
#include "LaneGate.h"
#include "LaneListener.h"
#include "LiveChannel.h"
#include "RefusalBrake.h"
#include "RequestJournal.h"
#include "Router.h"
#include "ServiceConfig.h"
#include "ServiceContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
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
class QThread;
class ServiceLane;

// What the service holds for its clients right now, by its own count.
struct ServiceLoad
{
    int connections = 0;          // every open socket, handshakes included
    int pausedConnections = 0;    // HTTP connections waiting for their client to read
    qint64 bodyBytesReserved = 0; // request bodies being received
    qint64 httpPendingOutput = 0; // unsent HTTP reply bytes
    qint64 livePendingOutput = 0; // unsent live channel bytes
    int liveClients = 0;
    int brakedWaiting = 0;        // requests of refused addresses waiting for their turn
    int heldAccepts = 0;          // connections of addresses in debt accepted and held unread

    ServiceLoad &operator+=(const ServiceLoad &other);
};

// Hands calls from one lane to the other's thread, queued; none once that
// lane is gone. Lane 0 is the DJ's (or the only one), 1 the venue's.
class LaneLink
{
public:
    void attach(int lane, ServiceLane *target);
    void detach(int lane);
    void post(int lane, std::function<void(ServiceLane &)> call);

private:
    std::mutex m_mutex;
    ServiceLane *m_lanes[2] = {nullptr, nullptr};
};

// One listener and everything that serves its connections, on one thread:
// its store connection, sign-in, live channel, routes, connection slots,
// body budget and brake. In venue mode the DJ's lane (loopback) and the
// venue's lane (the phones) each have one, on threads of their own, so no
// guest's work ever runs on the DJ's thread; otherwise one lane serves all.
class ServiceLane : public QObject
{
    Q_OBJECT

public:
    enum class Side {
        Only,  // no venue: everything on loopback (or --bind)
        Dj,    // venue mode: the DJ's machine, on loopback
        Venue, // venue mode: the phones, on the venue address
    };

    // `store`: the store's first connection's (null: this lane opens the first).
    ServiceLane(const ServiceConfig &config, Side side, ServiceShared &shared, RequestJournal &journal,
                std::shared_ptr<Database::Store> store, QObject *parent = nullptr);
    ~ServiceLane() override;

    bool open(QString *error);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    void close();
    // Wires this lane to the other one (venue mode).
    void link(std::shared_ptr<LaneLink> link);
    int index() const { return m_side == Side::Venue ? 1 : 0; }

    bool isVenueSide(const HttpRequest &request) const;
    quint16 port() const { return m_server.serverPort(); }
    const QTcpServer &server() const { return m_server; }
    LiveChannel &live() { return *m_live; }
    Database &database() { return m_db; }
    AuthService &authService() { return m_auth; }
    int guestEventPageReads() const;
    ServiceConfig &config() { return m_config; }
    ConnectionLimits &limits() { return m_limits; }
    // The venue's lane: its fair turns give way to the DJ's lane first.
    void setLaneGate(LaneGate *gate) { m_turns.setGate(gate); }
    bool isAccepting() const { return m_server.isListening() && !m_acceptPaused; }
    ServiceLoad load() const;

    HttpResponse handle(HttpRequest &request);
    std::optional<HttpResponse> checkHead(HttpRequest &request, qint64 contentLength);

private:
    HttpResponse route(HttpRequest &request);
    void onNewConnection();
    void holdSlot(QTcpSocket *socket, const QHostAddress &peer, bool venueSide);
    void updateAccepting();
    // Frees a slot for a newcomer of this peer when the lane is full;
    // false when nothing may be closed for it. What closing took is taken
    // out of the newcomer's accept (`acceptStartNs` moves on by it).
    bool makeRoomFor(const QHostAddress &peer, bool venueSide, qint64 &acceptStartNs);
    void onAcceptError(QAbstractSocket::SocketError error);
    bool admit(qintptr descriptor, const QHostAddress &peer);
    void scheduleHeldAccepts();
    void releaseHeldAccepts();
    HttpConnection::Pace pace(HttpConnection *connection);
    void scheduleBrakedTurns();
    void giveBrakedTurns();
    void letGoDebtsNotWanted();

    ServiceConfig m_config;
    const Side m_side;
    ServiceShared &m_shared;
    RequestJournal &m_journal;
    Database m_db;
    AuthService m_auth;
    LiveChannel *m_live = nullptr;
    ServiceContext m_context;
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
    FairTurnsRunner m_turns;
    // The thread's CPU time when the last connection accepted was made
    // (what accepting the next in the same turn of the loop costs starts there).
    qint64 m_acceptedCpuNs = 0;
    bool m_acceptPaused = false;
    bool m_acceptRetryPending = false;
    bool m_stopping = false;
    // Connections of addresses in debt, held unread until they have credit.
    HeldAccepts m_heldAccepts;
    QTimer *m_heldAcceptsTimer = nullptr;
    LaneListener m_server;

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

// The local web service: HTTP routes and the live channel on one port,
// backed by SQLite. Tests run it in-process on port 0. In venue mode the
// DJ's lane runs on a thread of its own and the venue's on this object's
// thread; otherwise the one lane runs on this object's thread.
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
    // The lane on this object's thread: the only one, or the venue's.
    LiveChannel &live() { return m_lane->live(); }
    Database &database() { return m_lane->database(); }
    // Times a guest page's event data was read from the store rather than kept.
    int guestEventPageReads() const { return m_lane->guestEventPageReads(); }
    AuthService &authService() { return m_lane->authService(); }
    const ServiceConfig &config() const { return m_config; }

    // Answers one request on this thread's lane.
    HttpResponse handle(HttpRequest &request) { return m_lane->handle(request); }
    // Refuses a request from its head alone: unknown route, missing or bad
    // token on a DJ route, body over the route's cap.
    std::optional<HttpResponse> checkHead(HttpRequest &request, qint64 contentLength)
    {
        return m_lane->checkHead(request, contentLength);
    }

    using Load = ServiceLoad;
    // Both lanes together.
    Load load() const;
    // This thread's lane's.
    const ConnectionLimits &limits() const { return m_lane->limits(); }
    bool isAccepting() const { return m_lane->isAccepting(); }
    // Venue mode: how the venue's lane steps aside for the DJ's; null otherwise.
    const LaneGate *laneGate() const { return m_gate.get(); }

private:
    bool startDjLane(QString *error);
    void stopDjLane();
    // Runs `call` on the DJ's lane's thread and waits for it.
    void onDjThread(const std::function<void()> &call) const;

    ServiceConfig m_config;
    RequestJournal m_journal;
    ServiceShared m_shared;
    std::shared_ptr<LaneLink> m_link = std::make_shared<LaneLink>();
    std::unique_ptr<ServiceLane> m_lane;
    QThread *m_djThread = nullptr;
    QObject *m_djAnchor = nullptr; // lives on m_djThread
    // Venue mode: the venue's lane steps aside for the DJ's (its loop's turns
    // and its fair turns).
    std::shared_ptr<LaneGate> m_gate;
    QMetaObject::Connection m_venueTurns;
    ServiceLane *m_djLane = nullptr; // lives on m_djThread
};
