/*
 * Implements the protection space value. A server space has a protocol and no proxy type, and a
 * proxy space the reverse. Equality compares every field, including which of the two is set.
 */
#include "foundation/URLProtectionSpace.h"

#include <functional>

#include <cstring>

namespace ns {

URLProtectionSpace::URLProtectionSpace(std::string host, int port, std::string protocol,
                                       std::optional<std::string> realm,
                                       std::string authenticationMethod)
    : m_host(std::move(host)), m_port(port), m_protocol(std::move(protocol)),
      m_realm(std::move(realm)), m_authenticationMethod(std::move(authenticationMethod))
{}

URLProtectionSpace URLProtectionSpace::proxySpace(std::string host, int port, std::string type,
                                                  std::optional<std::string> realm,
                                                  std::string authenticationMethod)
{
    // Goes through the server constructor with an empty protocol, then clears it. Protocol is then
    // none, so a proxy never equals a server space of the same host and port.
    URLProtectionSpace space(std::move(host), port, "", std::move(realm),
                             std::move(authenticationMethod));
    space.m_protocol.reset();
    space.m_proxyType = std::move(type);
    return space;
}

bool URLProtectionSpace::receivesCredentialSecurely() const
{
    // Any method other than the Basic constant counts as secure; Basic counts only over https, as
    // server protocol or proxy type.
    if (m_authenticationMethod != kURLAuthenticationMethodHTTPBasic)
        return true;
    return (m_protocol && *m_protocol == "https") || (m_proxyType && *m_proxyType == "https");
}

bool URLProtectionSpace::operator==(const URLProtectionSpace& other) const
{
    return m_host == other.m_host && m_port == other.m_port && m_protocol == other.m_protocol &&
           m_proxyType == other.m_proxyType && m_realm == other.m_realm &&
           m_authenticationMethod == other.m_authenticationMethod;
}

std::string URLProtectionSpace::description() const
{
    return "<NSURLProtectionSpace: " + m_host + ":" + std::to_string(m_port) + " " +
           (m_protocol ? *m_protocol : "proxy " + m_proxyType.value_or("")) +
           " realm=" + m_realm.value_or("(null)") + " method=" + m_authenticationMethod + ">";
}

bool URLProtectionSpace::isEqual(const Object& other) const
{
    auto* space = dynamic_cast<const URLProtectionSpace*>(&other);
    return space && *space == *this;
}

size_t URLProtectionSpace::hash() const
{
    // Only host and port are hashed, so equal spaces hash alike, while spaces differing in realm
    // or method collide.
    return std::hash<std::string>{}(m_host) ^ std::hash<int64_t>{}(m_port);
}

} // namespace ns
