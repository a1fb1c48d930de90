#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace jukora::overlay {

// One IPv4 address of a network interface, as the system lists them.
struct InterfaceAddress {
    QString interfaceName;
    QString address;   // dotted decimal
    bool up = true;
    bool loopback = false;
};

// The address to offer as the browser-source address: the first usable IPv4
// address of a wired or wireless interface (Linux names such as eth0, enp3s0,
// eno1, wlan0, wlp2s0, and en0 on other systems), else of any other interface
// that is up and not a loopback or a container or tunnel bridge; nothing when
// none qualifies.
std::optional<QString> pickLocalIPv4Address(const QList<InterfaceAddress> &addresses);
// The same over this machine's interfaces (getifaddrs).
std::optional<QString> localIPv4Address();

} // namespace jukora::overlay
