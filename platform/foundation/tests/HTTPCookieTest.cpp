/*
 * Tests turning Set-Cookie response fields into HTTPCookie objects, relative to the page they came
 * from, and converting cookies to and from property dictionaries. It also tests the shared
 * HTTPCookieStorage: which stored cookies it sends for a URL and in what order, how a cookie with
 * the same name, domain and path replaces or deletes another, and which cookies survive a reload
 * from disk. ManualClock fixes the current time, so expiry dates and creation order compare
 * exactly. Both storage tests reach one instance through sharedHTTPCookieStorage and work on
 * different hosts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileManager.h"
#include "foundation/HTTPCookie.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "foundation/URL.h"

using ns::Date;
using ns::HTTPCookie;
using ns::HTTPCookieStorage;
using ns::HTTPHeaderFields;
using ns::URL;

namespace {

// Dereferences without a check, so it is meant only for literal URLs that parse.
URL url(std::string_view text)
{
    return *URL::URLWithString(text);
}

// Wraps a single Set-Cookie field. The default page lies in /docs, which becomes the path of any
// cookie without a Path attribute.
std::vector<HTTPCookie> parse(std::string_view setCookie,
                              std::string_view from = "http://www.example.com/docs/page.html")
{
    return HTTPCookie::cookiesWithResponseHeaderFields(
        HTTPHeaderFields{{"Set-Cookie", std::string(setCookie)}}, url(from));
}

// Space-separated names in the order the vector holds them, so a whole result compares as one
// string.
std::string names(const std::vector<HTTPCookie>& cookies)
{
    std::string text;
    for (const auto& cookie : cookies)
        text += (text.empty() ? "" : " ") + cookie.name();
    return text;
}

// Returns the Cookie field the storage would send to forURL, which is an empty text when no stored
// cookie matches.
std::string cookieHeader(const std::string& forURL)
{
    auto fields = HTTPCookie::requestHeaderFieldsWithCookies(
        HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(url(forURL)));
    return fields.get("Cookie").stringValue();
}

} // namespace

TEST(HTTPCookie, set_cookie_fields_give_domain_path_and_expiry)
{
    ns::testing::ManualClock clock;
    // Max-Age expectations are computed from this instant, so they hold whatever time the clock
    // starts at.
    Date now = clock.now();
    // In case b, Max-Age wins over Expires, and the spaces around name and value are trimmed. An
    // explicit Domain is lower-cased and given a leading dot. A Path not starting with / falls
    // back to the default. Max-Age=0 gives distantPast. The two c cases spell one instant two
    // ways, one with a two-digit year.
    struct Case {
        std::string_view setCookie;
        std::string_view domain;
        std::string_view path;
        std::optional<Date> expires;
    } cases[] = {
        {"a=1", "www.example.com", "/docs", std::nullopt},
        {" b = 2 ; Max-Age=3600; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "www.example.com", "/docs",
         now.addingTimeInterval(3600)},
        {"c=3; expires=Wed, 21 Oct 2037 07:28:00 GMT", "www.example.com", "/docs",
         Date::fromTimeIntervalSince1970(2139722880)},
        {"c=3; Expires=Wednesday, 21-Oct-37 07:28:00 GMT", "www.example.com", "/docs",
         Date::fromTimeIntervalSince1970(2139722880)},
        {"d=4; Domain=.Example.com; Path=/", ".example.com", "/", std::nullopt},
        {"e=5; Domain=www.example.com", ".www.example.com", "/docs", std::nullopt},
        {"g=7; Path=relative", "www.example.com", "/docs", std::nullopt},
        {"h=8; Max-Age=0", "www.example.com", "/docs", Date::distantPast()},
    };
    for (const auto& c : cases) {
        auto cookies = parse(c.setCookie);
        ASSERT_EQ(cookies.size(), 1u) << c.setCookie;
        EXPECT_EQ(cookies[0].domain(), c.domain) << c.setCookie;
        EXPECT_EQ(cookies[0].path(), c.path) << c.setCookie;
        EXPECT_EQ(cookies[0].expiresDate(), c.expires) << c.setCookie;
    }
    // Whitespace around the value is trimmed as well.
    EXPECT_EQ(parse(" b = 2 ")[0].value(), "2");
    auto flagged = parse("s=1; Secure; HttpOnly")[0];
    EXPECT_TRUE(flagged.isSecure());
    EXPECT_TRUE(flagged.isHTTPOnly());

    // Refused: another site's domain, a bare top-level name, no "=", an empty name; an address
    // may name only itself.
    for (std::string_view refused : {"x=1; Domain=other.com", "x=1; Domain=com", "novalue", "=1"})
        EXPECT_TRUE(parse(refused).empty()) << refused;
    // For a numeric host, a Domain naming some other address is refused, while the host's own
    // address is kept as it is, with no leading dot.
    EXPECT_TRUE(parse("x=1; Domain=0.0.1", "http://127.0.0.1/").empty());
    EXPECT_EQ(parse("x=1; Domain=127.0.0.1", "http://127.0.0.1/")[0].domain(), "127.0.0.1");

    // Fields joined by ", ": the comma of an Expires date does not split.
    auto joined = parse("x=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT, y=2; Path=/, z=3");
    EXPECT_EQ(names(joined), "x y z");
    EXPECT_EQ(joined[0].expiresDate(), Date::fromTimeIntervalSince1970(2139722880));
}

TEST(HTTPCookie, properties_round_trip)
{
    auto cookie = parse("k=v; Domain=example.com; Path=/a; Max-Age=60; Secure")[0];
    // properties() and cookieWithProperties are inverses: the copy compares equal, with domain,
    // path, expiry and Secure kept.
    auto copy = HTTPCookie::cookieWithProperties(cookie.properties());
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, cookie);
    EXPECT_FALSE(HTTPCookie::cookieWithProperties(ns::Dictionary{{ns::kHTTPCookieName, "n"}}))
        << "no value, no domain";
    // With no Domain, the origin URL supplies one, lower-cased, and the path defaults to /. With
    // no expiry, the cookie is session-only.
    auto fromOrigin = HTTPCookie::cookieWithProperties(
        ns::Dictionary{{ns::kHTTPCookieName, "n"},
                       {ns::kHTTPCookieValue, "1"},
                       {ns::kHTTPCookieOriginURL, "http://Host.example/x"}});
    ASSERT_TRUE(fromOrigin);
    EXPECT_EQ(fromOrigin->domain(), "host.example");
    EXPECT_EQ(fromOrigin->path(), "/");
    EXPECT_TRUE(fromOrigin->isSessionOnly());
}

TEST(HTTPCookieStorage, sends_matching_cookies_in_order_and_replaces_by_name_domain_path)
{
    ns::testing::ManualClock clock;
    auto& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
    URL page = url("http://www.example.com/docs/page.html");
    storage.setCookies(parse("a=1; Path=/"), page);
    // Advancing between sets gives each cookie its own creation time, which settles the order
    // among cookies whose paths are equally long.
    clock.advance(1);
    storage.setCookies(parse("deep=2; Path=/docs"), page);
    clock.advance(1);
    storage.setCookies(parse("b=3; Domain=example.com; Path=/"), page);
    clock.advance(1);
    storage.setCookies(parse("s=4; Path=/; Secure"), page);
    // A cookie parsed from another site's page but offered for page; the empty header for
    // other.org below shows it was not stored.
    storage.setCookies(parse("other=5; Path=/", "http://other.org/"), page);

    EXPECT_EQ(cookieHeader("http://www.example.com/docs/x"), "deep=2; a=1; b=3")
        << "longer path first, then older first; Secure not over http";
    // Over https the Secure cookie s joins. deep is left out because /docs is not a whole-segment
    // prefix of /docsx.
    EXPECT_EQ(cookieHeader("https://www.example.com/docsx"), "a=1; b=3; s=4")
        << "/docs does not cover /docsx";
    // api.example.com matches only b, whose domain was set to example.com explicitly.
    EXPECT_EQ(cookieHeader("http://api.example.com/"), "b=3") << "host-only cookies stay home";
    EXPECT_EQ(cookieHeader("http://other.org/"), "") << "not set for a page of another site";

    // A new value keeps the old cookie's place; an expired one deletes it.
    storage.setCookies(parse("a=new; Path=/"), page);
    EXPECT_EQ(cookieHeader("http://www.example.com/"), "a=new; b=3");
    storage.setCookies(parse("a=gone; Path=/; Max-Age=0"), page);
    EXPECT_EQ(cookieHeader("http://www.example.com/"), "b=3");
    // Deletion matches by name, domain and path: the value x differs from the stored 3, yet b is
    // removed.
    storage.deleteCookie(parse("b=x; Domain=example.com; Path=/")[0]);
    EXPECT_EQ(cookieHeader("http://www.example.com/"), "");
}

TEST(HTTPCookieStorage, keeps_cookies_with_an_expiry_over_a_restart)
{
    ns::testing::ManualClock clock;
    auto& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
    URL site = url("http://127.0.0.1/");
    // session=1 has no expiry, so the reload below drops it, while kept and brief come back.
    storage.setCookies(parse("session=1", "http://127.0.0.1/"), site);
    storage.setCookies(parse("kept=2; Max-Age=3600", "http://127.0.0.1/"), site);
    storage.setCookies(parse("brief=3; Max-Age=10", "http://127.0.0.1/"), site);
    // Setting cookies writes the store file under the sandbox library directory.
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(ns::Sandbox::libraryDirectory() +
                                                                   "/Cookies/Cookies.plist"));

    storage.reload();
    EXPECT_EQ(cookieHeader("http://127.0.0.1/"), "kept=2; brief=3");
    // 60 seconds is past brief's 10-second Max-Age but well short of kept's hour.
    clock.advance(60);
    EXPECT_EQ(cookieHeader("http://127.0.0.1/"), "kept=2") << "expired meanwhile";
    storage.reload();
    EXPECT_EQ(names(storage.cookies()), "kept");
    // The stored expiry survives both reloads exactly: the clock's start plus 3600 seconds.
    EXPECT_EQ(storage.cookies()[0].expiresDate(),
              ns::testing::ManualClock::kDefaultStart.addingTimeInterval(3600));
}
