#pragma once

// The application object: the shared instance, its delegate (held weakly; whoever runs the app
// keeps it), the application state, the icon badge number, the idle-timer and
// network-activity-indicator flags, background tasks, opening URLs through the device's apps
// (URLSchemeRegistry), registration for remote notifications (answered by RemoteNotifications
// on the main run loop) and the schedule of local notifications, and its screen-side facts: the
// windows, the key window and the status bar's orientation and frame. The schedule is kept in
// the sandbox ("Library/LocalNotifications.plist", written atomically on every change) and read
// again after a restart; it may be changed from any thread, and every other member is safe from
// any thread too, except the windows and the status bar's changes, which belong to the main
// thread. The life-cycle driver moves the state with setApplicationState() and calls the
// delegate itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "uikit/LocalNotification.h"
#include "uikit/Types.h"

namespace ns {
class Error;
} // namespace ns

namespace ui {

class ApplicationDelegate;
class Window;
enum class InterfaceOrientation;

inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
/// User-info key of the two: the new orientation (will change) or the old one (did change).
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";

/// Kinds of remote and user notifications, combinable with |.
enum NotificationType : unsigned {
    kNotificationTypeNone = 0,
    kNotificationTypeBadge = 1u << 0,
    kNotificationTypeSound = 1u << 1,
    kNotificationTypeAlert = 1u << 2,
};

/// What the app asks to show the user: the notification types it wants.
struct UserNotificationSettings {
    unsigned types = kNotificationTypeNone;
    bool operator==(const UserNotificationSettings&) const = default;
};

class Application : public ns::Object, public std::enable_shared_from_this<Application> {
    struct Key {};

public:
    enum class State : int { Active = 0, Inactive = 1, Background = 2 };
    using BackgroundTaskIdentifier = uint64_t;
    /// No background task.
    static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;
    /// The schedule's file in the sandbox's Library folder.
    static constexpr const char* kLocalNotificationsFileName = "LocalNotifications.plist";

    /// The application.
    static const std::shared_ptr<Application>& sharedApplication();
    explicit Application(Key);
    ~Application() override;

    std::shared_ptr<ApplicationDelegate> delegate() const;
    /// Held weakly: the delegate is not kept alive by the application.
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate);

    /// Inactive until the life-cycle driver says otherwise.
    State applicationState() const { return m_state.load(); }
    void setApplicationState(State state) { m_state.store(state); }
    int64_t applicationIconBadgeNumber() const { return m_badgeNumber.load(); }
    void setApplicationIconBadgeNumber(int64_t number) { m_badgeNumber.store(number); }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled.load(); }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled.store(disabled); }
    /// The status bar's style (the platform's values: 0 default, 1 light content, 2 black
    /// opaque); 0 until the app sets another.
    int statusBarStyle() const { return m_statusBarStyle.load(); }
    void setStatusBarStyle(int style) { m_statusBarStyle.store(style); }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible)
    {
        m_networkActivityVisible.store(visible);
    }

    /// A new background task's identifier (never kBackgroundTaskInvalid). `expirationHandler`
    /// runs only when the system says the background time is up (expireBackgroundTasks).
    BackgroundTaskIdentifier
    beginBackgroundTaskWithExpirationHandler(std::function<void()> expirationHandler);
    /// Ends the task; unknown identifiers are ignored.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    /// The tasks begun and not yet ended, oldest first.
    std::vector<BackgroundTaskIdentifier> backgroundTasks() const;
    /// What the system does when the app's background time is up (tests call it): the
    /// expiration handler of every task not yet ended runs, oldest first, on this thread. The
    /// tasks stay until the app ends them.
    void expireBackgroundTasks();

    /// The app's windows, back to front (Window::windows). Main thread.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;
    /// Portrait unless the interface turned (Device::setOrientation) or the app set another.
    InterfaceOrientation statusBarOrientation() const;
    /// Turns the status bar, posting the will-change and did-change notifications when the
    /// orientation changes. Main thread.
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated);
    /// The status bar's frame in screen coordinates, along the top edge of the interface (20
    /// points wide and the screen's height tall in the landscape orientations); the zero
    /// rectangle while the key window hides it. Main thread.
    Rect statusBarFrame() const;

    /// Whether an app on the device takes the URL's scheme.
    bool canOpenURL(const std::string& url) const;
    /// Hands the URL to the app of its scheme; false when none takes it.
    bool openURL(const std::string& url);

    /// Registers for remote notifications of `types` (the older form of the call).
    void registerForRemoteNotificationTypes(unsigned types);
    /// Registers for remote notifications; the delegate hears of the token or the failure.
    void registerForRemoteNotifications();
    /// Records what the app wants to show the user.
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    std::optional<UserNotificationSettings> currentUserNotificationSettings() const;
    /// Whether a device token was handed to the delegate.
    bool isRegisteredForRemoteNotifications() const { return m_registeredForRemote.load(); }

    /// Adds the notification to the schedule (also one whose fire date has passed). User info a
    /// property list cannot hold raises ns::Exception "NSInvalidArgumentException".
    void scheduleLocalNotification(const LocalNotification& notification);
    /// Removes the first scheduled notification equal to `notification`.
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    /// The schedule, in the order scheduled. Fire dates of notifications with a time zone keep
    /// their wall-clock time in the device's current zone.
    std::vector<LocalNotification> scheduledLocalNotifications() const;

    /// As after a restart: no delegate, inactive, no badge, the default status bar, flags off, no
    /// tasks, not registered, and the schedule read again from the sandbox on its next use.
    void reset();

    std::string className() const override { return "UIApplication"; }

private:
    friend class RemoteNotifications;

    void deliverDeviceToken(const ns::Data& token);
    void deliverRegistrationError(const ns::Error& error);
    void deliverRemoteNotification(const ns::Dictionary& payload);

    // The schedule as it is to be written, taken under m_mutex and written outside it, so that
    // a thread changing the schedule never waits for another thread's file write.
    struct ScheduleSnapshot {
        ns::Array list;
        std::string path;
        uint64_t version = 0;
    };
    // Under m_mutex.
    std::vector<LocalNotification>& loadedSchedule() const;
    bool followDefaultTimeZone() const;
    ScheduleSnapshot snapshotSchedule() const;
    // Without m_mutex; a snapshot older than the one last written is dropped.
    void writeSchedule(const ScheduleSnapshot& snapshot) const;

    std::atomic<State> m_state{State::Inactive};
    std::atomic<int64_t> m_badgeNumber{0};
    std::atomic<bool> m_idleTimerDisabled{false};
    std::atomic<bool> m_networkActivityVisible{false};
    std::atomic<bool> m_registeredForRemote{false};
    std::atomic<int> m_statusBarOrientation{1};
    std::atomic<int> m_statusBarStyle{0};

    mutable std::mutex m_mutex;
    std::weak_ptr<ApplicationDelegate> m_delegate;
    BackgroundTaskIdentifier m_nextTask = 1;
    struct BackgroundTask {
        BackgroundTaskIdentifier identifier;
        std::function<void()> expirationHandler;
    };
    std::vector<BackgroundTask> m_tasks;
    std::optional<UserNotificationSettings> m_userNotificationSettings;
    // The schedule as read from the sandbox; none until its first use after a (re)start.
    mutable std::optional<std::vector<LocalNotification>> m_schedule;
    mutable uint64_t m_scheduleVersion = 0;

    mutable std::mutex m_writeMutex;
    mutable uint64_t m_writtenVersion = 0;
};

} // namespace ui
