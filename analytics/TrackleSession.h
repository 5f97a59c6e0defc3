#pragma once

// The analytics client's sessions and its start call. A session runs from the application
// becoming active to its resigning active or terminating; the start call stores the key and
// policy, registers the session object for those notifications (once), and makes sure a session
// runs. One shared instance; its instance operations belong on the main thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"

namespace ns {
class Notification;
class Value;
} // namespace ns

class TrackleSession : public ns::Object, public std::enable_shared_from_this<TrackleSession> {
    struct Key {};

public:
    /// sessionStatus values.
    static constexpr int32_t kNeverStarted = 0;
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kEnded = 2;
    /// A session reported longer than this many seconds is reported as kLongSessionLength.
    static constexpr double kMaximumSessionLength = 7200;
    static constexpr double kLongSessionLength = 3600;
    /// Posted (no object, no user info) once the start call has stored the application key.
    static constexpr const char* kGotAppKeyNotification = "umGotAppkeyNotification";

    static std::shared_ptr<TrackleSession> sharedInstance();
    explicit TrackleSession(Key);

    /// The start call: stores the key and the policy, registers for the life cycle once and
    /// queues ensureSessionLaunch(). An empty key stops it before anything is stored.
    static void startWithAppkey(const ns::Value& appKey, int32_t reportPolicy,
                                const ns::Value& channelId);
    /// The start call with the batch policy and no channel.
    static void startWithAppkey(const ns::Value& appKey);

    /// Signs in an account (provider "_adhoc"; an empty provider also means "_adhoc"): the
    /// running session ends and the next begins under the account.
    static void profileSignInPUID(const ns::Value& puid);
    static void profileSignInPUID(const ns::Value& puid, const ns::Value& provider);
    /// Checks the account id (1 to 64 UTF-8 bytes) and provider (at most 32) and queues the
    /// change.
    static void signInPUID(const ns::Value& puid, const ns::Value& provider);
    /// Forgets the account, ending the running session and beginning the next.
    static void profileSignOff();

    /// Starts a session (the application became active).
    void appActivate(const ns::Notification& notification);
    /// Ends the session (the application resigns active or terminates).
    void appInactivate(const ns::Notification& notification);
    /// A new session id unless this is the process's first session; running; started now.
    void beginSessionTime();
    /// The running session's length in seconds: 3600 past 7200, never below 0.
    double endSessionTime() const;
    /// Starts a session unless one ever started.
    void ensureSessionLaunch();
    /// Takes the length of the oldest session end still queued for the record store (main
    /// thread); none when the queue holds none, as after the app ended them at once.
    std::optional<double> takeQueuedSessionEnd();

    bool observerRegistered() const { return m_observerRegistered; }
    void setObserverRegistered(bool registered) { m_observerRegistered = registered; }
    bool appInBackGround() const { return m_appInBackGround; }
    void setAppInBackGround(bool inBackground) { m_appInBackGround = inBackground; }
    bool appBeKilling() const { return m_appBeKilling; }
    void setAppBeKilling(bool killing) { m_appBeKilling = killing; }
    bool appCrashed() const { return m_appCrashed; }
    void setAppCrashed(bool crashed) { m_appCrashed = crashed; }
    int32_t sessionStatus() const { return m_sessionStatus; }
    void setSessionStatus(int32_t status) { m_sessionStatus = status; }
    double lastLaunchTime() const { return m_lastLaunchTime; }
    void setLastLaunchTime(double time) { m_lastLaunchTime = time; }

    std::string className() const override { return "TrackleSession"; }
    /// "<TrackleSession:   observerRegistered=1, sessionStatus=1>"
    std::string description() const override;

private:
    std::atomic<bool> m_observerRegistered{false};
    std::atomic<bool> m_appInBackGround{false};
    std::atomic<bool> m_appBeKilling{false};
    std::atomic<bool> m_appCrashed{false};
    std::atomic<int32_t> m_sessionStatus{kNeverStarted};
    std::atomic<double> m_lastLaunchTime;
    // The lengths of the session ends sent to the record store and not yet handled there.
    std::deque<double> m_queuedSessionEnds;
};
