#pragma once

// Text helpers. Strings are UTF-8 std::string throughout the system; these give what the app's
// logic reads from texts the way the platform's string class does.

#include <cstdint>
#include <string_view>

namespace ns::text {

/// The platform's integerValue: optional leading white space, an optional sign, then decimal
/// digits; stops at the first other character; saturates on overflow; 0 when no digits.
int64_t integerValue(std::string_view text);
/// integerValue() truncated to 32 bits (the platform's intValue), e.g. " 12abc" → 12.
int32_t intValue(std::string_view text);
/// The platform's doubleValue: leading white space, then the longest prefix that reads as a
/// decimal floating-point number; 0 when none.
double doubleValue(std::string_view text);
/// The platform's boolValue: true when, after white space, an optional sign and zeros, the
/// first character is "Y", "y", "T", "t" or a digit 1 to 9.
bool boolValue(std::string_view text);

} // namespace ns::text
