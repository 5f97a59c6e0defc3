/*
 * Converts the text to UTF-16 once at construction and keeps a single scan location into it. Every
 * scan starts from skippedLocation(), which steps over white space without moving that location,
 * and only a scan that succeeds stores the new location, so a failed scan leaves the scanner as it
 * was. String scans compare through matchesAt, which folds case unless case sensitivity is set.
 * All integer scans share one saturating reader that is given the bounds of the type, and
 * scanDouble finds the extent of a number before converting it; scanInt and scanFloat read wide
 * and then narrow.
 */
#include "foundation/Scanner.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <limits>

#include <unicode/uchar.h>

#include "foundation/Text.h"

namespace ns {

namespace {

// The platform's white-space-and-newline set: tab, the line ends and the Unicode separators.
bool isSkipped(char16_t unit)
{
    // 0x0A to 0x0D are line feed, vertical tab, form feed and carriage return; 0x85 is the
    // next-line character.
    if (unit == u'\t' || (unit >= 0x0A && unit <= 0x0D) || unit == 0x85)
        return true;
    // A single unit is enough here, because every space, line and paragraph separator lies in the
    // Basic Multilingual Plane.
    int8_t type = u_charType(unit);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

char16_t folded(char16_t unit)
{
    // Simple, one-to-one folding: "K" matches "k", but "ß" never matches "ss".
    return static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT));
}

} // namespace

Scanner::Scanner(std::string_view text) : m_text(text::toUTF16(text)) {}

std::string Scanner::string() const
{
    return text::fromUTF16(m_text);
}

void Scanner::setScanLocation(size_t location)
{
    m_location = std::min(location, m_text.size());
}

size_t Scanner::skippedLocation() const
{
    // Works on a copy of the location, so callers decide whether to commit it.
    size_t location = m_location;
    while (location < m_text.size() && isSkipped(m_text[location]))
        ++location;
    return location;
}

bool Scanner::matchesAt(size_t location, std::u16string_view string) const
{
    // Callers pass a location no greater than the text size, so the subtraction cannot wrap; for
    // example, 5 units at location 3 leave room for only 2.
    if (string.size() > m_text.size() - location)
        return false;
    for (size_t index = 0; index < string.size(); ++index) {
        char16_t own = m_text[location + index];
        char16_t other = string[index];
        // Equal units always match; different units match only when case is ignored and their
        // folds agree.
        if (own != other && (m_caseSensitive || folded(own) != folded(other)))
            return false;
    }
    return true;
}

bool Scanner::scanString(std::string_view string, std::string* into)
{
    std::u16string wanted = text::toUTF16(string);
    size_t start = skippedLocation();
    // An empty string never matches, so scanString("") answers false and does not move.
    if (wanted.empty() || !matchesAt(start, wanted))
        return false;
    if (into)
        *into = text::fromUTF16(std::u16string_view(m_text).substr(start, wanted.size()));
    m_location = start + wanted.size();
    return true;
}

bool Scanner::scanUpToString(std::string_view stop, std::string* into)
{
    std::u16string wanted = text::toUTF16(stop);
    size_t start = skippedLocation();
    size_t end = start;
    // An empty stop, or a stop that never comes, runs the scan to the end of the text, and that
    // still counts as success.
    while (end < m_text.size() && (wanted.empty() || !matchesAt(end, wanted)))
        ++end;
    // The stop comes right after the skipped white space, so nothing was read; the white space
    // itself is never part of the result.
    if (end == start)
        return false;
    if (into)
        *into = text::fromUTF16(std::u16string_view(m_text).substr(start, end - start));
    m_location = end;
    return true;
}

