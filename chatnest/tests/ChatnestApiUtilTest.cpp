/*
 * Checks ChatnestApiUtil's static helpers one behaviour at a time: base64 in both directions, four
 * URL escapings, cached readings of the system version and the screen scale, URL builders for the
 * chatnest scheme and the app's own scheme, and the SDK-version lookup. Some answers are read once
 * and kept, so a test that needs a fresh reading first calls ns::testing::runPerTestResets. The
 * version lookup prefers a property list that an installed Chatnest leaves on a named pasteboard,
 * and otherwise falls back to a fixed value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chatnest/CXApi.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/NSString+CXApiNSStringURLArgumentsAdditions.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/TestHooks.h"
#include "support/ChatnestTestSupport.h"
#include "uikit/Device.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"

using namespace cxapinsstringurlargumentsadditions;

namespace {

// Turns the raw decoded bytes into text so that table rows can give their expected bytes as
// strings; a failed decode stays nullopt rather than becoming "", so a row can tell no output from
// empty output.
std::optional<std::string> decoded(const char* base64)
{
    auto bytes = ChatnestApiUtil::DecodeWithBase64(std::string(base64));
    return bytes ? std::optional<std::string>(bytes->toString()) : std::nullopt;
}

// Gives a missing URL the marker "(none)", so a failed build shows up in the assertion message
// instead of dereferencing an empty optional.
std::string urlText(const std::optional<ns::URL>& url)
{
    return url ? url->absoluteString() : "(none)";
}

} // namespace

TEST(ChatnestApiUtil, base64_decodes_whole_groups_leniently_and_encodes_the_standard_way)
{
    // Each row gives the input text and the expected bytes, or nullopt when decoding must fail;
    // for example "TWFuTQ" has six characters, so one whole group of four gives three bytes and
    // the last two characters are dropped, while "TQ" has no whole group and gives nothing.
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTQ", "Man"}, // the partial group at the end is ignored
        {"A===", std::nullopt},
        {"TQ", std::nullopt},
        {"", std::nullopt},
        {"T\nFu", std::string("\x4c\x01\x6e", 3)}, // a line break counts as the value 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
    // A missing input gives a missing result, never an empty one.
    EXPECT_FALSE(ChatnestApiUtil::DecodeWithBase64(std::nullopt));

    EXPECT_EQ(ChatnestApiUtil::EncodeBase64(std::string("abc")), "YWJj");
    EXPECT_EQ(ChatnestApiUtil::EncodeBase64(std::string("a")), "YQ==");
    // Empty input encodes to nullopt rather than "", matching the decode side, where "" also gives
    // nothing.
    EXPECT_EQ(ChatnestApiUtil::EncodeBase64(std::string("")), std::nullopt);
    EXPECT_EQ(ChatnestApiUtil::NsDataEncodeBase64(ns::Data::fromString("Ma")), "TWE=");
    EXPECT_EQ(ChatnestApiUtil::NsDataEncodeBase64(ns::Data()), std::nullopt);

    // As text: up to the first zero byte, and only UTF-8.
    EXPECT_EQ(ChatnestApiUtil::DecodeBase64(std::string("TQBh")), "M");
    // Multibyte text survives: four base64 characters give three bytes, which read back as one
    // character.
    EXPECT_EQ(ChatnestApiUtil::DecodeBase64(std::string("5pyI")), "月");
    EXPECT_EQ(ChatnestApiUtil::DecodeBase64(std::string("/w==")), std::nullopt);
}

TEST(ChatnestApiUtil, the_four_url_escapings)
{
    // One string that holds the ASCII punctuation and one multibyte character, so one expected
    // value shows exactly which characters each escaping keeps.
    std::string text = "a b+c/d?e=f&g:h~i_j.k-l!*'();@$,%#[]月";
    // The full escaping keeps only letters, digits and ~ _ . - and percent-encodes everything
    // else, including each UTF-8 byte of the last character.
    EXPECT_EQ(
        cxApi_stringByEscapingForURLArgument(text),
        "a%20b%2Bc%2Fd%3Fe%3Df%26g%3Ah~i_j.k-l%21%2A%27%28%29%3B%40%24%2C%25%23%5B%5D%E6%9C%88");
    // This variant keeps the reserved marks but still encodes space, #, [ and ], and leaves %
    // alone, so "%#" comes out as "%%23".
    EXPECT_EQ(cxApi_stringByEscapingForURLArgumentOnly(text),
              "a%20b+c/d?e=f&g:h~i_j.k-l!*'();@$,%%23%5B%5D%E6%9C%88");
    // The + becomes a space before percent sequences are decoded, so an escaped %2B stays a
    // literal plus.
    EXPECT_EQ(cxApi_stringByUnescapingFromURLArgument("a+b%2Bc%E6%9C%88"), "a b+c月");
    // A malformed percent sequence makes the whole call fail instead of being kept as it is.
    EXPECT_EQ(cxApi_stringByUnescapingFromURLArgument("%zz"), std::nullopt);
    // Both \x and \X hex escapes are read, + becomes a space and %43 is percent-decoded, which
    // gives "A BC".
    EXPECT_EQ(cxApi_stringByEncodeByJsonAndUrlEncode("\\x41+\\X42%43"), "A BC");
}

TEST(ChatnestApiUtil, the_system_version_is_read_once_by_its_leading_number)
{
    struct Case {
        const char* version;
        bool sevenPlus;
    } cases[] = {{"6.1", false}, {"6.9", false}, {"7.0", true}, {"7.1.2", true}, {"10.3", true}};
    for (const auto& c : cases) {
        // Clears the kept answer so that the next call reads the version just set; only the
        // leading number counts, so "6.9" stays below seven and "10.3" is not compared as text.
        ns::testing::runPerTestResets();
        ui::Device::currentDevice()->setSystemVersion(c.version);
        EXPECT_EQ(ChatnestApiUtil::isiOS7plus(), c.sevenPlus) << c.version;
    }
    // Kept for the process once read.
    ui::Device::currentDevice()->setSystemVersion("6.1");
    // With no reset, the true answer kept from the last loop pass ("10.3") still stands.
    EXPECT_TRUE(ChatnestApiUtil::isiOS7plus());
}

TEST(ChatnestApiUtil, only_a_scale_of_exactly_two_is_a_2x_screen)
{
    ui::Screen::mainScreen()->setScale(3);
    // This first call measures scale 3 and keeps the answer false.
    EXPECT_FALSE(ChatnestApiUtil::is2xScreen());
    ui::Screen::mainScreen()->setScale(2);
    EXPECT_FALSE(ChatnestApiUtil::is2xScreen()) << "measured once";
    ns::testing::runPerTestResets();
    // Only after the reset is scale 2 measured again.
    EXPECT_TRUE(ChatnestApiUtil::is2xScreen());
}

TEST(ChatnestApiUtil, urls_of_chatnest_and_of_the_app)
{
    // The path is the app id followed by a slash, and an empty suffix adds nothing to it.
    EXPECT_EQ(urlText(ChatnestApiUtil::getChatnestUrl(std::string("cx1"))), "chatnest://app/cx1/");
    EXPECT_EQ(urlText(ChatnestApiUtil::getChatnestUrl(std::string("cx1"), std::string(""))),
              "chatnest://app/cx1/");
    EXPECT_EQ(
        urlText(ChatnestApiUtil::getChatnestUrl(std::string("cx1"), std::string("sendreq/?"))),
        "chatnest://app/cx1/sendreq/?");
    // Without an app id there is no URL, whatever the suffix.
    EXPECT_FALSE(ChatnestApiUtil::getChatnestUrl(std::nullopt, std::string("sendreq/?")));
    EXPECT_EQ(urlText(ChatnestApiUtil::getAppUrl(std::string("cx1"))), "cx1://");
    // The platformId text takes the host position, and any extra argument follows it after a
    // slash.
    EXPECT_EQ(urlText(ChatnestApiUtil::getAppUrlWithPlatformId(std::string("cx1"))),
              "cx1://platformId=chatnest");
    EXPECT_EQ(
        urlText(ChatnestApiUtil::getAppUrlWithPlatformId(std::string("cx1"), std::string("a=1"))),
        "cx1://platformId=chatnest/a=1");

    // A prefix test of the URL's text.
    std::string ab = "ab";
    EXPECT_TRUE(ChatnestApiUtil::isAppOpenUrl(*ns::URL::URLWithString("ab://x?y=1"), ab));
    EXPECT_TRUE(ChatnestApiUtil::isAppOpenUrl(*ns::URL::URLWithString("ab://"), ab));
    // The match needs "://" right after the id, so a longer scheme that merely starts with the id
    // fails.
    EXPECT_FALSE(ChatnestApiUtil::isAppOpenUrl(*ns::URL::URLWithString("abc://x"), ab));
    EXPECT_FALSE(ChatnestApiUtil::isAppOpenUrl(*ns::URL::URLWithString("ab://x"), std::nullopt));
}

TEST(ChatnestApiUtil, the_sdk_version_chatnest_published_else_what_its_scheme_says)
{
    // With nothing installed, the public getter gives "" while the internal one gives nullopt.
    EXPECT_FALSE(ChatnestApiUtil::isCXAppSupportApi());
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "");
    EXPECT_EQ(ChatnestApiUtil::_internal_getSDKVersion(), std::nullopt);
    EXPECT_FALSE(ui::Pasteboard::pasteboardWithName("chatnest_sdk_infomation", false))
        << "asking never makes the pasteboard";

    // While this object exists, Chatnest counts as installed; with nothing published on the
    // pasteboard, the version falls back to "1.0".
    cxtest::InstalledChatnest chatnest;
    EXPECT_TRUE(ChatnestApiUtil::isCXAppSupportApi());
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "1.0");

    auto info = ui::Pasteboard::pasteboardWithName("chatnest_sdk_infomation", true);
    // A binary property list with a "version" key, stored under the "content" type, overrides the
    // fallback.
    info->setData(*ns::PropertyListSerialization::dataWithPropertyList(
                      ns::Dictionary{{"version", "1.7"}}, ns::PropertyListFormat::Binary),
                  "content");
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "1.7");
    info->setData(ns::Data::fromString("not a property list"), "content");
    // Content that does not parse is ignored, and the fallback comes back rather than an error.
    EXPECT_EQ(ChatnestApiUtil::getSDKVersion(), "1.0");

    // The SDK's own API version is a separate value from the version the installed app publishes.
    EXPECT_EQ(CXApi::getApiVersion(), "1.5");
}
