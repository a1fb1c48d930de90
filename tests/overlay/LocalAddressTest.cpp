// The browser-source address offered by the designer.
#include "overlay/LocalAddress.h"

#include <gtest/gtest.h>

using namespace jukora::overlay;

TEST(LocalAddress, PicksTheFirstWiredOrWirelessAddress)
{
    const auto up = [](const char *name, const char *address, bool loopback = false, bool isUp = true) {
        // The struct takes isUp before loopback, the reverse of the lambda's parameters; both are
        // bool, so a swap would compile unnoticed.
        return InterfaceAddress {QString::fromLatin1(name), QString::fromLatin1(address), isUp, loopback};
    };
    const struct {
        const char *what;
        QList<InterfaceAddress> list;
        std::optional<QString> expected;
    } cases[] = {
        {"loopback and tunnel only", {up("lo", "127.0.0.1", true), up("utun0", "10.8.0.2")}, std::nullopt},
        {"en0 before en1", {up("en0", "192.168.1.20"), up("en1", "10.0.0.5")}, QStringLiteral("192.168.1.20")},
        {"0.0.0.0 skipped", {up("en0", "0.0.0.0"), up("en1", "10.0.0.5")}, QStringLiteral("10.0.0.5")},
        {"Linux names", {up("lo", "127.0.0.1", true), up("docker0", "172.17.0.1"), up("enp3s0", "192.168.0.7")},
         QStringLiteral("192.168.0.7")},
        {"wireless", {up("virbr0", "192.168.122.1"), up("wlp2s0", "192.168.178.30")}, QStringLiteral("192.168.178.30")},
        {"eth0", {up("eth0", "10.1.2.3")}, QStringLiteral("10.1.2.3")},
        {"down interface skipped", {up("eth0", "10.1.2.3", false, false), up("eth1", "10.1.2.4")},
         QStringLiteral("10.1.2.4")},
        {"other name as a last resort", {up("lo", "127.0.0.1", true), up("bond0", "10.9.9.9")}, QStringLiteral("10.9.9.9")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pickLocalIPv4Address(c.list), c.expected) << c.what;
}
