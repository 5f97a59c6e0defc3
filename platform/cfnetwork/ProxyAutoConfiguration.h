#pragma once

// Proxy auto-configuration (PAC) scripts: JavaScript (run by duktape) whose FindProxyForURL(url,
// host) answers which proxies carry a request, with the standard helper functions (isPlainHostName,
// dnsDomainIs, localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange). The time helpers read the
// platform's clock and default time zone. A script gets its own interpreter for each call, with
// a memory budget and a time limit (the interpreter's interrupt hook checks the clock as the
// script runs); it runs on the calling thread (the DNS helpers block while they resolve).

#include <functional>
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

/// How long a script may run, and a question that stops it early when it answers true (asked
/// now and then as the script runs, on the script's thread).
struct PACScriptLimits {
    double seconds = 5;
    std::function<bool()> shouldStop;
};

/// The same, with the script stopped once it has run `limits.seconds` (wall clock) or once
/// `limits.shouldStop` answers true: a loop that never ends gives no proxies and a
/// kPACScriptTimedOut error (kPACScriptStopped when stopped), whatever the script does.
std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error,
                                                               const PACScriptLimits& limits);

} // namespace cf
