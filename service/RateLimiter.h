#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Counts events per key within a sliding time window. The number of keys
// is bounded: past maxKeys, lapsed keys go first, then the key whose last
// event is oldest, so a stream of distinct keys cannot grow the map.
class RateLimiter
{
public:
    static constexpr int kDefaultMaxKeys = 10'000;

    RateLimiter(int limit, qint64 windowMs, int maxKeys = kDefaultMaxKeys)
        : m_limit(limit)
        , m_windowMs(windowMs)
        , m_maxKeys(qMax(1, maxKeys))
    {
    }

    // True when the key has used up its events in the current window.
    bool exhausted(const QString &key, qint64 nowMs);
    void record(const QString &key, qint64 nowMs);
    void clear(const QString &key) { m_hits.remove(key); }
    // Milliseconds until the oldest counted event leaves the window.
    qint64 retryAfterMs(const QString &key, qint64 nowMs) const;
    int keyCount() const { return int(m_hits.size()); }

private:
    void prune(qint64 nowMs);
    void evictOldest();

    int m_limit = 5;
    qint64 m_windowMs = 60'000;
    int m_maxKeys = kDefaultMaxKeys;
    QHash<QString, QList<qint64>> m_hits;
};
