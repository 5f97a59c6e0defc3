/*
 * Implements request equality over all fields, plus the mutable setters that keep body bytes and
 * body stream mutually exclusive.
 */
#include "foundation/URLRequest.h"

#include <functional>

#include <cstdio>

#include "foundation/InputStream.h"

namespace ns {

URLRequest::URLRequest(std::optional<ns::URL> url, URLRequestCachePolicy cachePolicy,
                       double timeoutInterval)
    : m_url(std::move(url)), m_cachePolicy(cachePolicy), m_timeoutInterval(timeoutInterval)
{}

std::string URLRequest::description() const
{
    char address[32];
    // The object's address identifies the request in the text, so two equal requests still
    // describe differently.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address +
           "> { URL: " + (m_url ? m_url->absoluteString() : "(null)") + " }";
}

bool URLRequest::operator==(const URLRequest& other) const
{
    // The body stream is compared by pointer, so requests with streams are equal only when they
    // share the same stream object.
    return m_url == other.m_url && m_method == other.m_method && m_headers == other.m_headers &&
           m_body == other.m_body && m_bodyStream == other.m_bodyStream &&
           m_cachePolicy == other.m_cachePolicy && m_timeoutInterval == other.m_timeoutInterval &&
           m_shouldHandleCookies == other.m_shouldHandleCookies;
}

bool URLRequest::isEqual(const Object& other) const
{
    auto* request = dynamic_cast<const URLRequest*>(&other);
    return request && *request == *this;
}

void MutableURLRequest::setHTTPBody(std::optional<Data> body)
{
    m_body = std::move(body);
    m_bodyStream.reset();
}

void MutableURLRequest::setHTTPBodyStream(std::shared_ptr<InputStream> stream)
{
    m_bodyStream = std::move(stream);
    m_body.reset();
}

size_t URLRequest::hash() const
{
    // Only the URL text is hashed, which agrees with equality; a request without a URL hashes to
    // 0.
    return m_url ? std::hash<std::string>{}(m_url->absoluteString()) : 0;
}

} // namespace ns
