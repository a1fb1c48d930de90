#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

class QTcpSocket;

// Counts the open connections of the service in total and per peer: plain
// HTTP, live channel sockets and the handshakes between the two, each from
// its accept until its socket closes. A peer is one IPv4 address or one
// IPv6 /64 (what one host, one household or one venue's router holds).
// There is no cap per peer: a whole venue may sit behind one address. The
// service shares the slots fairly when they run out (Service::makeRoomFor).
class ConnectionLimits
{
public:
    explicit ConnectionLimits(int maxTotal)
        : m_maxTotal(maxTotal)
    {
    }

    static QString peerKey(const QHostAddress &address);

    void setMaxTotal(int maxTotal) { m_maxTotal = maxTotal; }
    int maxTotal() const { return m_maxTotal; }
    int total() const { return m_total; }
    int forPeer(const QHostAddress &address) const { return m_perPeer.value(peerKey(address)); }
    int forKey(const QString &key) const { return m_perPeer.value(key); }
    bool full() const { return m_total >= m_maxTotal; }
    // The peer holding the most connections (empty when none is open).
    QString heaviestPeer() const;

    // Takes a slot for the peer; false when the service is at its cap.
    bool tryAcquire(const QHostAddress &address);
    void release(const QHostAddress &address);

private:
    int m_maxTotal = 1024;
    int m_total = 0;
    QHash<QString, int> m_perPeer;
};

// Bytes of request bodies being received, across all connections. A body
// is reserved whole from its Content-Length before any of it is read.
class BodyBudget
{
public:
    explicit BodyBudget(qint64 maxBytes)
        : m_max(maxBytes)
    {
    }

    bool tryReserve(qint64 bytes);
    void release(qint64 bytes) { m_used -= bytes; }
    qint64 used() const { return m_used; }
    qint64 max() const { return m_max; }

private:
    qint64 m_max = 0;
    qint64 m_used = 0;
};
