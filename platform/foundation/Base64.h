#pragma once

// Base64 (RFC 4648, alphabet A–Z a–z 0–9 + /) as the platform's data class writes and reads it:
// one line, "=" padding unless asked otherwise. Decoding is strict by default: a character
// outside the alphabet (white space and line ends included) makes the whole text unreadable,
// unless the caller asks to skip such characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Data.h"

namespace ns::base64 {

enum class Padding : uint8_t {
    With,    // "YQ==": 4 characters for every started group of 3 bytes
    Without, // "YQ": the "=" characters left out
};

enum class UnknownCharacters : uint8_t {
    Reject, // any character outside the alphabet and the final padding: no result
    Skip,   // characters outside the alphabet are skipped (line breaks, blanks, anything)
};

/// The Base64 text of the bytes.
std::string encode(std::span<const uint8_t> bytes, Padding padding = Padding::With);
inline std::string encode(const Data& data, Padding padding = Padding::With)
{
    return encode(data.span(), padding);
}
/// The Base64 text of a text's bytes.
inline std::string encode(std::string_view text, Padding padding = Padding::With)
{
    return encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), padding);
}

/// The bytes of a Base64 text, padded or not. None when a character is outside the alphabet
/// (unless skipped), when "=" stands anywhere but at the end or in the wrong number, or when
/// the length leaves a single character in the last group. Bits left over in the last
/// character are ignored, as most writers leave them zero.
std::optional<Data> decode(std::string_view text,
                           UnknownCharacters unknown = UnknownCharacters::Reject);

} // namespace ns::base64
