#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

class QTcpSocket;

// Counts the open connections of the service in total and per peer: plain
// HTTP, live channel sockets and the handshakes between the two, each from
// its accept until its socket closes. A peer is one IPv4 address or one
// IPv6 /64 (what one host, one household or one venue's router holds),
// counted apart on the venue side and on loopback (the DJ's machine).
// There is no cap per peer: a whole venue may sit behind one address. The
// service shares the slots fairly when they run out (Service::makeRoomFor).
// The venue side never holds more than its own cap, so a share of the slots
// stays for the DJ's machine whatever the phones do.
class ConnectionLimits
{
public:
    explicit ConnectionLimits(int maxTotal)
        : m_maxTotal(maxTotal)
        , m_maxVenue(maxTotal)
    {
    }

    static QString peerKey(const QHostAddress &address);
    // The key a connection is counted under: its peer, on its side.
    static QString slotKey(const QHostAddress &address, bool venueSide);
    static bool isVenueKey(const QString &slotKey);

    void setMaxTotal(int maxTotal) { m_maxTotal = maxTotal; }
    // The most the venue side may hold (the rest stays for loopback).
    void setMaxVenue(int maxVenue) { m_maxVenue = maxVenue; }
    int maxTotal() const { return m_maxTotal; }
    int maxVenue() const { return m_maxVenue; }
    int total() const { return m_total; }
    int venueTotal() const { return m_venueTotal; }
    // Both sides together.
    int forPeer(const QHostAddress &address) const;
    int forKey(const QString &slotKey) const { return m_perPeer.value(slotKey); }
    bool full() const { return m_total >= m_maxTotal; }
    // Whether a newcomer of this side finds no free slot.
    bool fullFor(bool venueSide) const { return full() || (venueSide && m_venueTotal >= m_maxVenue); }
    // The slot key holding the most connections, of the venue side only or
    // of both (empty when none is open). Ties go to the smallest key.
    QString heaviestPeer(bool venueOnly = false) const;

    // Takes a slot for the peer; false when its side is at its cap.
    bool tryAcquire(const QHostAddress &address, bool venueSide = false);
    void release(const QHostAddress &address, bool venueSide = false);

private:
    int m_maxTotal = 1024;
    int m_maxVenue = 1024;
    int m_total = 0;
    int m_venueTotal = 0;
    QHash<QString, int> m_perPeer;
};
