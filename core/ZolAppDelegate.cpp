#include "core/ZolAppDelegate.h"

#include <utility>
#include <vector>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/ToDoItem.h"
#include "core/Utility.h"
#include "core/ZolPushService.h"
#include "core/ZolTrace.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TimeZone.h"
#include "uikit/Application.h"
#include "uikit/ImageView.h"
#include "uikit/LocalNotification.h"

namespace {

// Turns the reminder's advance interval from minutes into seconds.
constexpr double kSecondsPerMinute = 60;

// Keys read from a push's "aps" dictionary. A jump_action equal to kDirectJump opens the URL
// without asking.
constexpr const char* kApsKey = "aps";
constexpr const char* kJumpActionKey = "jump_action";
constexpr const char* kUrlKey = "url";
constexpr const char* kAlertTitleKey = "alert_title";
constexpr const char* kAlertMessageKey = "alert_message";
constexpr const char* kNewsIdKey = "news_id";
constexpr const char* kIsFeedbackKey = "is_feedback";
constexpr const char* kShowTabWebviewKey = "show_tab_webview";
constexpr const char* kDirectJump = "direct";

// The button that opens the offered URL.
constexpr int kOpenButtonIndex = 1;

// Both splitting a date in itemFromDate and rebuilding it in scheduleNotificationWithItem use this
// default-zone calendar, so the fields round-trip.
ns::Calendar currentCalendar()
{
    return ns::Calendar(ns::TimeZone::defaultTimeZone());
}

// The push's "aps" member when it is a dictionary.
std::optional<ns::Dictionary> apsOf(const ns::Dictionary& payload)
{
    // A missing or non-dictionary "aps" gives nullopt, which handleRemoteNotification treats as no
    // push.
    if (const ns::Value* aps = payload.find(kApsKey); aps && aps->ifDictionary())
        return *aps->ifDictionary();
    return std::nullopt;
}

} // namespace

ZolAppDelegate::~ZolAppDelegate() = default;

// Calling this again after the splash is gone does nothing.
void ZolAppDelegate::closeFakeSplashScreen()
{
    if (!m_fakeSplash)
        return;
    m_fakeSplash->removeFromSuperview();
    m_fakeSplash.reset();
}

void ZolAppDelegate::scheduleNotificationWithItem(const ToDoItem& item, int32_t interval,
                                                  Repeat repeat) const
{
    ns::Calendar calendar = currentCalendar();
    ns::DateComponents components;
    components.year = static_cast<int>(item.year());
    components.month = static_cast<int>(item.month());
    components.day = static_cast<int>(item.day());
    components.hour = static_cast<int>(item.hour());
    components.minute = static_cast<int>(item.minute());
    components.second = 0;
    // When the item's fields do not form a date, it is logged and dropped instead of scheduled.
    std::optional<ns::Date> itemDate = calendar.dateFromComponents(components);
    if (!itemDate) {
        ns::log("ZolAppDelegate: the reminder \"%s\" has no valid fire time (%lld-%lld-%lld "
                "%lld:%lld); not scheduled",
                item.todoPlanName(), static_cast<long long>(item.year()),
                static_cast<long long>(item.month()), static_cast<long long>(item.day()),
                static_cast<long long>(item.hour()), static_cast<long long>(item.minute()));
        return;
    }

    ui::LocalNotification notification;
    // Fires interval minutes before the item. Example: an item at 21:20 with interval 15 fires at
    // 21:05; interval 0 fires at 21:20.
    notification.setFireDate(itemDate->addingTimeInterval(-interval * kSecondsPerMinute));
    // A wall-clock time: a reminder for 21:20 stays at 21:20 when the device changes zones.
    notification.setTimeZone(ns::TimeZone::defaultTimeZone());
    notification.setAlertBody(item.todoPlanName());
    notification.setAlertAction(zol::localize("打开"));
    // With no music set, the notification plays the default sound.
    notification.setSoundName(item.music().value_or(ui::LocalNotification::kDefaultSoundName));
    notification.setApplicationIconBadgeNumber(item.badgeNumber());
    if (repeat == Repeat::Weekly)
        notification.setRepeatInterval(ui::LocalNotification::RepeatInterval::Week);
    // The item's id is attached only when present, under kToDoItemKey.
    if (item.toDoId())
        notification.setUserInfo(ns::Dictionary{{kToDoItemKey, *item.toDoId()}});

    ZOL_TRACE("%@ : %@", zol::formatTo(*notification.fireDate(), "MMM dd, yyyy HH:mm"),
              notification.alertBody());
    ui::Application::sharedApplication()->scheduleLocalNotification(notification);
}

void ZolAppDelegate::scheduleNotificationWithItem(const ToDoItem& item, int32_t interval) const
{
    scheduleNotificationWithItem(item, interval, Repeat::No);
}

namespace {

// Seconds are dropped, so a date at 10:30:45 gives a reminder at 10:30:00. Any field the calendar
// does not return becomes 0.
ToDoItem itemFromDate(ns::Date date, std::string_view text, int64_t badgeNumber,
                      std::optional<std::string> eventId, std::optional<std::string> music)
{
    using ns::CalendarUnit;
    ns::DateComponents fields =
        currentCalendar().components(CalendarUnit::year | CalendarUnit::month | CalendarUnit::day |
                                         CalendarUnit::hour | CalendarUnit::minute,
                                     date);
    ToDoItem item;
    item.setYear(fields.year.value_or(0));
    item.setMonth(fields.month.value_or(0));
    item.setDay(fields.day.value_or(0));
    item.setHour(fields.hour.value_or(0));
    item.setMinute(fields.minute.value_or(0));
    item.setTodoPlanName(std::string(text));
    item.setBadgeNumber(badgeNumber);
    item.setToDoId(std::move(eventId));
    item.setMusic(std::move(music));
    return item;
}

} // namespace

