#pragma once

// A proxy auto-configuration (PAC) script loaded in duktape, asked FindProxyForURL(url, host) for
// one URL at a time, with the standard helper functions (isPlainHostName, dnsDomainIs,
// localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress, dnsDomainLevels,
// shExpMatch, weekdayRange, dateRange, timeRange). It runs in the PAC helper program
// (quorvane-pac), which the app can kill whatever the script does, and in the PAC fuzz target.
//
// Its own guard comes first: a memory budget, and a time limit the interpreter's interrupt hook
// checks as the script runs (every 4096 instructions, and as built-in functions work), so that
// most runaway scripts end inside the interpreter, which then answers the next URL. The
// helper's caller does not rely on it: what escapes it is killed with the helper.

#include <memory>
#include <string>
#include <string_view>

namespace cf {

class PACInterpreter {
public:
    struct Result {
        enum class Status { Answered, Failed, TimedOut };
        Status status = Status::Failed;
        /// The answer ("PROXY h:p; DIRECT"), or what failed.
        std::string text;
    };
    /// What the date and time helpers take as now.
    struct Now {
        double secondsSince1970 = 0;
        /// Local time's offset from GMT.
        int secondsFromGMT = 0;
    };

    /// The interpreter's memory, in bytes: beyond it allocations fail, and the script with them.
    static constexpr size_t kMemoryBudget = 32 * 1024 * 1024;

    explicit PACInterpreter(std::string script);
    ~PACInterpreter();
    PACInterpreter(const PACInterpreter&) = delete;
    PACInterpreter& operator=(const PACInterpreter&) = delete;

    /// FindProxyForURL(url, host), stopped once it has run `seconds`. The first call runs the
    /// script's top level first, within the same time; a top level that fails gives its failure
    /// to every call, and one that ran out of time is tried again at the next.
    Result findProxyForURL(std::string_view url, std::string_view host, Now now, double seconds);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cf
