#pragma once

// Comparing texts the way people of a locale sort them, with ICU's collator for the locale:
// "é" sorts beside "e" and "Z" beside "z", unlike the code-point order of a plain compare. Lists
// shown to the user (country names and codes) and checksums over sorted keys use it. Safe from
// any thread.

#include <compare>
#include <optional>
#include <string_view>

#include "foundation/Locale.h"

namespace ns::text {

/// The platform's comparison options that collation honours.
enum class CompareOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,
    DiacriticInsensitive = 128,
};

constexpr CompareOptions operator|(CompareOptions a, CompareOptions b)
{
    return CompareOptions(unsigned(a) | unsigned(b));
}

/// Whether the set of options holds the option.
constexpr bool contains(CompareOptions options, CompareOptions option)
{
    return (unsigned(options) & unsigned(option)) != 0;
}

/// Compares two texts with the collator of `locale` (the current locale when none), ignoring
/// case and diacritics as the options say (compare:options:range:locale:).
std::weak_ordering compare(std::string_view first, std::string_view second, CompareOptions options,
                           const std::optional<Locale>& locale);
/// Compares with the current locale's collator (localizedCompare:).
std::weak_ordering localizedCompare(std::string_view first, std::string_view second);
/// Compares with the current locale's collator, ignoring case
/// (localizedCaseInsensitiveCompare:).
std::weak_ordering localizedCaseInsensitiveCompare(std::string_view first, std::string_view second);

} // namespace ns::text
