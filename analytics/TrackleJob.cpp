#include "analytics/TrackleJob.h"

#include "analytics/TrackleConfig.h"
#include "analytics/TrackleShared.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "foundation/Value.h"

std::shared_ptr<TrackleJob> TrackleJob::sharedInstance()
{
    static ns::NoDestructor<TrackleShared<TrackleJob>> shared;
    std::shared_ptr<TrackleJob> job =
        shared->get([] { return std::make_shared<TrackleJob>(Key{}); });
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
