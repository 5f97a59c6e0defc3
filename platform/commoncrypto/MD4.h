#pragma once

// MD4 (RFC 1320), which NTLM still hashes passwords with. OpenSSL 3 keeps it in its legacy
// provider only; that provider is loaded into a library context of its own, so the process-wide
// default context (and everything else that uses OpenSSL) stays as it is.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace cc {

inline constexpr size_t kMD4DigestLength = 16;
using MD4Digest = std::array<uint8_t, kMD4DigestLength>;

/// The MD4 of the bytes; none when the crypto library offers no MD4 (its legacy provider is
/// missing).
std::optional<MD4Digest> md4(std::span<const uint8_t> bytes);
/// The MD4 of a text's bytes.
std::optional<MD4Digest> md4(std::string_view text);

} // namespace cc
