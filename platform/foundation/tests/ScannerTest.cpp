/*
 * Tests the string scanner through header-reading helpers and direct scans. splitContentType,
 * keepAlive and maxAge each run a scanner over a header value in the order an HTTP client parses
 * it. isPureInt accepts text only if an integer scan consumes everything. The direct tests cover
 * saturating integer scans, real numbers, the rule that a failed scan does not move, case
 * sensitivity and scan locations counted in UTF-16 units.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/Scanner.h"
#include "foundation/StringEncoding.h"
#include "foundation/Text.h"

using ns::Scanner;

namespace {

struct ContentType {
    std::string mimeType;
    std::optional<ns::StringEncoding> encoding;
};

// The content-type split the second HTTP library makes: MIME type up to ";", then the name
// after "charset=" up to the next ";".
ContentType splitContentType(std::string_view value)
{
    Scanner scanner(value);
    std::string mimeType;
    // With no ";" the whole trimmed value is the MIME type and no encoding is given. A ";" at the
    // very end leaves the scanner at its end and takes the same path.
    if (!scanner.scanUpToString(";", &mimeType) || scanner.isAtEnd())
        return {ns::text::trimWhitespace(value), std::nullopt};
    ContentType result{ns::text::trimWhitespace(mimeType), std::nullopt};
    // Scans are case-insensitive by default, so "Charset=UTF-8" also stops here.
    if (scanner.scanUpToString("charset=") && !scanner.isAtEnd()) {
        // Skips the 8 characters of "charset=". For "text/html; Charset=UTF-8" the name scan then
        // runs to the end and reads "UTF-8".
        scanner.setScanLocation(scanner.scanLocation() + 8);
        std::string charset;
        // A quoted name keeps its quotes, so encodingForIANACharsetName does not recognise it and
        // the encoding stays empty.
        if (scanner.scanUpToString(";", &charset))
            result.encoding = ns::text::encodingForIANACharsetName(charset);
    }
    return result;
}

// The persistent-connection reading of a "Keep-Alive" value: timeout, then max.
std::pair<int32_t, int32_t> keepAlive(std::string_view value)
{
    Scanner scanner(value);
    int32_t timeout = 0;
    int32_t maximum = 0;
    // Each scan that fails leaves the position where it was. For "max=100, timeout=15" the timeout
    // scans fail and timeout stays 0. "max=" is then found at once, so the result is (0, 100).
    scanner.scanString("timeout=");
    scanner.scanInt(&timeout);
    scanner.scanUpToString("max=");
    scanner.scanString("max=");
    scanner.scanInt(&maximum);
    return {timeout, maximum};
}

// The max-age reading of a lower-cased "Cache-Control" value.
double maxAge(std::string_view value)
{
    Scanner scanner(value);
    double seconds = 0;
    // Fails without moving when "max-age" starts the value. The scanString just after then matches
    // either way.
    scanner.scanUpToString("max-age");
    if (scanner.scanString("max-age")) {
        scanner.scanString("=");
        // Spaces around "=" are passed over, so "max-age = 300" gives 300. A value with no max-age
        // returns 0.
        scanner.scanDouble(&seconds);
    }
    return seconds;
}

bool isPureInt(std::string_view text)
{
    Scanner scanner(text);
    int32_t value = 0;
    // isAtEnd passes trailing white space, so " -7 \n" counts as a pure integer; "12a" and "1.5"
    // leave text behind and do not.
    return scanner.scanInt(&value) && scanner.isAtEnd();
}

} // namespace

TEST(Scanner, reads_header_values_as_the_HTTP_library_does)
{
    auto html = splitContentType("text/html; Charset=UTF-8");
    EXPECT_EQ(html.mimeType, "text/html");
    EXPECT_EQ(html.encoding, ns::kUTF8StringEncoding) << "charset= is found in any case";
    auto latin = splitContentType(" text/plain ;charset=ISO-8859-1; format=flowed");
    EXPECT_EQ(latin.mimeType, "text/plain");
    EXPECT_EQ(latin.encoding, ns::kISOLatin1StringEncoding);
    auto quoted = splitContentType("text/plain; charset=\"utf-8\"");
    EXPECT_EQ(quoted.encoding, std::nullopt) << "a quoted name is not recognised";
    EXPECT_EQ(splitContentType(" application/json ").mimeType, "application/json");

    EXPECT_EQ(keepAlive("timeout=15, max=100"), std::make_pair(15, 100));
    EXPECT_EQ(keepAlive("max=100, timeout=15"), std::make_pair(0, 100));

    EXPECT_EQ(maxAge("max-age = 300"), 300);
    EXPECT_EQ(maxAge("private, max-age=60.5"), 60.5);
    EXPECT_EQ(maxAge("no-cache"), 0);
}

TEST(Scanner, numbers_and_the_end)
{
    struct Case {
        std::string_view text;
        bool pureInt;
    } cases[] = {{"12", true},   {" -7 \n", true}, {"+3", true}, {"12a", false},
                 {"1.5", false}, {"", false},      {"-", false}, {"99999999999", true}};
    for (const auto& c : cases)
        EXPECT_EQ(isPureInt(c.text), c.pureInt) << c.text;

    Scanner big("99999999999 -99999999999 9223372036854775808");
    int32_t small = 0;
    int64_t wide = 0;
    ASSERT_TRUE(big.scanInt(&small));
    EXPECT_EQ(small, INT32_MAX) << "out of range saturates, all digits read";
    ASSERT_TRUE(big.scanInt(&small));
    EXPECT_EQ(small, INT32_MIN);
    ASSERT_TRUE(big.scanLongLong(&wide));
    EXPECT_EQ(wide, INT64_MAX);
    EXPECT_TRUE(big.isAtEnd());

    Scanner reals("  -2.5e3x .5 7.");
    double value = 0;
    float single = 0;
    ASSERT_TRUE(reals.scanDouble(&value));
    EXPECT_EQ(value, -2500);
    EXPECT_FALSE(reals.scanDouble(&value)) << "x is no number";
    // The first scan ended after "  -2.5e3", 2 + 6 = 8 units in, and the failed scan on "x" leaves
    // the location there.
    EXPECT_EQ(reals.scanLocation(), 8u) << "a failed scan does not move, not even past spaces";
    EXPECT_TRUE(reals.scanString("X")) << "case is ignored unless asked";
    ASSERT_TRUE(reals.scanFloat(&single));
    EXPECT_EQ(single, 0.5f);
    ASSERT_TRUE(reals.scanDouble(&value));
    EXPECT_EQ(value, 7);
}

TEST(Scanner, strings_compare_with_case_when_asked_and_count_UTF16_units)
{
    Scanner scanner("\u6708\U0001F600 Key=value");
    std::string before;
    ASSERT_TRUE(scanner.scanUpToString("key", &before));
    EXPECT_EQ(before, "\u6708\U0001F600 ");
    // The location counts UTF-16 units: one for U+6708, two for the emoji's surrogate pair and one
    // for the space, giving 4.
    EXPECT_EQ(scanner.scanLocation(), 4u) << "one unit, a surrogate pair, a space";
    scanner.setCaseSensitive(true);
    EXPECT_FALSE(scanner.scanString("key"));
    std::string written;
    EXPECT_TRUE(scanner.scanString("Key", &written));
    EXPECT_EQ(written, "Key");
    // Scanning up to a string fails when the stop string is right at the current position.
    EXPECT_FALSE(scanner.scanUpToString("=")) << "nothing before the stop string";
    EXPECT_TRUE(scanner.scanString("="));
    std::string rest;
    EXPECT_TRUE(scanner.scanUpToString(";", &rest)) << "runs to the end without the stop string";
    EXPECT_EQ(rest, "value");
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_FALSE(scanner.scanUpToString(";"));
}
