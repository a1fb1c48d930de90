#include "Service.h"

#include "AccountRoutes.h"
#include "AdRoutes.h"
#include "AuthRoutes.h"
#include "ContestRoutes.h"
#include "DiskSync.h"
#include "EpollDispatcher.h"
#include "EventRoutes.h"
#include "GuestRoutes.h"
#include "HttpConnection.h"
#include "HttpError.h"
#include "LibraryRoutes.h"
#include "ModerationRoutes.h"
#include "ProfileRoutes.h"
#include "ServiceLog.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// While addresses are held for a debt, how often the lane looks whether
// the thread still wants it paid.
constexpr qint64 kHeldDebtRecheckMs = 250;

// Descriptors kept free of connections: the store, its journal, accepted
// sockets waiting in the server's queue.
constexpr rlim_t kReservedDescriptors = 64;

// Venue mode: the DJ's lane's share of the bodies in flight, at most half.
qint64 localBodyBytes(const ServiceConfig &config)
{
    return qBound<qint64>(0, config.reservedLocalBodyBytes, config.maxBodyBytesInFlight / 2);
}

} // namespace

ServiceLoad &ServiceLoad::operator+=(const ServiceLoad &other)
{
    connections += other.connections;
    pausedConnections += other.pausedConnections;
    bodyBytesReserved += other.bodyBytesReserved;
    httpPendingOutput += other.httpPendingOutput;
    livePendingOutput += other.livePendingOutput;
    liveClients += other.liveClients;
    brakedWaiting += other.brakedWaiting;
    heldAccepts += other.heldAccepts;
    return *this;
}

void LaneLink::attach(int lane, ServiceLane *target)
{
    std::lock_guard lock(m_mutex);
    m_lanes[lane & 1] = target;
}

void LaneLink::detach(int lane)
{
    std::lock_guard lock(m_mutex);
    m_lanes[lane & 1] = nullptr;
}

