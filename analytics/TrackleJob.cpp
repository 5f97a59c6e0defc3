#include "analytics/TrackleJob.h"

#include <mutex>

#include "analytics/TrackleConfig.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"

namespace {

struct SharedState {
    std::mutex mutex;
    std::shared_ptr<TrackleJob> instance;
};

SharedState& sharedState()
{
    static ns::NoDestructor<SharedState> state;
    return *state;
}

// Each test starts with a fresh scheduler.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        std::lock_guard lock(sharedState().mutex);
        sharedState().instance.reset();
    });
    return true;
}();

} // namespace

std::shared_ptr<TrackleJob> TrackleJob::sharedInstance()
{
    (void)kRegisteredReset;
    std::shared_ptr<TrackleJob> job;
    {
        std::lock_guard lock(sharedState().mutex);
        if (!sharedState().instance)
            sharedState().instance = std::make_shared<TrackleJob>(Key{});
        job = sharedState().instance;
    }
    ns::Value defcon = TrackleConfig::configureWithKey(TrackleConfig::kDefconKey);
    if (!defcon.isAbsent())
        job->setDefcon(defcon.intValue());
    return job;
}

std::string TrackleJob::description() const
{
    return ns::format("<%@: ", className()) + ns::format("self.defcon=%i", m_defcon.load()) +
           ns::format(", self.latency=%i", m_latency.load()) +
           ns::format(", self.jobRunning=%d", static_cast<int>(m_jobRunning.load())) + ">";
}
