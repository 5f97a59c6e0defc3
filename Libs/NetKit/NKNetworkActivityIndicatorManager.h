#pragma once

// NKNetworkActivityIndicatorManager shows the status bar's network activity indicator while any
// request operation runs. It counts the operations that started and have not finished (from
// NKOperationStartNotification and NKOperationFinishNotification, on whatever thread posts
// them), shows the indicator as soon as the count rises above zero, and hides it only 0.17 s
// after the count fell to zero, so that back-to-back requests do not make it flicker. The app
// enables the shared manager at launch; while disabled it counts but never touches the
// indicator.
//
// Threads: the count may change on any thread; every decision about the indicator and its hide
// timer is made on the main thread, and the indicator is set only there.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "foundation/Object.h"

namespace ns {
class Notification;
class Timer;
} // namespace ns

class NKNetworkActivityIndicatorManager
    : public ns::Object,
      public std::enable_shared_from_this<NKNetworkActivityIndicatorManager> {
    struct Key {};

public:
    /// How long the indicator stays after the last operation finished.
    static constexpr double kNetworkActivityIndicatorInvisibilityDelay = 0.17;

    /// The process's manager, made on first use.
    static const std::shared_ptr<NKNetworkActivityIndicatorManager>& sharedManager();
    /// A new manager, counting the operations' notifications from now on.
    static std::shared_ptr<NKNetworkActivityIndicatorManager> make();

    explicit NKNetworkActivityIndicatorManager(Key);
    ~NKNetworkActivityIndicatorManager() override;
    NKNetworkActivityIndicatorManager(const NKNetworkActivityIndicatorManager&) = delete;
    NKNetworkActivityIndicatorManager& operator=(const NKNetworkActivityIndicatorManager&) = delete;

    /// Off at first.
    bool isEnabled() const { return m_enabled.load(); }
    void setEnabled(bool enabled) { m_enabled.store(enabled); }

    int64_t activityCount() const;
    void setActivityCount(int64_t activityCount);
    void incrementActivityCount();
    /// Never below 0.
    void decrementActivityCount();
    /// Whether some operation is counted as running.
    bool isNetworkActivityIndicatorVisible() const;
    /// What isNetworkActivityIndicatorVisible() follows: {"activityCount"}.
    static std::set<std::string> keyPathsForValuesAffectingIsNetworkActivityIndicatorVisible();

    /// When enabled: shows the indicator (count above 0) on the main thread at its next turn,
    /// or (count 0) there restarts the hide timer.
    void updateNetworkActivityIndicatorVisibilityDelayed();
    /// Sets the platform indicator to isNetworkActivityIndicatorVisible(). Main thread only.
    void updateNetworkActivityIndicatorVisibility();

    std::string className() const override { return "NKNetworkActivityIndicatorManager"; }

private:
    void networkingOperationDidStart(const ns::Notification& notification);
    void networkingOperationDidFinish(const ns::Notification& notification);
    void startObserving();
    // Main thread: the decision made for a count that was (or was not) above zero.
    void applyVisibility(bool visible);
    void resetForTesting();

    std::atomic<bool> m_enabled{false};
    mutable std::mutex m_countMutex;
    int64_t m_activityCount = 0;
    // Main thread only.
    std::shared_ptr<ns::Timer> m_activityIndicatorVisibilityTimer;
};
