#pragma once

// Which proxy carries a request: the system's proxy settings (read from the process's
// environment, as Linux programs configure proxies: "http_proxy", "https_proxy", "all_proxy" with
// a SOCKS URL, "no_proxy", and "auto_proxy" naming a PAC script), the proxies those settings give
// a URL, and the proxies a PAC script gives it (ProxyAutoConfiguration.h). Answers are arrays of
// dictionaries with the kProxy... keys below, in the order to try them; an entry of
// kProxyTypeNone stands for a direct connection.

#include <optional>

#include "foundation/Value.h"

namespace ns {
class URL;
}

namespace cf {

/// Keys of a proxy entry.
inline constexpr const char* kProxyTypeKey = "kCFProxyTypeKey";
inline constexpr const char* kProxyHostNameKey = "kCFProxyHostNameKey";
inline constexpr const char* kProxyPortNumberKey = "kCFProxyPortNumberKey";
/// The script's URL (an ns::URL object) in an entry of kProxyTypeAutoConfigurationURL.
inline constexpr const char* kProxyAutoConfigurationURLKey = "kCFProxyAutoConfigurationURLKey";

/// Values of kProxyTypeKey.
inline constexpr const char* kProxyTypeNone = "kCFProxyTypeNone";
inline constexpr const char* kProxyTypeHTTP = "kCFProxyTypeHTTP";
inline constexpr const char* kProxyTypeHTTPS = "kCFProxyTypeHTTPS";
inline constexpr const char* kProxyTypeSOCKS = "kCFProxyTypeSOCKS";
inline constexpr const char* kProxyTypeAutoConfigurationURL = "kCFProxyTypeAutoConfigurationURL";

/// Keys of the system settings (the host and port keys double as stream proxy keys).
inline constexpr const char* kNetworkProxiesHTTPEnable = "HTTPEnable";
inline constexpr const char* kNetworkProxiesHTTPProxy = "HTTPProxy";
inline constexpr const char* kNetworkProxiesHTTPPort = "HTTPPort";
inline constexpr const char* kNetworkProxiesHTTPSEnable = "HTTPSEnable";
inline constexpr const char* kNetworkProxiesHTTPSProxy = "HTTPSProxy";
inline constexpr const char* kNetworkProxiesHTTPSPort = "HTTPSPort";
inline constexpr const char* kNetworkProxiesSOCKSEnable = "SOCKSEnable";
inline constexpr const char* kNetworkProxiesSOCKSProxy = "SOCKSProxy";
inline constexpr const char* kNetworkProxiesSOCKSPort = "SOCKSPort";
inline constexpr const char* kNetworkProxiesProxyAutoConfigEnable = "ProxyAutoConfigEnable";
inline constexpr const char* kNetworkProxiesProxyAutoConfigURLString = "ProxyAutoConfigURLString";
/// An array of host patterns that go direct: "example.com" or ".example.com" (that host and its
/// subdomains), "*" (every host), addresses.
inline constexpr const char* kNetworkProxiesExceptionsList = "ExceptionsList";

/// The system's proxy settings, from the environment now.
ns::Dictionary copySystemProxySettings();

/// The proxies `settings` give `url`: the PAC script's URL when one is set, else the proxy for
/// the URL's scheme (and a SOCKS proxy) unless the host is an exception, else a direct
/// connection. None for a URL without a host.
std::optional<ns::Array> copyProxiesForURL(const ns::URL& url, const ns::Dictionary& settings);

} // namespace cf
