/*
 * Lists IPv4 interface entries through getifaddrs and formats the first usable one as dotted text;
 * keeping the choice apart from the listing lets it run on any list.
 */
#include "server/service/HostAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vm {

std::string FirstReachableIPv4(const std::vector<InterfaceAddress>& interfaces) {
    for (const InterfaceAddress& entry : interfaces) {
        if (!entry.up || entry.loopback || (entry.address >> 24) == 127) continue;
        const std::uint32_t a = entry.address;
        return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
               std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
    }
    return {};
}

std::vector<InterfaceAddress> ListIPv4Interfaces() {
    std::vector<InterfaceAddress> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // ntohl puts the first octet in the highest byte, the order FirstReachableIPv4 shifts out.
        list.push_back({entry->ifa_name ? entry->ifa_name : "", ntohl(in->sin_addr.s_addr),
                        (entry->ifa_flags & IFF_UP) != 0, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(all);
    return list;
}

std::string ThisMachineIPv4() { return FirstReachableIPv4(ListIPv4Interfaces()); }

}  // namespace vm
