#pragma once

// Message digests of the platform's crypto library: MD5 (passwords, file names, identifiers) and
// SHA-1, as raw bytes or as hexadecimal text. Digests of texts are of their UTF-8 bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Data.h"

namespace cc {

inline constexpr size_t kMD5DigestLength = 16;
inline constexpr size_t kSHA1DigestLength = 20;
using MD5Digest = std::array<uint8_t, kMD5DigestLength>;
using SHA1Digest = std::array<uint8_t, kSHA1DigestLength>;

enum class HexCase : uint8_t { Lower, Upper };

/// The bytes as two hexadecimal digits each ("%02x" or "%02X" per byte).
std::string hexString(std::span<const uint8_t> bytes, HexCase hexCase = HexCase::Lower);

MD5Digest md5(std::span<const uint8_t> bytes);
MD5Digest md5(std::string_view text);
inline MD5Digest md5(const ns::Data& data)
{
    return md5(data.span());
}
/// The MD5 as 32 hexadecimal digits: md5Hex("abc") is "900150983cd24fb0d6963f7d28e17f72".
std::string md5Hex(std::span<const uint8_t> bytes, HexCase hexCase = HexCase::Lower);
std::string md5Hex(std::string_view text, HexCase hexCase = HexCase::Lower);
inline std::string md5Hex(const ns::Data& data, HexCase hexCase = HexCase::Lower)
{
    return md5Hex(data.span(), hexCase);
}

SHA1Digest sha1(std::span<const uint8_t> bytes);
SHA1Digest sha1(std::string_view text);
inline SHA1Digest sha1(const ns::Data& data)
{
    return sha1(data.span());
}
/// The SHA-1 as 40 hexadecimal digits.
std::string sha1Hex(std::span<const uint8_t> bytes, HexCase hexCase = HexCase::Lower);
std::string sha1Hex(std::string_view text, HexCase hexCase = HexCase::Lower);
inline std::string sha1Hex(const ns::Data& data, HexCase hexCase = HexCase::Lower)
{
    return sha1Hex(data.span(), hexCase);
}

} // namespace cc
