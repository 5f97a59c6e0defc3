/*
 * Turns "Set-Cookie" response fields and property dictionaries into HTTPCookie values, and decides
 * which cookies go with a request. cookiesWithResponseHeaderFields splits each field with
 * splitSetCookie, reads the name=value pair, starts from the URL's host and directory
 * (defaultPath), and then applies the attributes, with Max-Age winning over Expires. domainMatches
 * and pathMatches together decide matchesURL. properties() writes the keys that
 * cookieWithProperties reads, and a cookie without an expiry gets Discard "TRUE", so a round trip
 * keeps it a session cookie.
 */
#include "foundation/HTTPCookie.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "foundation/HTTPHeaderFields.h"
#include "foundation/Text.h"
#include "foundation/URL.h"

namespace ns {

namespace {

// Only spaces and tabs are stripped; other whitespace stays part of the text.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view first, std::string_view second)
{
    return text::asciiLowercase(first) == text::asciiLowercase(second);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Any colon counts as IPv6; otherwise a text made only of digits and dots counts, with no check of
// its parts.
bool isIPAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true; // IPv6
    return !host.empty() && std::all_of(host.begin(), host.end(),
                                        [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// The directory of a request path (RFC 6265, 5.1.4): up to, not including, its last "/"; "/"
// when that leaves nothing or the path does not start with "/".
std::string defaultPath(std::string_view path)
{
    // For example, "/a/b/c" gives "/a/b", "/a" gives "/" (its last "/" is at 0), and "" or "a/b"
    // gives "/".
    if (path.empty() || path.front() != '/')
        return "/";
    size_t last = path.rfind('/');
    if (last == 0)
        return "/";
    return std::string(path.substr(0, last));
}

// The cookie path must be non-empty (back() is read). With cookie path "/docs", "/docs/x" matches
// and "/docsx" does not; with "/docs/", any path under it matches.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (requestPath.empty())
        requestPath = "/";
    if (requestPath == cookiePath)
        return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath)
        return false;
    // The index is in range here: requestPath starts with cookiePath but differs from it, so it is
    // longer.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Splits "Set-Cookie" values that came joined by ", " into one text a cookie. A comma inside an
// Expires date ("expires=Wed, 21 Oct ...") does not split: it follows the day's name.
std::vector<std::string_view> splitSetCookie(std::string_view joined)
{
    // For "a=1; expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2", the first comma closes "expires=Wed",
    // so no split happens there. At the second comma the attribute runs on past "GMT" and is no
    // day name, so the text splits there.
    std::vector<std::string_view> cookies;
    size_t start = 0;
    for (size_t index = 0; index < joined.size(); ++index) {
        if (joined[index] != ',')
            continue;
        size_t attributeStart = joined.rfind(';', index);
        // A ";" before start belongs to the previous cookie, so the attribute starts at this
        // cookie's start instead.
        attributeStart = attributeStart == std::string_view::npos || attributeStart < start
                             ? start
                             : attributeStart + 1;
        std::string_view attribute = trimmed(joined.substr(attributeStart, index - attributeStart));
        if (attribute.size() > 8 && equalsIgnoringCase(attribute.substr(0, 8), "expires=")) {
            std::string_view dayName = trimmed(attribute.substr(8));
            // Nine letters is the length of the longest day name, "Wednesday".
            bool isDayName = !dayName.empty() && dayName.size() <= 9 &&
                             std::all_of(dayName.begin(), dayName.end(), [](char c) {
                                 return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                             });
            if (isDayName)
                continue;
        }
        cookies.push_back(joined.substr(start, index - start));
        start = index + 1;
    }
    // The last piece is always added, even when empty; an empty piece is later skipped for lacking
    // "=".
    cookies.push_back(joined.substr(start));
    return cookies;
}

// Texts count as true only for "TRUE" or "yes" in any case, or "1"; every other text is false.
// Non-texts use boolValue.
bool isTrue(const Value& value)
{
    if (const std::string* text = value.ifString())
        return equalsIgnoringCase(*text, "TRUE") || *text == "1" ||
               equalsIgnoringCase(*text, "yes");
    return value.boolValue();
}

} // namespace

std::optional<HTTPCookie> HTTPCookie::cookieWithProperties(const Dictionary& properties)
{
    Value name = properties.get(kHTTPCookieName);
    Value value = properties.get(kHTTPCookieValue);
    // The value may be an empty text; only the name must be non-empty.
    if (!name.isString() || name.asString().empty() || !value.isString())
        return std::nullopt;
    HTTPCookie cookie;
    cookie.m_name = name.asString();
    cookie.m_value = value.asString();
    Value domain = properties.get(kHTTPCookieDomain);
    Value path = properties.get(kHTTPCookiePath);
    Value expires = properties.get(kHTTPCookieExpires);
    if (domain.isString()) {
        // A given domain keeps any leading "." and so covers subdomains; a host taken from
        // OriginURL has no dot and covers that host only.
        cookie.m_domain = text::asciiLowercase(domain.asString());
    } else {
        Value origin = properties.get(kHTTPCookieOriginURL);
        std::optional<URL> url;
        // OriginURL may hold a URL object or a URL text.
        if (auto object = origin.asObjectOf<URL>())
            url = *object;
        else if (const std::string* text = origin.ifString())
            url = URL::URLWithString(*text);
        if (!url || !url->host())
            return std::nullopt;
        cookie.m_domain = text::asciiLowercase(*url->host());
    }
    if (cookie.m_domain.empty() || cookie.m_domain == ".")
        return std::nullopt;
    if (path.isString() && !path.asString().empty())
        cookie.m_path = path.asString();
    Value maximumAge = properties.get(kHTTPCookieMaximumAge);
    // Any non-nil Max-Age wins over Expires. For example, 3600 gives one hour from now; zero or
    // less gives a date not after now, so isExpired is true at once.
    if (!maximumAge.isNil())
        cookie.m_expiresDate = Date::now().addingTimeInterval(maximumAge.doubleValue());
    else if (expires.isDate())
        cookie.m_expiresDate = expires.asDate();
    // Discard overrides both Max-Age and Expires and makes a session cookie.
    if (isTrue(properties.get(kHTTPCookieDiscard)))
        cookie.m_expiresDate.reset();
    cookie.m_secure = isTrue(properties.get(kHTTPCookieSecure));
    cookie.m_httpOnly = isTrue(properties.get(kHTTPCookieHTTPOnly));
    // properties() writes the version as text, which intValue reads back.
    cookie.m_version = properties.get(kHTTPCookieVersion).intValue();
    cookie.m_creationDate = Date::now();
    return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields,
                                                                    const URL& forURL)
{
    std::vector<HTTPCookie> cookies;
    if (!forURL.host())
        return cookies;
    std::string host = text::asciiLowercase(*forURL.host());
    Date now = Date::now();
    for (const auto& [fieldName, fieldValue] : fields) {
        if (!HTTPHeaderFields::namesEqual(fieldName, "Set-Cookie"))
            continue;
        for (std::string_view text : splitSetCookie(fieldValue)) {
            // The pair ends at the first ";". end keeps that position so the loop below can walk
            // the attributes from it.
            size_t end = text.find(';');
            std::string_view pair = text.substr(0, end);
            size_t equals = pair.find('=');
            if (equals == std::string_view::npos)
                continue; // no "name=value": not a cookie
            HTTPCookie cookie;
            cookie.m_name = std::string(trimmed(pair.substr(0, equals)));
            cookie.m_value = std::string(trimmed(pair.substr(equals + 1)));
            if (cookie.m_name.empty())
                continue;
            // By default the cookie is host-only (no leading dot) and uses the request's
            // directory.
            cookie.m_domain = host;
            cookie.m_path = defaultPath(forURL.encodedPath());
            cookie.m_creationDate = now;
            bool keep = true;
            std::optional<Date> expires;
            std::optional<Date> maximumAgeExpiry;
            // The loop stops early once a Domain attribute has rejected the cookie.
            while (end != std::string_view::npos && keep) {
                size_t next = text.find(';', end + 1);
                // When no ";" follows, next is npos, and substr clamps the length to the rest of
                // the text.
                std::string_view attribute = trimmed(text.substr(end + 1, next - end - 1));
                end = next;
                size_t attributeEquals = attribute.find('=');
                // Keys are lowercased, so "Max-Age" and "max-age" are the same. An attribute
                // without "=" (Secure) has an empty argument.
                std::string key =
                    text::asciiLowercase(trimmed(attribute.substr(0, attributeEquals)));
                std::string_view argument = attributeEquals == std::string_view::npos
                                                ? std::string_view()
                                                : trimmed(attribute.substr(attributeEquals + 1));
                if (key == "expires") {
                    // An Expires that does not parse is ignored; a later valid Expires replaces an
                    // earlier one.
                    if (auto date = parseHTTPDate(argument))
                        expires = date;
                } else if (key == "max-age") {
                    // Only an integer counts; zero or less expires the cookie at once.
                    bool negative = !argument.empty() && argument.front() == '-';
                    std::string_view digits = negative ? argument.substr(1) : argument;
                    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit)) {
                        // For example, "60" gives now plus 60 s, while "0" and "-5" give
                        // distantPast. "+5" and "1.5" are ignored.
                        double seconds = 0;
                        for (char c : digits)
                            seconds = seconds * 10 + (c - '0');
                        maximumAgeExpiry = negative || seconds <= 0
                                               ? Date::distantPast()
                                               : now.addingTimeInterval(seconds);
                    }
                } else if (key == "domain") {
                    std::string domain = text::asciiLowercase(argument);
                    // ".Example.com" becomes "example.com"; a Domain made only of dots is ignored,
                    // not rejected.
                    while (!domain.empty() && domain.front() == '.')
                        domain.erase(0, 1);
                    if (domain.empty())
                        continue;
                    bool belongs = host == domain || (host.size() > domain.size() &&
                                                      host.compare(host.size() - domain.size(),
                                                                   domain.size(), domain) == 0 &&
                                                      host[host.size() - domain.size() - 1] == '.');
                    // A bare name ("com") may not cover other hosts, and an address is its own
                    // host only.
                    bool tooWide = host != domain &&
                                   (domain.find('.') == std::string::npos || isIPAddress(host));
                    // A failing Domain drops the whole cookie, not just the attribute. An IP host
                    // stays host-only even with a matching Domain.
                    if (!belongs || tooWide)
                        keep = false;
                    else if (!isIPAddress(host))
                        cookie.m_domain = "." + domain;
                } else if (key == "path") {
                    // A Path not starting with "/" is ignored and the default directory stays.
                    if (!argument.empty() && argument.front() == '/')
                        cookie.m_path = std::string(argument);
                } else if (key == "secure") {
                    cookie.m_secure = true;
                } else if (key == "httponly") {
                    cookie.m_httpOnly = true;
                }
            }
            if (!keep)
                continue;
            // Max-Age wins whatever the order of the attributes; with neither, the cookie is a
            // session cookie.
            cookie.m_expiresDate = maximumAgeExpiry ? maximumAgeExpiry : expires;
            cookies.push_back(std::move(cookie));
        }
    }
    return cookies;
}

// No matching or filtering happens here: every cookie given is joined in order, and the caller
// picks which ones.
Dictionary HTTPCookie::requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies)
{
    if (cookies.empty())
        return Dictionary();
    std::string header;
    for (const auto& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.m_name + "=" + cookie.m_value;
    }
    return Dictionary{{"Cookie", header}};
}

