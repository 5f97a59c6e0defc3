#pragma once

// ns::HTTPCookie is one cookie: name, value, the domain and path it is sent to, an expiry (none
// for a session cookie, which lives until the app ends), and the Secure and HttpOnly flags.
// Cookies come from "Set-Cookie" fields of a response (cookiesWithResponseHeaderFields), are kept
// by ns::HTTPCookieStorage, and go out as one "Cookie" field (requestHeaderFieldsWithCookies).
//
// A domain with a leading "." ("example.com" named by a Domain attribute) is sent to that host
// and all below it; a domain without one only to that exact host. A cookie is a value: copies
// are independent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {

class HTTPHeaderFields;
class URL;

/// The platform's keys of a cookie's properties.
inline constexpr const char* kHTTPCookieName = "Name";
inline constexpr const char* kHTTPCookieValue = "Value";
inline constexpr const char* kHTTPCookieOriginURL = "OriginURL";
inline constexpr const char* kHTTPCookieVersion = "Version";
inline constexpr const char* kHTTPCookieDomain = "Domain";
inline constexpr const char* kHTTPCookiePath = "Path";
inline constexpr const char* kHTTPCookieSecure = "Secure";
inline constexpr const char* kHTTPCookieExpires = "Expires";
inline constexpr const char* kHTTPCookieDiscard = "Discard";
inline constexpr const char* kHTTPCookieMaximumAge = "Max-Age";
/// Not one of the platform's documented keys, but the name its properties use for the flag.
inline constexpr const char* kHTTPCookieHTTPOnly = "HttpOnly";

class HTTPCookie : public Object {
public:
    /// A cookie from its properties (cookieWithProperties:): kHTTPCookieName and
    /// kHTTPCookieValue, kHTTPCookieDomain or kHTTPCookieOriginURL (whose host is the domain),
    /// kHTTPCookiePath ("/" when missing); optional kHTTPCookieExpires (a date) or
    /// kHTTPCookieMaximumAge (seconds, winning over the date), kHTTPCookieDiscard ("TRUE" makes
    /// a session cookie), kHTTPCookieSecure, kHTTPCookieHTTPOnly, kHTTPCookieVersion. None when a
    /// required property is missing or the name is empty.
    static std::optional<HTTPCookie> cookieWithProperties(const Dictionary& properties);
    /// The cookies the "Set-Cookie" fields of a response for `URL` make, in order (several
    /// fields may come joined by ", "). A cookie without Domain belongs to the URL's host only,
    /// one with a Domain the URL's host does not belong to is dropped; without Path it takes the
    /// URL's directory; Max-Age wins over Expires; a cookie already expired is kept in the list
    /// (storing it deletes the stored one).
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields,
                                                                   const URL& forURL);
    /// {"Cookie": "a=1; b=2"} for the cookies in order; empty for none.
    static Dictionary requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies);

    const std::string& name() const { return m_name; }
    const std::string& value() const { return m_value; }
    /// The host ("example.com": that host only) or domain (".example.com") it is sent to.
    const std::string& domain() const { return m_domain; }
    const std::string& path() const { return m_path; }
    /// When it expires; none for a session cookie.
    const std::optional<Date>& expiresDate() const { return m_expiresDate; }
    bool isSessionOnly() const { return !m_expiresDate.has_value(); }
    bool isSecure() const { return m_secure; }
    bool isHTTPOnly() const { return m_httpOnly; }
    int version() const { return m_version; }
    /// The cookie's properties under the platform's keys.
    Dictionary properties() const;

    /// Whether the expiry has come (clock-service time).
    bool isExpired() const;
    /// Whether the cookie belongs to `host`: the host itself, or one below a "." domain.
    bool domainMatches(std::string_view host) const;
    /// Whether the cookie goes along with a request for `url`: its host, path and scheme.
    bool matchesURL(const URL& url) const;
    /// Whether both are the same cookie slot: name, domain and path (a newer one replaces it).
    bool isSameCookie(const HTTPCookie& other) const;

    /// When the cookie was made; stored cookies keep the time of the first of their name.
    Date creationDate() const { return m_creationDate; }
    void setCreationDate(Date date) { m_creationDate = date; }

    bool operator==(const HTTPCookie& other) const;
    std::string className() const override { return "NSHTTPCookie"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    HTTPCookie() = default;

    std::string m_name;
    std::string m_value;
    std::string m_domain;
    std::string m_path = "/";
    std::optional<Date> m_expiresDate;
    bool m_secure = false;
    bool m_httpOnly = false;
    int m_version = 0;
    Date m_creationDate;
};

} // namespace ns
