#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "systemconfiguration/RouteTable.h"

using namespace sc;

namespace {

constexpr ReachabilityFlags kLocal =
    kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;
constexpr ReachabilityFlags kDirect = kReachabilityReachable | kReachabilityIsDirect;

IPAddress address(const char* text)
{
    auto parsed = IPAddress::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(IPAddress());
}

// /proc/net/route as a little-endian machine prints it: a default route through 192.168.1.1 on
// eth0, the 192.168.1.0/24 network on it, 10.0.0.0/8 through a gateway with two metrics, a
// more specific 10.1.0.0/16 direct on tun0, and a rejected 172.16.0.0/12.
constexpr const char* kIPv4Routes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "eth0\t0000000A\t0201A8C0\t0003\t0\t0\t50\t000000FF\t0\t0\t0\n"
    "eth1\t0000000A\t00000000\t0001\t0\t0\t20\t000000FF\t0\t0\t0\n"
    "tun0\t0000010A\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
    "eth0\t000010AC\t00000000\t0201\t0\t0\t0\t0000F0FF\t0\t0\t0\n";

// /proc/net/ipv6_route: a default route through fe80::1, the link-local network direct, and a
// rejected 2001:db8::/32.
constexpr const char* kIPv6Routes =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n"
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n"
    "20010db8000000000000000000000000 20 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000001 00000000 00200200 lo\n";

} // namespace

TEST(RouteTable, the_most_specific_route_decides_reachable_and_direct)
{
    auto table = RouteTable::parse(kIPv4Routes, kIPv6Routes, {address("192.168.1.20")});
    struct Case {
        const char* target;
        ReachabilityFlags flags;
    } cases[] = {
        {"8.8.8.8", kReachabilityReachable},      // default route, through a gateway
        {"0.0.0.0", kReachabilityReachable},      // the zero address: the default route
        {"192.168.1.7", kDirect},                 // the attached network
        {"10.9.9.9", kDirect},                    // of the two /8 routes the lower metric wins
        {"10.1.2.3", kDirect},                    // /16 beats /8
        {"172.16.5.5", kReachabilityReachable},   // the rejected route is ignored
        {"192.168.1.20", kLocal},                 // the machine's own address
        {"127.0.0.1", kLocal},                    // loopback needs no route
        {"127.3.4.5", kLocal},                    //
        {"::1", kLocal},                          //
        {"::ffff:192.168.1.7", kDirect},          // IPv4-mapped addresses are judged as IPv4
        {"fe80::abcd", kDirect},                  //
        {"2001:db8::5", kReachabilityReachable},  // rejected /32: the default route
        {"2a00:1450::1", kReachabilityReachable}, //
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.flagsForAddress(address(c.target)), c.flags) << c.target;
}

TEST(RouteTable, without_routes_only_the_machine_itself_is_reachable)
{
    auto table = RouteTable::parse("Iface\tDestination\n", "", {address("10.0.0.5")});
    EXPECT_EQ(table.flagsForAddress(address("0.0.0.0")), 0u);
    EXPECT_EQ(table.flagsForAddress(address("8.8.8.8")), 0u);
    EXPECT_EQ(table.flagsForAddress(address("10.0.0.5")), kLocal);
    EXPECT_EQ(table.flagsForAddress(address("127.0.0.1")), kLocal);
}

TEST(RouteTable, malformed_lines_are_skipped)
{
    auto table = RouteTable::parse("header\n"
                                   "eth0\tZZZZ\t00000000\t0001\t0\t0\t0\t00000000\n"
                                   "eth0\t00000000\n"
                                   "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n",
                                   "nonsense\n", {});
    ASSERT_EQ(table.routes().size(), 1u);
    EXPECT_EQ(table.flagsForAddress(address("10.2.3.4")), kDirect);
    EXPECT_EQ(table.flagsForAddress(address("8.8.8.8")), 0u);
}

TEST(RouteTable, the_machines_table_agrees_with_the_kernels_own_route_lookup)
{
    // Connecting a datagram socket sends nothing but makes the kernel choose a route: it fails
    // with "network unreachable" exactly when no route covers the address.
    auto table = RouteTable::current();
    for (const char* text : {"192.0.2.1", "198.51.100.7", "127.0.0.1"}) {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(9);
        ASSERT_EQ(::inet_pton(AF_INET, text, &target.sin_addr), 1);
        bool routed = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ||
                      errno != ENETUNREACH;
        ::close(fd);
        bool reachable = table.flagsForAddress(address(text)) & kReachabilityReachable;
        EXPECT_EQ(reachable, routed) << text;
    }
}

TEST(IPAddress, parses_and_writes_canonical_text_and_socket_addresses)
{
    EXPECT_EQ(address("10.1.2.3").toString(), "10.1.2.3");
    EXPECT_FALSE(IPAddress::parse("010.1.2.3")) << "no octal or padded parts";
    EXPECT_EQ(address("2001:0db8:0000::0001").toString(), "2001:db8::1");
    EXPECT_FALSE(IPAddress::parse("example.org"));
    EXPECT_FALSE(IPAddress::parse(""));

    sockaddr_in in{};
    in.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, "169.254.0.0", &in.sin_addr), 1);
    auto fromSocket = IPAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&in), sizeof in);
    ASSERT_TRUE(fromSocket);
    EXPECT_EQ(fromSocket->toString(), "169.254.0.0");
    EXPECT_FALSE(IPAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&in), sizeof in - 1));
    EXPECT_FALSE(IPAddress::fromSockaddr(nullptr, sizeof in));
    sockaddr local{};
    local.sa_family = AF_UNIX;
    EXPECT_FALSE(IPAddress::fromSockaddr(&local, sizeof local));
}
