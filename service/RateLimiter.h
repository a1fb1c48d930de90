#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Counts events per key within a sliding time window.
class RateLimiter
{
public:
    RateLimiter(int limit, qint64 windowMs)
        : m_limit(limit)
        , m_windowMs(windowMs)
    {
    }

    // True when the key has used up its events in the current window.
    bool exhausted(const QString &key, qint64 nowMs);
    void record(const QString &key, qint64 nowMs);
    void clear(const QString &key) { m_hits.remove(key); }
    // Milliseconds until the oldest counted event leaves the window.
    qint64 retryAfterMs(const QString &key, qint64 nowMs) const;

private:
    void prune(qint64 nowMs);

    int m_limit = 5;
    qint64 m_windowMs = 60'000;
    QHash<QString, QList<qint64>> m_hits;
};
