/*
 * Finds an IPv4 address under which other devices can be offered this computer. localIPv4Address()
 * turns the system's interface list into plain values, and pickLocalIPv4Address() chooses among
 * them without any system call, so the choice can be tried with made-up lists.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace jukora::overlay {

namespace {

// Matches prefixes only: wlp2s0 passes through "wl", while wwan0 does not and is left to the
// second pass.
bool isPhysicalName(const QString &name)
{
    return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth"))
        || name.startsWith(QLatin1String("wl"));
}

// Consulted only in the second pass. The hyphen in "br-" matters: br-1a2b is excluded, a bridge
// named br0 is not.
bool isVirtualName(const QString &name)
{
    static const char *const prefixes[] = {"lo", "docker", "veth", "br-", "virbr", "tun", "tap", "utun", "vmnet",
                                           "vboxnet", "zt", "tailscale", "wg"};
    for (const char *prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool usable(const InterfaceAddress &a)
{
    return a.up && !a.loopback && !a.address.isEmpty() && a.address != QLatin1String("0.0.0.0")
        && !a.address.startsWith(QLatin1String("127."));
}

} // namespace

std::optional<QString> pickLocalIPv4Address(const QList<InterfaceAddress> &addresses)
{
    // Two passes make the kind of interface count before list order: with ppp0 listed ahead of
    // eth0, eth0 is still chosen.
    for (const InterfaceAddress &a : addresses) {
        if (usable(a) && isPhysicalName(a.interfaceName))
            return a.address;
    }
    for (const InterfaceAddress &a : addresses) {
        if (usable(a) && !isVirtualName(a.interfaceName))
            return a.address;
    }
    return std::nullopt;
}

std::optional<QString> localIPv4Address()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    QList<InterfaceAddress> addresses;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so it is tested before the family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        addresses.append({QString::fromUtf8(entry->ifa_name), QString::fromLatin1(text),
                          (entry->ifa_flags & IFF_UP) != 0, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    // The entries were copied into QStrings above, so the system's list can go before the choice
    // is made.
    freeifaddrs(list);
    return pickLocalIPv4Address(addresses);
}

} // namespace jukora::overlay
