#include "RateLimiter.h"

bool RateLimiter::exhausted(const QString &key, qint64 nowMs)
{
    auto it = m_hits.find(key);
    if (it == m_hits.end())
        return false;
    QList<qint64> &hits = it.value();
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
    if (m_hits.size() > 10'000)
        prune(nowMs);
    m_hits[key].append(nowMs);
}

qint64 RateLimiter::retryAfterMs(const QString &key, qint64 nowMs) const
{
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
