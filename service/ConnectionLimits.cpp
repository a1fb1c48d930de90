/*
 * Keeps connection counts per slot key along with the overall and venue totals. tryAcquire raises
 * them together and release lowers them together, so each successful acquire needs one release
 * with the same address and side.
 */
#include "ConnectionLimits.h"

#include <algorithm>

namespace {

const QString kVenueSuffix = QStringLiteral(" venue");

} // namespace

QString ConnectionLimits::peerKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps IPv4-mapped IPv6
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    // Clears the low 64 bits, so hosts of one network share a key: 2001:db8:1:2::9 and
    // 2001:db8:1:2:a::1 both become "2001:db8:1:2::/64".
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

QString ConnectionLimits::slotKey(const QHostAddress &address, bool venueSide)
{
    return venueSide ? peerKey(address) + kVenueSuffix : peerKey(address);
}

bool ConnectionLimits::isVenueKey(const QString &slotKey)
{
    return slotKey.endsWith(kVenueSuffix);
}

int ConnectionLimits::forPeer(const QHostAddress &address) const
{
    return m_perPeer.value(slotKey(address, false)) + m_perPeer.value(slotKey(address, true));
}

QString ConnectionLimits::heaviestPeer(bool venueOnly) const
{
    QString heaviest;
    int most = 0;
    for (auto it = m_perPeer.cbegin(); it != m_perPeer.cend(); ++it) {
        if (venueOnly && !isVenueKey(it.key()))
            continue;
        // Hash iteration order is unspecified; the tie-break on the key makes the result
        // repeatable.
        if (it.value() > most || (it.value() == most && it.key() < heaviest)) {
            most = it.value();
            heaviest = it.key();
        }
    }
    return heaviest;
}

bool ConnectionLimits::tryAcquire(const QHostAddress &address, bool venueSide)
{
    if (fullFor(venueSide))
        return false;
    ++m_perPeer[slotKey(address, venueSide)];
    ++m_total;
    if (venueSide)
        ++m_venueTotal;
    return true;
}

void ConnectionLimits::release(const QHostAddress &address, bool venueSide)
{
    auto it = m_perPeer.find(slotKey(address, venueSide));
    // A release without a matching slot leaves the totals untouched.
    if (it == m_perPeer.end())
        return;
    // Dropping keys at zero keeps the map to peers that have open connections.
    if (--it.value() <= 0)
        m_perPeer.erase(it);
    --m_total;
    if (venueSide)
        --m_venueTotal;
}
