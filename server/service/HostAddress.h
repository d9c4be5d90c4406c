// This machine's IPv4 address as the examinees type it into their login
// window: the first address of an interface that is up and is not the
// loopback. Resolving the host name is no use here: on many systems it gives
// 127.0.1.1, which no other machine can reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// One IPv4 address of a network interface, as the system lists them.
struct InterfaceAddress {
    std::string interfaceName;
    std::uint32_t address = 0;  // host byte order: first octet in the highest byte
    bool up = false;
    bool loopback = false;
};

// "a.b.c.d" of the first entry that is up, not a loopback interface and not
// in 127.0.0.0/8; empty when there is none.
std::string FirstReachableIPv4(const std::vector<InterfaceAddress>& interfaces);

// The IPv4 addresses of this machine's interfaces, in the system's order.
std::vector<InterfaceAddress> ListIPv4Interfaces();

// FirstReachableIPv4 of this machine; empty when there is none.
std::string ThisMachineIPv4();

}  // namespace vm
