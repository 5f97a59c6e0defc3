/*
 * Unit tests of WRHTTPRequest's static helpers and of copy(), run without a network. Requests are
 * built directly with their response headers set, and files are made in the temporary directory.
 * Cases are run from tables under SCOPED_TRACE, so a failure names the input that caused it. Where
 * an expected value is std::nullopt, the helper must return no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "foundation/FileManager.h"
#include "foundation/Testing.h"

namespace {

// Builds a request for a fixed URL with the given response headers set directly, so that
// header-reading helpers can be tested without sending anything.
std::shared_ptr<WRHTTPRequest> requestWithHeaders(ns::Dictionary headers)
{
    auto request = WRHTTPRequest::requestWithURL(ns::URL::URLWithString("http://example.com/a"));
    request->setResponseHeaders(std::move(headers));
    return request;
}

// Creates a one-byte file named `name` in the temporary directory and returns its path.
// EXPECT_TRUE rather than ASSERT lets the caller go on if creation fails; the later mime-type
// checks then fail instead.
std::string tempFile(const std::string& name)
{
    std::string path = ns::temporaryDirectory() + name;
    EXPECT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(path, ns::Data::fromString("x")));
    return path;
}

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr double k1994 = 784111777;

} // namespace

TEST(WRHTTPRequestUtilities, base64_is_the_standard_padded_alphabet)
{
    // Empty data gives an empty string. The last case expects '+' and '/' in the output, which
    // tells the standard alphabet apart from a URL-safe one.
    EXPECT_EQ(WRHTTPRequest::base64forData(ns::Data()), "");
    EXPECT_EQ(WRHTTPRequest::base64forData(ns::Data::fromString("a")), "YQ==");
    EXPECT_EQ(WRHTTPRequest::base64forData(ns::Data::fromString("user:pa55")), "dXNlcjpwYTU1");
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(WRHTTPRequest::base64forData(ns::Data(bytes, sizeof bytes)), "+/+/");
}

TEST(WRHTTPRequestUtilities, http_dates_are_read_with_or_without_week_day_and_seconds)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The week day and the seconds are optional: a time without seconds lands 37 s before k1994. A
    // zone other than GMT is applied, so 00:49:37 PST (UTC-8) plus 8 h is 08:49:37 GMT, which is
    // k1994. Putting the year or the month first is rejected.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", k1994},   {"06 Nov 1994 08:49:37 GMT", k1994},
        {"Sun, 06 Nov 1994 08:49 GMT", k1994 - 37}, {"06 Nov 1994 08:49 GMT", k1994 - 37},
        {"Sun, 06 Nov 1994 00:49:37 PST", k1994},   {"1994 Nov 06 08:49:37 GMT", std::nullopt},
        {"Nov 06 1994 08:49:37 GMT", std::nullopt}, {"yesterday", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        auto date = WRHTTPRequest::dateFromRFC1123String(each.text);
        ASSERT_EQ(date.has_value(), each.seconds.has_value());
        if (date) {
            EXPECT_EQ(date->timeIntervalSince1970(), *each.seconds);
        }
    }
}

TEST(WRHTTPRequestUtilities, expiry_takes_the_callers_age_then_max_age_then_expires)
{
    // The manual clock holds still, so `now + 60` is exact when it is compared with EXPECT_EQ.
    ns::testing::ManualClock clock;
    const double now = clock.now().timeIntervalSince1970();
    const std::string expires = "Sun, 06 Nov 1994 08:49:37 GMT";
    struct Case {
        const char* what;
        ns::Dictionary headers;
        double maxAge;
        std::optional<double> expiry;
    };
    // A nonzero caller's maxAge beats every header. A Cache-Control max-age is found among other
    // directives, in any case and with spaces around '='. A max-age of 0 counts as absent and
    // falls through to Expires, which is also found under the lower-case name "expires". With
    // neither, no date is returned.
    const Case cases[] = {
        {"the caller's age wins",
         {{"Cache-Control", "max-age=300"}, {"Expires", expires}},
         60,
         now + 60},
        {"max-age over Expires",
         {{"Cache-Control", "public, Max-Age = 300"}, {"Expires", expires}},
         0,
         now + 300},
        {"max-age 0 falls to Expires",
         {{"Cache-Control", "max-age=0"}, {"Expires", expires}},
         0,
         k1994},
        {"no max-age", {{"Cache-Control", "no-cache"}, {"expires", expires}}, 0, k1994},
        {"neither", {{"Cache-Control", "private"}}, 0, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        auto date =
            WRHTTPRequest::expiryDateForRequest(*requestWithHeaders(each.headers), each.maxAge);
        ASSERT_EQ(date.has_value(), each.expiry.has_value());
        if (date) {
            EXPECT_EQ(date->timeIntervalSince1970(), *each.expiry);
        }
    }
}

TEST(WRHTTPRequestUtilities, content_types_split_into_mime_type_and_known_charset)
{
    // The encoding is an out-parameter, so this sentinel shows whether parseMimeType wrote it at
    // all.
    constexpr ns::StringEncoding kUntouched = 99;
    struct Case {
        std::optional<std::string> contentType;
        std::string mimeType;
        ns::StringEncoding encoding;
    };
    // The mime type is the part before ';', with surrounding spaces trimmed. A charset name
    // matches in any case and wherever it sits among the parameters. A charset that is unknown or
    // absent leaves the encoding untouched, and with no Content-Type neither output is written.
    const Case cases[] = {
        {"text/html; charset=utf-8", "text/html", ns::kUTF8StringEncoding},
        {"text/html;Charset=ISO-8859-1", "text/html", ns::kISOLatin1StringEncoding},
        {"application/json; charset=UTF-8; format=flowed", "application/json",
         ns::kUTF8StringEncoding},
        {"  text/plain  ", "text/plain", kUntouched},
        {"text/html; charset=\"utf-8\"", "text/html", kUntouched},
        {"text/html; charset=klingon", "text/html", kUntouched},
        {"text/html; level=1", "text/html", kUntouched},
        {std::nullopt, "unset", kUntouched},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.contentType.value_or("(none)"));
        std::string mimeType = "unset";
        ns::StringEncoding encoding = kUntouched;
        WRHTTPRequest::parseMimeType(&mimeType, &encoding, each.contentType);
        EXPECT_EQ(mimeType, each.mimeType);
        EXPECT_EQ(encoding, each.encoding);
    }
}

TEST(WRHTTPRequestUtilities, mime_types_of_files_need_the_file)
{
    // A missing file gives no value, even with a known extension. An existing file with an unknown
    // extension, or with none, gives the generic binary type.
    EXPECT_EQ(WRHTTPRequest::mimeTypeForFileAtPath(ns::temporaryDirectory() + "missing.png"),
              std::nullopt);
    EXPECT_EQ(WRHTTPRequest::mimeTypeForFileAtPath(tempFile("photo.png")), "image/png");
    EXPECT_EQ(WRHTTPRequest::mimeTypeForFileAtPath(tempFile("voice.zzqx")),
              "application/octet-stream");
    EXPECT_EQ(WRHTTPRequest::mimeTypeForFileAtPath(tempFile("noextension")),
              "application/octet-stream");
}

TEST(WRHTTPRequestUtilities, a_copy_carries_the_callers_settings_and_shares_the_body)
{
    auto original = WRHTTPRequest::requestWithURL(ns::URL::URLWithString("http://example.com/up"));
    auto delegate = std::make_shared<WRHTTPRequestDelegate>();
    original->setDelegate(delegate);
    original->setRequestMethod("PUT");
    original->appendPostData(ns::Data::fromString("body"));
    original->addRequestHeader("X-Token", "t");
    original->setUsername("ann");
    original->setTimeOutSeconds(42);
    original->setTag(7);
    original->setNumberOfTimesToRetryOnTimeout(3);
    original->setCompletionBlock([] {});

    auto copy = original->copy();
    EXPECT_EQ(copy->url(), original->url());
    EXPECT_EQ(copy->delegate(), delegate);
    EXPECT_EQ(copy->requestMethod(), "PUT");
    EXPECT_EQ(copy->requestHeaders()->get("X-Token").stringValue(), "t");
    EXPECT_EQ(copy->username(), "ann");
    EXPECT_EQ(copy->timeOutSeconds(), 42);
    EXPECT_EQ(copy->tag(), 7);
    EXPECT_EQ(copy->numberOfTimesToRetryOnTimeout(), 3);
    // The completion block is the one setting that the copy does not carry.
    EXPECT_FALSE(copy->completionBlock());

    // The headers are the copy's own; the body is one data object for both, until one of
    // them is given another.
    copy->appendPostData(ns::Data::fromString(" and more"));
    copy->addRequestHeader("X-Token", "changed");
    EXPECT_EQ(original->postBody()->toString(), "body and more");
    EXPECT_EQ(copy->postBody()->toString(), "body and more");
    EXPECT_EQ(original->requestHeaders()->get("X-Token").stringValue(), "t");
    // setPostBody gives the copy a new data object, so later appends no longer reach the
    // original's body.
    copy->setPostBody(ns::Data::fromString("another"));
    copy->appendPostData(ns::Data::fromString("!"));
    EXPECT_EQ(original->postBody()->toString(), "body and more");
}
