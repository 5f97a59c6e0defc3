#pragma once

// The machine's IP routes and interface addresses, and the reachability flags they give an
// address: loopback and the machine's own addresses are reachable, local and direct; any other
// address is reachable when a route covers it (the most specific one wins), and direct when that
// route needs no gateway. Read from the kernel (/proc/net/route, /proc/net/ipv6_route and the
// interface list); tests build tables from fixture texts. Plain value; safe to copy.

#include <string_view>
#include <vector>

#include "systemconfiguration/IPAddress.h"
#include "systemconfiguration/ReachabilityFlags.h"

namespace sc {

class RouteTable {
public:
    struct Route {
        IPAddress destination;
        int prefixLength = 0;
        bool viaGateway = false;
        uint32_t metric = 0;
    };

    /// The machine's table now. Files that cannot be read count as no routes.
    static RouteTable current();
    /// A table from the texts of the kernel's two route files (in their own formats, header line
    /// included for IPv4) and the machine's addresses.
    static RouteTable parse(std::string_view ipv4Routes, std::string_view ipv6Routes,
                            std::vector<IPAddress> localAddresses);

    /// The flags of the path to `address`.
    ReachabilityFlags flagsForAddress(const IPAddress& address) const;

    const std::vector<Route>& routes() const { return m_routes; }
    const std::vector<IPAddress>& localAddresses() const { return m_localAddresses; }

private:
    std::vector<Route> m_routes;
    std::vector<IPAddress> m_localAddresses;
};

} // namespace sc
