#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

struct HttpRequest;
struct HttpResponse;

// Everything the service can be told at start. Defaults suit a DJ's machine;
// tests shorten the lifetimes and use an in-memory store.
struct ServiceConfig
{
    QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8080;               // 0 picks a free port
    // Venue mode: the service also listens on this address (the venue
    // network's side), with the same port. There it answers guest routes,
    // and DJ routes with a bearer, but never the open DJ-side routes
    // (sign-in, --dev, the web console).
    std::optional<QHostAddress> venueAddress;
    // The base address guests' links use ("http://192.168.1.20:8080");
    // empty: the address the request came to.
    QString publicUrl;
    QString databasePath = QStringLiteral(":memory:");
    bool devMode = false;              // enables the loopback-only code route
    bool journalEnabled = false;       // keeps received requests in memory
    // Seeds the random source of contest draws and quiz answer orders, so
    // that a run can be repeated (tests, --random-seed with --dev). Tokens and
    // verification codes always come from the system's source.
    std::optional<quint64> randomSeed;

    qint64 accessTokenLifetimeMs = 15 * 60 * 1000;
    qint64 refreshTokenLifetimeMs = 90LL * 24 * 3600 * 1000;
    qint64 otpLifetimeMs = 10 * 60 * 1000;
    int otpMaxAttempts = 5;
    int otpSendsPerWindow = 5;
    qint64 otpSendWindowMs = 15 * 60 * 1000;

    int pinFailuresPerWindow = 5;
    qint64 pinWindowMs = 60 * 1000;

    int pingIntervalMs = 25'000;
    int pingTimeoutMs = 20'000;

    // Connections of every kind (HTTP, live channel, handshakes in between);
    // lowered at start to what the process's file limit allows. A room of
    // 1,000 phones holds about two each (the live socket and a page's
    // keep-alive connection) and opens more while pages load.
    int maxConnections = 4096;
    // Connections the venue side can never take: the DJ's machine (its
    // app, its checks, its live channel) always finds these free. Lowered
    // at start to a quarter of maxConnections.
    int reservedLocalConnections = 128;
    // A request head must be complete this long after its first byte.
    int requestHeadTimeoutMs = 10'000;
    // Live channel sockets that joined as guests; the rest of
    // maxConnections stays for DJ consoles and plain requests. When they
    // are taken, a guest of another address takes the seat of a guest of
    // the address holding the most.
    int maxLiveGuests = 3072;
    // Devices on one address counted in the guest count: as many as the new
    // devices one address may bring in an hour, so every guest of a phone
    // hotspot counts; more made-up device ids from there count nothing.
    int guestDevicesPerAddress = 10;
    // A live channel socket that joins no room in this time is closed.
    int liveJoinTimeoutMs = 15'000;
    // Request bodies being received at once, over all connections.
    qint64 maxBodyBytesInFlight = 256LL * 1024 * 1024;
    // Venue mode: the share of maxBodyBytesInFlight that is the DJ's
    // machine's (its lane's own budget; at most half): a track import and
    // the calls beside it, whatever the phones send. The venue side has the rest.
    qint64 reservedLocalBodyBytes = 80LL * 1024 * 1024;
    // Unsent reply bytes at which an HTTP connection stops reading.
    qint64 maxPendingOutput = 1024 * 1024;
    // Unsent bytes past which a live channel socket gets only the latest
    // frame of each event; at twice this it is closed.
    qint64 maxLivePendingOutput = 8LL * 1024 * 1024;
    // Hints to the guests' pages to read the event again go out in slices
    // over this time, one slice a tick, at least guestHintSlice pages a
    // slice; hints given meanwhile wait for the next round.
    int guestHintSpreadMs = 2000;
    int guestHintTickMs = 100;
    int guestHintSlice = 10;
    // The DJ hears an event's guest count at most once per this time (the
    // first change after a quiet spell at once).
    int guestCountIntervalMs = 250;
    // What one address of the venue side may take (AddressCosts): the
    // service thread's time its requests and live frames take, as a bucket
    // refilled by addressCpuMsPerSecond up to addressCpuBurstMs (an address
    // that spent more waits its turn until the refill paid it back); request
    // bodies being received without a DJ's bearer; reply bytes its clients
    // have not taken (past it, its connections read no further request).
    // The refill is shared: all addresses that spent in the last 10 s
    // divide addressesCpuMsPerSecond (each at most addressCpuMsPerSecond,
    // with no floor), so a laptop on twenty or fifty addresses gets no more
    // of the thread than the crowd's phones leave. What an address may spend
    // at once is shared the same way: the addresses spending divide
    // addressesCpuBurstMs (each between addressCpuBurstFloorMs and
    // addressCpuBurstMs), so a phone arriving alone starts with the whole
    // burst, and twenty addresses starting or waking at once do not take
    // twenty bursts of the thread. A debt holds an address only while the
    // thread is wanted: while the addresses together spent at least
    // addressesWantedCpuMsPerSecond in the last second (0: always; of what
    // the thread could run, as the refill: on a busy machine less), or
    // while the DJ's lists wait for their share of the thread (guests'
    // writes then cost the DJ's lane more than it may spend on them); on a
    // mostly idle service a phone that overdrew is served at once.
    qint64 addressCpuMsPerSecond = 250;
    qint64 addressCpuBurstMs = 250;
    qint64 addressesCpuMsPerSecond = 500;
    qint64 addressesCpuBurstMs = 250;
    qint64 addressCpuBurstFloorMs = 10;
    qint64 addressesWantedCpuMsPerSecond = 250;
    // Venue mode: both lanes run at the process's own priority; the venue's
    // lane (the phones) steps aside between its turns while the DJ's lane
    // has work on its CPU (LaneGate), so that the DJ's lane gets up to this
    // share of a CPU both want, waiting at most djLaneStepAsideMs at once.
    // 0: the venue's lane never steps aside.
    double djLaneShare = 0.9;
    qint64 djLaneStepAsideMs = 50;
    // What writing the DJ's lists may cost the thread that pushes them: this
    // share of its time, with a few milliseconds saved up for a lone push.
    double listPushShare = 0.1;
    qint64 listPushBurstMs = 20;
    // Fair turns (FairTurns): the addresses whose requests wait at once take
    // the thread in rounds, each this much of its time a round; the queue
    // lets the loop read the sockets again after a slice of this much.
    qint64 addressTurnQuantumUs = 1000;
    qint64 addressTurnSliceUs = 2000;
    // Venue mode: a new connection of an address in debt is accepted and
    // held, unread, until the address has credit again (at most this many of
    // one address and of all; past them it is closed at once), so a laptop
    // opening connections it never uses pays its debt like one sending
    // requests. The listen queue has room for this many connections waiting
    // to be accepted (the system caps it at net.core.somaxconn).
    int heldAcceptsPerAddress = 8;
    int heldAcceptsMax = 32;
    int listenBacklog = 4096;
    qint64 maxBodyBytesPerAddress = 16LL * 1024 * 1024;
    // The last quarter of the venue side's body budget is kept for addresses
    // holding at most this much (a guest's request or message is a few KB):
    // addresses that each hold their share of large bodies cannot fill it.
    qint64 smallBodyHolderBytes = 64 * 1024;
    qint64 maxPendingOutputPerAddress = 4LL * 1024 * 1024;
    // An HTTP connection whose client takes none of its unsent replies for
    // this long is closed (its buffers are given back).
    int sendStallMs = 15'000;
    // Keys each rate limiter keeps (sign-in addresses, PIN callers).
    int rateLimiterKeys = 10'000;

