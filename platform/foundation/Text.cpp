/*
 * Implements UTF-8 text helpers around one lenient decoder, decodeAt, which reads a well-formed
 * sequence or else a single byte as U+FFFD. The UTF-16 measures, substring, the conversions,
 * trimming and percent-escaping all step through texts with it, so their counts agree. Case
 * mapping and case-insensitive comparison take an ASCII path when they can and hand other texts to
 * ICU. Numeric comparison, percent-unescaping and the leading-number readers work byte by byte on
 * ASCII digits, signs and blanks, with no locale.
 */
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "foundation/Exception.h"

namespace ns::text {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns the index of the first non-blank byte, or the size when the text is empty or all blanks.
size_t skipBlanks(std::string_view text)
{
    size_t index = 0;
    while (index < text.size() && isBlank(text[index]))
        ++index;
    return index;
}

// One character read from UTF-8. A byte that does not start a well-formed sequence reads as
// U+FFFD with length 1, so every walk over a text advances and all measures agree.
struct Decoded {
    char32_t codePoint;
    uint8_t length;
    bool valid;
};

// Reads the character that starts at index, which must be below the text's size. Example: E2 82 AC
// gives U+20AC with length 3. E0 80 80 fails at its second byte (below A0, so overlong) and gives
// U+FFFD with length 1, so the next read starts at the first 80.
Decoded decodeAt(std::string_view text, size_t index)
{
    auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    uint8_t lead = byte(index);
    if (lead < 0x80)
        return {lead, 1, true};
    constexpr Decoded invalid{kReplacementCharacter, 1, false};
    size_t length;
    char32_t codePoint;
    // The second byte's bounds exclude overlong forms, surrogates and values past U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 to FF or a lone
    // continuation byte start nothing, so they all fall to the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        // E0 needs A0 or more, since lower would be overlong. ED allows at most 9F, since higher
        // would encode U+D800 to U+DFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        // F0 needs 90 or more, since lower would be overlong. F4 allows at most 8F, since higher
        // passes U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return invalid;
    }
    // A sequence cut off by the end of the text is invalid, so its lead and then each of its
    // continuation bytes read as U+FFFD in turn.
    if (text.size() - index < length)
        return invalid;
    uint8_t second = byte(index + 1);
    if (second < low || second > high)
        return invalid;
    codePoint = (codePoint << 6) | (second & 0x3F);
    for (size_t next = 2; next < length; ++next) {
        uint8_t continuation = byte(index + next);
        if ((continuation & 0xC0) != 0x80)
            return invalid;
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    return {codePoint, static_cast<uint8_t>(length), true};
}

size_t utf16Width(char32_t codePoint)
{
    return codePoint > 0xFFFF ? 2 : 1;
}

void appendUTF8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<uint8_t>(c) >= 0x80)
            return false;
    }
    return true;
}

// The platform's white-space set: tab and the space separators (general category Zs).
bool isWhitespace(char32_t codePoint)
{
    // Within ASCII only space and tab count, so line feed and the other controls survive
    // trimWhitespace.
    if (codePoint < 0x80)
        return codePoint == ' ' || codePoint == '\t';
    return u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

// White space and line ends: every separator category (Z*), U+000A to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint == ' ' || (codePoint >= '\t' && codePoint <= '\r');
    // U+0085 has the control category rather than a separator one, so it needs its own test.
    if (codePoint == 0x85)
        return true;
    int8_t type = u_charType(static_cast<UChar32>(codePoint));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Drops matching characters first from the front, then from the back. An invalid byte at either
// end stops the trim on that side. Example with isWhitespace: a space, then x, then a tab gives x.
template <typename Predicate> std::string trim(std::string_view text, Predicate matches)
{
    size_t begin = 0;
    while (begin < text.size()) {
        Decoded decoded = decodeAt(text, begin);
        if (!decoded.valid || !matches(decoded.codePoint))
            break;
        begin += decoded.length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last character (at most three continuation bytes).
        size_t lead = end - 1;
        // If the bytes before end are stray continuations, the decoded character does not end
        // exactly at end, and trimming stops rather than stepping into a bad sequence.
        while (lead > begin && end - lead < 4 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80)
            --lead;
        Decoded decoded = decodeAt(text, lead);
        if (!decoded.valid || lead + decoded.length != end || !matches(decoded.codePoint))
            break;
        end = lead;
    }
    return std::string(text.substr(begin, end - begin));
}

// A set of characters given as a text: a table for ASCII, a short list for the rest.
class CharacterSet {
public:
    // Bytes that are not well-formed UTF-8 are left out of the set. ASCII goes into the table;
    // other characters go into a list that is searched linearly.
    explicit CharacterSet(std::string_view characters)
    {
        for (size_t index = 0; index < characters.size();) {
            Decoded decoded = decodeAt(characters, index);
            if (decoded.valid && decoded.codePoint < 0x80)
                m_ascii[decoded.codePoint] = true;
            else if (decoded.valid)
                m_others.push_back(decoded.codePoint);
            index += decoded.length;
        }
    }
    bool contains(char32_t codePoint) const
    {
        if (codePoint < 0x80)
            return m_ascii[codePoint];
        return m_others.find(codePoint) != std::u32string::npos;
    }

private:
    bool m_ascii[128] = {};
    std::u32string m_others;
};

[[noreturn]] void throwRangeError(std::string_view text, Range range)
{
    throw Exception("NSRangeException", "substring: range {" + std::to_string(range.location) +
                                            ", " + std::to_string(range.length) +
                                            "} out of bounds; string length " +
                                            std::to_string(utf16Length(text)));
}

} // namespace

