/*
 * Tests the shared Application: plain properties and background tasks, URL opening through
 * URLSchemeRegistry, and remote-notification registration and delivery scripted through
 * RemoteNotifications. It also covers local notifications that are scheduled, cancelled and saved
 * to a file in the sandbox library directory. restart() calls reset, which wipes in-memory state,
 * and the scheduled local notifications then come back from that file. Each persistence check
 * therefore schedules, restarts and reads the list again. RecordingDelegate notes every delegate
 * call and whether it came on the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Calendar.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "foundation/Sandbox.h"
#include "foundation/TimeZone.h"
#include "foundation/Value.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/RemoteNotifications.h"
#include "uikit/URLSchemeRegistry.h"

using namespace ui;

namespace {

// Records what the application tells its delegate, and whether each call came on the main thread.
class RecordingDelegate : public ApplicationDelegate {
public:
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                          const ns::Data& token) override
    {
        record("token");
        tokens.push_back(token);
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application&,
                                                          const ns::Error& error) override
    {
        record("error " + std::to_string(error.code()));
    }
    void didReceiveRemoteNotification(Application&, const ns::Dictionary& userInfo) override
    {
        record("push");
        payloads.push_back(userInfo);
    }

    std::vector<std::string> events;
    std::vector<ns::Data> tokens;
    std::vector<ns::Dictionary> payloads;
    bool allOnMainThread = true;

private:
    void record(std::string event)
    {
        // Stays false once any call arrives off the main thread.
        allOnMainThread = allOnMainThread && ns::isMainThread();
        events.push_back(std::move(event));
    }
};

using Events = std::vector<std::string>;

// Fires secondsFromNow from now, so a negative value such as -60 gives a date a minute past. It
// carries the default time zone and sound and a badge of 1.
LocalNotification reminder(const std::string& body, double secondsFromNow = 3600)
{
    LocalNotification notification;
    notification.setFireDate(ns::Date::now().addingTimeInterval(secondsFromNow));
    notification.setTimeZone(ns::TimeZone::defaultTimeZone());
    notification.setAlertBody(body);
    notification.setAlertAction("打开");
    notification.setSoundName(LocalNotification::kDefaultSoundName);
    notification.setApplicationIconBadgeNumber(1);
    return notification;
}

std::vector<std::string> bodies(const std::vector<LocalNotification>& notifications)
{
    std::vector<std::string> result;
    for (const auto& notification : notifications)
        result.push_back(notification.alertBody());
    return result;
}

// What a restart does to the application: everything in memory is gone.
void restart()
{
    Application::sharedApplication()->reset();
}

} // namespace

TEST(Application, plain_state_and_background_tasks)
{
    auto app = Application::sharedApplication();
    EXPECT_EQ(app, Application::sharedApplication());
    EXPECT_EQ(app->applicationState(), Application::State::Inactive);
    app->setApplicationState(Application::State::Active);
    // Active's underlying value is 0.
    EXPECT_EQ(static_cast<int>(app->applicationState()), 0);
    app->setApplicationIconBadgeNumber(3);
    app->setIdleTimerDisabled(true);
    app->setNetworkActivityIndicatorVisible(true);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());

    // An empty handler is accepted too; each call returns a fresh id other than
    // kBackgroundTaskInvalid.
    auto first = app->beginBackgroundTaskWithExpirationHandler([] {});
    auto second = app->beginBackgroundTaskWithExpirationHandler({});
    EXPECT_NE(first, Application::kBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    app->endBackgroundTask(first);
    // An id that was never handed out is ignored, leaving only second.
    app->endBackgroundTask(12345);
    EXPECT_EQ(app->backgroundTasks(), std::vector<Application::BackgroundTaskIdentifier>{second});

    {
        auto delegate = std::make_shared<RecordingDelegate>();
        // The delegate goes out of scope at the end of this block, and delegate() then returns
        // null.
        app->setDelegate(delegate);
        EXPECT_EQ(app->delegate(), delegate);
    }
    EXPECT_EQ(app->delegate(), nullptr) << "the application does not keep its delegate alive";

    restart();
    // After reset the state is back to Inactive, the badge to 0, the idle timer not disabled and
    // no background tasks.
    EXPECT_EQ(app->applicationState(), Application::State::Inactive);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(app->isIdleTimerDisabled());
    EXPECT_TRUE(app->backgroundTasks().empty());
}

TEST(Application, urls_open_through_the_app_that_registered_their_scheme)
{
    auto app = Application::sharedApplication();
    std::vector<std::string> received;
    bool onMain = false;
    // Before a handler is registered for its scheme, the URL can neither be reported as openable
    // nor opened.
    EXPECT_FALSE(app->canOpenURL("chatnest://app/wx123/sendreq/"));
    EXPECT_FALSE(app->openURL("chatnest://app/wx123/sendreq/"));

    // Registered under a mixed-case name, the handler still matches the lower-case URL and the
    // upper-case one below, and it receives the URL exactly as passed.
    URLSchemeRegistry::shared().registerHandler("ChatNest", [&](const std::string& url) {
        onMain = ns::isMainThread();
        received.push_back(url);
    });
    EXPECT_TRUE(app->canOpenURL("chatnest://app/wx123/sendreq/"));
    EXPECT_TRUE(app->openURL("CHATNEST://app/wx123/sendreq/"));
    // openURL returns at once; the handler runs later, on the main thread.
    EXPECT_TRUE(received.empty()) << "the other app takes it up after the switch";
    ns::testing::runMainLoopUntil([&] { return received.size() == 1; });
    EXPECT_EQ(received[0], "CHATNEST://app/wx123/sendreq/");
    EXPECT_TRUE(onMain);

    // The built-in schemes open. A URL with no scheme, an empty scheme, an empty string or a
    // scheme starting with a digit does not.
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://example.org/news/1", true},
        {"https://example.org", true},
        {"itms-apps://itunes.example/app/id1", true},
        {"tel://10086", true},
        {"unknown://x", false},
        {"no scheme here", false},
        {"://nothing", false},
        {"", false},
        {"1http://x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app->canOpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(app->openURL(c.url), c.opens) << c.url;
    }
    // Five URLs were opened: the registered-scheme URL first, then the four built-in ones, so
    // index 1 is the first http URL.
    auto opened = URLSchemeRegistry::shared().openedURLs();
    EXPECT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[1], "http://example.org/news/1");

    // Unregistering by the lower-case name removes the mixed-case registration.
    URLSchemeRegistry::shared().unregisterHandler("chatnest");
    EXPECT_FALSE(app->canOpenURL("chatnest://app/"));
}

TEST(Application, a_scripted_device_token_or_failure_reaches_the_delegate_on_the_main_loop)
{
    auto app = Application::sharedApplication();
    auto delegate = std::make_shared<RecordingDelegate>();
    app->setDelegate(delegate);

    // No answer yet: the registration waits for one.
    app->registerForRemoteNotificationTypes(kNotificationTypeBadge | kNotificationTypeSound |
                                            kNotificationTypeAlert);
    app->registerUserNotificationSettings(
        {kNotificationTypeBadge | kNotificationTypeSound | kNotificationTypeAlert});
    // With no device token yet, the registration waits, and nothing reaches the delegate after a
    // loop pass.
    ns::testing::drainMainLoop();
    EXPECT_TRUE(delegate->events.empty());
    // 7 is the value the three type flags combine to.
    EXPECT_EQ(app->currentUserNotificationSettings()->types, 7u);

    ns::Data token(std::vector<uint8_t>{0xc0, 0xff, 0xee, 0x01});
    // The token is set from another thread, and the delegate call still arrives through the main
    // loop.
    std::thread([&] { RemoteNotifications::setDeviceToken(token); }).join();
    ns::testing::runMainLoopUntil([&] { return delegate->events.size() == 1; });
    EXPECT_EQ(delegate->tokens, std::vector<ns::Data>{token});
    EXPECT_TRUE(app->isRegisteredForRemoteNotifications());

    // Every later registration is answered at once.
    app->registerForRemoteNotifications();
    RemoteNotifications::setRegistrationError(ns::Error("NSCocoaErrorDomain", 3010));
    app->registerForRemoteNotifications();
    ns::testing::runMainLoopUntil([&] { return delegate->events.size() == 3; });
    EXPECT_EQ(delegate->events, (Events{"token", "token", "error 3010"}));

    ns::Dictionary payload{{"aps", ns::Dictionary{{"jump_action", "direct"},
                                                  {"url", "http://example.org/"},
                                                  {"news_id", 12}}}};
    RemoteNotifications::deliverRemoteNotification(payload);
    // Changed after delivery, so the delegate's copy must not have the key.
    payload.set("changed", true);
    ns::testing::runMainLoopUntil([&] { return delegate->payloads.size() == 1; });
    EXPECT_FALSE(delegate->payloads[0].contains("changed")) << "delivered as it was sent";
    EXPECT_EQ(delegate->payloads[0].get("aps").asDictionary().get("news_id").integerValue(), 12);
    // Every delegate call so far came on the main thread.
    EXPECT_TRUE(delegate->allOnMainThread);

    // A delegate that is gone is simply not told.
    delegate.reset();
    RemoteNotifications::deliverRemoteNotification(payload);
    app->registerForRemoteNotifications();
    ns::testing::drainMainLoop();
}

TEST(Application, local_notifications_are_scheduled_cancelled_and_kept_over_a_restart)
{
    auto app = Application::sharedApplication();
    EXPECT_TRUE(app->scheduledLocalNotifications().empty());

    // 86400 seconds puts the first weekly reminder a day ahead.
    auto weekly = reminder("怀孕期间，要补充叶酸（蔬菜）和铁（牛肉）。", 86400);
    weekly.setRepeatInterval(LocalNotification::RepeatInterval::Week);
    auto padChange = reminder("更换卫生巾的时间到了！");
    padChange.setSoundName("jingqi2.wav");
    padChange.setUserInfo(ns::Dictionary{{"ToDoItemKey", "event id"}});
    // Fires a minute in the past with no time zone and no sound, so a reload must keep those
    // values absent.
    auto past = reminder("月经来了吗？记得更新哦~", -60);
    past.setTimeZone(std::nullopt);
    past.setSoundName(std::nullopt);

    app->scheduleLocalNotification(weekly);
    app->scheduleLocalNotification(padChange);
    app->scheduleLocalNotification(past);
    // Scheduling an equal notification again adds a second entry, giving 4.
    app->scheduleLocalNotification(padChange);
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 4u) << "passed dates are kept too";

    // Only the first equal entry is removed, leaving weekly, past and padChange; cancelling one
    // never scheduled changes nothing.
    app->cancelLocalNotification(padChange);
    app->cancelLocalNotification(reminder("never scheduled"));
    auto scheduled = app->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[0], weekly);
    EXPECT_EQ(scheduled[2], padChange) << "the first equal one went";

    restart();
    // Read back from the file after the in-memory list was wiped, with repeat interval, user info,
    // sound and the absent values intact.
    auto reloaded = app->scheduledLocalNotifications();
    EXPECT_EQ(reloaded, scheduled);
    EXPECT_EQ(reloaded[0].repeatInterval(), LocalNotification::RepeatInterval::Week);
    EXPECT_EQ(reloaded[2].userInfo()->get("ToDoItemKey"), ns::Value("event id"));
    EXPECT_EQ(reloaded[2].soundName(), "jingqi2.wav");
    EXPECT_EQ(reloaded[1].soundName(), std::nullopt);
    EXPECT_EQ(reloaded[1].timeZone(), std::nullopt);

    app->cancelAllLocalNotifications();
    restart();
    EXPECT_TRUE(app->scheduledLocalNotifications().empty());
}

TEST(Application, scheduling_from_a_worker_while_the_main_thread_cancels_all_stays_consistent)
{
    auto app = Application::sharedApplication();
    constexpr int kCount = 200;
    std::atomic<int> scheduled{0};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            app->scheduleLocalNotification(reminder(std::to_string(i)));
            ++scheduled;
        }
    });
    // Cancel as often as possible through the first half of the worker's run.
    int cancels = 0;
    // scheduled counts the worker's completed schedules, so the main thread cancels until 100 are
    // in.
    while (scheduled < kCount / 2) {
        app->cancelAllLocalNotifications();
        ++cancels;
    }
    worker.join();

    // What is left is exactly what the worker scheduled after the last cancel that took
    // effect: a contiguous run ending with its last notification, in order.
    auto left = bodies(app->scheduledLocalNotifications());
    // Example: if the last cancel that took effect followed notification 137, left is "138" to
    // "199". With nothing left, first is 200 and expected is empty.
    int first = left.empty() ? kCount : std::stoi(left.front());
    std::vector<std::string> expected;
    for (int i = first; i < kCount; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(left, expected);
    // kCount / 4 is 50; at least that many must follow the last cancel.
    EXPECT_GE(left.size(), static_cast<size_t>(kCount / 4)) << "the main thread waited too long";

    restart();
    // The reloaded list equals expected, so the file holds the same list memory did.
    EXPECT_EQ(bodies(app->scheduledLocalNotifications()), expected) << "the file matches";
    // The number of cancels is written to the test report.
    RecordProperty("cancels", cancels);
}

TEST(Application, a_wall_clock_fire_date_follows_the_devices_time_zone)
{
    // Shanghai is the default while the date is built and both notifications are scheduled.
    ns::TimeZone::ScopedDefault shanghai(*ns::TimeZone::named("Asia/Shanghai"));
    auto app = Application::sharedApplication();
    ns::Calendar calendar;
    auto at2120 =
        calendar.dateFromComponents({.year = 2015, .month = 6, .day = 3, .hour = 21, .minute = 20});
    ASSERT_TRUE(at2120);
    auto wallClock = reminder("wall clock");
    wallClock.setFireDate(*at2120);
    auto absolute = reminder("absolute");
    absolute.setFireDate(*at2120);
    // With no time zone, this fire date is an absolute instant.
    absolute.setTimeZone(std::nullopt);
    app->scheduleLocalNotification(wallClock);
    app->scheduleLocalNotification(absolute);

    // Tokyo becomes the default before restart, so the reload sees the new zone.
    ns::TimeZone::ScopedDefault tokyo(*ns::TimeZone::named("Asia/Tokyo"));
    restart();
    auto scheduled = app->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    auto fields = ns::Calendar().components(ns::CalendarUnit::hour | ns::CalendarUnit::minute,
                                            *scheduled[0].fireDate());
    // The wall-clock reminder keeps 21:20 local time in Tokyo and takes Tokyo as its zone.
    EXPECT_EQ(fields.hour, 21);
    EXPECT_EQ(fields.minute, 20);
    EXPECT_EQ(scheduled[0].timeZone()->name(), "Asia/Tokyo");
    EXPECT_EQ(*scheduled[1].fireDate(), *at2120) << "an absolute instant stays";
}

TEST(Application, bad_notifications_and_bad_files_lose_nothing)
{
    auto app = Application::sharedApplication();
    app->scheduleLocalNotification(reminder("kept"));
    auto bad = reminder("bad");
    bad.setUserInfo(ns::Dictionary{{"key", ns::null}});
    // A null value in userInfo makes scheduling throw, and the list already scheduled is left as
    // it was.
    EXPECT_THROW(app->scheduleLocalNotification(bad), ns::Exception);
    EXPECT_EQ(bodies(app->scheduledLocalNotifications()), std::vector<std::string>{"kept"});

    std::string path =
        ns::Sandbox::libraryDirectory() + "/" + Application::kLocalNotificationsFileName;
    // Overwrites the saved file with text that is not a property list.
    std::ofstream(path, std::ios::trunc) << "garbage";
    restart();
    EXPECT_TRUE(app->scheduledLocalNotifications().empty());
    // The unreadable file yields an empty list, and a file at the same path with ".corrupt"
    // appended exists afterwards.
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(path + ".corrupt"));

    // A non-dictionary, an unknown time zone name or an out-of-range repeat interval gives no
    // notification.
    EXPECT_FALSE(LocalNotification::fromPropertyList(ns::Value("not a dictionary")));
    EXPECT_FALSE(
        LocalNotification::fromPropertyList(ns::Dictionary{{"timeZone", "Nowhere/Unknown"}}));
    EXPECT_FALSE(LocalNotification::fromPropertyList(ns::Dictionary{{"repeatInterval", 99}}));
}
