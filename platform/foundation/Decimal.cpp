/*
 * Implements the exact decimal. Every constructor funnels through fromMantissa, which trims the
 * 128-bit mantissa below 10^38, raises too-small exponents by dividing (losing digits, possibly
 * down to zero) and lowers too-large ones by multiplying while the mantissa still fits. Stored
 * values keep any trailing zeros, so toString and compare strip a copy first. parse accumulates at
 * most 38 significant digits while tracking the exponent, and fromDouble goes through the shortest
 * round-trip text from to_chars and then through parse.
 */
#include "foundation/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ns {

namespace {

using U128 = unsigned __int128;

// Only called with n from 0 to 38, where the result fits: 10^38 is below 2^128 (about 3.4 ×
// 10^38), but 10^39 is not.
constexpr U128 pow10(int n)
{
    U128 value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

// Every stored mantissa is below this, so it has at most 38 digits.
constexpr U128 kMantissaLimit = pow10(Decimal::kMaxDigits); // exclusive

// The do-while counts zero as one digit: digitCount(0) is 1 and digitCount(1000) is 4.
int digitCount(U128 value)
{
    int count = 0;
    do {
        ++count;
        value /= 10;
    } while (value != 0);
    return count;
}

std::string mantissaDigits(U128 value)
{
    // 48 bytes hold the 39 digits of the largest 128-bit value; digits are written from the end
    // backwards.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* cursor = end;
    do {
        *--cursor = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(cursor, end);
}

// Removes trailing zero digits so equal values have one representation for comparison.
void strip(U128& mantissa, int& exponent)
{
    // A zero mantissa gets exponent 0 here, so every zero strips to the same form; 1500e-1 becomes
    // 15e1.
    if (mantissa == 0) {
        exponent = 0;
        return;
    }
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
}

} // namespace

Decimal Decimal::fromMantissa(U128 mantissa, int exponent, bool negative)
{
    // Truncates toward zero: a 39-digit mantissa loses its last digit and the exponent rises by
    // one.
    while (mantissa >= kMantissaLimit) {
        mantissa /= 10;
        ++exponent;
    }
    // Dividing scales the value down, so precision is lost: 12345e-130 becomes 123e-128, and a
    // small enough value ends as zero below.
    while (exponent < kMinExponent && mantissa != 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0) {
        // Zero has one form: positive, exponent 0.
        return Decimal();
    }
    // Moves excess exponent into the mantissa: 5e129 becomes 500e127. This gives NaN only when the
    // mantissa reaches 38 digits first.
    while (exponent > kMaxExponent && mantissa * 10 < kMantissaLimit) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > kMaxExponent)
        return notANumber();
    Decimal result;
    // The split matches the two 64-bit fields, which mantissa() joins back together.
    result.m_mantissaHigh = static_cast<uint64_t>(mantissa >> 64);
    result.m_mantissaLow = static_cast<uint64_t>(mantissa);
    result.m_exponent = static_cast<int16_t>(exponent);
    result.m_negative = negative;
    return result;
}

Decimal Decimal::fromInt64(int64_t value)
{
    bool negative = value < 0;
    // Negate in unsigned arithmetic so INT64_MIN is exact.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return fromMantissa(magnitude, 0, negative);
}

Decimal Decimal::fromUInt64(uint64_t value)
{
    return fromMantissa(value, 0, false);
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back to the same double, such
    // as "0.1" or "1e+22"; parse accepts both forms. A negative zero parses to the positive zero
    // of fromMantissa.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    auto parsed = parse(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
    return parsed ? *parsed : notANumber();
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    size_t index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == '-' || text[index] == '+')) {
        negative = text[index] == '-';
        ++index;
    }
    U128 mantissa = 0;
    int exponent = 0;
    // Counts only from the first non-zero digit, so leading zeros such as those in "0.000123" use
    // none of the 38-digit budget.
    int significant = 0;
    bool anyDigit = false;
    auto isDigit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    for (; isDigit(index); ++index) {
        anyDigit = true;
        int digit = text[index] - '0';
        if (significant < kMaxDigits) {
            mantissa = mantissa * 10 + static_cast<unsigned>(digit);
            if (mantissa != 0)
                ++significant;
        } else {
            ++exponent; // a dropped integer digit still counts as a power of ten
        }
    }
    if (index < text.size() && text[index] == '.') {
        ++index;
        for (; isDigit(index); ++index) {
            anyDigit = true;
            int digit = text[index] - '0';
            // Extra fraction digits are dropped without changing the exponent, which truncates.
            // Each kept digit lowers the exponent by one: "12.50" gives 1250e-2.
            if (significant < kMaxDigits) {
                mantissa = mantissa * 10 + static_cast<unsigned>(digit);
                if (mantissa != 0)
                    ++significant;
                --exponent;
            }
        }
    }
    // A lone sign, a lone "." or an empty text fails here; "5." and ".5" are accepted.
    if (!anyDigit)
        return std::nullopt;
    if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
        ++index;
        bool exponentNegative = false;
        if (index < text.size() && (text[index] == '-' || text[index] == '+')) {
            exponentNegative = text[index] == '-';
            ++index;
        }
        if (!isDigit(index))
            return std::nullopt;
        // Saturate: anything past a few thousand is out of range either way.
        int written = 0;
        // The 100000 cap keeps the int from overflowing, and fromMantissa then drives such an
        // exponent to zero or NaN.
        for (; isDigit(index); ++index)
            written = std::min(written * 10 + (text[index] - '0'), 100000);
        exponent += exponentNegative ? -written : written;
    }
    // Any leftover character, a space included, rejects the whole text.
    if (index != text.size())
        return std::nullopt;
    return fromMantissa(mantissa, exponent, negative);
}

