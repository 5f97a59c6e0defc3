/*
 * Builds a table of IPv4 and IPv6 routes plus the machine's interface addresses, and answers
 * reachability flags for an address from them. current() reads /proc/net/route,
 * /proc/net/ipv6_route and getifaddrs, then hands the texts to parse(); tests call parse()
 * directly with fixture texts. Lines that do not parse, routes not marked up and reject routes are
 * skipped. flagsForAddress checks loopback and local addresses first, then picks the matching
 * route with the longest prefix, with the lower metric breaking ties.
 */
#include "systemconfiguration/RouteTable.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

namespace sc {

namespace {

constexpr const char* kIPv4RoutesPath = "/proc/net/route";
constexpr const char* kIPv6RoutesPath = "/proc/net/ipv6_route";

std::string readFile(const char* path)
{
    std::ifstream stream(path);
    // A file that cannot be opened yields an empty string, which each parser reads as no routes.
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::optional<uint32_t> parseHex32(std::string_view text)
{
    uint32_t value = 0;
    // The whole field must be a number: "1A" parses, but "1Az", an empty field or a value above 32
    // bits does not, and the caller then skips the line.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<uint32_t> parseDecimal(std::string_view text)
{
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> fields(const std::string& line)
{
    std::istringstream stream(line);
    return std::vector<std::string>(std::istream_iterator<std::string>(stream),
                                    std::istream_iterator<std::string>());
}

// The kernel prints an IPv4 address as the hexadecimal of its 32-bit value in this machine's
// byte order, so the value's bytes in memory are the address in network order.
IPAddress ipv4FromKernelHex(uint32_t value)
{
    std::array<uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &value, 4);
    return IPAddress::ipv4(bytes);
}

// Example: mask "00FFFFFF" has 24 one bits, giving prefix length 24.
int prefixLengthOfMask(uint32_t kernelMask)
{
    // A contiguous mask has as many one bits as its prefix; byte order does not change the count.
    return __builtin_popcount(kernelMask);
}

// Lines of /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window
// IRTT, after one header line.
void parseIPv4(std::string_view text, std::vector<RouteTable::Route>& routes)
{
    std::istringstream stream{std::string(text)};
    std::string line;
    bool header = true;
    while (std::getline(stream, line)) {
        // The first line holds the column names.
        if (header) {
            header = false;
            continue;
        }
        auto columns = fields(line);
        // A short line or a malformed number skips only that line, never the whole table.
        if (columns.size() < 8)
            continue;
        auto destination = parseHex32(columns[1]);
        auto flags = parseHex32(columns[3]);
        auto metric = parseDecimal(columns[6]);
        auto mask = parseHex32(columns[7]);
        if (!destination || !flags || !metric || !mask)
            continue;
        // Only routes marked up count, and reject routes are left out, so neither can make an
        // address reachable.
        if (!(*flags & RTF_UP) || (*flags & RTF_REJECT))
            continue;
        // A gateway route later gives Reachable without IsDirect.
        routes.push_back({ipv4FromKernelHex(*destination), prefixLengthOfMask(*mask),
                          (*flags & RTF_GATEWAY) != 0, *metric});
    }
}

std::optional<IPAddress> ipv6FromHex(std::string_view text)
{
    // Exactly 32 hex digits, two per byte in address order, with no separators.
    if (text.size() != 32)
        return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) {
        auto [end, error] =
            std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2)
            return std::nullopt;
    }
    return IPAddress::ipv6(bytes);
}

// Lines of /proc/net/ipv6_route: destination, prefix length, source, source prefix length, next
// hop, metric, reference count, use count, flags, interface; numbers in hexadecimal.
void parseIPv6(std::string_view text, std::vector<RouteTable::Route>& routes)
{
    std::istringstream stream{std::string(text)};
    std::string line;
    while (std::getline(stream, line)) {
        auto columns = fields(line);
        // Unlike the IPv4 file, this one has no header line to skip.
        if (columns.size() < 10)
            continue;
        auto destination = ipv6FromHex(columns[0]);
        auto prefixLength = parseHex32(columns[1]);
        auto metric = parseHex32(columns[5]);
        auto flags = parseHex32(columns[8]);
        // A prefix length above 128 cannot fit an IPv6 address, so the line is skipped.
        if (!destination || !prefixLength || *prefixLength > 128 || !metric || !flags)
            continue;
        if (!(*flags & RTF_UP) || (*flags & RTF_REJECT))
            continue;
        routes.push_back(
            {*destination, static_cast<int>(*prefixLength), (*flags & RTF_GATEWAY) != 0, *metric});
    }
}

std::vector<IPAddress> interfaceAddresses()
{
    std::vector<IPAddress> addresses;
    ifaddrs* list = nullptr;
    // When the list cannot be read, the table has no local addresses; loopback is still recognised
    // by flagsForAddress.
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
            continue;
        // The sockaddr_in length is passed for every family except IPv6. Only entries that
        // IPAddress::fromSockaddr accepts are kept.
        socklen_t length =
            entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (auto address = IPAddress::fromSockaddr(entry->ifa_addr, length))
            addresses.push_back(*address);
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace

RouteTable RouteTable::current()
{
    return parse(readFile(kIPv4RoutesPath), readFile(kIPv6RoutesPath), interfaceAddresses());
}

RouteTable RouteTable::parse(std::string_view ipv4Routes, std::string_view ipv6Routes,
                             std::vector<IPAddress> localAddresses)
{
    RouteTable table;
    parseIPv4(ipv4Routes, table.m_routes);
    parseIPv6(ipv6Routes, table.m_routes);
    table.m_localAddresses = std::move(localAddresses);
    return table;
}

ReachabilityFlags RouteTable::flagsForAddress(const IPAddress& target) const
{
    // An address for which mappedIPv4 yields an IPv4 form is judged as that IPv4 address.
    IPAddress address = target.mappedIPv4().value_or(target);
    constexpr ReachabilityFlags kLocal =
        kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;
    if (address.isLoopback())
        return kLocal;
    for (const auto& local : m_localAddresses) {
        if (local == address)
            return kLocal;
    }
    const Route* best = nullptr;
    for (const auto& route : m_routes) {
        if (!address.matchesPrefix(route.destination, route.prefixLength))
            continue;
        if (!best || route.prefixLength > best->prefixLength ||
            (route.prefixLength == best->prefixLength && route.metric < best->metric))
            best = &route;
    }
    // With no covering route the address gets no flags at all.
    if (!best)
        return 0;
    return kReachabilityReachable | (best->viaGateway ? 0 : kReachabilityIsDirect);
}

} // namespace sc
