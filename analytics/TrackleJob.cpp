/*
 * Decides when the analytics send job may run and whether it is held back first. preparePerformJob
 * checks readiness, the defence level and the report policy against the time since the last upload
 * attempt. When that silence is long and no envelope file waits, it packs the records now and then
 * either delays the job by a random latency or runs it at once; beginPerformJobDelay runs the
 * delayed job. checkLatentCondition sets the shared flags bLatencyJob and bDisguisedLatency, and a
 * pending latency job blocks shouldCommitJob until its delay ends. setRandomSource can replace the
 * random draws.
 */
#include "analytics/TrackleJob.h"

#include <algorithm>
#include <mutex>

#include "analytics/Encode/TYANUtils.h"
#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEnvelope.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "foundation/Perform.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"

namespace {

// The policies' least times since the last upload attempt, in seconds.
constexpr double kRealTimeInterval = 15;
// 3 hours; with background tasks enabled, the foreground wait is the 36-hour one below.
constexpr double kSmartInterval = 10800;
constexpr double kSmartBackgroundTaskInterval = 129600;
// The defence levels' least times since the last upload attempt, in seconds.
constexpr double kDefconIntervals[] = {0, 14400, 28800, 86400};
// After this silence a send is latent and delayed; after the disguise threshold it is reported
// as latent but goes at once.
constexpr double kLatentThreshold = 1296000;
constexpr int32_t kMinimumLatentHours = 48;
constexpr double kDisguisedThreshold = 129600;
constexpr const char* kLatentKey = "latent";
constexpr const char* kLatentHoursKey = "latent_hours";
// The delay: one draw in kSeededDrawOdds comes from the seeded band, which the others avoid.
constexpr int32_t kSeededDrawOdds = 1000;
// latencySeed's values always lie in this band.
constexpr int32_t kSeededBandLow = 128;
constexpr int32_t kSeededBandHigh = 255;
constexpr int32_t kDefaultLatency = 10;

struct RandomState {
    std::mutex mutex;
    TrackleJob::RandomSource source;
};

RandomState& randomState()
{
    // Never destroyed, so the lock and the source stay usable while statics are torn down.
    static ns::NoDestructor<RandomState> state;
    return *state;
}

// Registered at static initialization, so each test begins with the default random draws.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { TrackleJob::setRandomSource(nullptr); });
    return true;
}();

} // namespace

std::shared_ptr<TrackleJob> TrackleJob::sharedInstance()
{
    // Made on first use; every call also reapplies a stored defence level, so a value the
    // configuration has gained since is picked up.
    static ns::NoDestructor<TrackleShared<TrackleJob>> shared;
    std::shared_ptr<TrackleJob> job =
        shared->get([] { return std::make_shared<TrackleJob>(Key{}); });
    ns::Value defcon = TrackleConfig::configureWithKey(TrackleConfig::kDefconKey);
    if (!defcon.isAbsent())
        job->setDefcon(defcon.intValue());
    return job;
}

void TrackleJob::setRandomSource(RandomSource source)
{
    (void)kRegisteredReset;
    std::lock_guard lock(randomState().mutex);
    randomState().source = std::move(source);
}

void TrackleJob::preparePerformJob(int32_t trigger)
{
    auto job = sharedInstance();
    // The latent check runs only after these pass, as it sets the latency flags.
    if (!job->ready() || !defconPass() || !shouldCommitJob(trigger))
        return;
    auto store = TrackleInternal::sharedInstance();
    if (checkLatentCondition()) {
        // Not disguised means the full threshold was reached, so the upload waits calculateLatency
        // seconds.
        if (!job->bDisguisedLatency()) {
            double delay = job->calculateLatency();
            // Packed now, so that the entry tells the service the delay it waits for.
            if (store->hasJob())
                store->generateEnvelopeFile();
            // Zeroed only after packing, so only the envelope packed here carries the delay.
            job->setLatency(0);
            ns::performAfterDelay(delay, [] { beginPerformJobDelay(); });
            return;
        }
        // Disguised: the envelope is packed with latency 0 and the job runs at once.
        job->setLatency(0);
        if (store->hasJob())
            store->generateEnvelopeFile();
        job->setBDisguisedLatency(false);
    }
    store->beginPerformJob();
}

void TrackleJob::beginPerformJobDelay()
{
    // Clearing the flag lets shouldCommitJob pass again; in the background the delayed job is
    // skipped.
    sharedInstance()->setBLatencyJob(false);
    if (!TrackleSession::sharedInstance()->appInBackGround())
        TrackleInternal::sharedInstance()->beginPerformJob();
}

bool TrackleJob::defconPass()
{
    double elapsed = elapsedTimeFromPost();
    // -1 means no upload was ever attempted, which passes.
    if (elapsed <= 0)
        return true;
    int32_t defcon = sharedInstance()->defcon();
    if (defcon < 1 || defcon > 3)
        return true;
    // Level 1 with 10000 s elapsed gives 10000 < 14400, so the job waits.
    return elapsed >= kDefconIntervals[defcon];
}

