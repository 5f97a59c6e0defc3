#pragma once

// The send scheduler's state: the service's defence level, the random send delay and its
// bound, and the flags of a running or delayed send. One shared instance; each fetch refreshes
// the defence level from the store.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Object.h"

class TrackleJob : public ns::Object {
    struct Key {};

public:
    /// The largest bound the app may set for the send delay, in seconds.
    static constexpr uint32_t kMaximumLatency = 1800;

    /// The shared scheduler, its defcon refreshed from "umDefcon" when stored.
    static std::shared_ptr<TrackleJob> sharedInstance();
    explicit TrackleJob(Key) {}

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
