/*
 * Keeps a list of event times per key and compares its length with the limit. Asking and recording
 * are separate calls, so the caller decides which events count. Times must not go backwards,
 * because the first entry is taken as the oldest and the last as the newest.
 */
#include "RateLimiter.h"

bool RateLimiter::exhausted(const QString &key, qint64 nowMs)
{
    auto it = m_hits.find(key);
    if (it == m_hits.end())
        return false;
    QList<qint64> &hits = it.value();
    // An event exactly one window old has already left: with a 60000 ms window, one at 1000 is
    // dropped at 61000.
    while (!hits.isEmpty() && hits.first() <= nowMs - m_windowMs)
        hits.removeFirst();
    if (hits.isEmpty()) {
        m_hits.erase(it);
        return false;
    }
    return hits.size() >= m_limit;
}

void RateLimiter::record(const QString &key, qint64 nowMs)
{
    auto it = m_hits.find(key);
    if (it == m_hits.end()) {
        // Pruning may free enough room, so the size is tested again before a live key is evicted.
        if (m_hits.size() >= m_maxKeys)
            prune(nowMs);
        if (m_hits.size() >= m_maxKeys)
            evictOldest();
        it = m_hits.insert(key, {});
    }
    QList<qint64> &hits = it.value();
    hits.append(nowMs);
    // A key never holds more than its limit: older events no longer matter.
    while (m_limit > 0 && hits.size() > m_limit)
        hits.removeFirst();
}

qint64 RateLimiter::retryAfterMs(const QString &key, qint64 nowMs) const
{
    // Lapsed events are not removed here, hence the clamp to 0 below.
    const QList<qint64> hits = m_hits.value(key);
    if (hits.isEmpty())
        return 0;
    return qMax<qint64>(0, hits.first() + m_windowMs - nowMs);
}

void RateLimiter::prune(qint64 nowMs)
{
    for (auto it = m_hits.begin(); it != m_hits.end();) {
        if (it.value().isEmpty() || it.value().last() <= nowMs - m_windowMs)
            it = m_hits.erase(it);
        else
            ++it;
    }
}

void RateLimiter::evictOldest()
{
    auto oldest = m_hits.end();
    for (auto it = m_hits.begin(); it != m_hits.end(); ++it) {
        if (oldest == m_hits.end() || it.value().value(it.value().size() - 1) < oldest.value().value(oldest.value().size() - 1))
            oldest = it;
    }
    if (oldest != m_hits.end())
        m_hits.erase(oldest);
}
