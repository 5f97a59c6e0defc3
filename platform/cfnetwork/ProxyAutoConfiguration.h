#pragma once

// Proxy auto-configuration (PAC) scripts: JavaScript (run by duktape) whose FindProxyForURL(url,
// host) answers which proxies carry a request, with the standard helper functions (isPlainHostName,
// dnsDomainIs, localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange). The time helpers read the
// platform's clock and default time zone. A script gets its own interpreter for each call, with
// a memory budget; it runs on the calling thread (the DNS helpers block while they resolve).

#include <optional>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Value.h"

namespace ns {
class URL;
}

namespace cf {

/// The proxies the script gives `url`: its answer ("PROXY h:p; SOCKS h:p; DIRECT") as proxy
/// entries (Proxies.h), in order; "PROXY" gives kProxyTypeHTTP (kProxyTypeHTTPS for an "https"
/// URL), "DIRECT" kProxyTypeNone. None, with a kErrorDomainCFNetwork error saying why, when the
/// script does not compile, fails, defines no FindProxyForURL or answers anything but text.
std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error);

} // namespace cf