// MARK: UTF-16 measures

size_t utf16Length(std::string_view text)
{
    // ASCII bytes count one each without decoding. Other sequences count by utf16Width, so an
    // invalid byte still counts as one unit.
    size_t length = 0;
    for (size_t index = 0; index < text.size();) {
        if (static_cast<uint8_t>(text[index]) < 0x80) {
            ++length;
            ++index;
            continue;
        }
        Decoded decoded = decodeAt(text, index);
        length += utf16Width(decoded.codePoint);
        index += decoded.length;
    }
    return length;
}

size_t utf8Offset(std::string_view text, size_t utf16Index)
{
    // Walks characters until utf16Index units are covered. Example: in a, U+1F600, b, index 2 lies
    // inside the pair. Taking U+1F600 would reach 3, so the walk stops at byte offset 1.
    size_t units = 0;
    size_t index = 0;
    while (index < text.size() && units < utf16Index) {
        Decoded decoded = decodeAt(text, index);
        size_t width = utf16Width(decoded.codePoint);
        if (units + width > utf16Index)
            break; // inside a surrogate pair: the character's start
        units += width;
        index += decoded.length;
    }
    return index;
}

size_t utf16Index(std::string_view text, size_t utf8Offset)
{
    // Counts the units of whole characters before the offset. Example: in a, U+1F600, b, byte
    // offset 3 lies inside the emoji, so the answer is 1, the emoji's index.
    size_t units = 0;
    size_t index = 0;
    while (index < text.size() && index < utf8Offset) {
        Decoded decoded = decodeAt(text, index);
        if (index + decoded.length > utf8Offset)
            break; // inside a multi-byte character: that character's index
        units += utf16Width(decoded.codePoint);
        index += decoded.length;
    }
    return units;
}

std::string substring(std::string_view text, Range utf16Range)
{
    // Guards end() against wrapping around, which would make a huge range look small.
    if (utf16Range.location > std::numeric_limits<size_t>::max() - utf16Range.length)
        throwRangeError(text, utf16Range);
    size_t rangeEnd = utf16Range.end();
    size_t units = 0;
    size_t index = 0;
    size_t begin = 0;
    bool beginFound = utf16Range.location == 0;
    while (index < text.size() && units < rangeEnd) {
        Decoded decoded = decodeAt(text, index);
        size_t width = utf16Width(decoded.codePoint);
        // The start is the first character whose units reach past location, so a location inside a
        // pair starts at that pair's first byte.
        if (!beginFound && units + width > utf16Range.location) {
            begin = index;
            beginFound = true;
        }
        // An end inside a pair stops before that character. Example: a, U+1F600, b with range {2,
        // 1} starts at the emoji (units 1 to 3). The emoji ends exactly at 3, so it is included
        // whole, giving its 4 bytes.
        if (units + width > rangeEnd)
            break;
        units += width;
        index += decoded.length;
    }
    // Only running out of text before the range's end throws; stopping at a pair boundary inside
    // the range does not.
    if (units < rangeEnd && index >= text.size())
        throwRangeError(text, utf16Range);
    if (!beginFound)
        begin = index;
    return std::string(text.substr(begin, index - begin));
}

// MARK: Conversions

std::u16string toUTF16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        Decoded decoded = decodeAt(text, index);
        char32_t codePoint = decoded.codePoint;
        // Splits the code point minus 0x10000 into its high ten bits, added to D800, and its low
        // ten bits, added to DC00. For example, U+1F600 becomes D83D DE00.
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        index += decoded.length;
    }
    return out;
}

