#pragma once

#include <QtGlobal>

// Bytes of request bodies being received, across all connections. A body
// is reserved whole from its Content-Length before any of it is read.
// Its last `keptBytes` may be kept for addresses that hold little: an address
// holding more than `smallBytes` (with the new body) cannot take them, so
// however many addresses one laptop uses to hold large bodies, a phone's
// small request still finds room.
class BodyBudget {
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
