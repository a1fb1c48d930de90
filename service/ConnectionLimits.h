#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <deque>

class QTcpSocket;

// Counts the open connections of the service in total and per peer: plain
// HTTP, live channel sockets and the handshakes between the two, each from
// its accept until its socket closes. A peer is one IPv4 address or one
// IPv6 /64 (what one host, one household or one venue's router holds),
// counted apart on the venue side and on loopback (the DJ's machine).
// There is no cap per peer: a whole venue may sit behind one address. The
// service shares the slots fairly when they run out (Service::makeRoomFor).
// The venue side never holds more than its own cap, so a share of the slots
// stays for the DJ's machine whatever the phones do.
class ConnectionLimits
{
public:
    explicit ConnectionLimits(int maxTotal)
        : m_maxTotal(maxTotal)
        , m_maxVenue(maxTotal)
    {
    }

    static QString peerKey(const QHostAddress &address);
    // The key a connection is counted under: its peer, on its side.
    static QString slotKey(const QHostAddress &address, bool venueSide);
    static bool isVenueKey(const QString &slotKey);

    void setMaxTotal(int maxTotal) { m_maxTotal = maxTotal; }
    // The most the venue side may hold (the rest stays for loopback).
    void setMaxVenue(int maxVenue) { m_maxVenue = maxVenue; }
    int maxTotal() const { return m_maxTotal; }
    int maxVenue() const { return m_maxVenue; }
    int total() const { return m_total; }
    int venueTotal() const { return m_venueTotal; }
    // Both sides together.
    int forPeer(const QHostAddress &address) const;
    int forKey(const QString &slotKey) const { return m_perPeer.value(slotKey); }
    bool full() const { return m_total >= m_maxTotal; }
    // Whether a newcomer of this side finds no free slot.
    bool fullFor(bool venueSide) const { return full() || (venueSide && m_venueTotal >= m_maxVenue); }
    // The slot key holding the most connections, of the venue side only or
    // of both (empty when none is open). Ties go to the smallest key.
    QString heaviestPeer(bool venueOnly = false) const;

    // Takes a slot for the peer; false when its side is at its cap.
    bool tryAcquire(const QHostAddress &address, bool venueSide = false);
    void release(const QHostAddress &address, bool venueSide = false);

private:
    int m_maxTotal = 1024;
    int m_maxVenue = 1024;
    int m_total = 0;
    int m_venueTotal = 0;
    QHash<QString, int> m_perPeer;
};

// Bytes of request bodies being received, across all connections. A body
// is reserved whole from its Content-Length before any of it is read.
// Its last `keptBytes` may be kept for addresses that hold little: an address
// holding more than `smallBytes` (with the new body) cannot take them, so
// however many addresses one laptop uses to hold large bodies, a phone's
// small request still finds room.
class BodyBudget
{
public:
    explicit BodyBudget(qint64 maxBytes)
        : m_max(maxBytes)
    {
    }

    void keepForSmallHolders(qint64 keptBytes, qint64 smallBytes)
    {
        m_kept = qBound<qint64>(0, keptBytes, m_max);
        m_small = smallBytes;
    }
    // `holderBytes`: what the body's address holds, this body included.
    bool tryReserve(qint64 bytes, qint64 holderBytes = 0);
    void release(qint64 bytes) { m_used -= bytes; }
    qint64 used() const { return m_used; }
    qint64 max() const { return m_max; }

private:
    qint64 m_max = 0;
    qint64 m_used = 0;
    qint64 m_kept = 0;
    qint64 m_small = 0;
};

// Back-pressure on addresses that keep asking while a limit refuses them.
// An address refused (429 from any rate limit) `brakeAfter` times, each
// within `holdMs` of the one before, is braked until `holdMs` after its last
// refusal: its requests then go on one per `paceMs`, all its connections
// taking turns in the order they asked; the others wait unread. A client
// that sends its next request when the last one is answered slows down to
// the pace, and a flood costs the service a few requests a second, not
// thousands of refusals. Every guest behind the address (a phone hotspot, a
// venue's NAT) still gets its turn; a guest refused once or twice (a
// message sent too soon) is not slowed. Past `maxWaiting` waiting requests
// the address's next one is refused outright.
// Waiters are tickets the caller hands in; times are the caller's clock.
class RefusalBrake
{
public:
    enum class Turn { Now, Wait, Refuse };

    RefusalBrake(qint64 holdMs, qint64 paceMs, int maxWaiting, int brakeAfter = 1, int maxKeys = 10'000)
        : m_holdMs(holdMs)
        , m_paceMs(qMax<qint64>(1, paceMs))
        , m_maxWaiting(maxWaiting)
        , m_brakeAfter(qMax(1, brakeAfter))
        , m_maxKeys(qMax(1, maxKeys))
    {
    }

    // The address was refused by a limit at `nowMs`.
    void refused(const QString &key, qint64 nowMs);
    // The address spent more of the service's time than it had
    // (AddressCosts): its requests wait their turn as a braked address's
    // do, the next no earlier than `forMs` from now.
    void hold(const QString &key, qint64 nowMs, qint64 forMs);
    // Whether a request of the address may be read now; Wait queues the
    // ticket until due() hands it out.
    Turn request(const QString &key, quint64 ticket, qint64 nowMs);
    // The waiters whose turn has come, at most one per address.
    QList<quint64> due(qint64 nowMs);
    // When due() has the next turn to hand out (-1: nobody waits).
    qint64 nextDueMs() const;
    // A waiting ticket went away (its connection closed).
    void forget(quint64 ticket);
    bool braked(const QString &key, qint64 nowMs) const;
    int waiting() const { return m_waiting; }
    int keyCount() const { return int(m_keys.size()); }

private:
    struct Address
    {
        qint64 until = 0;    // refusals count (and brake) until then, unless requests still wait
        int refusals = 0;
        qint64 heldUntil = 0; // overdrawn until then (hold)
        qint64 nextTurn = 0; // the next request goes on no earlier
        std::deque<quint64> queue;
    };

    bool isBraked(const Address &address, qint64 nowMs) const
    {
        return !address.queue.empty() || nowMs < address.heldUntil
            || (nowMs < address.until && address.refusals >= m_brakeAfter);
    }
    void makeRoom(qint64 nowMs);

    qint64 m_holdMs;
    qint64 m_paceMs;
    int m_maxWaiting;
    int m_brakeAfter;
    int m_maxKeys;
    int m_waiting = 0;
    QHash<QString, Address> m_keys;
    QHash<quint64, QString> m_ticketKey;
};