std::string fromUTF16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (size_t index = 0; index < text.size(); ++index) {
        char32_t unit = text[index];
        // Only a high surrogate followed by a low one combines; either half alone falls to the
        // next branch and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() &&
            text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
            char32_t low = text[++index];
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, kReplacementCharacter);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

bool isValidUTF8(std::string_view text)
{
    for (size_t index = 0; index < text.size();) {
        if (static_cast<uint8_t>(text[index]) < 0x80) {
            ++index;
            continue;
        }
        Decoded decoded = decodeAt(text, index);
        if (!decoded.valid)
            return false;
        index += decoded.length;
    }
    return true;
}

// MARK: Trimming

std::string trimWhitespace(std::string_view text)
{
    return trim(text, isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return trim(text, isWhitespaceOrNewline);
}

// MARK: Case

std::string uppercase(std::string_view text)
{
    std::string out;
    // ASCII texts map a to z in place. ICU handles only other texts, where a mapping can change
    // the length, as ß does when it becomes SS.
    if (isAscii(text)) {
        out.assign(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects root mappings, so results do not depend on the user's language. On
    // an ICU error the input is returned unchanged.
    icu::CaseMap::utf8ToUpper("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    return U_SUCCESS(status) ? out : std::string(text);
}

std::string asciiLowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string lowercase(std::string_view text)
{
    if (isAscii(text))
        return asciiLowercase(text);
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    return U_SUCCESS(status) ? out : std::string(text);
}

std::weak_ordering compareCaseInsensitive(std::string_view first, std::string_view second)
{
    // The ASCII path folds A to Z, compares bytes, then compares lengths, so a prefix orders
    // first.
    if (isAscii(first) && isAscii(second)) {
        auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        size_t common = std::min(first.size(), second.size());
        for (size_t index = 0; index < common; ++index) {
            char a = fold(first[index]);
            char b = fold(second[index]);
            if (a != b)
                return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
        }
        return first.size() <=> second.size();
    }
    // Other texts go through UTF-16 for ICU's full case folding, after malformed bytes have become
    // U+FFFD. The code-point-order flag puts characters past U+FFFF after U+E000 to U+FFFF, which
    // plain UTF-16 unit order would not.
    std::u16string a = toUTF16(first);
    std::u16string b = toUTF16(second);
    UErrorCode status = U_ZERO_ERROR;
    int32_t result =
        u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                         reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                         U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    return result <=> 0;
}

// MARK: Numeric comparison

std::weak_ordering compareNumeric(std::string_view first, std::string_view second)
{
    size_t i = 0;
    size_t j = 0;
    while (i < first.size() && j < second.size()) {
        // A run compares as a number only where both sides have a digit; a digit against a
        // non-digit compares as bytes.
        if (isDigit(first[i]) && isDigit(second[j])) {
            size_t firstEnd = i;
            while (firstEnd < first.size() && isDigit(first[firstEnd]))
                ++firstEnd;
            size_t secondEnd = j;
            while (secondEnd < second.size() && isDigit(second[secondEnd]))
                ++secondEnd;
            // Compare the runs as numbers of any size: without leading zeros, the longer run is
            // the larger number; runs of one length compare digit by digit.
            while (i + 1 < firstEnd && first[i] == '0')
                ++i;
            while (j + 1 < secondEnd && second[j] == '0')
                ++j;
            // Leading zeros were skipped down to the run's last digit, so a run of zeros keeps
            // one. Example: 007 against 7 gives one digit each and they are equal; 10 against 9
            // gives two digits against one, so 10 is greater.
            size_t firstDigits = firstEnd - i;
            size_t secondDigits = secondEnd - j;
            if (firstDigits != secondDigits)
                return firstDigits <=> secondDigits;
            int order = first.substr(i, firstDigits).compare(second.substr(j, secondDigits));
            if (order != 0)
                return order <=> 0;
            i = firstEnd;
            j = secondEnd;
            continue;
        }
        // UTF-8 byte order is code-point order.
        auto a = static_cast<uint8_t>(first[i]);
        auto b = static_cast<uint8_t>(second[j]);
        if (a != b)
            return a <=> b;
        ++i;
        ++j;
    }
    // Whatever remains decides: the side with characters left sorts after, and equal leftovers
    // mean equal texts, so 2.0 equals 2.00.
    return (first.size() - i) <=> (second.size() - j);
}

// MARK: Percent escapes

bool isURLLegalCharacter(char32_t codePoint)
{
    if (codePoint >= 0x80)
        return false;
    char c = static_cast<char>(codePoint);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c))
        return true;
    // strchr would match the terminating null of its set, so NUL is excluded first.
    return c != '\0' && std::strchr("!$&'()*+,-./:;=?@_~", c) != nullptr;
}

std::string addPercentEscapes(std::string_view text, std::string_view leaveUnescaped,
                              std::string_view alsoEscape)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    CharacterSet unescaped(leaveUnescaped);
    CharacterSet escaped(alsoEscape);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t index = 0; index < text.size();) {
        Decoded decoded = decodeAt(text, index);
        // A malformed byte is always escaped, whatever the sets say. For a valid character,
        // leaveUnescaped decides first, then alsoEscape or URL-legality.
        bool escape =
            !decoded.valid ||
            (!unescaped.contains(decoded.codePoint) &&
             (escaped.contains(decoded.codePoint) || !isURLLegalCharacter(decoded.codePoint)));
        if (escape) {
            // Each byte of the character gets its own escape: é (C3 A9) becomes %C3%A9, and a
            // space becomes %20.
            for (size_t byte = 0; byte < decoded.length; ++byte) {
                auto value = static_cast<uint8_t>(text[index + byte]);
                out += '%';
                out += kHexDigits[value >> 4];
                out += kHexDigits[value & 0xF];
            }
        } else {
            out.append(text.substr(index, decoded.length));
        }
        index += decoded.length;
    }
    return out;
}

