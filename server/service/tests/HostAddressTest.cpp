// This machine's address for the examinees: the first interface that is up
// and not the loopback.
#include <gtest/gtest.h>

#include "server/service/HostAddress.h"

namespace vm {
namespace {

// Packs four octets with the first in the highest byte, so Ip(10, 0, 2, 15) is 0x0A00020F; the
// expected strings show the address printed from the high byte down.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

TEST(HostAddress, FirstUpNonLoopbackAddressInTheSystemsOrder) {
    const InterfaceAddress lo{"lo", Ip(127, 0, 0, 1), true, true};
    const InterfaceAddress down{"eth0", Ip(192, 168, 1, 5), false, false};
    const InterfaceAddress eth1{"eth1", Ip(10, 0, 2, 15), true, false};
    const InterfaceAddress wlan{"wlan0", Ip(192, 168, 0, 200), true, false};
    // A host-name style address on an ordinary interface is no better than lo.
    const InterfaceAddress hostName{"dummy0", Ip(127, 0, 1, 1), true, false};
    // Octets of 255 and 0 in mixed places check that each byte is printed on its own, with zeros
    // kept.
    const InterfaceAddress edges{"eth2", Ip(255, 0, 9, 0), true, false};
    struct Case {
        std::vector<InterfaceAddress> list;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{lo}, ""},
        {{lo, down}, ""},
        {{lo, hostName}, ""},
        {{lo, down, eth1, wlan}, "10.0.2.15"},
        {{wlan, eth1}, "192.168.0.200"},
        {{edges}, "255.0.9.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstReachableIPv4(c.list), c.expected) << c.list.size();
}

TEST(HostAddress, ThisMachineListsItsLoopbackAsSuchAndNeverOffersIt) {
    const auto list = ListIPv4Interfaces();
    bool sawLoopback = false;
    for (const auto& entry : list) {
        if (entry.address == Ip(127, 0, 0, 1)) {
            sawLoopback = true;
            EXPECT_TRUE(entry.loopback) << entry.interfaceName;
        }
    }
    EXPECT_TRUE(sawLoopback);
    const std::string mine = ThisMachineIPv4();
    // rfind from position 0 only tests for a 127. prefix, returning 0 just when the string starts
    // with it; an empty result also passes.
    EXPECT_NE(mine.rfind("127.", 0), 0u) << mine;
}

}  // namespace
}  // namespace vm
