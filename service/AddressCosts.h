#pragma once

#include <QHash>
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
//   10 s (never more than cpuMsPerSecond, never less than
//   minCpuMsPerSecond): twenty addresses of one laptop get a twentieth of
//   what one would, and a crowd's phones are not outspent by them.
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
        qint64 minCpuMsPerSecond = 0;
    };

    explicit AddressCosts(Limits limits);

    static qint64 nowMs();
    // The calling thread's CPU time.
    static qint64 threadCpuNs();

    // ---- Time
    // Charges the address `cpuNs` of thread time; returns how long (ms) it is
    // now overdrawn, 0 while it has credit. Overdrawing tells onOverdrawn.
    qint64 charge(const QString &key, qint64 cpuNs, qint64 nowMs);
    // How long until the address has credit again (0: it has).
    qint64 overdrawnMs(const QString &key, qint64 nowMs);
    void setOnOverdrawn(std::function<void(const QString &key, qint64 forMs)> tell) { m_onOverdrawn = std::move(tell); }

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
    // The refill each address gets now (ms of thread time per second).
    qint64 refillMsPerSecond(qint64 nowMs);
    int keyCount() const { return int(m_keys.size()); }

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
    // Gives freed heap back to the system soon after much was released:
    // the allocator keeps it otherwise, and a burst of unread replies would
    // stay in the process's memory after their connections closed.
    void released(qint64 bytes);

    Limits m_limits;
    QHash<QString, Address> m_keys;
    qint64 m_rateMsPerSecond = 0;
    qint64 m_ratedAt = -1;
    std::function<void(const QString &, qint64)> m_onOverdrawn;
    qint64 m_releasedSinceTrim = 0;
    QTimer m_trim;
};
