#pragma once

// What a URL load answers before its body: ns::URLResponse (the URL, the MIME type, the text
// encoding name, the expected length) for any scheme, and ns::HTTPURLResponse, which adds the
// status code and the header fields, for HTTP. A load of a "file" URL answers a plain
// URLResponse, which the HTTP libraries count as status 200.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/HTTPHeaderFields.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace ns {

class URLResponse : public Object {
public:
    /// The expected length when the length is not known.
    static constexpr int64_t kUnknownLength = -1;

    URLResponse(ns::URL url, std::optional<std::string> MIMEType, int64_t expectedContentLength,
                std::optional<std::string> textEncodingName);

    const ns::URL& URL() const { return m_url; }
    /// The type of the body in lower case ("text/html"), or none when it is not known.
    const std::optional<std::string>& MIMEType() const { return m_mimeType; }
    /// The body's length as announced, or kUnknownLength.
    int64_t expectedContentLength() const { return m_expectedContentLength; }
    /// The character set named for the body ("utf-8"), or none.
    const std::optional<std::string>& textEncodingName() const { return m_textEncodingName; }
    /// A file name for the body: the URL's last path component, or "Unknown".
    std::string suggestedFilename() const;

    std::string className() const override { return "NSURLResponse"; }
    std::string description() const override;

private:
    ns::URL m_url;
    std::optional<std::string> m_mimeType;
    int64_t m_expectedContentLength;
    std::optional<std::string> m_textEncodingName;
};

class HTTPURLResponse : public URLResponse {
public:
    /// A response whose MIME type, text encoding name and expected length are read from the
    /// "Content-Type" and "Content-Length" fields.
    HTTPURLResponse(ns::URL url, int statusCode, std::string HTTPVersion,
                    HTTPHeaderFields headerFields);

    int statusCode() const { return m_statusCode; }
    /// "HTTP/1.1", as the status line gave it.
    const std::string& HTTPVersion() const { return m_httpVersion; }
    const HTTPHeaderFields& allHeaderFields() const { return m_headerFields; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const
    {
        return m_headerFields.value(field);
    }
    /// The reason phrase of a status code in lower case ("not found"), or "server error" /
    /// "client error" ... for codes without their own.
    static std::string localizedStringForStatusCode(int statusCode);

    std::string className() const override { return "NSHTTPURLResponse"; }
    std::string description() const override;

private:
    int m_statusCode;
    std::string m_httpVersion;
    HTTPHeaderFields m_headerFields;
};

/// The MIME type (lower case) and the charset parameter of a "Content-Type" value.
struct ContentType {
    std::optional<std::string> mimeType;
    std::optional<std::string> charset;
};
ContentType parseContentType(std::string_view value);

} // namespace ns
