#pragma once

// Proxy auto-configuration (PAC) scripts: JavaScript whose FindProxyForURL(url, host) answers
// which proxies carry a request, with the standard helper functions (isPlainHostName,
// dnsDomainIs, localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange). The time helpers read the
// platform's clock and default time zone.
//
// A script runs in a helper process of this library (quorvane-pac, built from pachelper/), kept
// for its script and asked one URL at a time, so that a time limit or a cancel ends it whatever
// it does. The helper stops a script at its limit itself where it can, and is kept for the next
// URL; a script that its stop does not reach in time, and every cancel, has the helper killed,
// and the next URL starts another. The caller's thread waits for the answer (the DNS helpers
// block the script while they resolve).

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
/// script does not compile, fails, defines no FindProxyForURL, answers anything but text, or
/// its helper cannot start, ends or answers what does not read. Stopped after 5 s.
std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error);

/// How long a script may run (the start of its helper included, when it needs one: a process
/// start, milliseconds to tens of them), and a question that stops it early when it answers true
/// (asked every 10 ms while the script runs, on the calling thread).
struct PACScriptLimits {
    double seconds = 5;
    std::function<bool()> shouldStop;
};

/// The same, with the script stopped once it has run `limits.seconds` (wall clock) or once
/// `limits.shouldStop` answers true: a script that never ends gives no proxies and a
/// kPACScriptTimedOut error (kPACScriptStopped when stopped), whatever the script does, and
/// uses no processor afterwards.
std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error,
                                                               const PACScriptLimits& limits);

/// The proxy entries of a FindProxyForURL answer for `url`, as above; directives it does not
/// know, and proxies without a host or with a port out of range, are skipped.
ns::Array proxiesForAutoConfigurationAnswer(std::string_view answer, const ns::URL& url);

} // namespace cf
