/*
 * Builds, parses and annotates HTTP message heads. The factories fill in a complete request or
 * response, while createEmpty starts a message that appendBytes feeds line by line through
 * parseStartLine into the header fields and then the body. Header names and values set by callers
 * must pass token and line-end checks first. applyCredentialDictionary asks an authentication
 * object for a header value, passing it the request's handshake for the server or the proxy, and
 * records which object supplied the value.
 */
#include "cfnetwork/HTTPMessage.h"

#include <algorithm>
#include <cctype>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/NTLMHandshake.h"
#include "cfnetwork/NetworkErrors.h"

namespace cf {

namespace {

// Strips only spaces and tabs from both ends, as found around a header field's name and value; "
// a b\t" becomes "a b".
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A method is a token; a field's name a token and its value free of line ends, so that nothing a
// caller sets can add lines to the request.
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text)
{
    // The explicit length of 3 keeps the NUL in the set; a plain literal would end the view before
    // it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isKnownVersion(std::string_view version)
{
    return version == kHTTPVersion1_0 || version == kHTTPVersion1_1;
}

void setError(std::optional<ns::Error>* error, int64_t code, std::string description)
{
    if (error)
        *error = ns::Error::withDescription(kStreamErrorDomainHTTP, code, std::move(description));
}

} // namespace

HTTPMessage::HTTPMessage(Key) {}

std::shared_ptr<HTTPMessage> HTTPMessage::createRequest(std::string_view method, const ns::URL& url,
                                                        std::string_view httpVersion)
{
    // An invalid method or version yields nullptr rather than a partially filled message.
    if (!isToken(method) || !isKnownVersion(httpVersion))
        return nullptr;
    auto message = std::make_shared<HTTPMessage>(Key{});
    message->m_method = std::string(method);
    message->m_url = url.absoluteURL();
    message->m_version = std::string(httpVersion);
    return message;
}

std::shared_ptr<HTTPMessage> HTTPMessage::createResponse(int statusCode,
                                                         std::string_view statusDescription,
                                                         std::string_view httpVersion)
{
    auto message = std::make_shared<HTTPMessage>(Key{});
    message->m_isRequest = false;
    message->m_statusCode = statusCode;
    message->m_version = std::string(httpVersion);
    // For 404, "Not Found" and "HTTP/1.1" the line is "HTTP/1.1 404 Not Found"; an empty
    // description leaves "HTTP/1.1 404" with no trailing space.
    message->m_statusLine = std::string(httpVersion) + " " + std::to_string(statusCode);
    if (!statusDescription.empty())
        message->m_statusLine += " " + std::string(statusDescription);
    return message;
}

std::shared_ptr<HTTPMessage> HTTPMessage::createEmpty(bool isRequest)
{
    auto message = std::make_shared<HTTPMessage>(Key{});
    message->m_isRequest = isRequest;
    // Unlike the factories' messages, this one starts incomplete, so appendBytes parses a head
    // instead of appending straight to the body.
    message->m_headerComplete = false;
    return message;
}

std::shared_ptr<HTTPMessage> HTTPMessage::copy() const
{
    // The member-wise copy shares the handshake and authentication shared_ptrs with the original
    // rather than making new ones.
    return std::make_shared<HTTPMessage>(*this);
}

bool HTTPMessage::parseStartLine(std::string_view line)
{
    if (m_isRequest) {
        // "GET /path HTTP/1.1"
        size_t first = line.find(' ');
        // The target lies between the first and last spaces, so "GET /a b HTTP/1.1" gives "/a b";
        // a line with a single space fails.
        size_t last = line.rfind(' ');
        if (first == std::string_view::npos || last == first)
            return false;
        m_method = std::string(line.substr(0, first));
        m_version = std::string(line.substr(last + 1));
        std::string target(line.substr(first + 1, last - first - 1));
        m_url = ns::URL::URLWithString(target);
        // Method, version and URL are already stored even when this version check fails and false
        // is returned.
        return m_version.starts_with("HTTP/");
    }
    // "HTTP/1.1 200 OK"
    if (!line.starts_with("HTTP/"))
        return false;
    size_t space = line.find(' ');
    // Needs room for three digits after the first space; for "HTTP/1.1 404 Not Found" the space is
    // at 8 and positions 9 to 11 give 404.
    if (space == std::string_view::npos || line.size() < space + 4)
        return false;
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        code = code * 10 + (line[i] - '0');
    }
    m_version = std::string(line.substr(0, space));
    m_statusCode = code;
    m_statusLine = std::string(line);
    return true;
}

