/*
 * Converts between socket addresses, numeric text and IPAddress values, which store the family
 * plus 16 bytes in network order. IPv4 uses the first 4 bytes. Each factory path ends in ipv4 or
 * ipv6, which start from zeroed bytes, so the unused 12 bytes of an IPv4 address stay zero and the
 * defaulted equality can compare whole arrays. The classification helpers read those bytes
 * directly.
 */
#include "systemconfiguration/IPAddress.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace sc {

std::optional<IPAddress> IPAddress::fromSockaddr(const sockaddr* address, socklen_t length)
{
    // Input too short even to hold the family field gives no address.
    if (!address || length < static_cast<socklen_t>(sizeof(sa_family_t)))
        return std::nullopt;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in in{};
        // The structure is copied rather than cast, so the caller's buffer need not be aligned for
        // sockaddr_in.
        std::memcpy(&in, address, sizeof in);
        std::array<uint8_t, 4> bytes{};
        std::memcpy(bytes.data(), &in.sin_addr, 4);
        return ipv4(bytes);
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &in6.sin6_addr, 16);
        return ipv6(bytes);
    }
    return std::nullopt;
}

std::optional<IPAddress> IPAddress::parse(std::string_view text)
{
    // inet_pton wants a terminated string; numeric addresses are short.
    if (text.empty() || text.size() > INET6_ADDRSTRLEN)
        return std::nullopt;
    std::string terminated(text);
    std::array<uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1)
        return ipv4({bytes[0], bytes[1], bytes[2], bytes[3]});
    if (::inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1)
        return ipv6(bytes);
    return std::nullopt;
}

IPAddress IPAddress::ipv4(std::array<uint8_t, 4> bytes)
{
    IPAddress address;
    address.m_family = Family::IPv4;
    std::copy(bytes.begin(), bytes.end(), address.m_bytes.begin());
    return address;
}

IPAddress IPAddress::ipv6(std::array<uint8_t, 16> bytes)
{
    IPAddress address;
    address.m_family = Family::IPv6;
    address.m_bytes = bytes;
    return address;
}

bool IPAddress::isLoopback() const
{
    // For IPv4, any 127.x.x.x counts; for IPv6, only the single address ::1 does.
    if (m_family == Family::IPv4)
        return m_bytes[0] == 127;
    static constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
    return m_bytes == kLoopback;
}

std::optional<IPAddress> IPAddress::mappedIPv4() const
{
    if (m_family != Family::IPv6)
        return std::nullopt;
    for (int i = 0; i < 10; ++i) {
        if (m_bytes[i] != 0)
            return std::nullopt;
    }
    if (m_bytes[10] != 0xff || m_bytes[11] != 0xff)
        return std::nullopt;
    return ipv4({m_bytes[12], m_bytes[13], m_bytes[14], m_bytes[15]});
}

bool IPAddress::matchesPrefix(const IPAddress& network, int prefixLength) const
{
    // Mixed families never match, nor do lengths outside 0..32 bits for IPv4 or 0..128 bits for
    // IPv6.
    if (m_family != network.m_family || prefixLength < 0 ||
        prefixLength > static_cast<int>(length()) * 8)
        return false;
    // For example, prefix 20 compares 2 whole bytes, then the top 4 bits of the third byte under
    // mask 0xf0.
    int wholeBytes = prefixLength / 8;
    if (!std::equal(m_bytes.begin(), m_bytes.begin() + wholeBytes, network.m_bytes.begin()))
        return false;
    int remainingBits = prefixLength % 8;
    // Prefix 0 compares nothing and matches any address of the family. A full-length prefix also
    // returns here, so the byte after an IPv6 address is never read.
    if (remainingBits == 0)
        return true;
    auto mask = static_cast<uint8_t>(0xff << (8 - remainingBits));
    return (m_bytes[wholeBytes] & mask) == (network.m_bytes[wholeBytes] & mask);
}

std::string IPAddress::toString() const
{
    // The buffer is sized for the longest IPv6 text and zeroed, so a failed inet_ntop yields an
    // empty string.
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(m_family == Family::IPv4 ? AF_INET : AF_INET6, m_bytes.data(), text, sizeof text);
    return text;
}

} // namespace sc
