/*
 * Implements a URL value with a hand-written parser. Text is first checked character by character;
 * split() then cuts the absolute text into scheme, user, password, host, port, path, query and
 * fragment, and records where the path lies so it can be replaced. libcurl is used only to vet
 * network authorities and to resolve relative references. A URL keeps its absolute text, the text
 * it was given and the base's text; equality and hashing use the absolute text alone. Archiving
 * stores the relative text and the base, and unarchiving rebuilds the URL through URLWithString,
 * so archived text is checked like new text.
 */
#include "foundation/URL.h"

#include <functional>

#include <cstdlib>
#include <memory>
#include <string_view>

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Text.h"

namespace ns {

namespace {

// Characters the platform refuses anywhere in a URL text (besides controls, space and bytes
// beyond ASCII); "#" is refused after the first one.
constexpr std::string_view kRefused = "\"<>\\^`{|}";

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether every character may stand in a URL and every "%" starts an escape.
bool hasValidCharacters(std::string_view text)
{
    bool seenHash = false;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7F || kRefused.find(static_cast<char>(c)) != std::string::npos)
            return false;
        if (c == '#') {
            if (seenHash)
                return false;
            seenHash = true;
        }
        // An escape needs two hex digits after the "%": in "a%4" the check i + 2 >= size refuses
        // it, while "a%41" passes.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return false;
    }
    return true;
}

// Length of the scheme (without ":") when the text begins with one, else 0.
size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAlpha(text[0]))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlURL = std::unique_ptr<CURLU, CurlURLDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Lets libcurl parse URLs whose scheme it does not itself support.
constexpr unsigned kCurlFlags = CURLU_NON_SUPPORT_SCHEME;

// libcurl's verdict on an absolute URL with an authority ("scheme://...").
bool curlAccepts(const std::string& absolute)
{
    CurlURL handle(curl_url());
    return handle &&
           curl_url_set(handle.get(), CURLUPART_URL, absolute.c_str(), kCurlFlags) == CURLUE_OK;
}

// RFC 3986 resolution by libcurl; none when it refuses the base or the reference.
std::optional<std::string> curlResolve(const std::string& base, const std::string& reference)
{
    CurlURL handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), kCurlFlags) != CURLUE_OK)
        return std::nullopt;
    // With a URL already set on the handle, libcurl treats the second one as relative to it and
    // resolves it.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), kCurlFlags) != CURLUE_OK)
        return std::nullopt;
    char* out = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out)
        return std::nullopt;
    std::unique_ptr<char, CurlStringDeleter> owned(out);
    return std::string(out);
}

// Schemes whose host names libcurl checks as network hosts.
bool isNetworkScheme(std::string_view scheme)
{
    // The match ignores case, so "HTTPS" counts.
    std::string lower = text::asciiLowercase(scheme);
    for (std::string_view network : {"http", "https", "ftp", "ftps", "ws", "wss", "file"}) {
        if (lower == network)
            return true;
    }
    return false;
}

std::string decoded(std::string_view text)
{
    // Text whose escapes cannot be removed is kept exactly as given.
    if (auto plain = text::removePercentEscapes(text))
        return *plain;
    return std::string(text);
}

std::string withoutFragment(const std::string& text)
{
    // Without a "#", find returns npos and the whole text is kept.
    return text.substr(0, text.find('#'));
}

constexpr const char* kArchivedBaseKey = "NS.base";
constexpr const char* kArchivedRelativeKey = "NS.relative";

// Any URL will do for the unarchiver to fill: initWithCoder replaces all of it.
[[maybe_unused]] const bool kRegistered =
    (registerCodingClass("NSURL",
                         [] {
                             return std::static_pointer_cast<Object>(
                                 std::make_shared<URL>(URL::fileURLWithPath("/")));
                         }),
     true);

} // namespace

std::optional<URL> URL::URLWithString(std::string_view text)
{
    // The text serves as both absolute and relative text, with no base. It is refused for bad
    // characters, a bad bracketed host or port, or a network authority libcurl rejects.
    if (!hasValidCharacters(text))
        return std::nullopt;
    URL url;
    url.m_absolute = std::string(text);
    url.m_relative = url.m_absolute;
    if (!url.split() || !url.hasAcceptableAuthority())
        return std::nullopt;
    return url;
}