bool HTTPMessage::appendBytes(std::string_view bytes)
{
    // Once the head is complete, every further byte is body and no line scanning happens.
    if (m_headerComplete) {
        m_body.append(bytes);
        return true;
    }
    m_pending.append(bytes);
    size_t start = 0;
    // line views m_pending, so m_pending must not change until the loop ends; start marks the
    // first byte not yet consumed.
    while (!m_headerComplete) {
        size_t end = m_pending.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string_view line(m_pending.data() + start, end - start);
        // Accepts both CRLF and bare LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        if (!m_sawStartLine) {
            if (!parseStartLine(line))
                return false;
            m_sawStartLine = true;
        } else if (line.empty()) {
            // The first empty line after the start line ends the head.
            m_headerComplete = true;
            // A request read from the wire names its host in a field, its path in the line.
            if (m_isRequest && m_url && m_url->scheme().empty()) {
                if (auto host = m_fields.value("Host"))
                    m_url = ns::URL::URLWithString("http://" + *host + m_url->relativeString());
            }
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            m_fields.add(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        } else {
            // A line with no colon, or one that starts with a colon, is not a header field.
            return false;
        }
    }
    // What follows the last full line is kept: the body's first bytes if the head ended, otherwise
    // a partial line waiting for more bytes.
    std::string rest = m_pending.substr(start);
    m_pending.clear();
    if (m_headerComplete)
        m_body.append(rest);
    else
        m_pending = std::move(rest);
    return true;
}

std::optional<std::string> HTTPMessage::headerFieldValue(std::string_view name) const
{
    return m_fields.value(name);
}

void HTTPMessage::setHeaderFieldValue(std::string_view name, std::optional<std::string> value)
{
    // Invalid input is dropped silently, leaving any existing field of that name untouched.
    if (!isToken(name) || (value && !isFieldValue(*value)))
        return;
    m_fields.set(name, std::move(value));
}

bool HTTPMessage::applyCredentialDictionary(
    const std::shared_ptr<HTTPAuthentication>& authentication, const ns::Dictionary& credentials,
    std::optional<ns::Error>* error)
{
    if (!m_isRequest || !m_url) {
        // setError writes only when the caller passed a non-null error pointer.
        setError(error, HTTPStreamErrorCode::kAuthenticationTypeUnsupported,
                 "Credentials go on a request, not on a response");
        return false;
    }
    if (!authentication) {
        setError(error, HTTPStreamErrorCode::kAuthenticationTypeUnsupported,
                 "There is no authentication object to apply credentials with");
        return false;
    }
    const ns::Value* user = credentials.find(kHTTPAuthenticationUsername);
    const ns::Value* password = credentials.find(kHTTPAuthenticationPassword);
    if (!user || !user->isString() || !password || !password->isString()) {
        setError(error, HTTPStreamErrorCode::kAuthenticationBadUserName,
                 "The credentials need a user name and a password");
        return false;
    }
    // NTLM's account domain; an absent one is the empty domain.
    const ns::Value* domain = credentials.find(kHTTPAuthenticationAccountDomain);
    // isForProxy decides which handshake the authentication object receives and which header and
    // authentication slot take the result.
    bool proxy = authentication->isForProxy();
    auto value = authentication->authorization(*this, user->asString(), password->asString(),
                                               domain ? domain->stringValue() : std::string(),
                                               proxy ? m_proxyHandshake : m_serverHandshake, error);
    // An empty result returns false; this method adds no error of its own.
    if (!value)
        return false;
    if (proxy) {
        m_fields.set("Proxy-Authorization", std::move(value));
        m_proxyAuthentication = authentication;
    } else {
        m_fields.set("Authorization", std::move(value));
        m_serverAuthentication = authentication;
    }
    return true;
}

std::string HTTPMessage::description() const
{
    if (m_isRequest)
        return "<CFHTTPMessage: " + m_method + " " + (m_url ? m_url->absoluteString() : "") + " " +
               m_version + ">";
    return "<CFHTTPMessage: " + m_statusLine + ">";
}

} // namespace cf
