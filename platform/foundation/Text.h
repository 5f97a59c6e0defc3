#pragma once

// Text helpers. Strings are UTF-8 std::string throughout the system; these give what the app's
// logic reads from texts the way the platform's string class does: lengths, indexes and ranges in
// UTF-16 units, trimming, case mapping, numeric comparison, percent escapes and leading numbers.
//
// Texts that are not valid UTF-8 are never refused by the measuring and converting helpers:
// each byte that does not belong to a well-formed sequence counts as one UTF-16 unit and
// converts to U+FFFD, so lengths, offsets and conversions always agree with one another.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

/// A span of UTF-16 units in a text (the platform's range: a location and a length).
struct Range {
    size_t location = 0;
    size_t length = 0;

    /// One past the last unit of the range.
    size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

/// The location the platform reports when nothing was found (its largest signed integer).
inline constexpr size_t kNotFound = static_cast<size_t>(INT64_MAX);

} // namespace ns

namespace ns::text {

// MARK: UTF-16 measures

/// Number of UTF-16 units of the text: one per character of the Basic Multilingual Plane, two
/// for a character beyond it.
size_t utf16Length(std::string_view text);
/// Byte offset in the text of the UTF-16 index. An index inside a surrogate pair gives the
/// offset of that character (a character is never split); an index past the end gives the size.
size_t utf8Offset(std::string_view text, size_t utf16Index);
/// UTF-16 index of the byte offset. An offset inside a multi-byte character gives that
/// character's index; an offset past the end gives utf16Length().
size_t utf16Index(std::string_view text, size_t utf8Offset);
/// The text's part covered by a UTF-16 range; a boundary inside a surrogate pair moves to the
/// start of that character. Throws ns::Exception "NSRangeException" when the range goes past
/// the end, as the platform's substring does.
std::string substring(std::string_view text, Range utf16Range);

// MARK: Conversions

/// The text as UTF-16; bytes that are not well-formed UTF-8 become U+FFFD.
std::u16string toUTF16(std::string_view text);
/// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUTF16(std::u16string_view text);
/// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF, no truncated sequences).
bool isValidUTF8(std::string_view text);

// MARK: Trimming

/// The text without leading and trailing blanks and tabs (the platform's white-space set: tab
/// and the Unicode space separators such as U+00A0 and U+3000); line ends are kept.
std::string trimWhitespace(std::string_view text);
/// The text without leading and trailing white space and line ends (also U+000A to U+000D,
/// U+0085, U+2028 and U+2029).
std::string trimWhitespaceAndNewlines(std::string_view text);

// MARK: Case

/// Unicode upper-case mapping, independent of the user's language ("straße" → "STRASSE").
std::string uppercase(std::string_view text);
/// Unicode lower-case mapping, independent of the user's language.
std::string lowercase(std::string_view text);
/// ASCII lower-case mapping, every other byte kept: for names that compare ASCII-insensitively
/// (URL schemes, host names, file extensions, markup tags).
std::string asciiLowercase(std::string_view text);
/// Compares two texts ignoring case (Unicode case folding), in code-point order.
std::weak_ordering compareCaseInsensitive(std::string_view first, std::string_view second);

// MARK: Numeric comparison

/// The platform's numeric comparison: texts compare character by character (code-point order),
/// except that runs of decimal digits in both compare by their numeric value, so "2.10" sorts
/// after "2.9" and "2.0" equals "2.00"; a text that is a prefix of the other sorts first.
std::weak_ordering compareNumeric(std::string_view first, std::string_view second);

// MARK: Percent escapes

/// The platform's percent-escaping of a text for a URL: every character that may not stand in a
/// URL, and each character of `alsoEscape`, becomes "%" and two upper-case hexadecimal digits
/// per UTF-8 byte; characters of `leaveUnescaped` always stay as they are (it wins over
/// `alsoEscape`). The characters that may stand in a URL are the ASCII letters and digits and
/// !$&'()*+,-./:;=?@_~ (so "#", "%", "[", "]", space, controls and non-ASCII are escaped).
std::string addPercentEscapes(std::string_view text, std::string_view leaveUnescaped = {},
                              std::string_view alsoEscape = {});
/// Whether a character may stand in a URL as it is (what addPercentEscapes leaves alone).
bool isURLLegalCharacter(char32_t codePoint);
/// Replaces every "%" and two hexadecimal digits by the byte they name. None when a "%" is not
/// followed by two hexadecimal digits or the bytes are not valid UTF-8.
std::optional<std::string> removePercentEscapes(std::string_view text);

// MARK: Leading numbers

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

/// The value of one hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

} // namespace ns::text