bool URL::hasAcceptableAuthority() const
{
    // libcurl wants a network host. Another scheme's authority is an RFC 3986 registered name,
    // possibly empty ("app-id://platformId=chatnest", "app-id://"): the characters checked and
    // the port checked by split() are all it needs.
    return m_scheme.empty() || !m_hasAuthority || !isNetworkScheme(m_scheme) ||
           curlAccepts(m_absolute);
}

std::optional<URL> URL::URLWithString(std::string_view text, const URL& relativeToURL)
{
    if (!hasValidCharacters(text))
        return std::nullopt;
    // A reference with its own scheme, or a base without one, is parsed alone, and no base text is
    // kept.
    if (schemeLength(text) > 0 || relativeToURL.m_scheme.empty())
        return URLWithString(text);

    const std::string& base = relativeToURL.m_absolute;
    std::optional<std::string> absolute;
    if (text.empty()) {
        // An empty reference is the base itself; libcurl would add a "/" to an empty path.
        absolute = withoutFragment(base);
    } else if (text.front() == '#') {
        // libcurl drops the base's last segment for a lone fragment; RFC 3986 keeps the path.
        absolute = withoutFragment(base) + std::string(text);
    } else {
        absolute = curlResolve(base, std::string(text));
    }
    if (!absolute || !hasValidCharacters(*absolute))
        return std::nullopt;
    URL url;
    url.m_absolute = std::move(*absolute);
    // The reference and base text are kept so that description() and archiving can reproduce the
    // pair.
    url.m_relative = std::string(text);
    url.m_baseText = base;
    // The resolved text is checked as a URL of its own: libcurl resolves some odd bases to texts
    // it would refuse ("/" against "file:p/..//" gives "file://(nil)").
    if (!url.split() || !url.hasAcceptableAuthority())
        return std::nullopt;
    return url;
}

URL URL::fileURLWithPath(std::string_view path)
{
    std::string full(path);
    // A relative path is joined to the working directory, or to "/" when that cannot be read.
    if (full.empty() || full.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        std::string directory = cwd ? cwd : "/";
        std::free(cwd);
        if (directory.back() != '/')
            directory += '/';
        full = directory + full;
    }
    struct stat info {};
    if (full.back() != '/' && ::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        full += '/';
    URL url;
    url.m_absolute = "file://" + text::addPercentEscapes(full, {}, "?;");
    url.m_relative = url.m_absolute;
    url.split();
    return url;
}

bool URL::split()
{
    std::string_view text = m_absolute;
    size_t position = 0;
    if (size_t length = schemeLength(text)) {
        m_scheme = std::string(text.substr(0, length));
        position = length + 1;
    }
    // Text with no scheme, or a scheme followed by "//", is hierarchical; "mailto:x" is not.
    bool hierarchical = m_scheme.empty() || text.substr(position, 2) == "//";
    if (text.substr(position, 2) == "//") {
        position += 2;
        m_hasAuthority = true;
        size_t end = text.find_first_of("/?#", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view authority = text.substr(position, end - position);
        position = end;
        // The last "@" separates the userinfo, so "a@b@h" gives userinfo "a@b" and host "h".
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            size_t colon = userInfo.find(':');
            m_user = decoded(userInfo.substr(0, colon));
            if (colon != std::string_view::npos)
                m_password = decoded(userInfo.substr(colon + 1));
        }
        std::string_view portText;
        // A bracketed host loses its brackets and is not unescaped, and only ":port" may follow:
        // "[::1]:80" gives host "::1" and port 80, while "[::1]x" is refused.
        if (!authority.empty() && authority.front() == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return false;
            m_host = std::string(authority.substr(1, close - 1));
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return false;
                portText = after.substr(1);
            }
        } else {
            // The last colon starts the port. Without one, the whole authority is the host; "h:"
            // leaves the port text empty and no port is set.
            size_t colon = authority.rfind(':');
            if (std::string_view hostText = authority.substr(0, colon); !hostText.empty())
                m_host = decoded(hostText);
            if (colon != std::string_view::npos)
                portText = authority.substr(colon + 1);
        }
        if (!portText.empty()) {
            // At most five digits and no more than 65535: "65536" is refused, and "080" gives 80.
            if (portText.size() > 5 ||
                portText.find_first_not_of("0123456789") != std::string::npos)
                return false;
            int port = std::atoi(std::string(portText).c_str());
            if (port > 65535)
                return false;
            m_port = port;
        }
    }
    size_t pathEnd = text.find_first_of("?#", position);
    if (pathEnd == std::string_view::npos)
        pathEnd = text.size();
    // An opaque URL ("mailto:...") has no path of its own: its text stands in the whole URL.
    if (hierarchical)
        m_path = std::string(text.substr(position, pathEnd - position));
    // The bounds are recorded for opaque URLs too, where URLByAppendingPathComponent() splices in
    // a new path.
    m_pathBegin = position;
    m_pathEnd = pathEnd;
    position = pathEnd;
    if (position < text.size() && text[position] == '?') {
        size_t end = text.find('#', position);
        if (end == std::string_view::npos)
            end = text.size();
        m_query = std::string(text.substr(position + 1, end - position - 1));
        position = end;
    }
    if (position < text.size() && text[position] == '#')
        m_fragment = std::string(text.substr(position + 1));
    return true;
}

