/*
 * Resolves each analytics service's host for requests: an override held in process memory wins,
 * otherwise the main bundle's Info entry is read anew on every call. Overrides sit in one shared
 * array, guarded by a mutex and indexed by the Service value, and a registered per-test hook
 * clears them all.
 */
#include "analytics/TrackleHosts.h"

#include <array>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

// Must match the number of Service values, since indexOf uses the enum value directly as the array
// index.
constexpr size_t kServiceCount = 5;

struct Overrides {
    std::mutex mutex;
    std::array<std::optional<std::string>, kServiceCount> hosts;
};

Overrides& overrides()
{
    static ns::NoDestructor<Overrides> state;
    return *state;
}

const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { TrackleHosts::setAllHosts(std::nullopt); });
    return true;
}();

size_t indexOf(TrackleHosts::Service service)
{
    return static_cast<size_t>(service);
}

} // namespace

const char* TrackleHosts::infoKey(Service service)
{
    switch (service) {
    case Service::Log: return "Log";
    case Service::LogFallback: return "LogFallback";
    case Service::OnlineConfig: return "OnlineConfig";
    case Service::HouseAd: return "HouseAd";
    case Service::ShareCount: return "ShareCount";
    }
    return "";
}

std::string TrackleHosts::host(Service service)
{
    (void)kRegisteredReset;
    {
        std::lock_guard lock(overrides().mutex);
        if (const auto& set = overrides().hosts[indexOf(service)])
            return *set;
    }
    ns::Value hosts = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(kInfoKey);
    // The override lock is already released before this bundle read.
    return hosts[infoKey(service)].stringValue();
}

std::string TrackleHosts::url(Service service, const std::string& path)
{
    return "http://" + host(service) + path;
}

void TrackleHosts::setHost(Service service, std::optional<std::string> host)
{
    std::lock_guard lock(overrides().mutex);
    overrides().hosts[indexOf(service)] = std::move(host);
}

void TrackleHosts::setAllHosts(std::optional<std::string> host)
{
    std::lock_guard lock(overrides().mutex);
    for (auto& set : overrides().hosts)
        set = host;
}