Dictionary HTTPCookie::properties() const
{
    Dictionary properties{
        {kHTTPCookieName, m_name},
        {kHTTPCookieValue, m_value},
        {kHTTPCookieDomain, m_domain},
        {kHTTPCookiePath, m_path},
        {kHTTPCookieVersion, std::to_string(m_version)},
    };
    // A session cookie is marked with Discard so that cookieWithProperties rebuilds it without an
    // expiry.
    if (m_expiresDate)
        properties.set(kHTTPCookieExpires, *m_expiresDate);
    else
        properties.set(kHTTPCookieDiscard, "TRUE");
    if (m_secure)
        properties.set(kHTTPCookieSecure, "TRUE");
    if (m_httpOnly)
        properties.set(kHTTPCookieHTTPOnly, "TRUE");
    return properties;
}

bool HTTPCookie::isExpired() const
{
    // A session cookie never expires; an expiry equal to now already counts as expired.
    return m_expiresDate && *m_expiresDate <= Date::now();
}

bool HTTPCookie::domainMatches(std::string_view host) const
{
    std::string lower = text::asciiLowercase(host);
    // Relies on a non-empty domain, which cookieWithProperties checks.
    if (m_domain.front() != '.')
        return lower == m_domain;
    std::string_view base = std::string_view(m_domain).substr(1);
    // For ".example.com", the host "example.com" matches, and so does "a.example.com", whose
    // suffix includes the dot; "badexample.com" does not.
    return lower == base ||
           (lower.size() > m_domain.size() &&
            lower.compare(lower.size() - m_domain.size(), m_domain.size(), m_domain) == 0);
}