std::optional<URL> URL::baseURL() const
{
    if (m_baseText.empty())
        return std::nullopt;
    // The base is parsed again from its text on every call.
    return URLWithString(m_baseText);
}

URL URL::absoluteURL() const
{
    // Keeps the same absolute text but forgets the base, so description() shows the absolute text
    // alone.
    URL url = *this;
    url.m_relative = m_absolute;
    url.m_baseText.clear();
    return url;
}

std::string URL::path() const
{
    std::string plain = decoded(m_path);
    // A trailing slash is dropped unless the path is the root: "/a/b/" gives "/a/b", and "/"
    // stays.
    if (plain.size() > 1 && plain.back() == '/')
        plain.pop_back();
    return plain;
}

std::string URL::lastPathComponent() const
{
    std::string plain = path();
    if (plain.size() <= 1)
        return plain;
    // Takes the text after the last "/"; with none, rfind gives npos and npos + 1 is 0, so "a"
    // stays "a".
    return plain.substr(plain.rfind('/') + 1);
}

std::string URL::pathExtension() const
{
    std::string last = lastPathComponent();
    size_t dot = last.rfind('.');
    // No dot, a leading dot or a trailing dot means no extension: ".profile" and "a." give "", and
    // "x.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return "";
    return last.substr(dot + 1);
}

bool URL::isFileURL() const
{
    return text::lowercase(m_scheme) == "file";
}

URL URL::URLByAppendingPathComponent(std::string_view component) const
{
    std::string newPath = m_path;
    if (newPath.empty() || newPath.back() != '/')
        newPath += '/';
    newPath += text::addPercentEscapes(component, {}, "?;");
    URL url;
    url.m_absolute = m_absolute.substr(0, m_pathBegin) + newPath + m_absolute.substr(m_pathEnd);
    url.m_relative = url.m_absolute;
    url.split();
    return url;
}

std::string URL::description() const
{
    if (m_baseText.empty())
        return m_absolute;
    // A URL made against a base shows as "reference -- base".
    return m_relative + " -- " + m_baseText;
}

bool URL::isEqual(const Object& other) const
{
    auto* url = dynamic_cast<const URL*>(&other);
    // Only the absolute text counts, so URLs reached through different bases and references are
    // equal when they resolve alike; hash() agrees.
    return url && url->m_absolute == m_absolute;
}

size_t URL::hash() const
{
    return std::hash<std::string>{}(m_absolute);
}

void URL::encodeWithCoder(KeyedArchiver& coder) const
{
    auto base = baseURL();
    coder.encodeObject(base ? Value(std::make_shared<URL>(*base)) : Value(), kArchivedBaseKey);
    coder.encodeObject(Value(m_relative), kArchivedRelativeKey);
}

void URL::initWithCoder(KeyedUnarchiver& coder)
{
    Value archived = coder.decodeObjectForKey(kArchivedRelativeKey);
    std::string relative = archived.stringValue();
    auto base = coder.decodeObjectForKey(kArchivedBaseKey).asObjectOf<URL>();
    // Rebuilt with the same factories as new text, so an archived URL passes the same checks.
    auto url = base ? URLWithString(relative, *base) : URLWithString(relative);
    // A non-string entry or text that no longer parses throws, and *this is left untouched.
    if (!archived.isString() || !url)
        throw Exception("NSInvalidUnarchiveOperationException",
                        "the archived URL \"" + relative + "\" is not valid");
    *this = std::move(*url);
}

} // namespace ns
