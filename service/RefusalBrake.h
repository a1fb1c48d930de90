#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>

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
class RefusalBrake {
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
    // The address's hold for its debt ends now: the debt was let go (the
    // thread is not wanted) before the refill would have paid it. A brake
    // for refusals stays.
    void letGo(const QString &key, qint64 nowMs);
    // Addresses held for their debt (not only braked for refusals) now.
    QStringList held(qint64 nowMs) const;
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
    struct Address {
        qint64 until = 0; // refusals count (and brake) until then, unless requests still wait
        int refusals = 0;
        qint64 heldUntil = 0; // overdrawn until then (hold)
        qint64 nextTurn = 0;  // the next request goes on no earlier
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
