#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// What each client address (ConnectionLimits::peerKey) of one side of the
// service may take from it, whatever it sends: the service thread's time,
// request bodies being received and replies waiting to be taken. The venue
// side's phones use one; the DJ's machine is not counted here.
//
// - Time: a token bucket of the thread's CPU time per address. Each request
//   without a DJ's bearer and each live channel frame is charged what it
//   cost; an address whose bucket runs dry is overdrawn until the refill
//   has paid the debt back (setOnOverdrawn tells by how long, so its next
//   requests wait their turn), so a costly address gets fewer requests and
//   a cheap one is never slowed. With sharing on, the refill is what all
//   addresses together may spend, divided among those that spent in the last
//   10 s (never more than cpuMsPerSecond): twenty addresses of one laptop
//   get a twentieth of what one would, and a crowd's phones are not
//   outspent by them. There is no floor: however many addresses spend, what
//   they are promised together never exceeds sharedCpuMsPerSecond.
//   What an address may spend at once (its bucket's size) is shared the
//   same way: sharedCpuBurstMs divided among the addresses spending (one
//   counts from its first charge, at once), between burstFloorMs and
//   cpuBurstMs. A phone alone, and the first to arrive, starts with the
//   whole burst; twenty addresses of one laptop that start or wake at once
//   hold a twentieth each, not twenty bursts, and in a crowd every address
//   holds the floor.
//   The hold can be work-conserving: an address's debt then holds it only
//   while the thread is wanted, i.e. while all addresses together spent at
//   least wantedCpuMsPerSecond in the last second (with sharing on, that
//   share of what the thread could run, as the refill), or while the work their
//   requests cause elsewhere is held back (setWantedElsewhere: the DJ's
//   lists waiting for their share of the other lane). On a mostly idle thread an
//   overdrawn phone is not held, and its debt is let go (its credit starts
//   again from nothing), so a busy moment later does not hold it for what
//   it spent while nobody else wanted the thread.
// - Bodies: an address holds at most its share of the body budget.
// - Output: reply bytes an address's peers have not taken yet; past the cap
//   its connections read no further request until they are taken.
//
// Not thread-safe: one object per lane, used from the lane's thread.
// Times are the caller's monotonic clock in ms (nowMs()).
class AddressCosts
{
public:
    struct Limits
    {
        qint64 cpuMsPerSecond = 250; // refill: a quarter of the thread per address
        qint64 cpuBurstMs = 1000;    // what a quiet address may spend at once
        qint64 bodyBytes = 16LL * 1024 * 1024;
        qint64 outputBytes = 4LL * 1024 * 1024;
        int maxKeys = 10'000;
        qint64 sharedCpuMsPerSecond = 0; // 0: every address has cpuMsPerSecond whatever the others do
        qint64 sharedCpuBurstMs = 0;     // 0: every address may hold cpuBurstMs whatever the others do
        qint64 burstFloorMs = 0;         // the least an address may hold while bursts are shared
        qint64 wantedCpuMsPerSecond = 0; // 0: a debt always holds; else only while all spent this much in 1 s
    };

    explicit AddressCosts(Limits limits);

    static qint64 nowMs();
    // The calling thread's CPU time.
    static qint64 threadCpuNs();
    // How long the calling thread waited for a CPU while it could run, in
    // all (the system's count; -1 where it keeps none).
    static qint64 threadWaitNs();
    // With sharing on: what all addresses may spend together is that share
    // of what the thread could run, not of the clock. On a busy machine,
    // where the thread waits for a CPU part of each second, the addresses
    // get their share of the rest, and the phones that are not spending
    // keep their margin. `waitNs` says how long the thread has waited for a
    // CPU in all (threadWaitNs, read on the lane's thread).
    void setThreadWait(std::function<qint64()> waitNs) { m_threadWaitNs = std::move(waitNs); }

