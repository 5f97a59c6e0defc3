#pragma once

// cf::HTTPAuthentication answers one HTTP challenge: made from a 401 (server) or 407 (proxy)
// response head, it names the scheme and realm and, through HTTPMessage::applyCredentialDictionary,
// puts credentials on the next request: Basic, Digest (MD5 or MD5-sess, with or without qop
// "auth"), or NTLM. Other schemes (Negotiate) give an object that is invalid from the start.
//
// NTLM takes three legs, and authenticates the connection rather than the request: credentials
// applied to a request make the negotiate message; the challenge the server answers it with (met
// by the stream that carried that request) waits in that request's message, and the request's
// next application of credentials, with this object or another NTLM object, makes the
// authenticate message with an NTLMv2 response; credentials applied after that start a new
// handshake. So an object shared by many requests (a session store's) only ever starts
// handshakes or stands for the credentials: each challenge is answered by the request that
// received it (NTLMHandshake.h). A token that does not read as a challenge makes the object
// invalid. A stream that tunnels through a proxy cannot keep the proxy's connection between its
// CONNECT's legs itself; it has the engine run the handshake there with the credentials its
// request carries.
//
// An object turns invalid once a request carrying its credentials meets another challenge of the
// same party (a read stream tells it): the credentials were refused, with kStreamErrorDomainHTTP
// code -1001 when the user name was empty, else -1002. A Digest challenge marked "stale" only
// renews the nonce, and an NTLM challenge answering the negotiate message is the next leg. Objects
// are shared between threads (a session store may hold one); every member is safe from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cfnetwork/NTLMMessages.h"
#include "foundation/Error.h"
#include "foundation/Object.h"

namespace cf {

class HTTPMessage;
class NTLMHandshake;

/// The scheme names method() answers.
inline constexpr const char* kHTTPAuthenticationSchemeBasic = "Basic";
inline constexpr const char* kHTTPAuthenticationSchemeDigest = "Digest";
inline constexpr const char* kHTTPAuthenticationSchemeNTLM = "NTLM";
inline constexpr const char* kHTTPAuthenticationSchemeNegotiate = "Negotiate";

/// Keys of a credentials dictionary (HTTPMessage::applyCredentialDictionary).
inline constexpr const char* kHTTPAuthenticationUsername = "kCFHTTPAuthenticationUsername";
inline constexpr const char* kHTTPAuthenticationPassword = "kCFHTTPAuthenticationPassword";
inline constexpr const char* kHTTPAuthenticationAccountDomain =
    "kCFHTTPAuthenticationAccountDomain";

class HTTPAuthentication : public ns::Object {
    struct Key {};

public:
    /// The object for the challenge of a 401 or 407 response head; none for another message or
    /// one that carries no challenge.
    static std::shared_ptr<HTTPAuthentication> createFromResponse(const HTTPMessage& response);

    HTTPAuthentication(Key, bool proxy, std::string scheme, std::map<std::string, std::string>);

    /// Whether credentials can still be applied with it; when not, `error` says why.
    bool isValid(std::optional<ns::Error>* error = nullptr) const;
    /// The scheme ("Basic", "Digest", "NTLM", or the unsupported one as the challenge names it).
    std::string method() const;
    /// The challenge's realm, or none.
    std::optional<std::string> realm() const;
    /// Whether the credentials need an account domain (NTLM).
    bool requiresAccountDomain() const;
    /// Whether the credentials need a user name and a password.
    bool requiresUserNameAndPassword() const;
    /// Whether the challenge came from a proxy (407).
    bool isForProxy() const { return m_proxy; }

    std::string className() const override { return "CFHTTPAuthentication"; }
    std::string description() const override;

private:
    friend class HTTPMessage;
    friend class StreamTransfer;

    /// The "Authorization" value that carries the credentials on `request`; none (with `error`)
    /// when the object is invalid. `domain` is NTLM's account domain; `handshake` is the
    /// request's NTLM handshake with this party (none before the first leg), which NTLM answers
    /// or starts afresh.
    std::optional<std::string> authorization(const HTTPMessage& request, const std::string& user,
                                             const std::string& password, const std::string& domain,
                                             std::shared_ptr<NTLMHandshake>& handshake,
                                             std::optional<ns::Error>* error);
    /// NTLM's value: the authenticate message when the request's handshake holds a challenge,
    /// else the negotiate message of a new handshake. Called with the mutex held.
    std::optional<std::string> ntlmAuthorization(const ntlm::Account& account,
                                                 std::shared_ptr<NTLMHandshake>& handshake,
                                                 std::optional<ns::Error>* error);
    /// A challenge token that does not read makes the object invalid (mutex held).
    void refuseUnreadableChallenge(const std::string& failure);
    /// A request carrying these credentials, in `handshake` for NTLM, met `response`, another
    /// challenge of this party.
    void credentialsMetChallenge(const HTTPMessage& response, NTLMHandshake* handshake);

    const bool m_proxy;
    const std::string m_scheme;
    mutable std::mutex m_mutex;
    // The challenge's parameters, names in lower case (realm, nonce, opaque, qop, algorithm).
    std::map<std::string, std::string> m_parameters;
    std::optional<ns::Error> m_invalid;
    uint32_t m_nonceCount = 0;
    std::string m_appliedUser;
};

} // namespace cf
