#pragma once

// cf::HTTPMessage is an HTTP request or response head with its body: what an HTTP read stream
// sends (a request made with createRequest) and what it received (the response head it offers as
// kStreamPropertyHTTPResponseHeader). A message may also be read from raw bytes (createEmpty and
// appendBytes). Credentials go on a request through an authentication object made from a 401 or
// 407 response (applyCredentialDictionary). A message is used by one thread at a time; a stream
// takes a copy of its request when it is made, so the request may change afterwards. The copy
// shares the request's place in an NTLM handshake: the challenge the stream meets is answered by
// the request's next credentials.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/HTTPHeaderFields.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace cf {

class HTTPAuthentication;
class NTLMHandshake;

inline constexpr const char* kHTTPVersion1_0 = "HTTP/1.0";
inline constexpr const char* kHTTPVersion1_1 = "HTTP/1.1";

class HTTPMessage : public ns::Object {
    struct Key {};

public:
    /// A request for `method` to `url` in `httpVersion` (kHTTPVersion1_0 or kHTTPVersion1_1);
    /// none for a method that is not a token ("GET", "POST") or another version.
    static std::shared_ptr<HTTPMessage> createRequest(std::string_view method, const ns::URL& url,
                                                      std::string_view httpVersion);
    /// A complete response head with `statusCode`, its status line made of the version, the code
    /// and `statusDescription`.
    static std::shared_ptr<HTTPMessage> createResponse(int statusCode,
                                                       std::string_view statusDescription,
                                                       std::string_view httpVersion);
    /// An empty message to be read from bytes with appendBytes().
    static std::shared_ptr<HTTPMessage> createEmpty(bool isRequest);
    /// An independent copy.
    std::shared_ptr<HTTPMessage> copy() const;

    explicit HTTPMessage(Key);

    /// Reads more of the message from the wire: the start line and header fields up to the empty
    /// line, then the body. Answers false when the bytes are not an HTTP message.
    bool appendBytes(std::string_view bytes);
    /// Whether the head has been read to its end (always so for made messages).
    bool isHeaderComplete() const { return m_headerComplete; }

    bool isRequest() const { return m_isRequest; }
    /// "HTTP/1.1"
    const std::string& version() const { return m_version; }
    /// The request's method; "" for a response.
    const std::string& requestMethod() const { return m_method; }
    /// The request's URL; none for a response.
    const std::optional<ns::URL>& requestURL() const { return m_url; }
    /// The response's status code; 0 for a request.
    int responseStatusCode() const { return m_statusCode; }
    /// The response's whole status line ("HTTP/1.1 200 OK"); "" for a request.
    const std::string& responseStatusLine() const { return m_statusLine; }

    /// The value of a header field (name in any case), or none.
    std::optional<std::string> headerFieldValue(std::string_view name) const;
    /// Sets a header field, replacing one of the same name; none removes it. A name that is not
    /// a token or a value with a line end (or a NUL) is refused: the message stays unchanged.
    void setHeaderFieldValue(std::string_view name, std::optional<std::string> value);
    /// Every header field, in order, as a new dictionary of texts.
    ns::Dictionary allHeaderFields() const { return m_fields.toDictionary(); }
    const ns::HTTPHeaderFields& headerFields() const { return m_fields; }

    const ns::Data& body() const { return m_body; }
    void setBody(ns::Data body) { m_body = std::move(body); }

    /// Puts credentials on this request for `authentication` (made from a 401 or 407 response):
    /// the user name and password under kHTTPAuthenticationUsername and
    /// kHTTPAuthenticationPassword (and kHTTPAuthenticationAccountDomain for NTLM, empty when
    /// absent; the user name goes as it is, a "DOMAIN\user" is not split here). Sets
    /// "Authorization" (or "Proxy-Authorization" for a proxy's challenge). False, with the reason
    /// in `error`, for a response, an invalid or unsupported authentication object or missing
    /// credentials.
    bool applyCredentialDictionary(const std::shared_ptr<HTTPAuthentication>& authentication,
                                   const ns::Dictionary& credentials,
                                   std::optional<ns::Error>* error = nullptr);
    /// The authentication objects whose credentials this request carries, for the server and
    /// for the proxy; none when it carries none.
    const std::shared_ptr<HTTPAuthentication>& serverAuthentication() const
    {
        return m_serverAuthentication;
    }
    const std::shared_ptr<HTTPAuthentication>& proxyAuthentication() const
    {
        return m_proxyAuthentication;
    }

    std::string className() const override { return "CFHTTPMessage"; }
    std::string description() const override;

private:
    // Makes the response heads it receives.
    friend class StreamTransfer;

    bool parseStartLine(std::string_view line);
    /// The request's NTLM handshake with the proxy or the server, or none.
    NTLMHandshake* ntlmHandshake(bool proxy) const
    {
        return (proxy ? m_proxyHandshake : m_serverHandshake).get();
    }

    bool m_isRequest = true;
    bool m_headerComplete = true;
    std::string m_version;
    std::string m_method;
    std::optional<ns::URL> m_url;
    int m_statusCode = 0;
    std::string m_statusLine;
    ns::HTTPHeaderFields m_fields;
    ns::Data m_body;
    // Bytes of the head not yet read to a line end (appendBytes).
    std::string m_pending;
    bool m_sawStartLine = false;
    std::shared_ptr<HTTPAuthentication> m_serverAuthentication;
    std::shared_ptr<HTTPAuthentication> m_proxyAuthentication;
    std::shared_ptr<NTLMHandshake> m_serverHandshake;
    std::shared_ptr<NTLMHandshake> m_proxyHandshake;
};

} // namespace cf