std::optional<std::string> removePercentEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            out += text[index];
            continue;
        }
        // A % needs two more characters after it, so text ending in ab% or ab%4 gives none for the
        // whole result.
        if (text.size() - index < 3)
            return std::nullopt;
        int high = hexDigitValue(text[index + 1]);
        int low = hexDigitValue(text[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        index += 2;
    }
    // Checked after decoding, so escapes that form a broken sequence and malformed bytes left
    // unescaped both give none.
    if (!isValidUTF8(out))
        return std::nullopt;
    return out;
}

// MARK: Leading numbers

int64_t integerValue(std::string_view text)
{
    size_t index = skipBlanks(text);
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    // limit + 1 is 2^63, the magnitude of INT64_MIN. The overflow test lets the magnitude reach
    // exactly that but no further, so it never wraps in uint64_t.
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; index < text.size() && isDigit(text[index]); ++index) {
        unsigned digit = static_cast<unsigned>(text[index] - '0');
        if (magnitude > (limit + 1 - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // A magnitude of exactly 2^63 also lands here, because negating it as int64_t would
        // overflow; the result, INT64_MIN, is the same.
        if (overflow || magnitude > limit)
            return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > limit)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

int32_t intValue(std::string_view text)
{
    // Keeps the low 32 bits, so a value beyond 32 bits wraps rather than saturates: 4294967297
    // gives 1.
    return static_cast<int32_t>(integerValue(text));
}

double doubleValue(std::string_view text)
{
    size_t start = skipBlanks(text);
    size_t index = start;
    if (index < text.size() && (text[index] == '+' || text[index] == '-'))
        ++index;
    // Scans the longest number by hand so that from_chars sees only that prefix. It needs at least
    // one digit, before or after an optional point.
    size_t digitsStart = index;
    while (index < text.size() && isDigit(text[index]))
        ++index;
    bool anyDigit = index > digitsStart;
    if (index < text.size() && text[index] == '.') {
        ++index;
        size_t fractionStart = index;
        while (index < text.size() && isDigit(text[index]))
            ++index;
        anyDigit = anyDigit || index > fractionStart;
    }
    if (!anyDigit)
        return 0;
    // An exponent counts only when digits follow its optional sign; otherwise 1e or 1e+ reads as
    // 1.
    if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
        size_t exponent = index + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            index = exponent;
            while (index < text.size() && isDigit(text[index]))
                ++index;
        }
    }
    // from_chars rejects a leading '+'; skip it.
    size_t from = start < text.size() && text[start] == '+' ? start + 1 : start;
    double value = 0;
    auto result = std::from_chars(text.data() + from, text.data() + index, value);
    // from_chars leaves value unmodified when the result is out of range, and strtod needs a
    // null-terminated copy of the same span.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does.
        std::string copy(text.substr(from, index - from));
        return std::strtod(copy.c_str(), nullptr);
    }
    return value;
}

bool boolValue(std::string_view text)
{
    size_t index = skipBlanks(text);
    if (index < text.size() && (text[index] == '+' || text[index] == '-'))
        ++index;
    // Zeros are skipped, so 0 and 000 are false while 007 is true. A text that ends here,
    // including an empty one, is false.
    while (index < text.size() && text[index] == '0')
        ++index;
    if (index >= text.size())
        return false;
    char c = text[index];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace ns::text
