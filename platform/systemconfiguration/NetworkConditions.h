#pragma once

// The network as a test (or the demo) scripts it: flags that every reachability target, or one
// named target, reports in place of what the machine's routes say, and targets whose flags
// cannot be read at all. Each change reaches the callbacks of scheduled targets whose flags it
// changes, on their run loops. Targets are named as they were made: the host name (compared
// without regard to case) or the address as numeric text ("0.0.0.0", "169.254.0.0", "::1").
// A target's own setting wins over the one for all targets; while the device is offline, every
// target reports no flags. Safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "systemconfiguration/ReachabilityFlags.h"

namespace sc {

class NetworkConditions {
public:
    /// Every target without a setting of its own reports `flags`.
    static void setFlagsForAllTargets(ReachabilityFlags flags);
    /// The target reports `flags`.
    static void setFlagsForTarget(std::string_view target, ReachabilityFlags flags);
    /// Reading the target's flags fails (as when the system cannot evaluate it).
    static void setUnreadableForTarget(std::string_view target);
    /// The target goes back to the setting for all targets, or to the machine's routes.
    static void clearTarget(std::string_view target);
    /// The device loses its network (true) or gets it back (false): while it has none, every
    /// target reports no flags, whatever else is scripted, and every HTTP transfer that starts
    /// fails as with no network (ns::CurlEngine::setNetworkAvailable).
    static void setOffline(bool offline);
    static bool isOffline();
    /// Every target goes back to the machine's routes, and the device has its network.
    static void reset();

    /// What the script says for `target`: none when it says nothing (the machine's routes
    /// decide); otherwise the flags, or none inside when they cannot be read.
    static std::optional<std::optional<ReachabilityFlags>> scriptedFlags(std::string_view target);

    /// The name under which a target is scripted: numeric addresses in canonical text, host
    /// names in lower case.
    static std::string canonicalTarget(std::string_view target);
};

} // namespace sc
