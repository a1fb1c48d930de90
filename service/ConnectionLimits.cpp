#include "ConnectionLimits.h"

QString ConnectionLimits::peerKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps IPv4-mapped IPv6
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

QString ConnectionLimits::heaviestPeer() const
{
    QString heaviest;
    int most = 0;
    for (auto it = m_perPeer.cbegin(); it != m_perPeer.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < heaviest)) {
            most = it.value();
            heaviest = it.key();
        }
    }
    return heaviest;
}

bool ConnectionLimits::tryAcquire(const QHostAddress &address)
{
    if (m_total >= m_maxTotal)
        return false;
    ++m_perPeer[peerKey(address)];
    ++m_total;
    return true;
}

void ConnectionLimits::release(const QHostAddress &address)
{
    const QString key = peerKey(address);
    auto it = m_perPeer.find(key);
    if (it == m_perPeer.end())
        return;
    if (--it.value() <= 0)
        m_perPeer.erase(it);
    --m_total;
}

bool BodyBudget::tryReserve(qint64 bytes)
{
    if (bytes < 0 || bytes > m_max - m_used)
        return false;
    m_used += bytes;
    return true;
}
