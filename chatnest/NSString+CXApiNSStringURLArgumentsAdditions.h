#pragma once

// Percent-escaping of texts for the Chatnest URLs: arguments escaped strictly or only where a
// URL cannot hold the character, and the two ways back.

#include <optional>
#include <string>
#include <string_view>

namespace cxapinsstringurlargumentsadditions {

/// Every character but ASCII letters, digits, "-", "_", "." and "~" escaped (UTF-8).
std::string cxApi_stringByEscapingForURLArgument(std::string_view text);
/// Only the characters a URL cannot hold escaped; ";/?:@=&$-_.+!*'(),%" stay.
std::string cxApi_stringByEscapingForURLArgumentOnly(std::string_view text);
/// "+" becomes " ", then percent escapes are decoded; none when they are not UTF-8.
std::optional<std::string> cxApi_stringByUnescapingFromURLArgument(std::string_view text);
/// "+" becomes " ", a backslash before "x" or "X" becomes "%", then percent escapes are decoded
/// ("\x41" is "A"); none when they are not UTF-8.
std::optional<std::string> cxApi_stringByEncodeByJsonAndUrlEncode(std::string_view text);

} // namespace cxapinsstringurlargumentsadditions
