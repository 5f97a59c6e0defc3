#pragma once

// An exact decimal number: sign, a mantissa of up to 38 decimal digits and a power-of-ten
// exponent from -128 to 127. It is what JSON numbers with a fraction or with more than 19
// digits become, so that server values such as 36.5 are kept exactly.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    /// Zero.
    Decimal() = default;

    /// mantissa × 10^exponent with the given sign; normalised so the mantissa fits 38 digits
    /// (dropping trailing precision) and the exponent its range. Out of range gives NaN.
    static Decimal fromMantissa(unsigned __int128 mantissa, int exponent, bool negative);
    static Decimal fromMantissa(uint64_t mantissa, int exponent, bool negative)
    {
        // 64 bits never exceed 38 digits: a non-zero mantissa with the exponent in range is
        // already normal, the common case of every parsed decimal.
        if (mantissa == 0 || exponent < kMinExponent || exponent > kMaxExponent)
            return fromMantissa(static_cast<unsigned __int128>(mantissa), exponent, negative);
        Decimal result;
        result.m_mantissaLow = mantissa;
        result.m_exponent = static_cast<int16_t>(exponent);
        result.m_negative = negative;
        return result;
    }
    static Decimal fromInt64(int64_t value);
    static Decimal fromUInt64(uint64_t value);
    /// The nearest decimal of at most 17 significant digits (the shortest that reads back equal).
    static Decimal fromDouble(double value);

    /// Parses "-12.5e3", "0.1", "42": an optional sign, digits with an optional point, an
    /// optional exponent. Digits beyond 38 are dropped (rounded toward zero, exponent adjusted).
    /// Returns nothing when the text is not a number in full.
    static std::optional<Decimal> parse(std::string_view text);

    static Decimal notANumber();

    bool isNaN() const { return m_nan; }
    bool isNegative() const { return m_negative; }
    bool isZero() const { return !m_nan && mantissa() == 0; }
    unsigned __int128 mantissa() const
    {
        return (static_cast<unsigned __int128>(m_mantissaHigh) << 64) | m_mantissaLow;
    }
    int exponent() const { return m_exponent; }

    /// The exact text form: "1.25", "-12500", "0.001"; "NaN" for not-a-number.
    std::string toString() const;
    double toDouble() const;
    /// Truncates toward zero; saturates at the type's limits.
    int64_t toInt64() const;
    uint64_t toUInt64() const;

    /// Numeric comparison (1.0 == 1); NaN is unordered and equal only to NaN.
    std::partial_ordering compare(const Decimal& other) const;
    bool operator==(const Decimal& other) const;
    std::partial_ordering operator<=>(const Decimal& other) const { return compare(other); }

private:
    uint64_t toUInt64AbsSaturated() const;

    // Two 64-bit halves rather than one 128-bit field keep the type 8-byte aligned, so values
    // holding a decimal stay small.
    uint64_t m_mantissaHigh = 0;
    uint64_t m_mantissaLow = 0;
    int16_t m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

} // namespace ns