Decimal Decimal::notANumber()
{
    Decimal result;
    result.m_nan = true;
    return result;
}

std::string Decimal::toString() const
{
    if (m_nan)
        return "NaN";
    U128 value = mantissa();
    int exp = m_exponent;
    strip(value, exp);
    std::string digits = mantissaDigits(value);
    // The sign is printed only for a non-zero value, so a negative zero prints "0".
    std::string text = m_negative && value != 0 ? "-" : "";
    if (exp >= 0) {
        text += digits;
        if (value != 0)
            text.append(static_cast<size_t>(exp), '0');
        return text;
    }
    // The digits shift left of the point by -exp places: 125 with exp -2 gives "1.25", and 1 with
    // exp -3 gives "0.001" through the else branch.
    size_t fractionDigits = static_cast<size_t>(-exp);
    if (digits.size() > fractionDigits) {
        text += digits.substr(0, digits.size() - fractionDigits);
        text += '.';
        text += digits.substr(digits.size() - fractionDigits);
    } else {
        text += "0.";
        text.append(fractionDigits - digits.size(), '0');
        text += digits;
    }
    return text;
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    // Builds text such as "125e-2" so that strtod rounds the exact value once to the nearest
    // double.
    std::string text = mantissaDigits(mantissa()) + "e" + std::to_string(m_exponent);
    double value = std::strtod(text.c_str(), nullptr);
    return m_negative ? -value : value;
}

int64_t Decimal::toInt64() const
{
    if (m_nan)
        return 0;
    uint64_t magnitude = toUInt64AbsSaturated();
    if (m_negative) {
        // A magnitude of exactly 2^63 also lands here, and its result INT64_MIN is exact; anything
        // larger saturates.
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude);
    }
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

uint64_t Decimal::toUInt64() const
{
    // NaN and every negative value give 0.
    if (m_nan || m_negative)
        return 0;
    return toUInt64AbsSaturated();
}

uint64_t Decimal::toUInt64AbsSaturated() const
{
    U128 value = mantissa();
    // A mantissa below 10^38 divided by more than 38 powers of ten is always 0, and pow10 is never
    // asked beyond 38. For example 1999e-3 gives 1.
    if (m_exponent < 0) {
        int shift = -m_exponent;
        value = shift > kMaxDigits ? 0 : value / pow10(shift);
    } else {
        // The loop stops once the value passes the 64-bit limit, so the product never exceeds that
        // limit times ten and never wraps the 128-bit value, even with exponent 127.
        for (int i = 0; i < m_exponent; ++i) {
            if (value > std::numeric_limits<uint64_t>::max())
                break;
            value *= 10;
        }
    }
    if (value > std::numeric_limits<uint64_t>::max())
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

std::partial_ordering Decimal::compare(const Decimal& other) const
{
    if (m_nan || other.m_nan)
        return std::partial_ordering::unordered;
    U128 a = mantissa(), b = other.mantissa();
    int ea = m_exponent, eb = other.m_exponent;
    strip(a, ea);
    strip(b, eb);
    // Treats a negative zero as non-negative, so -0 equals 0.
    bool negA = m_negative && a != 0, negB = other.m_negative && b != 0;
    if (negA != negB)
        return negA ? std::partial_ordering::less : std::partial_ordering::greater;
    if (a == 0 || b == 0) {
        if (a == b)
            return std::partial_ordering::equivalent;
        // Exactly one side is zero here, and the sign of the non-zero side decides the result.
        bool aBigger = a != 0;
        return (aBigger != negA) ? std::partial_ordering::greater : std::partial_ordering::less;
    }
    // Compare magnitudes: first by order of magnitude, then digit by digit at equal width.
    int orderA = digitCount(a) + ea, orderB = digitCount(b) + eb;
    std::strong_ordering magnitude = std::strong_ordering::equal;
    if (orderA != orderB) {
        magnitude = orderA <=> orderB;
    } else {
        // Pads the shorter mantissa with zeros so the digits line up: 15 against 125 becomes 150
        // against 125. Both still fit within 38 digits.
        int da = digitCount(a), db = digitCount(b);
        if (da < db)
            a *= pow10(db - da);
        else
            b *= pow10(da - db);
        magnitude = a <=> b;
    }
    if (magnitude == std::strong_ordering::equal)
        return std::partial_ordering::equivalent;
    bool greater = magnitude == std::strong_ordering::greater;
    if (negA)
        greater = !greater;
    return greater ? std::partial_ordering::greater : std::partial_ordering::less;
}

bool Decimal::operator==(const Decimal& other) const
{
    // NaN equals NaN here, even though compare reports the pair as unordered.
    if (m_nan || other.m_nan)
        return m_nan && other.m_nan;
    return compare(other) == std::partial_ordering::equivalent;
}

} // namespace ns