bool Scanner::scanDecimalInteger(int64_t minimum, int64_t maximum, int64_t* value)
{
    size_t position = skippedLocation();
    bool negative = false;
    if (position < m_text.size() && (m_text[position] == u'-' || m_text[position] == u'+')) {
        negative = m_text[position] == u'-';
        ++position;
    }
    // A sign without a digit, as in "-x", fails without moving the location.
    if (position >= m_text.size() || !isDigit(m_text[position]))
        return false;
    // Accumulated as a negative number, whose range holds the smallest value too.
    int64_t accumulated = 0;
    bool overflow = false;
    // The most negative value the accumulator may reach: -2147483647 for a positive int32 and
    // -2147483648 for a negative one.
    int64_t limit = negative ? minimum : -maximum;
    for (; position < m_text.size() && isDigit(m_text[position]); ++position) {
        int digit = m_text[position] - u'0';
        // Truncating division rounds this negative bound up, which is exactly the test
        // "accumulated * 10 - digit < limit". For a positive int32 with accumulated -214748364,
        // digit 7 gives a bound of -214748364 and passes, while digit 8 gives -214748363 and
        // overflows.
        if (overflow || accumulated < (limit + digit) / 10) {
            overflow = true;
            // Digits after an overflow are still consumed, so the location ends after the whole
            // run.
            continue;
        }
        accumulated = accumulated * 10 - digit;
    }
    m_location = position;
    if (value) {
        if (overflow)
            *value = negative ? minimum : maximum;
        else
            *value = negative ? accumulated : -accumulated;
    }
    // Overflow still succeeds: scanInt on "99999999999" gives 2147483647.
    return true;
}

bool Scanner::scanInt(int32_t* value)
{
    int64_t wide = 0;
    if (!scanDecimalInteger(std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), &wide))
        return false;
    if (value)
        *value = static_cast<int32_t>(wide);
    return true;
}

bool Scanner::scanInteger(int64_t* value)
{
    return scanDecimalInteger(std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), value);
}

bool Scanner::scanLongLong(int64_t* value)
{
    return scanInteger(value);
}

bool Scanner::scanDouble(double* value)
{
    size_t start = skippedLocation();
    size_t position = start;
    auto digitsFrom = [this](size_t at) {
        while (at < m_text.size() && isDigit(m_text[at]))
            ++at;
        return at;
    };
    if (position < m_text.size() && (m_text[position] == u'-' || m_text[position] == u'+'))
        ++position;
    // Digits may sit on either side of the point, so ".5" and "5." are read, but a lone "." fails.
    size_t integerEnd = digitsFrom(position);
    size_t end = integerEnd;
    bool hasDigits = integerEnd > position;
    if (end < m_text.size() && m_text[end] == u'.') {
        size_t fractionEnd = digitsFrom(end + 1);
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits)
        return false;
    // An exponent counts only with digits after its sign.
    if (end < m_text.size() && (m_text[end] == u'e' || m_text[end] == u'E')) {
        size_t exponent = end + 1;
        if (exponent < m_text.size() && (m_text[exponent] == u'-' || m_text[exponent] == u'+'))
            ++exponent;
        size_t exponentEnd = digitsFrom(exponent);
        // "2e+x" reads 2 and leaves the location at "e".
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    // The extent holds only signs, digits, "." and "e" or "E", so each unit narrows to char
    // unchanged.
    std::string ascii(m_text.begin() + static_cast<std::ptrdiff_t>(start),
                      m_text.begin() + static_cast<std::ptrdiff_t>(end));
    m_location = end;
    // With no `value`, the number is still consumed.
    if (value) {
        // Read in the C locale: "." is the separator whatever the process's locale says.
        static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
        *value = ::strtod_l(ascii.c_str(), nullptr, cLocale);
    }
    return true;
}

bool Scanner::scanFloat(float* value)
{
    double wide = 0;
    if (!scanDouble(&wide))
        return false;
    if (value)
        *value = static_cast<float>(wide);
    return true;
}

bool Scanner::isAtEnd() const
{
    // True for an empty text as well as for a text with only white space left.
    return skippedLocation() >= m_text.size();
}

} // namespace ns
