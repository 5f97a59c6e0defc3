#include "foundation/Text.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace ns::text {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t skipBlanks(std::string_view text)
{
    size_t index = 0;
    while (index < text.size() && isBlank(text[index]))
        ++index;
    return index;
}

} // namespace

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
    return static_cast<int32_t>(integerValue(text));
}

double doubleValue(std::string_view text)
{
    size_t start = skipBlanks(text);
    size_t index = start;
    if (index < text.size() && (text[index] == '+' || text[index] == '-'))
        ++index;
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
    while (index < text.size() && text[index] == '0')
        ++index;
    if (index >= text.size())
        return false;
    char c = text[index];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace ns::text
