/*
 * Keeps one process-wide script of reachability answers for tests: an offline switch, an answer
 * for all targets, and answers for single targets keyed by canonical name. Each setter changes the
 * script under its mutex and then asks NetworkReachability to recheck scheduled targets.
 * scriptedFlags reads the script back: offline overrides any per-target answer, and a per-target
 * answer overrides the all-targets one. reset is registered with the per-test reset hook.
 */
#include "systemconfiguration/NetworkConditions.h"

#include <map>
#include <mutex>

#include "foundation/CurlEngine.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/Text.h"
#include "systemconfiguration/IPAddress.h"
#include "systemconfiguration/NetworkReachability.h"

namespace sc {

namespace {

// A scripted answer: the flags, or none when reading fails.
using Scripted = std::optional<ReachabilityFlags>;

// allTargets nests two optionals: an empty outer one means no all-targets answer, and an empty
// inner one means reading is scripted to fail.
struct Script {
    std::mutex mutex;
    bool offline = false;
    std::optional<Scripted> allTargets;
    std::map<std::string, Scripted, std::less<>> byTarget;
};

Script& script()
{
    static ns::NoDestructor<Script> instance;
    return *instance;
}

const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { NetworkConditions::reset(); });
    return true;
}();

} // namespace

std::string NetworkConditions::canonicalTarget(std::string_view target)
{
    // Numeric addresses are rewritten as canonical text, so "::0001" and "::1" share one key;
    // names are lowercased.
    if (auto address = IPAddress::parse(target))
        return address->toString();
    return ns::text::asciiLowercase(target);
}

void NetworkConditions::setFlagsForAllTargets(ReachabilityFlags flags)
{
    {
        std::lock_guard lock(script().mutex);
        script().allTargets = Scripted(flags);
    }
    NetworkReachability::recheckScheduledTargets();
}

void NetworkConditions::setFlagsForTarget(std::string_view target, ReachabilityFlags flags)
{
    {
        std::lock_guard lock(script().mutex);
        script().byTarget[canonicalTarget(target)] = Scripted(flags);
    }
    NetworkReachability::recheckScheduledTargets();
}

void NetworkConditions::setUnreadableForTarget(std::string_view target)
{
    {
        std::lock_guard lock(script().mutex);
        // Stores an entry with no flags, which scriptedFlags returns as a present but empty
        // answer. clearTarget instead removes the entry, so the all-targets answer applies again.
        script().byTarget[canonicalTarget(target)] = Scripted();
    }
    NetworkReachability::recheckScheduledTargets();
}

void NetworkConditions::clearTarget(std::string_view target)
{
    {
        std::lock_guard lock(script().mutex);
        script().byTarget.erase(canonicalTarget(target));
    }
    NetworkReachability::recheckScheduledTargets();
}

void NetworkConditions::setOffline(bool offline)
{
    {
        std::lock_guard lock(script().mutex);
        script().offline = offline;
    }
    // The curl engine is told as well, so transfers follow the same offline state as reachability.
    ns::CurlEngine::setNetworkAvailable(!offline);
    NetworkReachability::recheckScheduledTargets();
}

bool NetworkConditions::isOffline()
{
    std::lock_guard lock(script().mutex);
    return script().offline;
}

void NetworkConditions::reset()
{
    (void)kRegisteredReset;
    {
        std::lock_guard lock(script().mutex);
        script().offline = false;
        script().allTargets.reset();
        script().byTarget.clear();
    }
    ns::CurlEngine::setNetworkAvailable(true);
    NetworkReachability::recheckScheduledTargets();
}

std::optional<std::optional<ReachabilityFlags>>
NetworkConditions::scriptedFlags(std::string_view target)
{
    // The key is made canonical before the lock is taken.
    std::string key = canonicalTarget(target);
    std::lock_guard lock(script().mutex);
    // While offline, every target gets zero flags, whatever else is scripted.
    if (script().offline)
        return Scripted(ReachabilityFlags(0));
    if (auto found = script().byTarget.find(key); found != script().byTarget.end())
        return found->second;
    // An empty result means nothing is scripted for this target, neither a target entry nor an
    // all-targets answer.
    return script().allTargets;
}

} // namespace sc