// Under the lock: a lane detaches before it goes, so nothing is posted to
// one that is gone, and what was posted before goes with it unrun.
void LaneLink::post(int lane, std::function<void(ServiceLane &)> call)
{
    std::lock_guard lock(m_mutex);
    ServiceLane *target = m_lanes[lane & 1];
    if (!target)
        return;
    QMetaObject::invokeMethod(target, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
}

ServiceLane::ServiceLane(const ServiceConfig &config, Side side, ServiceShared &shared, RequestJournal &journal,
                         std::shared_ptr<Database::Store> store, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_side(side)
    , m_shared(shared)
    , m_journal(journal)
    , m_db(store ? Database(std::move(store))
                 : Database(
                     m_config.databasePath,
                     [before = m_config.beforeDiskSync, fail = m_config.failDiskSync] {
                         if (before)
                             before();
                         return !(fail && fail());
                     },
                     side != Side::Only))
    , m_auth(m_config, m_db, shared.lastCodes)
    , m_live(new LiveChannel(m_config, this))
    , m_context(m_config, m_db, m_auth, *m_live, shared, index())
    , m_limits(m_config.maxConnections)
    , m_bodyBudget(m_config.maxBodyBytesInFlight)
    , m_brake(m_config.refusedAddressHoldMs, m_config.refusedAddressPaceMs, m_config.refusedAddressMaxWaiting,
              m_config.refusedAddressBrakeAfter, m_config.rateLimiterKeys)
    , m_brakeTimer(new QTimer(this))
    , m_costs({m_config.addressCpuMsPerSecond, m_config.addressCpuBurstMs, m_config.maxBodyBytesPerAddress,
               m_config.maxPendingOutputPerAddress, m_config.rateLimiterKeys, m_config.addressesCpuMsPerSecond,
               m_config.addressesCpuBurstMs, m_config.addressCpuBurstFloorMs, m_config.addressesWantedCpuMsPerSecond})
    , m_turns(m_config.addressTurnQuantumUs * 1000, m_config.addressTurnSliceUs * 1000)
    , m_heldAccepts(m_config.heldAcceptsPerAddress, m_config.heldAcceptsMax)
    , m_heldAcceptsTimer(new QTimer(this))
{
    // An address that spent more time than it had waits its turn.
    m_costs.setOnOverdrawn([this](const QString &key, qint64 forMs) {
        m_brake.hold(key, m_brakeClock.elapsed(), forMs);
        if (m_config.onAddressHeld)
            m_config.onAddressHeld(key, forMs);
    });
    // Guests' writes cost the DJ's lane its lists' pushes: while those wait
    // for their share, a phone's debt holds it however idle this thread is.
    m_costs.setWantedElsewhere([this](qint64 nowMs) { return m_shared.listsHeld(nowMs); });
    m_costs.setThreadWait(&AddressCosts::threadWaitNs);
    // A phone whose credit covers what its last turn took asks before the
    // next turn of an address in debt.
    m_turns.setStanding([this](const QString &key, qint64 lastTurnNs) {
        return m_costs.coversTurn(key, lastTurnNs, AddressCosts::nowMs());
    });
    if (m_config.onAddressCharged)
        m_costs.setOnCharged(m_config.onAddressCharged);
    if (m_side == Side::Venue)
        m_bodyBudget.keepForSmallHolders(m_config.maxBodyBytesInFlight / 4, m_config.smallBodyHolderBytes);
    m_brakeClock.start();
    m_brakeTimer->setSingleShot(true);
    connect(m_brakeTimer, &QTimer::timeout, this, &ServiceLane::giveBrakedTurns);
    m_brakeRefusal = HttpResponse::error(429, QStringLiteral("too many requests from your network; please try again shortly"),
                                         QStringLiteral("wait"));
    m_brakeRefusal.addHeader("Retry-After", QByteArray::number(qMax<qint64>(1, (m_config.refusedAddressHoldMs + 999) / 1000)));

    m_events = std::make_unique<EventRoutes>(m_context);
    m_authRoutes = std::make_unique<AuthRoutes>(m_context);
    m_guests = std::make_unique<GuestRoutes>(m_context);
    m_libraries = std::make_unique<LibraryRoutes>(m_context);
    m_profiles = std::make_unique<ProfileRoutes>(m_context);
    m_ads = std::make_unique<AdRoutes>(m_context);
    m_contests = std::make_unique<ContestRoutes>(m_context);
    m_moderation = std::make_unique<ModerationRoutes>(m_context);
    m_account = std::make_unique<AccountRoutes>(m_context);

    m_events->registerRoutes(m_router);
    m_authRoutes->registerRoutes(m_router);
    m_libraries->registerRoutes(m_router);
    m_profiles->registerRoutes(m_router);
    m_ads->registerRoutes(m_router);
    m_contests->registerRoutes(m_router);
    m_moderation->registerRoutes(m_router);
    m_account->registerRoutes(m_router);
    m_guests->registerRoutes(m_router); // last: its "/{}" page route is the catch-all

    m_live->setAddressCosts(&m_costs);
    m_live->setDjRooms(&m_shared.djRooms, index());
    m_live->setEventExists([this](const QString &id) {
        try {
            return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM events WHERE id = ?"), {id}).toInt() > 0;
        } catch (const StorageError &) {
            return false;
        }
    });
    connect(m_live, &LiveChannel::guestsChanged, this, [this](const QString &eventId) {
        // The other lane counts this lane's guests from what it last published.
        if (m_side != Side::Only)
            m_shared.setGuestStates(index(), eventId, m_live->guestStates(eventId));
        m_context.publishGuestCount(eventId);
    });
    m_live->setDjVerifier([this](const QString &eventId, const QString &token) {
        return m_context.djToken(token, eventId);
    });
    connect(&m_server, &QTcpServer::newConnection, this, &ServiceLane::onNewConnection);
    connect(&m_server, &QTcpServer::acceptError, this, &ServiceLane::onAcceptError);
    m_server.setListenBacklogSize(qMax(1, m_config.listenBacklog));
    if (m_side == Side::Venue)
        m_server.setAdmit([this](qintptr descriptor, const QHostAddress &peer) { return admit(descriptor, peer); });
    m_heldAcceptsTimer->setSingleShot(true);
    connect(m_heldAcceptsTimer, &QTimer::timeout, this, &ServiceLane::releaseHeldAccepts);
}

void ServiceLane::link(std::shared_ptr<LaneLink> link)
{
    const int other = 1 - index();
    m_live->setRelay([link, other](std::function<void(LiveChannel &)> call) {
        link->post(other, [call = std::move(call)](ServiceLane &lane) { call(*lane.m_live); });
    });
    if (m_side == Side::Venue) {
        m_context.toDjLane = [link](std::function<void(ServiceContext &)> call) {
            link->post(0, [call = std::move(call)](ServiceLane &lane) { call(lane.m_context); });
        };
    }
    link->attach(index(), this);
}

int ServiceLane::guestEventPageReads() const
{
    return m_guests->eventPageReads();
}

ServiceLane::~ServiceLane()
{
    close();
}

void ServiceLane::close()
{
    m_stopping = true;
    m_server.close();
    m_heldAccepts.closeAll();
    m_live->closeAll();
    // Connections give back what they hold while the budgets and turns still
    // exist: the open ones, and those closed whose freeing was still to come
    // (a connection freed with the lane's children, after its members, would
    // touch them gone).
    m_httpConnections.clear();
    qDeleteAll(findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly));
}

bool ServiceLane::open(QString *error)
{
    if (!m_db.open(error))
        return false;
    // The DJ's writes never wait for a sync of the guests' writes to end.
    m_db.disk().setFirst(m_side == Side::Dj);
    return true;
}

bool ServiceLane::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_stopping = false;
    if (m_server.listen(address, port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

Service::Service(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_shared(m_config)
{
    m_journal.setEnabled(m_config.journalEnabled);
    ServiceConfig laneConfig = m_config;
    if (m_config.venueAddress) {
        // The venue side's share of the budget of bodies in flight; the
        // rest is the DJ's lane's, whatever the phones send.
        laneConfig.maxBodyBytesInFlight = m_config.maxBodyBytesInFlight - localBodyBytes(m_config);
    }
    m_lane = std::make_unique<ServiceLane>(laneConfig, m_config.venueAddress ? ServiceLane::Side::Venue : ServiceLane::Side::Only,
                                           m_shared, m_journal, nullptr);
}

Service::~Service()
{
    disconnect(m_venueTurns);
    m_link->detach(0);
    m_link->detach(1);
    m_lane->close();
    stopDjLane();
    m_lane.reset();
}

bool Service::start(QString *error)
{
    QString dbError;
    if (!m_lane->open(&dbError)) {
        if (error)
            *error = QStringLiteral("cannot open the database: ") + dbError;
        return false;
    }
    // Never accept more sockets than the file limit leaves room for: an
    // accept that fails for want of descriptors cannot be retried usefully.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const rlim_t room = files.rlim_cur > 2 * kReservedDescriptors ? files.rlim_cur - kReservedDescriptors
                                                                      : files.rlim_cur / 2;
        if (room < rlim_t(m_config.maxConnections)) {
            m_config.maxConnections = int(room);
            ServiceLog::info(QStringLiteral("the file limit (%1) allows %2 connections"), qint64(files.rlim_cur),
                             m_config.maxConnections);
        }
    }
    m_config.maxLiveGuests = qMin(m_config.maxLiveGuests, m_config.maxConnections * 7 / 8);
    // The DJ's machine keeps a share the venue side can never take.
    m_config.reservedLocalConnections = qBound(0, m_config.reservedLocalConnections, m_config.maxConnections / 4);
    ServiceConfig &laneConfig = m_lane->config();
    laneConfig.maxLiveGuests = m_config.maxLiveGuests;
    laneConfig.reservedLocalConnections = m_config.reservedLocalConnections;
    if (m_config.venueAddress) {
        // Each lane counts its own slots: the venue's never reach the DJ's.
        laneConfig.maxConnections = m_config.maxConnections - m_config.reservedLocalConnections;
        m_lane->limits().setMaxTotal(laneConfig.maxConnections);
        m_lane->limits().setMaxVenue(laneConfig.maxConnections);
        if (!startDjLane(error))
            return false;
    } else {
        laneConfig.maxConnections = m_config.maxConnections;
        m_lane->limits().setMaxTotal(m_config.maxConnections);
        m_lane->limits().setMaxVenue(m_config.maxConnections);
    }
    ServiceLane *local = m_djLane ? m_djLane : m_lane.get();
    // Any free port (0): the venue side needs the same port on its address, which
    // another program may hold there; then both try the next free one.
    const quint16 requestedPort = m_config.port;
    for (int attempt = 0;; ++attempt) {
        bool listening = false;
        QString listenError;
        const auto listenLocal = [&] {
            listening = local->listen(m_config.bindAddress, requestedPort, &listenError);
            m_config.port = local->port();
        };
        if (m_djLane)
            onDjThread(listenLocal);
        else
            listenLocal();
        if (!listening) {
            if (error)
                *error = listenError;
            return false;
        }
        if (!m_config.venueAddress || m_lane->listen(*m_config.venueAddress, m_config.port, &listenError))
            break;
        const bool tryAnother = requestedPort == 0 && attempt < 20
            && m_lane->server().serverError() == QAbstractSocket::AddressInUseError;
        onDjThread([this] { m_djLane->close(); });
        if (!tryAnother) {
            if (error)
                *error = QStringLiteral("cannot listen on %1: %2").arg(m_config.venueAddress->toString(), listenError);
            return false;
        }
    }
    ServiceLog::info(QStringLiteral("listening on %1 (data: %2%3)"), baseUrl().toString(), m_config.databasePath,
                     m_config.devMode ? QStringLiteral(", dev mode") : QString());
    if (m_config.venueAddress)
        ServiceLog::info(QStringLiteral("guests reach %1 (venue network: %2:%3)"),
                         m_config.publicUrl.isEmpty() ? QStringLiteral("this service") : m_config.publicUrl,
                         m_config.venueAddress->toString(), int(m_config.port));
    return true;
}

// The DJ's lane: built, opened and destroyed on its own thread, where its
// store connection and sockets live. Its slots and its body budget are its
// own (reservedLocalConnections, the DJ's share of maxBodyBytesInFlight).
bool Service::startDjLane(QString *error)
{
    m_djThread = new QThread;
    m_djThread->setObjectName(QStringLiteral("jukora-service-dj"));
    // The DJ's lane's loop says when it has work: from waking to going back
    // to sleep (its own epoll loop says so before it reads the sockets).
    m_gate = std::make_shared<LaneGate>(m_config.djLaneShare, m_config.djLaneStepAsideMs * 1'000'000);
    auto *djLoop = new EpollDispatcher;
    m_djThread->setEventDispatcher(djLoop);
    connect(
        djLoop, &QAbstractEventDispatcher::awake, djLoop, [gate = m_gate] { gate->djBusy(); }, Qt::DirectConnection);
    connect(
        djLoop, &QAbstractEventDispatcher::aboutToBlock, djLoop, [gate = m_gate] { gate->djIdle(); },
        Qt::DirectConnection);
    m_djAnchor = new QObject;
    m_djAnchor->moveToThread(m_djThread);
    connect(m_djThread, &QThread::finished, m_djAnchor, &QObject::deleteLater);
    m_djThread->start();
    ServiceConfig config = m_config;
    config.maxConnections = m_config.reservedLocalConnections;
    config.maxBodyBytesInFlight = localBodyBytes(m_config);
    const std::shared_ptr<Database::Store> store = m_lane->database().store();
    bool opened = false;
    QString openError;
    onDjThread([&] {
        m_djLane = new ServiceLane(config, ServiceLane::Side::Dj, m_shared, m_journal, store);
        opened = m_djLane->open(&openError);
        m_djLane->limits().setMaxTotal(config.maxConnections);
        m_djLane->limits().setMaxVenue(config.maxConnections);
        m_djLane->link(m_link);
    });
    if (!opened) {
        if (error)
            *error = QStringLiteral("cannot open the database: ") + openError;
        return false;
    }
    m_lane->link(m_link);
    // The venue's lane gives way at each turn of its loop and before each
    // of its fair turns.
    m_lane->setLaneGate(m_gate.get());
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(thread()))
        m_venueTurns = connect(
            loop, &QAbstractEventDispatcher::awake, this, [gate = m_gate] { gate->giveWay(); }, Qt::DirectConnection);
    return true;
}

void Service::stopDjLane()
{
    if (!m_djThread)
        return;
    onDjThread([this] {
        delete m_djLane;
        m_djLane = nullptr;
    });
    m_djThread->quit();
    m_djThread->wait();
    delete m_djThread;
    m_djThread = nullptr;
    m_gate->djIdle(); // nothing is left for the venue's lane to wait for
}

void Service::onDjThread(const std::function<void()> &call) const
{
    QMetaObject::invokeMethod(m_djAnchor, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

Service::Load Service::load() const
{
    Load load = m_lane->load();
    if (m_djLane) {
        Load dj;
        onDjThread([&] { dj = m_djLane->load(); });
        load += dj;
    }
    return load;
}

quint16 Service::port() const
{
    return m_config.venueAddress ? m_config.port : m_lane->port();
}

QUrl Service::baseUrl() const
{
    QHostAddress host = m_config.bindAddress;
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress(QHostAddress::LocalHost);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(port());
    return url;
}

bool Service::isVenueSide(const HttpRequest &request) const
{
    return m_lane->isVenueSide(request);
}

bool ServiceLane::isVenueSide(const HttpRequest &request) const
{
    return m_config.venueAddress && request.local.isEqual(*m_config.venueAddress, QHostAddress::TolerantConversion);
}

void ServiceLane::onNewConnection()
{
    const bool venueSide = m_side == Side::Venue;
    // Accepting a phone's connection is its address's cost: from the start
    // of the listener's turn (EpollDispatcher: the system's accept and the
    // socket's making), or from where the connection accepted before it in
    // that turn was done; without the loop's mark, from here.
    const qint64 turn = EpollDispatcher::socketTurnStartCpuNs();
    qint64 acceptStart = turn >= 0 ? qMax(turn, m_acceptedCpuNs) : AddressCosts::threadCpuNs();
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!m_limits.tryAcquire(peer, venueSide)
            && !(makeRoomFor(peer, venueSide, acceptStart) && m_limits.tryAcquire(peer, venueSide))) {
            // The service is full and this peer holds its share already.
            delete socket;
            const qint64 refused = AddressCosts::threadCpuNs();
            if (venueSide)
                m_costs.charge(ConnectionLimits::peerKey(peer), refused - acceptStart, AddressCosts::nowMs());
            acceptStart = refused;
            continue;
        }
        holdSlot(socket, peer, venueSide);
        HttpConnection::Options options;
        options.bodyBudget = &m_bodyBudget;
        options.maxPendingOutput = m_config.maxPendingOutput;
        options.disk = &m_db.disk();
        options.headTimeoutMs = m_config.requestHeadTimeoutMs;
        options.pace = [this](HttpConnection *c) { return pace(c); };
        options.pacedRefusal = m_brakeRefusal;
        options.costs = venueSide ? &m_costs : nullptr; // the DJ's machine is not counted
        options.turns = venueSide ? &m_turns : nullptr;
        options.sendStallMs = m_config.sendStallMs;
        options.onCharged = m_config.onPhoneCharged;
        options.acceptStartCpuNs = acceptStart;
        auto *connection = new HttpConnection(
            socket, [this](HttpRequest &r) { return handle(r); },
            [this](HttpRequest &r, qint64 length) { return checkHead(r, length); },
            [this](QTcpSocket *s, const HttpRequest &r) { return m_live->accept(s, r); }, options, this);
        m_httpConnections.insert(connection, ConnectionLimits::slotKey(peer, venueSide));
        connect(connection, &HttpConnection::closed, this, [this, connection] {
            m_httpConnections.remove(connection);
            m_brake.forget(quintptr(connection));
        });
        acceptStart = AddressCosts::threadCpuNs();
    }
    m_acceptedCpuNs = acceptStart;
    updateAccepting();
}

// A phone's address in debt pays it back before it gets another connection:
// its newcomer is held as the system accepted it, unread, until the address
// has credit again, or closed at once when it holds its share of those. The
// system accepts in the order connections came, so everything pending is
// accepted and an honest phone's newcomer never waits behind these. What
// accepting and holding (or closing) cost is the address's.
bool ServiceLane::admit(qintptr descriptor, const QHostAddress &peer)
{
    const qint64 turn = EpollDispatcher::socketTurnStartCpuNs();
    const qint64 start = turn >= 0 ? qMax(turn, m_acceptedCpuNs) : AddressCosts::threadCpuNs();
    const QString key = ConnectionLimits::peerKey(peer);
    const qint64 now = AddressCosts::nowMs();
    const qint64 debtMs = m_costs.overdrawnMs(key, now);
    if (debtMs <= 0)
        return true;
    if (m_heldAccepts.hold(key, descriptor, now + debtMs))
        scheduleHeldAccepts();
    else
        ::close(int(descriptor));
    m_acceptedCpuNs = AddressCosts::threadCpuNs();
    m_costs.charge(key, m_acceptedCpuNs - start, now);
    return false;
}

void ServiceLane::scheduleHeldAccepts()
{
    const qint64 next = m_heldAccepts.nextDueMs();
    if (next < 0 || m_stopping) {
        m_heldAcceptsTimer->stop();
        return;
    }
    const int wait = int(qBound(qint64(0), next - AddressCosts::nowMs(), qint64(60'000)));
    if (!m_heldAcceptsTimer->isActive() || m_heldAcceptsTimer->remainingTime() > wait)
        m_heldAcceptsTimer->start(wait);
}

// Addresses whose time came get their held connections made, unless they
// are still in debt (they wait on) or their peer left meanwhile (closed
// without work).
void ServiceLane::releaseHeldAccepts()
{
    const qint64 now = AddressCosts::nowMs();
    bool made = false;
    for (const QString &key : m_heldAccepts.due(now)) {
        if (const qint64 debtMs = m_costs.overdrawnMs(key, now); debtMs > 0) {
            m_heldAccepts.postpone(key, now + debtMs);
            continue;
        }
        const qint64 start = AddressCosts::threadCpuNs();
        for (const qintptr descriptor : m_heldAccepts.take(key)) {
            if (peerLeft(descriptor))
                ::close(int(descriptor));
            else
                made = m_server.addAccepted(descriptor) || made;
        }
        m_costs.charge(key, AddressCosts::threadCpuNs() - start, now);
    }
    if (made)
        onNewConnection();
    scheduleHeldAccepts();
}

// The slot stays taken for the socket's whole life, through a WebSocket
// upgrade and its handshake, until the socket closes or goes away.
void ServiceLane::holdSlot(QTcpSocket *socket, const QHostAddress &peer, bool venueSide)
{
    auto released = std::make_shared<bool>(false);
    auto release = [this, peer, venueSide, released] {
        if (*released)
            return;
        *released = true;
        m_limits.release(peer, venueSide);
        if (!m_stopping)
            updateAccepting();
    };
    connect(socket, &QAbstractSocket::stateChanged, this, [release](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            release();
    });
    connect(socket, &QObject::destroyed, this, release);
}

// Fair sharing when every slot is taken (or every slot the venue side may
// hold): a slot is freed from the peer that holds the most, closing first
// what serves nobody (an HTTP connection idle between requests, a live
// socket that joined nothing), then, for another peer's newcomer, a request
// that is not complete and carries no DJ's bearer (the oldest first), then a
// guest's live socket (the least lively first). A DJ's console and a request
// under way are never closed. A newcomer whose peer holds as many as the
// heaviest only takes the place of its own idle ones. A newcomer of the
// venue side whose side is at its own cap takes the place of a venue
// connection only: the DJ's machine keeps its share.
bool ServiceLane::makeRoomFor(const QHostAddress &peer, bool venueSide, qint64 &acceptStartNs)
{
    if (!m_limits.fullFor(venueSide))
        return false;
    const bool venueOnly = venueSide && !m_limits.full();
    const QString key = ConnectionLimits::slotKey(peer, venueSide);
    const QString heaviest = m_limits.heaviestPeer(venueOnly);
    const bool lighter = m_limits.forKey(key) < m_limits.forKey(heaviest);
    const QString victimPeer = lighter ? heaviest : key;
    const int before = m_limits.total();

    HttpConnection *idlest = nullptr;
    HttpConnection *stalled = nullptr;
    for (auto it = m_httpConnections.cbegin(); it != m_httpConnections.cend(); ++it) {
        HttpConnection *connection = it.key();
        if (it.value() != victimPeer)
            continue;
        if (connection->isIdle() && (!idlest || connection->idleSince() < idlest->idleSince()))
            idlest = connection;
        else if (lighter && connection->isIncomplete()
                 && (!stalled || connection->requestStartedAt() < stalled->requestStartedAt()))
            stalled = connection;
    }
    QString what;
    // Closing a connection for the newcomer is charged to the closed one's
    // address (from its close on): the newcomer's accept leaves it out.
    const qint64 closeStart = AddressCosts::threadCpuNs();
    if (idlest) {
        idlest->evict();
        what = QStringLiteral("an idle connection");
    } else if (m_live->evictOne(victimPeer, false)) {
        what = QStringLiteral("a live socket that joined nothing");
    } else if (stalled) {
        stalled->evict();
        what = QStringLiteral("an incomplete request");
    } else if (lighter && m_live->evictOne(victimPeer, true)) {
        what = QStringLiteral("a guest's live socket");
    } else {
        return false;
    }
    acceptStartNs += AddressCosts::threadCpuNs() - closeStart;
    ServiceLog::info(QStringLiteral("connection limit (%1) reached; closed %2 of %3 for %4"), m_limits.maxTotal(), what,
                     victimPeer, key);
    return m_limits.total() < before;
}

// At the cap a side stops accepting: new clients wait in the listen queue
// instead of being accepted and dropped. While one peer holds more than one
// slot it goes on accepting, so that another peer can take a share
// (makeRoomFor).
void ServiceLane::updateAccepting()
{
    if (m_stopping || !m_server.isListening() || m_acceptRetryPending)
        return;
    // Each lane has one side's slots only (the venue's lane its share).
    const bool mayShare = m_limits.forKey(m_limits.heaviestPeer()) > 1;
    const bool waits = m_limits.full() && !mayShare;
    if (waits != m_acceptPaused) {
        m_acceptPaused = waits;
        if (waits) {
            m_server.pauseAccepting();
            ServiceLog::info(QStringLiteral("connection limit (%1) reached; new clients wait"), m_limits.maxTotal());
        } else {
            m_server.resumeAccepting();
        }
    }
}

// A failed accept pauses accepting for a moment instead of retrying at
// once, which would spin while the cause (no free descriptor) lasts.
void ServiceLane::onAcceptError(QAbstractSocket::SocketError error)
{
    ServiceLog::warning(QStringLiteral("accepting a connection failed (%1); pausing"), m_server.errorString());
    Q_UNUSED(error);
    // Pausing a server that does not listen crashes.
    if (!m_acceptPaused && m_server.isListening())
        m_server.pauseAccepting();
    m_acceptPaused = true;
    if (m_acceptRetryPending)
        return;
    m_acceptRetryPending = true;
    QTimer::singleShot(500, this, [this] {
        m_acceptRetryPending = false;
        updateAccepting();
    });
}

std::optional<HttpResponse> ServiceLane::checkHead(HttpRequest &request, qint64 contentLength)
{
    // A phone on the venue network sees the guest side only: the DJ's open
    // routes (sign-in, --dev, the web console) do not exist for it, with
    // any method.
    const bool venueSide = isVenueSide(request);
    const Router::Match match = m_router.find(request.method, request.path, venueSide);
    if (match.status == 404)
        return HttpResponse::error(404, QStringLiteral("not found"), QStringLiteral("not_found"));
    if (match.status == 405)
        return HttpResponse::error(405, QStringLiteral("method not allowed"), QStringLiteral("method_not_allowed"));
    if (match.access == Router::Access::Open && venueSide)
        return HttpResponse::error(404, QStringLiteral("not found"), QStringLiteral("not_found"));
    if (match.access == Router::Access::Dj) {
        try {
            m_auth.authenticate(request);
            request.signedIn = true;
        } catch (const HttpError &e) {
            return e.response();
        } catch (const StorageError &e) {
            ServiceLog::warning(QStringLiteral("storage failure: %1"), e.detail);
            return HttpResponse::error(500, QStringLiteral("the service could not check this sign-in"), QStringLiteral("storage_failed"));
        }
    }
    if (contentLength > match.maxBody)
        return HttpResponse::error(413, QStringLiteral("request body larger than %1 bytes").arg(match.maxBody),
                                   QStringLiteral("body_too_large"));
    return std::nullopt;
}

ServiceLoad ServiceLane::load() const
{
    ServiceLoad load;
    load.connections = m_limits.total();
    load.bodyBytesReserved = m_bodyBudget.used();
    for (auto it = m_httpConnections.cbegin(); it != m_httpConnections.cend(); ++it) {
        const HttpConnection *connection = it.key();
        load.httpPendingOutput += connection->pendingOutput();
        if (connection->isPaused())
            ++load.pausedConnections;
    }
    load.livePendingOutput = m_live->pendingOutput();
    load.liveClients = m_live->connectionCount();
    load.brakedWaiting = m_brake.waiting();
    load.heldAccepts = m_heldAccepts.count();
    return load;
}

// A request of an address that a limit refused a moment ago waits for its
// turn; the others go on at once. The check is a hash lookup.
HttpConnection::Pace ServiceLane::pace(HttpConnection *connection)
{
    const QString key = ConnectionLimits::peerKey(connection->peerAddress());
    // A debt the thread no longer wants paid holds nobody (AddressCosts).
    if (m_brake.braked(key, m_brakeClock.elapsed()) && m_costs.overdrawnMs(key, AddressCosts::nowMs()) == 0)
        m_brake.letGo(key, m_brakeClock.elapsed());
    switch (m_brake.request(key, quintptr(connection), m_brakeClock.elapsed())) {
    case RefusalBrake::Turn::Now:
        return HttpConnection::Pace::Go;
    case RefusalBrake::Turn::Wait:
        scheduleBrakedTurns();
        return HttpConnection::Pace::Wait;
    case RefusalBrake::Turn::Refuse:
        break;
    }
    return HttpConnection::Pace::Refuse;
}

void ServiceLane::scheduleBrakedTurns()
{
    const qint64 next = m_brake.nextDueMs();
    if (next < 0) {
        m_brakeTimer->stop();
        return;
    }
    // A debt holds only while the thread is wanted: while some wait for
    // theirs, whether it still does is looked at again every so often.
    const qint64 recheck = m_brake.held(m_brakeClock.elapsed()).isEmpty() ? 60'000 : kHeldDebtRecheckMs;
    const int wait = int(qBound(qint64(0), next - m_brakeClock.elapsed(), recheck));
    if (!m_brakeTimer->isActive() || m_brakeTimer->remainingTime() > wait)
        m_brakeTimer->start(wait);
}

// Addresses held for a debt that is let go meanwhile (the phones no longer
// want the thread) wait no longer: a hold set in a busy moment does not
// outlast it by the tens of seconds a crowd's small refill would take.
void ServiceLane::letGoDebtsNotWanted()
{
    const qint64 now = m_brakeClock.elapsed();
    for (const QString &key : m_brake.held(now)) {
        if (m_costs.overdrawnMs(key, AddressCosts::nowMs()) == 0)
            m_brake.letGo(key, now);
    }
}

void ServiceLane::giveBrakedTurns()
{
    letGoDebtsNotWanted();
    for (const quint64 ticket : m_brake.due(m_brakeClock.elapsed())) {
        auto *connection = reinterpret_cast<HttpConnection *>(quintptr(ticket));
        if (m_httpConnections.contains(connection))
            connection->resume();
    }
    scheduleBrakedTurns();
}

HttpResponse ServiceLane::handle(HttpRequest &request)
{
    if (m_config.beforeRequest)
        m_config.beforeRequest(request);
    m_journal.record(request);
    // A request that changed the store is answered once that is on disk
    // (its connection holds the reply); the disk is synced off this thread.
    // Without the count, the request is taken to have written.
    qint64 changesBefore = -1;
    try {
        changesBefore = m_db.totalChanges();
    } catch (const StorageError &) {
    }
    HttpResponse response = route(request);
    response.causedCostNs = m_context.takeCausedCostNs();
    response.sharedWorkNs = m_context.takeSharedWorkNs();
    // Every limit's refusal brakes its address (a DJ's calls are never braked).
    if (response.status == 429 && !request.signedIn)
        m_brake.refused(ConnectionLimits::peerKey(request.peer), m_brakeClock.elapsed());
    bool wrote = true;
    try {
        wrote = changesBefore < 0 || m_db.totalChanges() != changesBefore;
    } catch (const StorageError &) {
    }
    if (wrote) {
        response.durableMark = m_db.markWrites();
        // The next guest to read the event page reads it again for all.
        response.causedCostNs += m_context.lastSharedWorkNs();
    }
    return response;
}

HttpResponse ServiceLane::route(HttpRequest &request)
{
    try {
        return m_router.route(request);
    } catch (const HttpError &e) {
        return e.response();
    } catch (const StorageError &e) {
        ServiceLog::warning(QStringLiteral("storage failure: %1"), e.detail);
        return HttpResponse::error(500, QStringLiteral("the service could not store this; nothing was changed"),
                                   QStringLiteral("storage_failed"));
    } catch (const std::exception &e) {
        ServiceLog::warning(QStringLiteral("unexpected failure: %1"), e.what());
        return HttpResponse::error(500, QStringLiteral("internal error"), QStringLiteral("internal"));
    }
}

#include "moc_Service.cpp"
