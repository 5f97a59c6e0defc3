#include <gtest/gtest.h>

#include <climits>

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace text = ns::text;

// "a", a CJK character (3 bytes, 1 unit), a character outside the BMP (4 bytes, 2 units), "b".
constexpr std::string_view kMixed = "a\u6708\U0001F600b";

TEST(Text, utf16_length_counts_units_as_the_platform_does)
{
    struct Case {
        std::string_view text;
        size_t length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\u6708\u7ecf\u5468\u671f", 4}, // 月经周期: one unit each
        {"\U0001F600", 2},               // outside the BMP: a surrogate pair
        {kMixed, 5},
        {"caf\u00e9", 4},
        {"\xff\xfe", 2}, // stray bytes count one unit each, as their U+FFFD
        {"\xe6\x9c", 2}, // a truncated sequence: two stray bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::utf16Length(c.text), c.length) << c.text;
        EXPECT_EQ(text::toUTF16(c.text).size(), c.length) << c.text;
    }
}

TEST(Text, utf16_index_and_byte_offset_convert_both_ways)
{
    // Units:  a=0  月=1  😀=2,3  b=4  end=5.  Bytes: a=0  月=1..3  😀=4..7  b=8  end=9.
    struct Case {
        size_t utf16Index;
        size_t utf8Offset;
    } toOffset[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4} /* inside the pair */, {4, 8}, {5, 9}, {99, 9}};
    for (const auto& c : toOffset)
        EXPECT_EQ(text::utf8Offset(kMixed, c.utf16Index), c.utf8Offset) << c.utf16Index;

    struct Back {
        size_t utf8Offset;
        size_t utf16Index;
    } toIndex[] = {{0, 0}, {1, 1}, {2, 1} /* inside 月 */, {4, 2}, {6, 2}, {8, 4}, {9, 5}, {50, 5}};
    for (const auto& c : toIndex)
        EXPECT_EQ(text::utf16Index(kMixed, c.utf8Offset), c.utf16Index) << c.utf8Offset;
}

TEST(Text, substring_by_utf16_range_never_splits_a_character)
{
    struct Case {
        ns::Range range;
        std::string_view expected;
    } cases[] = {
        {{0, 1}, "a"},
        {{1, 1}, "\u6708"},
        {{2, 2}, "\U0001F600"},
        {{0, 3}, "a\u6708"},     // the end inside the pair moves back
        {{3, 2}, "\U0001F600b"}, // the start inside the pair moves back
        {{5, 0}, ""},
        {{0, 5}, kMixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::substring(kMixed, c.range), c.expected)
            << c.range.location << "," << c.range.length;
    }
    // Two halves of a split always join to the whole.
    EXPECT_EQ(text::substring(kMixed, {0, 3}) + text::substring(kMixed, {3, 2}), kMixed);
}

TEST(Text, substring_past_the_end_raises_a_range_exception)
{
    for (ns::Range range : {ns::Range{4, 2}, ns::Range{6, 0}, ns::Range{SIZE_MAX, 2}}) {
        try {
            text::substring(kMixed, range);
            ADD_FAILURE() << "no exception for " << range.location << "," << range.length;
        } catch (const ns::Exception& exception) {
            EXPECT_EQ(exception.name(), "NSRangeException");
            EXPECT_NE(exception.reason().find("string length 5"), std::string::npos)
                << exception.reason();
        }
    }
}

TEST(Text, utf16_conversions_round_trip_and_replace_what_cannot_convert)
{
    std::string sample = "月经 \U0001F600 caf\u00e9";
    EXPECT_EQ(text::fromUTF16(text::toUTF16(sample)), sample);
    EXPECT_EQ(text::toUTF16("\U0001F600"), u"\U0001F600");
    EXPECT_EQ(text::toUTF16("a\xc3"), u"a\uFFFD");
    EXPECT_EQ(text::fromUTF16(std::u16string(1, char16_t(0xD83D)) + u"x"), "\uFFFDx");
    EXPECT_EQ(text::fromUTF16(std::u16string(1, char16_t(0xDE00))), "\uFFFD");
}

