#pragma once

// The send scheduler: decides, when a session starts or a record is kept, whether an upload is
// due now, from whether a session runs and no upload is under way, the service's defence level,
// the report policy with the time since the last upload, the network, and, after a long
// silence, a random delay that spreads returning clients over time. When it is, the record
// store's send job runs. One shared instance; each fetch refreshes the defence level from the
// store. Decisions are taken on the main thread; the upload worker clears jobRunning from its
// queue, so the state is atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Object.h"

class TrackleJob : public ns::Object {
    struct Key {};

public:
    /// The largest bound the app may set for the send delay, in seconds.
    static constexpr uint32_t kMaximumLatency = 1800;
    /// What asked for a decision.
    static constexpr int32_t kTriggerSessionStart = 0;
    static constexpr int32_t kTriggerRecord = 1;

    /// The shared scheduler, its defcon refreshed from "umDefcon" when stored.
    static std::shared_ptr<TrackleJob> sharedInstance();
    explicit TrackleJob(Key) {}

    /// Decides and, when a send is due, starts it (or schedules it after a random delay).
    static void preparePerformJob(int32_t trigger);
    /// The delayed half of a latent send: sends unless the app is in the background.
    static void beginPerformJobDelay();
    /// Whether the defence level lets a send go now.
    static bool defconPass();
    /// Whether the send is latent: true latent (delayed) after the silence threshold, disguised
    /// (at once, reported as latent) after 36 hours.
    static bool checkLatentCondition();
    /// Seconds since the last upload attempt; -1 when none was ever made.
    static double elapsedTimeFromPost();
    /// Whether the report policy wants a send now.
    static bool shouldCommitJob(int32_t trigger);

    /// A session runs and no upload is under way.
    bool ready() const;
    /// Uniform over `from` to `to` inclusive.
    int32_t randomNumFrom(int32_t from, int32_t to) const;
    /// 128 to 255, fixed for the installation by its signature; 0 without one.
    int32_t latencySeed() const;
    /// Draws the send delay, keeps it in latency and returns it.
    int32_t calculateLatency();

    /// Where the draws come from: uniform over `from` to `to`. Tests script it; an empty source
    /// goes back to the system's random numbers.
    using RandomSource = std::function<int32_t(int32_t from, int32_t to)>;
    static void setRandomSource(RandomSource source);

    int32_t defcon() const { return m_defcon; }
    void setDefcon(int32_t defcon) { m_defcon = defcon; }
    int32_t latency() const { return m_latency; }
    void setLatency(int32_t latency) { m_latency = latency; }
    /// The bound of the send delay when the service sends none; 0 when not set.
    int32_t latency_sdk() const { return m_latencySdk; }
    void setLatency_sdk(int32_t latency) { m_latencySdk = latency; }
    bool jobRunning() const { return m_jobRunning; }
    void setJobRunning(bool running) { m_jobRunning = running; }
    bool bLatencyJob() const { return m_bLatencyJob; }
    void setBLatencyJob(bool pending) { m_bLatencyJob = pending; }
    bool bDisguisedLatency() const { return m_bDisguisedLatency; }
    void setBDisguisedLatency(bool disguised) { m_bDisguisedLatency = disguised; }

    std::string className() const override { return "TrackleJob"; }
    /// "<TrackleJob: self.defcon=0, self.latency=0, self.jobRunning=0>"
    std::string description() const override;

private:
    std::atomic<int32_t> m_defcon{0};
    std::atomic<int32_t> m_latency{0};
    std::atomic<int32_t> m_latencySdk{0};
    std::atomic<bool> m_jobRunning{false};
    std::atomic<bool> m_bLatencyJob{false};
    std::atomic<bool> m_bDisguisedLatency{false};
};
