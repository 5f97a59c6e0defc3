#pragma once

// Text encodings by the platform's numbers (4 is UTF-8, 5 is ISO Latin-1), their IANA charset
// names, and conversions between UTF-8 text and bytes in an encoding through ICU's converters:
// strict (no result when a byte sequence or a character does not fit) or lossy (U+FFFD for
// undecodable bytes, "?" for characters the encoding cannot write). Also percent escaping byte by
// byte in an encoding, for form bodies and query texts written in something other than UTF-8.
// Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Data;

/// The platform's string-encoding numbers.
using StringEncoding = uint64_t;

inline constexpr StringEncoding kASCIIStringEncoding = 1;
inline constexpr StringEncoding kJapaneseEUCStringEncoding = 3;
inline constexpr StringEncoding kUTF8StringEncoding = 4;
inline constexpr StringEncoding kISOLatin1StringEncoding = 5;
inline constexpr StringEncoding kShiftJISStringEncoding = 8;
inline constexpr StringEncoding kISOLatin2StringEncoding = 9;
/// UTF-16; written with a byte-order mark, read by its mark (big-endian without one).
inline constexpr StringEncoding kUnicodeStringEncoding = 10;
inline constexpr StringEncoding kWindowsCP1251StringEncoding = 11;
inline constexpr StringEncoding kWindowsCP1252StringEncoding = 12;
inline constexpr StringEncoding kWindowsCP1253StringEncoding = 13;
inline constexpr StringEncoding kWindowsCP1254StringEncoding = 14;
inline constexpr StringEncoding kWindowsCP1250StringEncoding = 15;
inline constexpr StringEncoding kISO2022JPStringEncoding = 21;
inline constexpr StringEncoding kMacOSRomanStringEncoding = 30;
inline constexpr StringEncoding kUTF16BigEndianStringEncoding = 0x90000100;
inline constexpr StringEncoding kUTF16LittleEndianStringEncoding = 0x94000100;
inline constexpr StringEncoding kUTF32StringEncoding = 0x8c000100;
inline constexpr StringEncoding kUTF32BigEndianStringEncoding = 0x98000100;
inline constexpr StringEncoding kUTF32LittleEndianStringEncoding = 0x9c000100;
/// Encodings the platform numbers through its Core Foundation values (0x80000000 plus those).
inline constexpr StringEncoding kGB18030StringEncoding = 0x80000632;
inline constexpr StringEncoding kGBKStringEncoding = 0x80000631;
inline constexpr StringEncoding kEUCCNStringEncoding = 0x80000930;
inline constexpr StringEncoding kBig5StringEncoding = 0x80000A03;
inline constexpr StringEncoding kEUCKRStringEncoding = 0x80000940;
inline constexpr StringEncoding kKOI8RStringEncoding = 0x80000A02;
inline constexpr StringEncoding kISOLatin9StringEncoding = 0x8000020F;

/// Whether a conversion refuses what does not fit or replaces it.
enum class Conversion { Strict, Lossy };

} // namespace ns

namespace ns::text {

/// The encoding an IANA charset name stands for ("utf-8", "ISO-8859-1", also aliases such as
/// "latin1"), compared without case; none for a name the platform does not know, and for a text
/// that is no charset name at all (quoted, or holding spaces).
std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name);
/// The IANA charset name of an encoding in lower case ("utf-8"), or none for an unknown number.
std::optional<std::string> IANACharsetNameOfEncoding(StringEncoding encoding);
/// Whether the platform can convert text in `encoding`.
bool isKnownEncoding(StringEncoding encoding);

/// Bytes in `encoding` as UTF-8 text. Strict: none when the bytes are not valid in it. Lossy:
/// every undecodable sequence becomes U+FFFD. None for an unknown encoding.
std::optional<std::string> decode(std::string_view bytes, StringEncoding encoding,
                                  Conversion conversion = Conversion::Strict);
std::optional<std::string> decode(const Data& bytes, StringEncoding encoding,
                                  Conversion conversion = Conversion::Strict);
/// UTF-8 text as bytes in `encoding`. Strict: none when a character cannot be written (or the
/// text is not valid UTF-8). Lossy: such characters become "?" (U+FFFD for UTF encodings).
std::optional<Data> encode(std::string_view text, StringEncoding encoding,
                           Conversion conversion = Conversion::Strict);

/// The platform's percent escaping in `encoding`: every character that may not stand in a URL,
/// and each character of `alsoEscape`, becomes "%" and two upper-case hexadecimal digits per
/// byte of that character in the encoding; characters of `leaveUnescaped` stay. None when a
/// character to escape cannot be written in the encoding.
std::optional<std::string> addPercentEscapes(std::string_view text, StringEncoding encoding,
                                             std::string_view leaveUnescaped = {},
                                             std::string_view alsoEscape = {});

} // namespace ns::text
