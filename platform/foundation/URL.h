#pragma once

// ns::URL is the platform's URL value: an absolute or relative reference, parsed and checked by
// libcurl's URL API, resolved against a base by RFC 3986, and read part by part the way the
// platform's URL class answers (decoded path, host, user and password; the query as written).
// Requests, responses, errors and file streams carry it; it can travel inside an ns::Value and
// take part in keyed archives (class "NSURL": its text and its base, as the platform archives).

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Coding.h"
#include "foundation/Object.h"

namespace ns {

class URL : public Object, public Coding {
public:
    /// The URL of `text`, or none when the text is not a valid URL (spaces, non-ASCII
    /// characters, a bad port, a malformed authority). A text without a scheme is a relative
    /// reference with no base.
    static std::optional<URL> URLWithString(std::string_view text);
    /// `text` resolved against `base` as an RFC 3986 reference: a full URL stands by itself, a
    /// path beginning with "/" replaces the base's path, any other path is merged with it.
    /// None when either is not valid.
    static std::optional<URL> URLWithString(std::string_view text, const URL& relativeToURL);
    /// A "file" URL for a local path; a relative path is taken from the current directory and
    /// an existing directory gets a trailing "/".
    static URL fileURLWithPath(std::string_view path);

    /// The text of the whole URL, resolved against its base.
    const std::string& absoluteString() const { return m_absolute; }
    /// The text the URL was made from (relative to its base, when it has one).
    const std::string& relativeString() const { return m_relative; }
    /// The base given to URLWithString(text, base), or none.
    std::optional<URL> baseURL() const;
    /// The same URL without its base.
    URL absoluteURL() const;

    /// The scheme as written, or "" for a relative reference.
    const std::string& scheme() const { return m_scheme; }
    /// The host (brackets of an IPv6 literal removed, escapes decoded), or none.
    const std::optional<std::string>& host() const { return m_host; }
    /// The port written in the URL, or none.
    std::optional<int> port() const { return m_port; }
    /// The user name of the authority, decoded, or none.
    const std::optional<std::string>& user() const { return m_user; }
    /// The password of the authority, decoded, or none.
    const std::optional<std::string>& password() const { return m_password; }
    /// The path with escapes decoded and a trailing "/" removed (except for the root "/").
    std::string path() const;
    /// The path as written (escapes kept), "" when the URL has none.
    const std::string& encodedPath() const { return m_path; }
    /// The text after "?" up to "#", as written; none without "?".
    const std::optional<std::string>& query() const { return m_query; }
    /// The text after "#", as written; none without "#".
    const std::optional<std::string>& fragment() const { return m_fragment; }
    /// The last component of path(), e.g. "b.json" of "/a/b.json"; "/" for the root path.
    std::string lastPathComponent() const;
    /// The extension of the last path component without its ".", or "".
    std::string pathExtension() const;
    /// Whether the scheme is "file".
    bool isFileURL() const;

    /// The URL with `component` appended to its path (escaped as a path segment), separated by
    /// "/"; an empty component adds a trailing "/".
    URL URLByAppendingPathComponent(std::string_view component) const;

    bool operator==(const URL& other) const { return m_absolute == other.m_absolute; }

    std::string className() const override { return "NSURL"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    size_t hash() const override;

    void encodeWithCoder(KeyedArchiver& coder) const override;
    /// Raises ns::Exception "NSInvalidUnarchiveOperationException" when the archived text is
    /// not a valid URL.
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    URL() = default;
    bool split();
    /// Whether a network scheme's authority is one libcurl takes (other schemes: any).
    bool hasAcceptableAuthority() const;

    std::string m_absolute;
    std::string m_relative;
    std::string m_baseText;
    std::string m_scheme;
    std::optional<std::string> m_host;
    std::optional<int> m_port;
    std::optional<std::string> m_user;
    std::optional<std::string> m_password;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
    // Where the path stands in m_absolute, so that a component can be appended in place.
    size_t m_pathBegin = 0;
    size_t m_pathEnd = 0;
    bool m_hasAuthority = false;
};

} // namespace ns
