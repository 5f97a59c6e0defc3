#pragma once

// ns::URLRequest is what a URL connection sends: the URL, the method, the header fields, a body
// (bytes or a stream read in pieces), the idle time-out, the cache policy and whether cookies
// are handled. It is a value: copies are independent, except that a body stream is shared.
// ns::MutableURLRequest adds the setters; a changed copy of a request is a MutableURLRequest
// made from it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace ns {

class InputStream;

/// The platform's cache policies, with their values.
enum class URLRequestCachePolicy : unsigned {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
    ReloadRevalidatingCacheData = 5,
};

class URLRequest : public Object {
public:
    /// Seconds without any traffic after which a load fails as timed out.
    static constexpr double kDefaultTimeoutInterval = 60;

    /// A GET request without a URL.
    URLRequest() = default;
    /// A GET request for `url`.
    explicit URLRequest(
        std::optional<ns::URL> url,
        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = kDefaultTimeoutInterval);

    const std::optional<ns::URL>& URL() const { return m_url; }
    /// "GET" unless set otherwise.
    const std::string& HTTPMethod() const { return m_method; }
    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }
    /// The value of a header field, its name compared without case.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const
    {
        return m_headers.value(field);
    }
    const std::optional<Data>& HTTPBody() const { return m_body; }
    /// The stream the body is read from, when the body is not given as bytes.
    const std::shared_ptr<InputStream>& HTTPBodyStream() const { return m_bodyStream; }
    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    double timeoutInterval() const { return m_timeoutInterval; }
    /// Whether stored cookies go along and received ones are kept (true unless set otherwise).
    bool HTTPShouldHandleCookies() const { return m_shouldHandleCookies; }

    std::string className() const override { return "NSURLRequest"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    size_t hash() const override;
    bool operator==(const URLRequest& other) const;

protected:
    std::optional<ns::URL> m_url;
    std::string m_method = "GET";
    HTTPHeaderFields m_headers;
    std::optional<Data> m_body;
    std::shared_ptr<InputStream> m_bodyStream;
    URLRequestCachePolicy m_cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    double m_timeoutInterval = kDefaultTimeoutInterval;
    bool m_shouldHandleCookies = true;
};

class MutableURLRequest : public URLRequest {
public:
    using URLRequest::URLRequest;
    /// A changeable copy of `request`.
    MutableURLRequest(const URLRequest& request) : URLRequest(request) {}

    void setURL(std::optional<ns::URL> url) { m_url = std::move(url); }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }
    void setAllHTTPHeaderFields(HTTPHeaderFields fields) { m_headers = std::move(fields); }
    /// Sets a header field, replacing one of the same name in any case; none removes it.
    void setValue(std::optional<std::string> value, std::string_view forHTTPHeaderField)
    {
        m_headers.set(forHTTPHeaderField, std::move(value));
    }
    /// Adds a value to a header field (appended after ", " when the field is present).
    void addValue(std::string_view value, std::string_view forHTTPHeaderField)
    {
        m_headers.add(forHTTPHeaderField, value);
    }
    /// Sets the body bytes; the body stream, if any, is dropped.
    void setHTTPBody(std::optional<Data> body);
    /// Sets the body stream; the body bytes, if any, are dropped.
    void setHTTPBodyStream(std::shared_ptr<InputStream> stream);
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    void setHTTPShouldHandleCookies(bool handle) { m_shouldHandleCookies = handle; }

    std::string className() const override { return "NSMutableURLRequest"; }
};

} // namespace ns
