#pragma once

// A universally unique identifier: 16 bytes, new ones random (version 4). Its text is the
// platform's: 36 characters, upper-case hexadecimal in groups of 8, 4, 4, 4 and 12 joined by "-".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class UUID {
public:
    using Bytes = std::array<uint8_t, 16>;

    /// A new random UUID (version 4, from the system's secure random source).
    UUID();
    explicit UUID(const Bytes& bytes) : m_bytes(bytes) {}
    /// The UUID of a text in the 8-4-4-4-12 form, hexadecimal digits of either case; none for
    /// any other text.
    static std::optional<UUID> fromString(std::string_view text);

    /// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string UUIDString() const;
    const Bytes& bytes() const { return m_bytes; }

    bool operator==(const UUID&) const = default;

private:
    Bytes m_bytes{};
};

} // namespace ns