bool HTTPCookie::matchesURL(const URL& url) const
{
    if (!url.host() || !domainMatches(*url.host()))
        return false;
    // A Secure cookie goes only over https, with the scheme compared in any case.
    if (m_secure && text::asciiLowercase(url.scheme()) != "https")
        return false;
    return pathMatches(url.encodedPath(), m_path);
}

bool HTTPCookie::isSameCookie(const HTTPCookie& other) const
{
    // Value and expiry are left out, so a newer cookie with the same name, domain and path takes
    // this one's place.
    return m_name == other.m_name && m_domain == other.m_domain && m_path == other.m_path;
}

bool HTTPCookie::operator==(const HTTPCookie& other) const
{
    // The creation date is not compared.
    return isSameCookie(other) && m_value == other.m_value &&
           m_expiresDate == other.m_expiresDate && m_secure == other.m_secure &&
           m_httpOnly == other.m_httpOnly && m_version == other.m_version;
}

std::string HTTPCookie::description() const
{
    return "<NSHTTPCookie " + m_name + "=" + m_value + "; domain=" + m_domain + "; path=" + m_path +
           (m_expiresDate ? "" : "; session") + ">";
}

bool HTTPCookie::isEqual(const Object& other) const
{
    // Any object that is not an HTTPCookie is unequal.
    auto* cookie = dynamic_cast<const HTTPCookie*>(&other);
    return cookie && *cookie == *this;
}

} // namespace ns
