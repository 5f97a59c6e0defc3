/*
 * Tests the mapping between IANA charset names and the platform's numeric string encodings in both
 * directions. It also checks strict and lossy decoding and encoding, and percent-escaping, where
 * each escape is a byte of the chosen encoding. Strict conversions return no value when a byte or
 * character does not fit. Lossy ones put a replacement in its place.
 */
#include <gtest/gtest.h>

#include "foundation/Data.h"
#include "foundation/StringEncoding.h"

namespace text = ns::text;
using ns::Conversion;

// Name lookup ignores case and accepts aliases, but a quoted name, trailing white space, an
// unknown name or an empty one gives no encoding.
TEST(StringEncoding, IANA_names_map_to_the_platform_numbers_and_back)
{
    struct Case {
        std::string_view name;
        std::optional<ns::StringEncoding> encoding;
    } cases[] = {
        {"utf-8", 4},
        {"UTF-8", 4},
        {"ISO-8859-1", 5},
        {"latin1", 5},
        {"us-ascii", 1},
        {"UTF-16", 10},
        {"utf-16le", ns::kUTF16LittleEndianStringEncoding},
        {"Shift_JIS", 8},
        {"GBK", ns::kGBKStringEncoding},
        {"gb2312", ns::kEUCCNStringEncoding},
        {"\"utf-8\"", std::nullopt}, // a quoted name is no charset name
        {"utf-8 ", std::nullopt},
        {"x-unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::encodingForIANACharsetName(c.name), c.encoding) << c.name;

    // The name given back for an encoding is lower-case, whichever spelling was looked up.
    EXPECT_EQ(text::IANACharsetNameOfEncoding(4), "utf-8");
    EXPECT_EQ(text::IANACharsetNameOfEncoding(5), "iso-8859-1");
    EXPECT_EQ(text::IANACharsetNameOfEncoding(ns::kGB18030StringEncoding), "gb18030");
    // An encoding number with no known name gives no value instead of failing.
    EXPECT_EQ(text::IANACharsetNameOfEncoding(999), std::nullopt);
    // Every name the platform gives reads back as its own encoding.
    for (ns::StringEncoding encoding : {1u, 3u, 4u, 5u, 8u, 9u, 10u, 12u, 21u, 30u}) {
        auto name = text::IANACharsetNameOfEncoding(encoding);
        ASSERT_TRUE(name) << encoding;
        EXPECT_EQ(text::encodingForIANACharsetName(*name), encoding) << *name;
    }
}

TEST(StringEncoding, decoding_is_strict_or_lossy_as_asked)
{
    const std::string invalidUTF8 = "ab\xC3(\xFF";
    // Strict decoding of malformed UTF-8 gives no string at all; lossy decoding puts U+FFFD in
    // place of each bad sequence.
    EXPECT_EQ(text::decode(invalidUTF8, ns::kUTF8StringEncoding), std::nullopt);
    EXPECT_EQ(text::decode(invalidUTF8, ns::kUTF8StringEncoding, Conversion::Lossy),
              "ab\uFFFD(\uFFFD");
    EXPECT_EQ(text::decode("caf\xE9", ns::kISOLatin1StringEncoding), "caf\u00e9");
    // ASCII decoding refuses a byte outside its range rather than passing it through.
    EXPECT_EQ(text::decode("\x80", ns::kASCIIStringEncoding), std::nullopt);
    // UTF-16 reads its byte-order mark; GBK is decoded by ICU's converter.
    EXPECT_EQ(text::decode(std::string("\xFF\xFE"
                                       "a\0\x08\x67",
                                       6),
                           ns::kUnicodeStringEncoding),
              "a\u6708");
    EXPECT_EQ(text::decode("\xD4\xC2", ns::kGBKStringEncoding), "\u6708");
    // An encoding number with no converter gives no value.
    EXPECT_EQ(text::decode("x", 999), std::nullopt);
}

TEST(StringEncoding, encoding_refuses_or_replaces_what_does_not_fit)
{
    EXPECT_EQ(text::encode("caf\u00e9", ns::kISOLatin1StringEncoding)->toString(), "caf\xE9");
    // The euro sign has no Latin-1 byte, so strict encoding fails and lossy encoding writes "?" in
    // its place.
    EXPECT_EQ(text::encode("5\u20ac", ns::kISOLatin1StringEncoding), std::nullopt);
    EXPECT_EQ(text::encode("5\u20ac", ns::kISOLatin1StringEncoding, Conversion::Lossy)->toString(),
              "5?");
    // Input that is not valid UTF-8 is refused when encoding as well, or repaired with U+FFFD when
    // lossy.
    EXPECT_EQ(text::encode("ab\xFF", ns::kUTF8StringEncoding), std::nullopt);
    EXPECT_EQ(text::encode("ab\xFF", ns::kUTF8StringEncoding, Conversion::Lossy)->toString(),
              "ab\uFFFD");
    // The platform's UTF-16 is written behind a mark, little-endian as the machine.
    EXPECT_EQ(text::encode("a", ns::kUnicodeStringEncoding)->toString(), std::string("\xFF\xFE"
                                                                                     "a\0",
                                                                                     4));
    EXPECT_EQ(text::encode("\u6708", ns::kGBKStringEncoding)->toString(), "\xD4\xC2");
}

TEST(StringEncoding, percent_escapes_are_the_bytes_of_the_chosen_encoding)
{
    // The extra characters a form body escapes (everything but letters, digits and "-_.").
    constexpr std::string_view kFormEscapes = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";
    struct Case {
        std::string_view text;
        ns::StringEncoding encoding;
        std::optional<std::string> escaped;
    } cases[] = {
        {"\u00e9", ns::kISOLatin1StringEncoding, "%E9"},
        {"\u00e9", ns::kUTF8StringEncoding, "%C3%A9"},
        {"a b&c=d", ns::kUTF8StringEncoding, "a%20b%26c%3Dd"},
        {"a-b_c.d~", ns::kISOLatin1StringEncoding, "a-b_c.d%7E"},
        {"\u6708", ns::kGBKStringEncoding, "%D4%C2"},
        {"\u6708", ns::kISOLatin1StringEncoding, std::nullopt}, // not writable in Latin-1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::addPercentEscapes(c.text, c.encoding, {}, kFormEscapes), c.escaped)
            << c.text << " in " << c.encoding;
    }
    // Without the extra set only what may not stand in a URL is escaped; upper-case hex.
    EXPECT_EQ(text::addPercentEscapes("a/b?\u00ff", ns::kISOLatin1StringEncoding), "a/b?%FF");
    // A string given as the third argument keeps its characters unescaped, so the space stays as
    // it is.
    EXPECT_EQ(text::addPercentEscapes("a b", ns::kISOLatin1StringEncoding, " "), "a b");
}
