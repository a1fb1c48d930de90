#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace jukora::cdjlink {

// One entry of the system's interface address list, as getifaddrs gives it;
// CDJInterface::fromEntries() works on these so that tests can hand in lists.
struct CDJInterfaceEntry {
    enum class Family { ipv4, link, other };
    QString name;
    Family family = Family::other;
    bool up = false;
    bool loopback = false;
    QString address;  // ipv4: dotted form
    QString netmask;  // ipv4: dotted form, "0.0.0.0" when the entry has none
    QByteArray mac;   // link: the hardware address
};

// A usable IPv4 network interface.
struct CDJInterface {
    QString name;
    QString address;
    QString netmask;
    QByteArray mac;  // 6 bytes

    bool operator==(const CDJInterface &) const = default;

    // The usable interfaces in preference order (empty when they cannot be read).
    static QList<CDJInterface> all();
    // The same rules over a given address list: up, not loopback, with a
    // non-zero 6-byte hardware address; routable before link-local (169.254),
    // wired (eth*, en*) before wireless (wl*, wlan*, ath*) before the rest
    // (bridges, tunnels, containers), then by name in plain text order.
    static QList<CDJInterface> fromEntries(const QList<CDJInterfaceEntry> &entries);

    // The dotted parts of `address` that are numbers 0 to 255.
    QByteArray addressBytes() const;
    // address OR NOT netmask, or "255.255.255.255" when either is unreadable.
    QString broadcast() const;
    // True when `host` (dotted IPv4) lies in this interface's subnet.
    bool containsHost(const QString &host) const;
};

// The dotted parts of an IPv4 text that are numbers 0 to 255 (normally four).
QByteArray dottedBytes(const QString &text);

} // namespace jukora::cdjlink
