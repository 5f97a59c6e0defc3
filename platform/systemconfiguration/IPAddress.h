#pragma once

// An IPv4 or IPv6 address, as the reachability targets and the route table compare them: made
// from a socket address or from its numeric text, and written back as canonical text
// ("192.168.1.1", "fe80::1"). Plain value; safe to copy between threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace sc {

class IPAddress {
public:
    enum class Family : uint8_t { IPv4, IPv6 };

    /// The address of an AF_INET or AF_INET6 socket address of at least its family's size;
    /// none for anything else.
    static std::optional<IPAddress> fromSockaddr(const sockaddr* address, socklen_t length);
    /// The address written as numeric text ("10.0.0.1", "::1"); none for any other text.
    static std::optional<IPAddress> parse(std::string_view text);
    static IPAddress ipv4(std::array<uint8_t, 4> bytes);
    static IPAddress ipv6(std::array<uint8_t, 16> bytes);

    Family family() const { return m_family; }
    /// The address bytes in network order: 4 for IPv4, 16 for IPv6.
    const uint8_t* bytes() const { return m_bytes.data(); }
    size_t length() const { return m_family == Family::IPv4 ? 4 : 16; }

    /// 127.0.0.0/8 or ::1.
    bool isLoopback() const;
    /// The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for; none otherwise.
    std::optional<IPAddress> mappedIPv4() const;
    /// Whether the first `prefixLength` bits equal those of `network` (same family only).
    bool matchesPrefix(const IPAddress& network, int prefixLength) const;

    /// Canonical numeric text.
    std::string toString() const;

    bool operator==(const IPAddress&) const = default;

private:
    Family m_family = Family::IPv4;
    std::array<uint8_t, 16> m_bytes{};
};

} // namespace sc
