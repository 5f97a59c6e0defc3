/*
 * Checks that ns::format expands printf-style directives as C printf does. It also covers a %@
 * directive that writes an object's description, widths and precisions that count characters
 * rather than bytes, lenient conversion of mismatched or missing arguments, and literal output of
 * odd directives. Each test builds a list of Case pairs whose actual text is made while the list
 * is built, then expectAll compares every pair.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Value.h"

namespace {

struct Case {
    std::string actual;
    std::string expected;
};

// Uses EXPECT rather than ASSERT, so one wrong pair does not hide the rest; an empty list checks
// nothing.
void expectAll(std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// A scoped enum whose only value is 1, to show that %d takes an enum's underlying value without a
// cast.
enum class Weekday { Monday = 1 };

// Returns a fixed description, so %@ output can be compared whether the object comes as a
// shared_ptr or by reference.
class Cycle : public ns::Object {
public:
    std::string description() const override { return "<Cycle 28>"; }
};

} // namespace

TEST(Format, numbers_come_out_as_c_printf_writes_them)
{
    // Worked cases: "%0.0f" of 2.5 and "%-6.1f" of -2.25 round an exact tie to even, giving 2 and
    // -2.2. "%02hhx" of 0x1ff keeps the low 8 bits, ff. "%*d" with -4 takes the negative width as
    // left alignment, and "%.*s" takes its precision from a size_t argument.
    expectAll({
        {ns::format("%.17g", 0.1), "0.10000000000000001"},
        {ns::format("%.17g", 1e300), "1.0000000000000001e+300"},
        {ns::format("%lld", LLONG_MIN), "-9223372036854775808"},
        {ns::format("%llu", ULLONG_MAX), "18446744073709551615"},
        {ns::format("%5.2f|", 3.14159), " 3.14|"},
        {ns::format("%-6.1f|", -2.25), "-2.2  |"},
        {ns::format("%+.7f", 116.4), "+116.4000000"},
        {ns::format("%0.0f", 2.5), "2"},
        {ns::format("%05d", 42), "00042"},
        {ns::format("%+d % d", 5, 5), "+5  5"},
        {ns::format("%5d|%-5d|", -3, 7), "   -3|7    |"},
        {ns::format("%x %X %#o", 255, 255, 8), "ff FF 010"},
        {ns::format("%08x", 0xbeefu), "0000beef"},
        {ns::format("%040x", 1), "0000000000000000000000000000000000000001"},
        {ns::format("%0.2X", 10), "0A"},
        {ns::format("%02hhx", 0x1ff), "ff"},
        {ns::format("%08lx", 0xdeadbeefUL), "deadbeef"},
        {ns::format("%hd", 70000), "4464"},
        {ns::format("%qi %zd %ld %lu", int64_t{-7}, size_t{9}, 10L, 11UL), "-7 9 10 11"},
        {ns::format("%e %E %g %G", 12345.678, 0.5, 0.0001, 1e20),
         "1.234568e+04 5.000000E-01 0.0001 1E+20"},
        {ns::format("%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 1.0), "   1|2  |1.00"},
        {ns::format("%*d|", -4, 1), "1   |"},
        {ns::format("%.*s|", size_t{2}, "abc"), "ab|"},
        {ns::format("%d%%", 50), "50%"},
    });
}

// Worked: 5000000000 minus 2^32 (4294967296) leaves 705032704, which is what %d prints. ULLONG_MAX
// has every bit set, so %lld reads it as -1.
TEST(Format, integer_conversions_use_the_width_c_gives_them)
{
    // As in C, "%d" reads 32 bits and "%u" of a negative number wraps.
    expectAll({
        {ns::format("%d", int64_t{5000000000}), "705032704"},
        {ns::format("%u", -1), "4294967295"},
        {ns::format("%lld", ULLONG_MAX), "-1"},
        {ns::format("%llx", -1), "ffffffffffffffff"},
        {ns::format("%d %d", true, 'A'), "1 65"},
        {ns::format("%d", Weekday::Monday), "1"},
    });
}

TEST(Format, texts_objects_and_values)
{
    // Keys print in the order given, status before msg, and a text holding a space is quoted in
    // the description.
    ns::Dictionary reply{{"status", 0}, {"msg", "a b"}};
    ns::Error error = ns::Error::withDescription("ZolErrorDomain", 3, "broken");
    auto cycle = std::make_shared<Cycle>();
    // An empty shared_ptr prints as (null), the same as an absent Value.
    std::shared_ptr<Cycle> none;
    expectAll({
        {ns::format("%@", reply), "{\n    status = 0;\n    msg = \"a b\";\n}"},
        {ns::format("%@", ns::Value(reply)), "{\n    status = 0;\n    msg = \"a b\";\n}"},
        {ns::format("%@", ns::Array{1, "x"}), "(\n    1,\n    x\n)"},
        {ns::format("%@ %@ %@", ns::Value(1.5), ns::null, ns::Value()), "1.5 <null> (null)"},
        {ns::format("%@|%@", cycle, none), "<Cycle 28>|(null)"},
        {ns::format("%@", *cycle), "<Cycle 28>"},
        {ns::format("error :%@", error), "error :" + error.description()},
        {ns::format("%s-%@-%s", "c", std::string("string"), std::string_view("view")),
         "c-string-view"},
        {ns::format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {ns::format("%-4s|%4s|", "ab", "cd"), "ab  |  cd|"},
        {ns::format("Expected '%s' after initial '%.1s'", "true", "true"),
         "Expected 'true' after initial 't'"},
        {ns::format("Illegal start of token [%c]", 's'), "Illegal start of token [s]"},
        {ns::format("<%@: %p>", "Client", reinterpret_cast<const void*>(0x1234)),
         "<Client: 0x1234>"},
        {ns::format("%p", nullptr), "0x0"},
    });
}

TEST(Format, widths_and_precisions_of_texts_count_characters)
{
    // Each CJK character or emoji counts as one character toward width and precision, though it
    // takes several UTF-8 bytes. So "%4@" of one character pads with three spaces, and "%.2@"
    // keeps the emoji and one letter. %c and %lc write the code point as UTF-8.
    expectAll({
        {ns::format("%4@|", "\u6708"), "   \u6708|"},
        {ns::format("%-3s|", "\u6708\u7ecf"), "\u6708\u7ecf |"},
        {ns::format("%.1s", "\u6708\u7ecf"), "\u6708"},
        {ns::format("%.2@", "\U0001F600ab"), "\U0001F600a"},
        {ns::format("%c%lc", 0xe9, 0x6708), "\u00e9\u6708"},
        {ns::format("%3c|", 'x'), "  x|"},
    });
}

TEST(Format, mismatched_and_missing_arguments_convert_leniently)
{
    // Worked: a text under %d is read up to its first non-digit, so "12abc" gives 12, and a
    // leading space is allowed. A double is cut toward zero, so 3.9 gives 3. 1e30 under %lld
    // saturates to INT64_MAX. A missing argument reads as absent, so %@ gives (null) and %d gives
    // 0, and extra arguments are ignored.
    expectAll({
        {ns::format("%d", "12abc"), "12"},
        {ns::format("%d", std::string(" -8")), "-8"},
        {ns::format("%d", 3.9), "3"},
        {ns::format("%d", -1e30), "0"}, // saturated to INT64_MIN, whose low 32 bits are 0
        {ns::format("%lld", 1e30), "9223372036854775807"},
        {ns::format("%d", ns::Value("7")), "7"},
        {ns::format("%llu", ns::Value(UINT64_MAX)), "18446744073709551615"},
        {ns::format("%f", 2), "2.000000"},
        {ns::format("%.1f", "2.25"), "2.2"},
        {ns::format("%@ %s", 42, 1.5), "42 1.5"},
        {ns::format("%d", ns::Dictionary()), "0"},
        {ns::format("%@ and %d", "one"), "one and 0"},
        {ns::format("%@"), "(null)"},
        {ns::format("%d", 1, 2, 3), "1"},
    });
}

TEST(Format, odd_formats_are_written_out_as_they_stand)
{
    int target = 0;
    // A lone % at the end, a % followed only by a width, and unknown letters such as %k are copied
    // to the output unchanged; %% still collapses to one %.
    expectAll({
        {ns::format("100%"), "100%"},
        {ns::format("%5"), "%5"},
        {ns::format("%k|%y", 1), "%k|%y"},
        {ns::format("n%n", &target), "n%n"}, // never writes through the pointer
        {ns::format("%%d", 1), "%d"},
        {ns::format(""), ""},
    });
    EXPECT_EQ(target, 0);
}

TEST(Format, huge_widths_are_capped)
{
    // Both a width taken from an argument and one written in the format stop at 65536 characters
    // of output instead of the full width.
    EXPECT_EQ(ns::format("%*d", INT_MAX, 1).size(), 65536u);
    EXPECT_EQ(ns::format("%999999999s", "x").size(), 65536u);
}
