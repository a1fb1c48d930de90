#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// Paces the live pushes of one kind per key (an event): the first change
// after a quiet spell goes out at once, a change while a push is due rides
// on that push, and pushes of one key are at least `intervalMs` apart. A
// burst of writes thus sends a few whole lists, not one per write, and a
// lone change is not held back. Times are the caller's clock.
class PushPacer
{
public:
    explicit PushPacer(qint64 intervalMs)
        : m_intervalMs(intervalMs)
    {
    }

    // A change of the key at `nowMs`: the delay after which its push is due,
    // or nullopt when a push is due already (it will carry this change).
    std::optional<qint64> changed(const QString &key, qint64 nowMs)
    {
        if (m_due.contains(key))
            return std::nullopt;
        m_due.insert(key);
        const auto next = m_nextPush.constFind(key);
        if (next == m_nextPush.cend())
            return 0;
        return qMax(qint64(0), *next - nowMs);
    }
    // The key's push goes out now; the next waits `holdMs` longer than the
    // interval.
    void sent(const QString &key, qint64 nowMs, qint64 holdMs = 0)
    {
        m_due.remove(key);
        m_nextPush.insert(key, nowMs + m_intervalMs + qMax(qint64(0), holdMs));
    }
    qint64 intervalMs() const { return m_intervalMs; }

private:
    qint64 m_intervalMs;
    QSet<QString> m_due;
    QHash<QString, qint64> m_nextPush; // when the key's next push may go
};

// What one thread's pushes of whole lists may cost: `share` of its time,
// with up to `burstNs` saved up, so a lone push never waits and a flood of
// changes makes the lists go out less often instead of taking the thread
// (a list of thousands of rows takes milliseconds to write). A push costs
// what it ran of the thread (its CPU time), never the clock's time it
// spanned: while other programs hold the CPU the thread runs nothing, and
// what it did not run holds no list back. The refill goes by the caller's
// clock.
class PushBudget
{
public:
    PushBudget(double share, qint64 burstNs)
        : m_nsPerMs(qMax(share, 1e-12) * 1e6) // a share of 0 or less: the smallest, never a division by 0
        , m_burstNs(burstNs)
        , m_creditNs(burstNs)
    {
    }

    // How long pushes wait before the next may run (0: at once).
    qint64 waitMs(qint64 nowMs)
    {
        refill(nowMs);
        if (m_creditNs >= 0)
            return 0;
        return qint64(double(-m_creditNs) / m_nsPerMs) + 1;
    }
    // A push ran `costNs` of the thread (its CPU time).
    void spent(qint64 costNs, qint64 nowMs)
    {
        refill(nowMs);
        m_creditNs -= qMax<qint64>(0, costNs);
    }
    qint64 creditNs() const { return m_creditNs; }

private:
    void refill(qint64 nowMs)
    {
        if (m_lastMs >= 0 && nowMs > m_lastMs)
            m_creditNs = qMin(m_burstNs, m_creditNs + qint64(double(nowMs - m_lastMs) * m_nsPerMs));
        m_lastMs = qMax(m_lastMs, nowMs);
    }

    double m_nsPerMs;
    qint64 m_burstNs;
    qint64 m_creditNs;
    qint64 m_lastMs = -1;
};
