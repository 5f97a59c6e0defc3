#pragma once

// The platform's string-encoding numbers that the HTTP client can write requests in, with their
// IANA charset names, and the conversion of UTF-8 text into them.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"

/// The platform's numbers for these encodings.
enum class NKStringEncoding : unsigned long {
    ASCII = 1,
    UTF8 = 4,
    ISOLatin1 = 5,
    /// UTF-16 with a byte-order mark.
    Unicode = 10,
};

namespace nk {

/// The IANA charset name of the encoding ("utf-8"), or none for a number this library does not
/// know.
std::optional<std::string> IANACharsetName(NKStringEncoding encoding);

/// The text (UTF-8) in the encoding; none when the encoding is unknown or cannot write one of
/// its characters.
std::optional<ns::Data> encodeText(std::string_view text, NKStringEncoding encoding);

} // namespace nk
