/*
 * Tests a decimal number type: parsing text into it, rendering canonical text, converting to
 * double and to integers, building from a mantissa and exponent, and comparing by value. Every
 * check builds a value with parse or a from* factory and reads one accessor. A failed parse tests
 * as false.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/Decimal.h"

using ns::Decimal;

TEST(Decimal, text_forms_are_exact)
{
    struct Case {
        const char* input;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.1", "0.1", 0.1},
        {"-12.5e3", "-12500", -12500},
        {"1.25", "1.25", 1.25},
        {"1.0", "1", 1},
        {"0.05", "0.05", 0.05},
        {"-0.0", "0", 0},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
         1.2345678901234568e37},
        {"1e127", nullptr, 1e127},
        {"1e-128", nullptr, 1e-128},
        {"+7", "7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = Decimal::parse(c.input);
        // A fatal assertion here ends the test, so an empty parse result is never dereferenced
        // below.
        ASSERT_TRUE(parsed);
        if (c.text) {
            EXPECT_EQ(parsed->toString(), c.text);
        }
        // EXPECT_DOUBLE_EQ allows a few units of rounding, so the 38-digit case only has to reach
        // the nearest double, 1.2345678901234568e37.
        EXPECT_DOUBLE_EQ(parsed->toDouble(), c.value);
    }
    // Even at these exponents toString writes every digit instead of using exponent notation.
    EXPECT_EQ(Decimal::parse("1e127")->toString(), "1" + std::string(127, '0'));
    EXPECT_EQ(Decimal::parse("1e-128")->toString(), "0." + std::string(127, '0') + "1");
}

TEST(Decimal, malformed_text_is_refused)
{
    // No whitespace is trimmed, and an exponent marker or sign with no digits after it is refused.
    for (const char* text : {"", "-", ".", "1e", "1e+", "abc", "1.2.3", "1 ", " 1", "0x10"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text));
    }
}

TEST(Decimal, mantissa_and_exponent_keep_their_parts)
{
    // 125 × 10^-2 = 1.25, and the parts read back as given.
    Decimal value = Decimal::fromMantissa(uint64_t{125}, -2, false);
    EXPECT_EQ(value.toString(), "1.25");
    EXPECT_EQ(value.mantissa(), 125u);
    EXPECT_EQ(value.exponent(), -2);
    // An exponent of 300 yields NaN instead of a huge value, while an exponent of -200 collapses
    // to zero.
    EXPECT_EQ(Decimal::fromMantissa(uint64_t{5}, 300, false).isNaN(), true)
        << "beyond the exponent range";
    EXPECT_TRUE(Decimal::fromMantissa(uint64_t{5}, -200, false).isZero()) << "underflow is zero";
    // A 39-digit text keeps its 38 leading digits and its magnitude.
    auto long39 = Decimal::parse("123456789012345678901234567890123456789");
    ASSERT_TRUE(long39);
    // The dropped digit is truncated, not rounded: the final ...789 becomes ...780, where rounding
    // would give ...790.
    EXPECT_EQ(long39->toString(), "123456789012345678901234567890123456780");
}

TEST(Decimal, comparison_is_numeric)
{
    // The result of parse is dereferenced unchecked, so only valid literals are passed.
    auto d = [](const char* text) { return *Decimal::parse(text); };
    EXPECT_EQ(d("1.0"), d("1"));
    EXPECT_EQ(d("100"), d("1e2"));
    EXPECT_LT(d("-2"), d("-1.5"));
    EXPECT_LT(d("0.0999"), d("0.1"));
    EXPECT_GT(d("1e10"), d("99999"));
    EXPECT_LT(d("-1e10"), d("0"));
    EXPECT_NE(Decimal::notANumber(), d("0"));
    // NaN equals itself here, unlike an IEEE double NaN, yet differs from zero.
    EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
}

TEST(Decimal, integer_conversions_truncate_and_saturate)
{
    // Conversion truncates toward zero (-12.9 gives -12) and clamps out-of-range values to the
    // int64 limits.
    EXPECT_EQ(Decimal::parse("-12.9")->toInt64(), -12);
    EXPECT_EQ(Decimal::parse("1e30")->toInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Decimal::parse("-1e30")->toInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Decimal::parse("18446744073709551615")->toUInt64(), UINT64_MAX);
    EXPECT_EQ(Decimal::fromInt64(INT64_MIN).toString(), "-9223372036854775808");
    // fromDouble gives the short form "0.1", not the long binary expansion of the double.
    EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
}