    int maxBackups = 5;

    // New guest devices an address (an IPv4 address, an IPv6 /64) brings per
    // window: device credentials handed to its page loads, and devices first
    // seen at an event without one. A phone's hotspot shares one address
    // among at most 10 phones (Android's limit; an iPhone's is 5).
    int newGuestDevicesPerAddress = 10;
    qint64 newGuestDeviceWindowMs = 3600 * 1000;
    // Library searches of the guest page per address: the page sends one
    // per pause in typing.
    int guestSearchesPerWindow = 60;
    qint64 guestSearchWindowMs = 10'000;
    // An address answered 429 by a limit refusedAddressBrakeAfter times, each
    // within refusedAddressHoldMs of the one before, is braked until that
    // long after its last refusal: its requests without a DJ's bearer are
    // read one per refusedAddressPaceMs (all its connections in turn); the
    // others wait unread. Past refusedAddressMaxWaiting waiting, a further
    // request gets 429 and its connection is closed.
    int refusedAddressBrakeAfter = 3;
    qint64 refusedAddressHoldMs = 10'000;
    qint64 refusedAddressPaceMs = 50;
    int refusedAddressMaxWaiting = 64;

    // Tests: runs on the store's sync thread before each sync to disk (a
    // test holds it to see what waits for the disk and what does not).
    std::function<void()> beforeDiskSync;
    // Tests: when set and it answers true, the sync counts as failed (as a
    // disk that reports an error).
    std::function<bool()> failDiskSync;
    // Tests: runs on the thread of the lane that answers a request, before
    // it does (a test holds it to keep that lane busy).
    std::function<void(const HttpRequest &)> beforeRequest;
    // Tests: runs on the DJ's lane in the middle of each push of the DJ's
    // lists (a test takes the thread off the CPU there).
    std::function<void()> duringListPush;
    // Tests: told, on the lane's thread, what each phone's request took of
    // it and what its address was charged (AddressCosts), with its answer.
    std::function<void(const HttpResponse &, qint64 tookNs, qint64 chargedNs)> onPhoneCharged;
    // Tests: told, on the lane's thread, every charge to a phone's address
    // (AddressCosts), whatever it paid for.
    std::function<void(const QString &address, qint64 ns)> onAddressCharged;
    // Tests and the load benchmark: told, on the lane's thread, each time a
    // phone's address is found in debt and held (its requests and new
    // connections wait), with how long the debt holds it from now (ms).
    std::function<void(const QString &address, qint64 forMs)> onAddressHeld;
    // Tests: the clocks the DJ's list pushes go by, in place of the
    // system's: the time they are paced and their budget refilled by (a
    // monotonic clock in ms), and what a push costs (the pushing thread's
    // CPU time in ns).
    std::function<qint64()> listPushClockMs;
    std::function<qint64()> listPushThreadCpuNs;

    // Roles given to accounts by address (lower case): "developer" or
    // "admin"; every other account has the stored role ("dj").
    QMap<QString, QString> roleByEmail;
};
