/*
 * Finds the IPv4 interfaces usable for the link and does the address arithmetic on them. The
 * system's list is first copied into plain entries, which fromEntries then filters, joins with
 * their hardware addresses and sorts by preference, without touching the system. Broadcast and
 * host checks work on the dotted texts, split into bytes by dottedBytes.
 */
#include "CDJInterface.h"

#include <QHash>

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace jukora::cdjlink {

namespace {

QString dottedText(const sockaddr *sa)
{
    if (!sa || sa->sa_family != AF_INET)
        return QStringLiteral("0.0.0.0");
    char text[INET_ADDRSTRLEN] = {};
    const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
        return QStringLiteral("0.0.0.0");
    return QString::fromLatin1(text);
}

// Wired first, then wireless, then bridges, tunnels and container links.
int interfaceKindRank(const QString &name)
{
    // For example, "eth0" and "enp3s0" rank 0, "wlan0" ranks 1 and "docker0" ranks 2.
    if (name.startsWith(QLatin1String("eth")) || name.startsWith(QLatin1String("en")))
        return 0;
    if (name.startsWith(QLatin1String("wl")) || name.startsWith(QLatin1String("ath")))
        return 1;
    return 2;
}

} // namespace

// Invalid parts are left out rather than reported, so callers must check for exactly 4 bytes: a
// text with one bad part out of four gives 3.
QByteArray dottedBytes(const QString &text)
{
    QByteArray out;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        if (ok && value <= 255 && !part.isEmpty() && !part.startsWith(QLatin1Char('+')))
            out.append(char(value));
    }
    return out;
}

QList<CDJInterface> CDJInterface::all()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return {};
    QList<CDJInterfaceEntry> entries;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (!it->ifa_addr || !it->ifa_name)
            continue;
        CDJInterfaceEntry e;
        e.name = QString::fromUtf8(it->ifa_name);
        e.up = it->ifa_flags & IFF_UP;
        e.loopback = it->ifa_flags & IFF_LOOPBACK;
        if (it->ifa_addr->sa_family == AF_INET) {
            e.family = CDJInterfaceEntry::Family::ipv4;
            e.address = dottedText(it->ifa_addr);
            e.netmask = dottedText(it->ifa_netmask);
        } else if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto *ll = reinterpret_cast<const sockaddr_ll *>(it->ifa_addr);
            e.family = CDJInterfaceEntry::Family::link;
            // A hardware address longer than the structure's array would be read past its end, so
            // such an entry keeps an empty mac and is ignored later.
            if (ll->sll_halen <= sizeof ll->sll_addr)
                e.mac = QByteArray(reinterpret_cast<const char *>(ll->sll_addr), ll->sll_halen);
        } else {
            continue;
        }
        entries.append(e);
    }
    // The entries hold copies of the texts and bytes, so the system's list can go before they are
    // used.
    freeifaddrs(list);
    return fromEntries(entries);
}

QList<CDJInterface> CDJInterface::fromEntries(const QList<CDJInterfaceEntry> &entries)
{
    // An interface's hardware address and its IPv4 addresses are separate entries in any order, so
    // the first pass collects both and the second joins them by name.
    QHash<QString, QByteArray> macs;
    QList<CDJInterface> candidates;
    for (const CDJInterfaceEntry &e : entries) {
        if (e.family == CDJInterfaceEntry::Family::ipv4 && e.up && !e.loopback)
            candidates.append({e.name, e.address, e.netmask.isEmpty() ? QStringLiteral("0.0.0.0") : e.netmask, {}});
        else if (e.family == CDJInterfaceEntry::Family::link && e.mac.size() == 6)
            macs.insert(e.name, e.mac);
    }
    QList<CDJInterface> result;
    for (CDJInterface c : candidates) {
        const QByteArray mac = macs.value(c.name);
        // An interface without a 6-byte hardware address, or with an all-zero one, is left out, as
        // happens with many tunnels.
        if (mac.size() != 6 || mac == QByteArray(6, '\0'))
            continue;
        c.mac = mac;
        result.append(c);
    }
    // Link-local addresses come last whatever the interface kind, so a wireless interface with a
    // regular address precedes a wired one with a 169.254 address. Kind and then name decide the
    // rest, and the stable sort keeps several addresses of one interface in their listed order.
    std::stable_sort(result.begin(), result.end(), [](const CDJInterface &a, const CDJInterface &b) {
        const bool aLinkLocal = a.address.startsWith(QLatin1String("169.254"));
        const bool bLinkLocal = b.address.startsWith(QLatin1String("169.254"));
        if (aLinkLocal != bLinkLocal)
            return !aLinkLocal;
        const int aRank = interfaceKindRank(a.name);
        const int bRank = interfaceKindRank(b.name);
        if (aRank != bRank)
            return aRank < bRank;
        return a.name < b.name;
    });
    return result;
}

QByteArray CDJInterface::addressBytes() const
{
    return dottedBytes(address);
}

QString CDJInterface::broadcast() const
{
    const QByteArray a = dottedBytes(address);
    const QByteArray m = dottedBytes(netmask);
    if (a.size() != 4 || m.size() != 4)
        return QStringLiteral("255.255.255.255");
    QStringList parts;
    // Sets all host bits: byte 20 with mask 240 gives 20 | 15 = 31. The inner result is cast back
    // to a byte because ~ works on int and would set the upper bits too.
    for (int i = 0; i < 4; ++i)
        parts.append(QString::number(quint8(a.at(i)) | quint8(~quint8(m.at(i)))));
    return parts.join(QLatin1Char('.'));
}

bool CDJInterface::containsHost(const QString &host) const
{
    const QByteArray a = dottedBytes(address);
    const QByteArray m = dottedBytes(netmask);
    const QByteArray h = dottedBytes(host);
    if (a.size() != 4 || m.size() != 4 || h.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        // Compares only the bits covered by the mask: with mask 240 the bytes 20 and 30 both give
        // 16 and match, while 33 gives 32 and does not.
        if ((quint8(a.at(i)) & quint8(m.at(i))) != (quint8(h.at(i)) & quint8(m.at(i))))
            return false;
    }
    return true;
}

} // namespace jukora::cdjlink
