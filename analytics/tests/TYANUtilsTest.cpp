// The analytics client's general utilities: digests, lenient dictionary access, query strings,
// byte-limited substrings, URL and Base64 encoding, the debug logger, JSON in and out, and the
// view, image and URL helpers.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "analytics/Encode/TYANUtils.h"
#include "coregraphics/Bitmap.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "testmain/LogCapture.h"
#include "uikit/Label.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/View.h"

namespace {

// What the logger wrote to standard output while `write` ran.
template <class F> std::string capturedStdout(F write)
{
    // The flush before the capture keeps earlier buffered output out of the result; the one after
    // pushes the logger's output into the capture before it is read.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    write();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// What follows the logger's "[HH:mm:ss.SSS(thread)] - " head in a printed line; none when the
// line does not begin with such a head.
std::optional<std::string> afterLogHead(const std::string& line)
{
    // In the pattern each '0' stands for any digit and every other character must match exactly,
    // so "[09:05:02.250(" fits.
    const std::string timeShape = "[00:00:00.000(";
    if (line.size() < timeShape.size())
        return std::nullopt;
    for (size_t i = 0; i < timeShape.size(); ++i) {
        bool matches = timeShape[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                           : line[i] == timeShape[i];
        if (!matches)
            return std::nullopt;
    }
    // Searching from the end of the pattern finds the first ")] - " after the thread field; the
    // text returned starts five characters later, just past that separator.
    size_t close = line.find(")] - ", timeShape.size());
    if (close == std::string::npos)
        return std::nullopt;
    // The thread number, at least five characters wide.
    std::string thread = line.substr(timeShape.size(), close - timeShape.size());
    // The thread field may be padded with leading spaces but must hold only spaces and digits and
    // end in a digit: "    1" passes, "1" is too short and "abc12" fails.
    if (thread.size() < 5 || thread.find_first_not_of(" 0123456789") != std::string::npos ||
        !std::isdigit(static_cast<unsigned char>(thread.back())))
        return std::nullopt;
    return line.substr(close + 5);
}

TEST(TYANUtils, md5_in_upper_case_hexadecimal_up_to_a_zero_byte)
{
    EXPECT_EQ(TYANUtils::md5Value("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The seven-byte view holds "abc", a zero byte and "def", yet its digest equals that of "abc":
    // hashing stops at the first zero byte.
    EXPECT_EQ(TYANUtils::md5Value(std::string_view("abc\0def", 7)),
              "900150983CD24FB0D6963F7D28E17F72");
    // The empty string still gets a digest, the well-known MD5 of no input.
    EXPECT_EQ(TYANUtils::md5Value(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(TYANUtils::utilsVersion(), "1.2.4");
}

TEST(TYANUtils, lenient_dictionary_access)
{
    ns::Value dictionary = ns::Dictionary{{"text", "a"},      {"number", 12},
                                          {"pure", "12"},     {"impure", "12a"},
                                          {"null", ns::null}, {"inner", ns::Dictionary{{"k", 1}}},
                                          {"spaced", " 7"},   {"big", "99999999999"}};
    struct Case {
        const char* key;
        std::string text;
        int64_t integer;
        bool isDictionary;
    };
    // Text values come back as they stand and a nested dictionary as its printed description; null
    // and missing keys give "". The integer is parsed from numbers and from strings that are whole
    // integers, a leading space allowed, and may exceed 32 bits; "12a" gives INT64_MAX, while
    // plain text, null, a dictionary or a missing key give kNoInteger. Only "inner" yields a
    // dictionary.
    const Case cases[] = {
        {"text", "a", TYANUtils::kNoInteger, false},
        {"number", "12", 12, false},
        {"pure", "12", 12, false},
        {"impure", "12a", INT64_MAX, false},
        {"null", "", TYANUtils::kNoInteger, false},
        {"inner", "{\n    k = 1;\n}", TYANUtils::kNoInteger, true},
        {"spaced", " 7", 7, false},
        {"big", "99999999999", 99999999999, false},
        {"missing", "", TYANUtils::kNoInteger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TYANUtils::getStringFromDictionary(dictionary, c.key), c.text);
        EXPECT_EQ(TYANUtils::getIntergerFromDictionary(dictionary, c.key), c.integer);
        EXPECT_EQ(!TYANUtils::getDictionaryFromDictionary(dictionary, c.key).empty(),
                  c.isDictionary);
    }
    // No dictionary, or no usable key: the fallbacks.
    for (const ns::Value& key : {ns::Value(""), ns::Value(1), ns::Value()}) {
        // An empty key, a number used as key or an absent key give "" for text and INT64_MAX for
        // the integer, not kNoInteger.
        EXPECT_EQ(TYANUtils::getStringFromDictionary(dictionary, key), "");
        EXPECT_EQ(TYANUtils::getIntergerFromDictionary(dictionary, key), INT64_MAX);
    }
    // An array in place of the dictionary gives "", and null gives an empty dictionary.
    EXPECT_EQ(TYANUtils::getStringFromDictionary(ns::Array{"text"}, "text"), "");
    EXPECT_TRUE(TYANUtils::getDictionaryFromDictionary(ns::null, "inner").empty());
}

TEST(TYANUtils, query_strings_both_ways)
{
    // Reading the pairs in order: a later "a" replaces the first, "%41" decodes to "A", "c"
    // without "=" and "d=x=y" with two are left out, "%ZZ", which cannot be decoded, is kept as
    // written, and "=v" keeps an empty key.
    ns::Dictionary pairs = TYANUtils::dictionaryWithQueryString("a=1&b=%41&c&d=x=y&a=2&e=%ZZ&=v");
    EXPECT_EQ(pairs, (ns::Dictionary{{"a", "2"}, {"b", "A"}, {"e", "%ZZ"}, {"", "v"}}));
    // The dictionary comes back immutable.
    EXPECT_FALSE(pairs.isMutable());
    EXPECT_TRUE(TYANUtils::dictionaryWithQueryString("").empty());

    // Values are percent-encoded byte by byte in UTF-8: the JSON braces, quotes, colon and space,
    // and in the second value the three bytes of the character followed by "&" and "=", so they
    // cannot break the pairs apart.
    EXPECT_EQ(TYANUtils::queryStringWithDictionary(
                  ns::Dictionary{{"content", "{\"a\":\"b c\"}"}, {"k", "月&="}}),
              "content=%7B%22a%22%3A%22b%20c%22%7D&k=%E6%9C%88%26%3D");
    EXPECT_EQ(TYANUtils::queryStringWithDictionary(ns::Dictionary()), "");
}

TEST(TYANUtils, url_encoding_escapes_every_reserved_character)
{
    // Every reserved character, the space and "%" itself are escaped in upper-case hex; only
    // letters, digits and "-", "_", ".", "~" pass through.
    EXPECT_EQ(TYANUtils::urlEncode("!*'\"();:@&=+$,/?%#[] az-_.~09"),
              "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20az-_.~09");
    EXPECT_EQ(TYANUtils::urlEncode("é\n"), "%C3%A9%0A");
    // Decoding leaves "+" as a plus rather than a space, and a byte sequence that is not valid
    // UTF-8 gives no result.
    EXPECT_EQ(TYANUtils::urlDecode("a+b%20%C3%A9"), "a+b é");
    EXPECT_FALSE(TYANUtils::urlDecode("%FF")) << "not UTF-8";
    // Four bytes need two Base64 groups, the second padded with "=="; two bytes fill three
    // characters and one "=".
    EXPECT_EQ(TYANUtils::base64Encode("abcd"), "YWJjZA==");
    EXPECT_EQ(TYANUtils::base64EncodeData(ns::Data::fromString("ab")), "YWI=");
}

TEST(TYANUtils, pure_numbers_and_byte_limited_substrings)
{
    // A leading space and a sign are accepted; trailing letters, a decimal point and the empty
    // string are not whole integers, while the float check takes an exponent.
    EXPECT_TRUE(TYANUtils::isPureInt("12"));
    EXPECT_TRUE(TYANUtils::isPureInt(" -12"));
    EXPECT_FALSE(TYANUtils::isPureInt("12a"));
    EXPECT_FALSE(TYANUtils::isPureInt("1.5"));
    EXPECT_FALSE(TYANUtils::isPureInt(""));
    EXPECT_TRUE(TYANUtils::isPureFloat("1.5e3"));
    EXPECT_FALSE(TYANUtils::isPureFloat("1.5x"));

    const std::string three = "月经期"; // three characters of three bytes each
    struct Case {
        std::string text;
        ns::StringEncoding encoding;
        size_t limit;
        std::optional<std::string> result;
    };
    // The limit counts bytes in the chosen encoding. UTF-8 at 7 keeps two characters, six bytes; 0
    // keeps everything; 2 fits no character and gives "". UTF-16 at 4 fits two two-byte
    // characters, GB18030 at 5 fits two as well, and a surrogate pair after "a" needs six bytes so
    // only "a" stays. Text the encoding cannot hold comes back whole, and empty text gives no
    // result.
    const Case cases[] = {
        {three, ns::kUTF8StringEncoding, 7, "月经"},
        {three, ns::kUTF8StringEncoding, 9, three},
        {three, ns::kUTF8StringEncoding, 0, three},
        {three, ns::kUTF8StringEncoding, 2, ""},
        {three, ns::kUnicodeStringEncoding, 4, "月经"},
        {three, ns::kGB18030StringEncoding, 5, "月经"},
        {"a\xF0\x9D\x84\x9E"
         "b",
         ns::kUnicodeStringEncoding, 4, "a"},
        {"abc", ns::kASCIIStringEncoding, 2, "ab"},
        {"é", ns::kASCIIStringEncoding, 1, "é"}, // cannot be encoded: the text itself
        {"", ns::kUTF8StringEncoding, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " limit " + std::to_string(c.limit));
        EXPECT_EQ(TYANUtils::subString(c.text, c.encoding, c.limit), c.result);
    }
}

TEST(TYANUtils, the_logger_prints_only_when_on_and_prints_data_as_it_stands)
{
    // With logging off nothing is printed.
    EXPECT_EQ(capturedStdout([] { TYANUtils::outLog("hidden %d", 1); }), "");

    TYANUtils::setOpenLog(true);
    // "[HH:mm:ss.SSS(thread)] - " before the text, " \n" after it.
    EXPECT_EQ(afterLogHead(capturedStdout([] { TYANUtils::outLog("count=%d", 3); })), "count=3 \n");

    // With a prefix set it precedes the message after one space; a value's text given through %@
    // is printed as it stands, its "%d%s%n" not read as a format, while "%%" in the format becomes
    // one "%".
    TYANUtils::setPrefix("[ads]");
    EXPECT_EQ(afterLogHead(capturedStdout(
                  [] { TYANUtils::outLog("%@ at 100%% of %s", ns::Value("50%d%s%n"), "x"); })),
              "[ads] 50%d%s%n at 100% of x \n");

    TYANUtils::setPrefix("");
    // With the prefix cleared no space is added before the message; a null format prints "nil"
    // with no trailing space before the newline.
    EXPECT_EQ(afterLogHead(capturedStdout([] { TYANUtils::outLog("a"); })), "a \n");
    EXPECT_EQ(afterLogHead(capturedStdout([] { TYANUtils::outLog(nullptr); })), "nil\n");
}

TEST(TYANUtils, random_numbers_stay_in_their_range)
{
    std::set<int32_t> seen;
    // Over 400 draws from the inclusive range -2 to 2, each of the five values is expected to
    // appear at least once.
    for (int i = 0; i < 400; ++i) {
        int32_t value = TYANUtils::getRand(-2, 2);
        EXPECT_GE(value, -2);
        EXPECT_LE(value, 2);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 5u);
    // Equal bounds give that value; bounds given high first give the first argument, 9.
    EXPECT_EQ(TYANUtils::getRand(7, 7), 7);
    EXPECT_EQ(TYANUtils::getRand(9, 3), 9) << "an empty range";
    // The full int32 range is drawn once only to show the call returns; the value is not checked.
    int32_t wide = TYANUtils::getRand(INT32_MIN, INT32_MAX);
    (void)wide;
}

TEST(TYANUtils, json_in_and_out_logs_its_failures)
{
    // The capture collects every log line from here on; the three successful calls must leave it
    // empty.
    ns::testing::LogCapture log;
    EXPECT_EQ(TYANUtils::JSONFragment(ns::Dictionary{{"a", 1}}), "{\"a\":1}");
    EXPECT_EQ(TYANUtils::JSONFragment("text"), "\"text\"");
    EXPECT_EQ(TYANUtils::JSONValue("{\"a\":[1]}"), ns::Value(ns::Dictionary{{"a", ns::Array{1}}}));
    EXPECT_TRUE(log.lines().empty());

    // Each failure adds one line in call order: an array holding Data cannot be serialized, a bare
    // "true" is a valid fragment but not an object or array, and an absent input is reported as
    // nil.
    EXPECT_FALSE(TYANUtils::JSONFragment(ns::Array{ns::Data()}));
    EXPECT_TRUE(TYANUtils::JSONValue("true").isAbsent()) << "only objects and arrays";
    EXPECT_TRUE(TYANUtils::JSONValue(std::nullopt).isAbsent());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("-JSONFragment failed. Error trace is: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("JSON serialisation not supported for NSData"), std::string::npos);
    EXPECT_NE(lines[1].find("Valid fragment, but not JSON"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Input was 'nil'"), std::string::npos) << lines[2];
}

TEST(TYANUtils, view_trees_print_with_their_depth_marks)
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto child = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50));
    auto grandchild = std::make_shared<ui::Label>(ui::Rect(0, 0, 10, 10));
    child->addSubview(grandchild);
    root->addSubview(child);

    // printViewHierarchy starts at the given view's subviews, depth 1 marked "|" and depth 2
    // "|-|"; printViews includes the root itself unmarked at depth 0, then "|-" and "|-|-". Each
    // expected output ends with one extra newline per view printed.
    std::string printed = capturedStdout([&] { TYANUtils::printViewHierarchy(*root, 1); });
    EXPECT_EQ(printed,
              "|" + child->description() + "\n" + "|-|" + grandchild->description() + "\n\n\n");
    printed = capturedStdout([&] { TYANUtils::printViews({root}, 0); });
    EXPECT_EQ(printed, root->description() + "\n" + "|-" + child->description() + "\n" + "|-|-" +
                           grandchild->description() + "\n\n\n\n");
}

cg::ImageRef filledImage(cg::Size size, const cg::Color& color)
{
    // A scale of 1 makes the image's pixels equal its points; the whole rectangle is filled with
    // one colour.
    cg::beginImageContextWithOptions(size, false, 1);
    cg::currentContext()->setFillColor(color);
    cg::currentContext()->fillRect(cg::Rect(cg::Point{}, size));
    cg::ImageRef image = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    return image;
}

TEST(TYANUtils, an_image_is_drawn_over_its_base_at_the_screen_scale)
{
    auto base = filledImage(cg::Size{20, 10}, cg::Color::rgb(0, 0, 1));
    auto badge = filledImage(cg::Size{5, 5}, cg::Color::rgb(1, 0, 0));
    auto composed = TYANUtils::addImage(*badge, *base);
    ASSERT_TRUE(composed);
    // The result keeps the base's size in points but has scale 2, so its bitmap is 40 by 20
    // pixels: pixel (2, 2) lies inside the 5-point badge, now 10 by 10 pixels, and is red, while
    // (30, 15) lies outside it and shows the blue base.
    EXPECT_EQ(composed->size(), (cg::Size{20, 10}));
    EXPECT_EQ(composed->scale(), 2);
    EXPECT_EQ(composed->bitmap()->pixel(2, 2), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(composed->bitmap()->pixel(30, 15), (cg::Pixel{0, 0, 255, 255}));
}

TEST(TYANUtils, bundle_resources_urls_and_the_missing_store)
{
    std::string resources = ns::Bundle::mainBundle()->resourcePath();
    // The path is the named bundle's directory under the main bundle's resource path; a bundle
    // that does not exist or an absent resource name give no path.
    EXPECT_EQ(TYANUtils::getBundleRes("image.png", "MonthKit.bundle"),
              resources + "/MonthKit.bundle/image.png");
    EXPECT_FALSE(TYANUtils::getBundleRes("image.png", "Missing.bundle"));
    EXPECT_FALSE(TYANUtils::getBundleRes(std::nullopt, "MonthKit.bundle"));

    // The phone takes telephone URLs; nothing takes an unknown scheme.
    EXPECT_TRUE(TYANUtils::canOpenUrl("tel://10086"));
    // makingACall opens the tel URL for the number, and the scheme registry records it as the only
    // URL opened.
    EXPECT_TRUE(TYANUtils::makingACall("10086"));
    EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs(),
              (std::vector<std::string>{"tel://10086"}));
    // An unknown scheme can neither be reported as openable nor opened.
    EXPECT_FALSE(TYANUtils::canOpenUrl("nosuchapp://x"));
    EXPECT_FALSE(TYANUtils::openUrl("nosuchapp://x"));

    bool called = false;
    // With a null presenter and no store framework the completion is never called.
    TYANUtils::presentStoreProductForApp(
        "12345", nullptr, [&called](bool, std::optional<ns::Error>) { called = true; });
    EXPECT_FALSE(called) << "without the store framework nothing happens";
}

} // namespace