// Interval 0 and no repeat: fires at the date's minute, once.
void ZolAppDelegate::setNotification(ns::Date date, std::string_view andPlanName,
                                     int64_t andBadgeNumber, std::optional<std::string> andEventId,
                                     std::optional<std::string> andMusic) const
{
    scheduleNotificationWithItem(
        itemFromDate(date, andPlanName, andBadgeNumber, std::move(andEventId), std::move(andMusic)),
        0);
}

void ZolAppDelegate::setNotification(ns::Date date, std::string_view andPlanName,
                                     int64_t andBadgeNumber,
                                     std::optional<std::string> andEventId) const
{
    setNotification(date, andPlanName, andBadgeNumber, std::move(andEventId), std::nullopt);
}

void ZolAppDelegate::setNotification(ns::Date date, std::string_view andPlanName,
                                     int64_t andBadgeNumber) const
{
    setNotification(date, andPlanName, andBadgeNumber, std::nullopt);
}

// Repeats weekly, with no event id and the default sound.
void ZolAppDelegate::setNotificationWithRepeat(ns::Date date, std::string_view andPlanName,
                                               int64_t andBadgeNumber) const
{
    scheduleNotificationWithItem(
        itemFromDate(date, andPlanName, andBadgeNumber, std::nullopt, std::nullopt), 0,
        Repeat::Weekly);
}

// Registers for badge, sound and alert pushes. It then handles the push that launched the app;
// without one, aps stays nullopt and the handler returns at once.
void ZolAppDelegate::registerRemoteNotificationWithOptions(const ns::Dictionary& launchOptions)
{
    ui::Application::sharedApplication()->registerForRemoteNotificationTypes(
        ui::kNotificationTypeBadge | ui::kNotificationTypeSound | ui::kNotificationTypeAlert);
    std::optional<ns::Dictionary> aps;
    if (const ns::Value* push = launchOptions.find(ui::kLaunchOptionsRemoteNotificationKey);
        push && push->ifDictionary())
        aps = apsOf(*push->ifDictionary());
    handleRemoteNotification(aps);
}

void ZolAppDelegate::didReceiveRemoteNotification(ui::Application& application,
                                                  const ns::Dictionary& userInfo)
{
    // The push is handled first. It is posted only while the app is active, with the possibly
    // empty aps as user info.
    std::optional<ns::Dictionary> aps = apsOf(userInfo);
    handleRemoteNotification(aps);
    ns::log("URLS: %@", aps ? aps->get(kUrlKey) : ns::Value());
    if (application.applicationState() == ui::Application::State::Active)
        ns::NotificationCenter::defaultCenter().post(kRemoteNotification, nullptr, aps);
}

// Lazily created and shared by both token callbacks.
ZolPushService& ZolAppDelegate::ensurePushService()
{
    if (!m_pushService)
        m_pushService = std::make_shared<ZolPushService>();
    return *m_pushService;
}

void ZolAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&,
                                                                      const ns::Data& deviceToken)
{
    ns::log("My token is: %@", deviceToken);
    ensurePushService().saveTokenAndSendIfNeed(deviceToken);
}

void ZolAppDelegate::didFailToRegisterForRemoteNotificationsWithError(ui::Application&,
                                                                      const ns::Error& error)
{
    ns::log("Failed to get token, error: %@", error);
    // After a failed registration, the service is asked to send its no-token report when needed.
    ensurePushService().sendPushNOKeyIfNeed();
}

void ZolAppDelegate::handleRemoteNotification(const std::optional<ns::Dictionary>& aps)
{
    if (!aps)
        return;
    const ns::Value* jumpAction = aps->find(kJumpActionKey);
    const ns::Value* url = aps->find(kUrlKey);
    // A URL that is not a text cannot be opened; such a push is read as one without a URL.
    if (jumpAction && url && url->ifString()) {
        // Any jump_action other than "direct" needs an alert_message before anything is shown.
        if (jumpAction->stringValue() == kDirectJump) {
            ui::Application::sharedApplication()->openURL(*url->ifString());
        } else if (const ns::Value* message = aps->find(kAlertMessageKey)) {
            // Kept because the dismissal callback receives only the button index. A later push
            // replaces it.
            m_jumpUrl = *url->ifString();
            // The cancel button goes first and the single confirm button second, which is why
            // kOpenButtonIndex is 1.
            auto alert = std::make_shared<ui::AlertView>(
                aps->get(kAlertTitleKey).stringValue(), message->stringValue(), weak_from_this(),
                zol::localize("取消"), std::vector<std::string>{zol::localize("确定")});
            alert->show();
        }
        // Without a message there is nothing to offer; the marks below still count.
    }
    // These marks are recorded whether or not a URL was handled. is_feedback counts when merely
    // present, while show_tab_webview needs a true value.
    if (const ns::Value* newsId = aps->find(kNewsIdKey))
        Utility::setUD(kCurrentNewsIdKey, newsId->integerValue());
    if (aps->contains(kIsFeedbackKey))
        Utility::setUD(kFeedbackNotificationKey, 1);
    if (aps->get(kShowTabWebviewKey).boolValue())
        Utility::setUD(kWebviewPushKey, 1);
}

void ZolAppDelegate::willDismissWithButtonIndex(ui::AlertView&, int buttonIndex)
{
    // m_jumpUrl is not cleared here, so it keeps the last offered URL.
    if (buttonIndex == kOpenButtonIndex && m_jumpUrl)
        ui::Application::sharedApplication()->openURL(*m_jumpUrl);
}
