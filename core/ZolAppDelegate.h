#pragma once

// The base of the app's application delegate. It turns reminder requests into the platform's
// local notifications, registers for remote notifications, and acts on the payload of a push:
// it opens the push's URL or offers it in an alert, and leaves marks in the user defaults that
// the routing after the next cycle download consumes. The scheduling methods keep no state of
// their own and may be called from any thread (the cycle reminders call them from their rebuild
// thread); everything else runs on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "uikit/AlertView.h"
#include "uikit/ApplicationDelegate.h"

class ToDoItem;
class ZolPushService;

namespace ui {
class ImageView;
class Window;
} // namespace ui

class ZolAppDelegate : public ui::ApplicationDelegate,
                       public ui::AlertViewDelegate,
                       public std::enable_shared_from_this<ZolAppDelegate> {
public:
    /// The user-info key of a local notification's event id.
    static constexpr const char* kToDoItemKey = "ToDoItemKey";
    /// Posted on the default centre when a push arrives while the app is active; the user info
    /// is the push's "aps" dictionary.
    static constexpr const char* kRemoteNotification = "RemoteNotification";
    /// User-defaults marks a push leaves for the routing after the next cycle download: the
    /// article to open, the feedback chat, the portal tab.
    static constexpr const char* kCurrentNewsIdKey = "cur_news_id";
    static constexpr const char* kFeedbackNotificationKey = "feedback_notifi";
    static constexpr const char* kWebviewPushKey = "webview_push";

    /// Whether a scheduled notification repeats.
    enum class Repeat : bool { No, Weekly };

    ZolAppDelegate() = default;
    ~ZolAppDelegate() override;

    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }
    /// The URL that button 1 of the current alert opens.
    const std::optional<std::string>& jumpUrl() const { return m_jumpUrl; }
    void setJumpUrl(std::optional<std::string> url) { m_jumpUrl = std::move(url); }
    /// Uploads the push token; made by the first registration callback that needs it (or by
    /// the subclass on activation) and kept for the run.
    const std::shared_ptr<ZolPushService>& pushService() const { return m_pushService; }
    void setPushService(std::shared_ptr<ZolPushService> service)
    {
        m_pushService = std::move(service);
    }
    /// The start-up cover while it is shown.
    const std::shared_ptr<ui::ImageView>& fakeSplash() const { return m_fakeSplash; }

    /// Takes the start-up cover off the window and forgets it; nothing without one.
    void closeFakeSplashScreen();

    // Local notifications.

    /// Schedules one local notification at the item's fire time (seconds dropped) less
    /// `interval` minutes, in the device's time zone, so that it keeps its wall-clock time when
    /// the zone changes. A fire date that has passed is handed to the platform all the same.
    void scheduleNotificationWithItem(const ToDoItem& item, int32_t interval, Repeat repeat) const;
    /// The same, never repeating.
    void scheduleNotificationWithItem(const ToDoItem& item, int32_t interval) const;
    /// Schedules a notification at the date's minute with the text, badge number, event id
    /// (none: no user info) and sound (none: the platform's default sound).
    void setNotification(ns::Date date, std::string_view andPlanName, int64_t andBadgeNumber,
                         std::optional<std::string> andEventId,
                         std::optional<std::string> andMusic) const;
    /// The same with the default sound.
    void setNotification(ns::Date date, std::string_view andPlanName, int64_t andBadgeNumber,
                         std::optional<std::string> andEventId) const;
    /// The same without event id, with the default sound.
    void setNotification(ns::Date date, std::string_view andPlanName, int64_t andBadgeNumber) const;
    /// A notification without event id, with the default sound, repeating every week.
    void setNotificationWithRepeat(ns::Date date, std::string_view andPlanName,
                                   int64_t andBadgeNumber) const;

    // Remote notifications.

    /// Registers for remote notifications (badge, sound and alert), then handles the push that
    /// launched the app, if any.
    void registerRemoteNotificationWithOptions(const ns::Dictionary& launchOptions);
    void didReceiveRemoteNotification(ui::Application& application,
                                      const ns::Dictionary& userInfo) override;
    /// Hands the token to the push service, which stores and uploads it when needed.
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                          const ns::Data& deviceToken) override;
    /// Tells the server, through the push service, that the device has no token.
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application& application,
                                                          const ns::Error& error) override;
    /// Acts on a push's "aps" dictionary: opens or offers its URL and stores the marks of its
    /// article, feedback and portal members. None does nothing.
    void handleRemoteNotification(const std::optional<ns::Dictionary>& aps);

    /// Button 1 ("确定") of an alert this object serves opens jumpUrl().
    void willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

protected:
    /// Keeps the cover the subclass laid over the window (the cover's views are made above the
    /// core).
    void setFakeSplash(std::shared_ptr<ui::ImageView> cover) { m_fakeSplash = std::move(cover); }

private:
    ZolPushService& ensurePushService();

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ZolPushService> m_pushService;
    std::optional<std::string> m_jumpUrl;
    std::shared_ptr<ui::ImageView> m_fakeSplash;
};
