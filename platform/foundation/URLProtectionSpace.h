#pragma once

// ns::URLProtectionSpace names where a credential applies: a server's host, port, protocol and
// realm with an authentication method, or a proxy's. Credentials are stored per space, and an
// authentication challenge names the space it comes from.

#include <optional>
#include <string>

#include "foundation/Object.h"

namespace ns {

/// The platform's authentication methods. Basic is the default method, by the same name.
inline constexpr const char* kURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kURLAuthenticationMethodHTTPDigest =
    "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* kURLAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";
inline constexpr const char* kURLAuthenticationMethodNegotiate =
    "NSURLAuthenticationMethodNegotiate";
inline constexpr const char* kURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";
inline constexpr const char* kURLAuthenticationMethodServerTrust =
    "NSURLAuthenticationMethodServerTrust";

/// The platform's proxy types of a proxy protection space.
inline constexpr const char* kURLProtectionSpaceHTTPProxy = "http";
inline constexpr const char* kURLProtectionSpaceHTTPSProxy = "https";
inline constexpr const char* kURLProtectionSpaceSOCKSProxy = "SOCKS";

class URLProtectionSpace : public Object {
public:
    /// A server's space (initWithHost:port:protocol:realm:authenticationMethod:).
    URLProtectionSpace(std::string host, int port, std::string protocol,
                       std::optional<std::string> realm, std::string authenticationMethod);
    /// A proxy's space (initWithProxyHost:port:type:realm:authenticationMethod:).
    static URLProtectionSpace proxySpace(std::string host, int port, std::string type,
                                         std::optional<std::string> realm,
                                         std::string authenticationMethod);

    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    /// The server's protocol ("http", "https"); none for a proxy.
    const std::optional<std::string>& protocol() const { return m_protocol; }
    /// The proxy's type; none for a server.
    const std::optional<std::string>& proxyType() const { return m_proxyType; }
    const std::optional<std::string>& realm() const { return m_realm; }
    const std::string& authenticationMethod() const { return m_authenticationMethod; }
    bool isProxy() const { return m_proxyType.has_value(); }
    /// Whether credentials for the space travel in clear text (Basic over plain HTTP).
    bool receivesCredentialSecurely() const;

    bool operator==(const URLProtectionSpace& other) const;
    std::string className() const override { return "NSURLProtectionSpace"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    size_t hash() const override;

private:
    std::string m_host;
    int m_port;
    std::optional<std::string> m_protocol;
    std::optional<std::string> m_proxyType;
    std::optional<std::string> m_realm;
    std::string m_authenticationMethod;
};

} // namespace ns