    // ---- Time
    // Charges the address `cpuNs` of thread time; returns how long (ms) it is
    // now overdrawn, 0 while it has credit. Overdrawing tells onOverdrawn.
    qint64 charge(const QString &key, qint64 cpuNs, qint64 nowMs);
    // How long until the address has credit again (0: it has).
    qint64 overdrawnMs(const QString &key, qint64 nowMs);
    // Whether the address's credit covers a turn of `turnNs` (one not known
    // yet has a whole burst); never while it owes anything.
    bool coversTurn(const QString &key, qint64 turnNs, qint64 nowMs);
    void setOnOverdrawn(std::function<void(const QString &key, qint64 forMs)> tell) { m_onOverdrawn = std::move(tell); }
    // Tests: told every charge (the address and what it was charged).
    void setOnCharged(std::function<void(const QString &key, qint64 ns)> tell) { m_onCharged = std::move(tell); }

    // ---- Bodies
    // False when the address would hold more than its share.
    bool reserveBody(const QString &key, qint64 bytes);
    void releaseBody(const QString &key, qint64 bytes);
    qint64 bodyBytes(const QString &key) const;

    // ---- Output
    // The address's unsent reply bytes grew (or, negative, shrank) by `delta`.
    void addOutput(const QString &key, qint64 delta);
    qint64 output(const QString &key) const;
    bool outputFull(const QString &key) const { return output(key) > m_limits.outputBytes; }
    // `resume` runs once the address's output fell to half its cap (it is
    // called from addOutput: it must not write at once).
    void waitForOutput(const QString &key, std::function<void()> resume);

    const Limits &limits() const { return m_limits; }
    // The refill each address gets now (ms, or µs, of thread time per second).
    qint64 refillMsPerSecond(qint64 nowMs) { return refillUsPerSecond(nowMs) / 1000; }
    qint64 refillUsPerSecond(qint64 nowMs);
    // What an address may hold now (ms of thread time it may spend at once);
    // a new one starts with it.
    qint64 burstMs() const { return burstNs() / 1'000'000; }
    int keyCount() const { return int(m_keys.size()); }
    // Whether the addresses together spent wantedCpuMsPerSecond (of what
    // the thread could run, at the last recount) in the last second
    // (always, when that is 0), or `elsewhere` says the work they
    // cause is held back: only then does a debt hold.
    bool threadWanted(qint64 nowMs);
    void setWantedElsewhere(std::function<bool(qint64 nowMs)> elsewhere) { m_wantedElsewhere = std::move(elsewhere); }

private:
    struct Address
    {
        qint64 creditNs = 0; // may be negative: the debt
        qint64 refilledAt = 0;
        qint64 chargedAt = 0;
        qint64 body = 0;
        qint64 output = 0;
        QList<std::function<void()>> outputWaiters;
    };
    Address &address(const QString &key, qint64 nowMs);
    void refill(Address &a, qint64 nowMs) const;
    qint64 debtMs(const Address &a) const;
    void forgetIfSpent(const QString &key);
    void makeRoom(qint64 nowMs);
    qint64 burstNs() const;

    Limits m_limits;
    QHash<QString, Address> m_keys;
    qint64 m_rateUsPerSecond = 0;
    qint64 m_ratedAt = -1;
    qint64 m_spending = 0; // counted at the refill's recount, and at once on an address's first charge
    // What all addresses spent in the last second, in tenths of it.
    static constexpr int kSpentSlots = 10;
    qint64 m_spentNs[kSpentSlots] = {};
    qint64 m_spentSlot = 0; // the tenth of a second the newest slot counts
    std::function<void(const QString &, qint64)> m_onOverdrawn;
    std::function<void(const QString &, qint64)> m_onCharged;
    std::function<bool(qint64 nowMs)> m_wantedElsewhere;
    std::function<qint64()> m_threadWaitNs;
    qint64 m_waitedNs = -1; // the thread's wait for a CPU at the last recount
    double m_runnable = 1.0; // the share of the time it could run, at the last recount
};

// How much of the calling thread's CPU time went by since it was made: a
// budget of work measured with it is not spent while the thread waits for a
// CPU (a busy laptop) or sleeps, as one in wall time would be.
class ThreadCpuTimer {
public:
    ThreadCpuTimer()
        : m_start(AddressCosts::threadCpuNs())
    {
    }
    qint64 elapsedNs() const { return AddressCosts::threadCpuNs() - m_start; }
    qint64 elapsedMs() const { return elapsedNs() / 1'000'000; }

private:
    qint64 m_start;
};