TEST(Text, invalid_utf8_is_rejected)
{
    struct Case {
        std::string_view bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\u6708\u7ecf", true},
        {"\U0001F600\U0010FFFF", true},
        {"\xc0\x80", false},         // overlong NUL
        {"\xe0\x80\xaf", false},     // overlong "/"
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\xe6\x9c", false},         // truncated
        {"\x80", false},             // stray continuation byte
        {"ab\xff", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Text, trimming_blanks_keeps_line_ends_but_trimming_white_space_does_not)
{
    struct Case {
        std::string_view input;
        std::string_view blanksTrimmed;
        std::string_view allTrimmed;
    } cases[] = {
        {" \t\u6708\u7ecf \t", "\u6708\u7ecf", "\u6708\u7ecf"},
        {"\n a b \r\n", "\n a b \r\n", "a b"},
        {"\u3000\u00a0x\u2003", "x", "x"}, // ideographic, no-break and em spaces
        {"\u2028x\u0085", "\u2028x\u0085", "x"},
        {"   ", "", ""},
        {"", "", ""},
        {"\xff ", "\xff", "\xff"}, // a stray byte is not white space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimWhitespace(c.input), c.blanksTrimmed) << c.input;
        EXPECT_EQ(text::trimWhitespaceAndNewlines(c.input), c.allTrimmed) << c.input;
    }
}

TEST(Text, case_mapping_is_unicode_aware)
{
    EXPECT_EQ(text::uppercase("utf-8"), "UTF-8");
    EXPECT_EQ(text::lowercase("No-Cache"), "no-cache");
    EXPECT_EQ(text::uppercase("stra\u00dfe"), "STRASSE");
    EXPECT_EQ(text::lowercase("\u00c4\u00d6\u00dc \u0391\u0392"),
              "\u00e4\u00f6\u00fc \u03b1\u03b2");
    EXPECT_EQ(text::uppercase("\u6708a"), "\u6708A");
    // The ASCII mapping leaves every other byte as it is.
    EXPECT_EQ(text::asciiLowercase("HTTP\u00c4.PNG"), "http\u00c4.png");

    EXPECT_EQ(text::compareCaseInsensitive("ABC", "abc"), std::weak_ordering::equivalent);
    EXPECT_EQ(text::compareCaseInsensitive("\u00c4x", "\u00e4X"), std::weak_ordering::equivalent);
    EXPECT_EQ(text::compareCaseInsensitive("a", "B"), std::weak_ordering::less);
    EXPECT_EQ(text::compareCaseInsensitive("ab", "A"), std::weak_ordering::greater);
}

TEST(Text, numeric_comparison_orders_versions)
{
    using std::weak_ordering;
    struct Case {
        std::string_view first;
        std::string_view second;
        weak_ordering order;
    } cases[] = {
        {"2.10", "2.9", weak_ordering::greater},
        {"2.9", "2.10", weak_ordering::less},
        {"1.9", "2.0", weak_ordering::less},
        {"2.0", "2.00", weak_ordering::equivalent},
        {"2.0", "2.0", weak_ordering::equivalent},
        {"1.2", "1.2.1", weak_ordering::less}, // a prefix sorts first
        {"10", "9", weak_ordering::greater},
        {"v10b", "v9c", weak_ordering::greater},
        {"1.0a", "1.0b", weak_ordering::less},
        {"99999999999999999999999", "99999999999999999999998", weak_ordering::greater},
        {"", "", weak_ordering::equivalent},
        {"", "1", weak_ordering::less},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::compareNumeric(c.first, c.second), c.order) << c.first << " " << c.second;
}

TEST(Text, percent_escaping_follows_the_caller_sets)
{
    // Query escaping of the HTTP client: brackets kept, these legal characters escaped.
    EXPECT_EQ(text::addPercentEscapes("a b.c~", "[]", ":/.?&=;+!@#$()~"), "a%20b%2Ec%7E");
    EXPECT_EQ(text::addPercentEscapes("user[0]", "[]", ":/.?&=;+!@#$()~"), "user[0]");
    // By default only what may not stand in a URL is escaped.
    EXPECT_EQ(text::addPercentEscapes("!$&'()*+,-./:;=?@_~09AZaz"), "!$&'()*+,-./:;=?@_~09AZaz");
    EXPECT_EQ(text::addPercentEscapes("a b#%[]\"<>"), "a%20b%23%25%5B%5D%22%3C%3E");
    EXPECT_EQ(text::addPercentEscapes("\u6708\U0001F600"), "%E6%9C%88%F0%9F%98%80");
    // Leaving unescaped wins over escaping; non-ASCII may be left too.
    EXPECT_EQ(text::addPercentEscapes("a+b \u6708", "+\u6708", "+"), "a+b%20\u6708");
    // Bytes that are not UTF-8 are escaped one by one, nothing lost.
    EXPECT_EQ(text::addPercentEscapes("a\xff"), "a%FF");
}

TEST(Text, removing_percent_escapes_refuses_broken_escapes)
{
    EXPECT_EQ(text::removePercentEscapes("a%20b%E6%9c%88+"), "a b\u6708+");
    EXPECT_EQ(text::removePercentEscapes(""), "");
    for (std::string_view broken : {"100%", "%2", "%zz", "%FF", "%E6%9C"})
        EXPECT_EQ(text::removePercentEscapes(broken), std::nullopt) << broken;
}

TEST(Text, leading_numbers_parse_like_the_platform)
{
    struct Case {
        std::string_view input;
        int32_t intValue;
        double doubleValue;
    } cases[] = {
        {" 12abc", 12, 12}, {"-7", -7, -7}, {"abc", 0, 0},    {"3.5kg", 3, 3.5},
        {"+4", 4, 4},       {"", 0, 0},     {"1e3", 1, 1000}, {"\t\n 42 ", 42, 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::intValue(c.input), c.intValue) << c.input;
        EXPECT_DOUBLE_EQ(text::doubleValue(c.input), c.doubleValue) << c.input;
    }
}