bool TrackleJob::checkLatentCondition()
{
    auto job = sharedInstance();
    job->setBDisguisedLatency(false);
    // A waiting envelope file or any non-zero defence level rules out latency.
    if (!TrackleUtility::envelopeFiles().empty() || job->defcon() != 0)
        return false;
    double threshold = kLatentThreshold;
    ns::Value hours = TrackleApp::imprintValueWithKey(kLatentHoursKey);
    if (!hours.isAbsent() && hours.intValue() >= kMinimumLatentHours)
        threshold = hours.intValue() * 3600.0;
    // With no last post this is -1, which meets neither threshold.
    double elapsed = elapsedTimeFromPost();
    if (elapsed >= threshold) {
        job->setBLatencyJob(true);
        return true;
    }
    // Between 129600 s and the threshold, the send is reported as latent but goes at once.
    if (elapsed > kDisguisedThreshold) {
        job->setBDisguisedLatency(true);
        return true;
    }
    return false;
}

double TrackleJob::elapsedTimeFromPost()
{
    ns::Value lastPost = TrackleConfig::configureWithKey(TrackleConfig::kLastPostIntervalKey);
    if (lastPost.isAbsent())
        return -1;
    return TrackleUtility::durationNowWith1970TimeInterval(lastPost.doubleValue());
}

bool TrackleJob::shouldCommitJob(int32_t trigger)
{
    auto session = TrackleSession::sharedInstance();
    // A pending delayed job, a process being killed or an empty access string stop every policy.
    if (sharedInstance()->bLatencyJob() || session->appBeKilling() ||
        TYANUtil::accessString().empty())
        return false;
    auto settings = TrackleApp::sharedInstance();
    double elapsed = elapsedTimeFromPost();
    switch (settings->reportPolicy()) {
    case TrackleApp::kPolicySmart:
        // In the background, only apps with background tasks enabled send, whatever the elapsed
        // time.
        if (session->appInBackGround())
            return settings->backgroundTaskEnabled();
        return elapsed < 0 ||
               elapsed > (settings->backgroundTaskEnabled() ? kSmartBackgroundTaskInterval
                                                            : kSmartInterval);
    case TrackleApp::kPolicyInterval: return elapsed < 0 || elapsed > settings->logSendInterval();
    case TrackleApp::kPolicyRealTime: return elapsed < 0 || elapsed > kRealTimeInterval;
    // Other policies send only at a session start.
    default: return trigger == kTriggerSessionStart;
    }
}

bool TrackleJob::ready() const
{
    return TrackleSession::sharedInstance()->sessionStatus() != TrackleSession::kNeverStarted &&
           !m_jobRunning;
}

int32_t TrackleJob::randomNumFrom(int32_t from, int32_t to) const
{
    RandomSource source;
    {
        std::lock_guard lock(randomState().mutex);
        // Copied under the lock and called after it, so the source runs unlocked.
        source = randomState().source;
    }
    return source ? source(from, to) : TYANUtils::getRand(from, to);
}

int32_t TrackleJob::latencySeed() const
{
    std::optional<ns::Data> signature = TrackleEnvelope::sharedInstance()->signature();
    constexpr size_t kSeedBytes = 6;
    if (!signature || signature->length() < kSeedBytes)
        return 0;
    // The low digit of byte 4 and the high digit of byte 5.
    const uint8_t* bytes = signature->bytes();
    // The result is always 128..255: bytes 0x3A and 0x7C give 0xA7, which is 167.
    return ((bytes[4] & 0x0F) << 4 | bytes[5] >> 4) | 0x80;
}

int32_t TrackleJob::calculateLatency()
{
    int32_t delay = 0;
    // One draw in 1000 takes the seeded band.
    if (randomNumFrom(1, kSeededDrawOdds) == 1) {
        int32_t seed = latencySeed();
        // Without a signature there is no seed; the band's top bounds the delay instead.
        delay = randomNumFrom(kSeededBandLow, seed >= kSeededBandLow ? seed : kSeededBandHigh);
    } else {
        ns::Value latent = TrackleApp::imprintValueWithKey(kLatentKey);
        uint32_t bound = 0;
        if (!latent.isAbsent()) {
            bound = static_cast<uint32_t>(latent.intValue());
        } else {
            // Without an imprint value the default of 10 applies, so the delay is drawn between 0
            // and 9.
            if (m_latencySdk == 0)
                m_latencySdk = kDefaultLatency;
            bound = static_cast<uint32_t>(m_latencySdk.load());
        }
        bound = std::min(bound, kMaximumLatency);
        delay = bound == 0 ? 0 : randomNumFrom(0, static_cast<int32_t>(bound) - 1);
        // Non-seeded delays never fall in the band: a draw of 200 becomes 127.
        if (delay >= kSeededBandLow && delay <= kSeededBandHigh)
            delay = kSeededBandLow - 1;
    }
    // Kept for the envelope packed next and for description.
    m_latency = delay;
    return delay;
}

std::string TrackleJob::description() const
{
    return ns::format("<%@: ", className()) + ns::format("self.defcon=%i", m_defcon.load()) +
           ns::format(", self.latency=%i", m_latency.load()) +
           ns::format(", self.jobRunning=%d", static_cast<int>(m_jobRunning.load())) + ">";
}
