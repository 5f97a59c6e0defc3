/*
 * Tests ZolAppDelegate's local-notification scheduling and its handling of push payloads. Each
 * test gets a fixed time zone, a manual clock, Chinese as the language and a fresh delegate set on
 * the shared application. Scheduling tests take each notification out with onlyScheduled. Push
 * tests reset the opened URLs and the stored marks before each payload, then read the opened URLs,
 * the visible alert and the marks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/ToDoItem.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "foundation/Calendar.h"
#include "foundation/TimeZone.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertView.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/LocalNotification.h"
#include "uikit/RemoteNotifications.h"
#include "uikit/URLSchemeRegistry.h"

namespace {

using ui::LocalNotification;

const std::shared_ptr<ui::Application>& application()
{
    return ui::Application::sharedApplication();
}

std::vector<std::string> openedURLs()
{
    return ui::URLSchemeRegistry::shared().openedURLs();
}

class ZolAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); });
        application()->setDelegate(delegate);
    }

    static ns::Date at(int hour, int minute, int second, int day = 10)
    {
        return ns::testing::localDate(2015, 6, day, hour, minute, second);
    }

    // Expects exactly one scheduled notification and cancels all of them, so the next call starts
    // empty. Returns that notification, or a default one when none was scheduled.
    static LocalNotification onlyScheduled()
    {
        auto scheduled = application()->scheduledLocalNotifications();
        EXPECT_EQ(scheduled.size(), 1u);
        application()->cancelAllLocalNotifications();
        return scheduled.empty() ? LocalNotification() : scheduled.front();
    }

    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    ns::testing::ManualClock clock{at(10, 30, 0)};
    std::shared_ptr<ZolAppDelegate> delegate = std::make_shared<ZolAppDelegate>();
};

TEST_F(ZolAppDelegateTest, scheduling_cuts_to_the_minute_and_carries_sound_repeat_and_event_id)
{
    // 21:20:45 is scheduled at 21:20:00 because the seconds are dropped.
    delegate->setNotification(at(21, 20, 45), "月经来了吗？记得更新哦~", 1);
    LocalNotification plain = onlyScheduled();
    EXPECT_EQ(plain.fireDate(), at(21, 20, 0));
    EXPECT_EQ(plain.timeZone(), ns::TimeZone::defaultTimeZone());
    EXPECT_EQ(plain.alertBody(), "月经来了吗？记得更新哦~");
    EXPECT_EQ(plain.alertAction(), "打开");
    EXPECT_EQ(plain.soundName(), std::string(LocalNotification::kDefaultSoundName));
    EXPECT_EQ(plain.applicationIconBadgeNumber(), 1);
    EXPECT_EQ(plain.repeatInterval(), LocalNotification::RepeatInterval::None);
    EXPECT_FALSE(plain.userInfo());

    // The repeating form also drops the seconds (11:29:59 becomes 11:29:00) and repeats weekly.
    delegate->setNotificationWithRepeat(at(11, 29, 59, 11), "怀孕期间", 1);
    LocalNotification weekly = onlyScheduled();
    EXPECT_EQ(weekly.fireDate(), at(11, 29, 0, 11));
    EXPECT_EQ(weekly.repeatInterval(), LocalNotification::RepeatInterval::Week);
    EXPECT_FALSE(weekly.userInfo());

    delegate->setNotification(at(12, 0, 0), "更换卫生巾的时间到了！", 1, "event id", "jingqi2.wav");
    LocalNotification pad = onlyScheduled();
    EXPECT_EQ(pad.soundName(), std::string("jingqi2.wav"));
    EXPECT_EQ(pad.userInfo(), (ns::Dictionary{{"ToDoItemKey", "event id"}}));
    EXPECT_EQ(pad.repeatInterval(), LocalNotification::RepeatInterval::None);

    // An item fires `interval` minutes early; its seconds are never read; a passed time is
    // scheduled all the same.
    ToDoItem item;
    item.setYear(2015);
    item.setMonth(6);
    item.setDay(10);
    item.setHour(8);
    item.setMinute(0);
    item.setSecond(59);
    item.setTodoPlanName("早");
    item.setBadgeNumber(3);
    // 8:00 minus 15 minutes is 7:45. The item's second of 59 plays no part, and 7:45 is already
    // before the clock's 10:30.
    delegate->scheduleNotificationWithItem(item, 15);
    LocalNotification early = onlyScheduled();
    EXPECT_EQ(early.fireDate(), at(7, 45, 0));
    EXPECT_EQ(early.applicationIconBadgeNumber(), 3);

    // The fire time is a wall-clock time: it stays at 21:20 when the device changes zones.
    delegate->setNotification(at(21, 20, 0), "月经来了吗？记得更新哦~", 1);
    ns::TimeZone::ScopedDefault tokyo(*ns::TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(onlyScheduled().fireDate(), at(21, 20, 0));
}

TEST_F(ZolAppDelegateTest, push_payloads_open_offer_and_mark)
{
    const std::string url = "https://news.quorvane.example/a/12";
    struct Case {
        const char* what;
        ns::Dictionary aps;
        std::vector<std::string> opened;
        std::optional<std::string> alertMessage;
        ns::Value newsId, feedback, webview;
    };
    // Each case lists the payload, the URLs it should open, the alert message when an alert should
    // show, and the expected news id, feedback mark and webview mark. A news_id of "7" is stored
    // as 7. is_feedback stores 1 whatever its value, even null or 0. show_tab_webview stores 1
    // only when it is true.
    const Case cases[] = {
        {"direct opens at once",
         {{"jump_action", "direct"}, {"url", url}, {"news_id", 12}},
         {url},
         std::nullopt,
         12,
         {},
         {}},
        {"another action offers the URL",
         {{"jump_action", "alert"},
          {"url", url},
          {"alert_title", "新文章"},
          {"alert_message", "看看吧"}},
         {},
         "看看吧",
         {},
         {},
         {}},
        // Nothing to offer without a message, but the marks still count.
        {"no message: no alert, marks kept",
         {{"jump_action", "alert"},
          {"url", url},
          {"news_id", "7"},
          {"is_feedback", ns::null},
          {"show_tab_webview", true}},
         {},
         std::nullopt,
         7,
         1,
         1},
        {"a URL without an action does nothing", {{"url", url}}, {}, std::nullopt, {}, {}, {}},
        {"a URL that is not a text is not opened",
         {{"jump_action", "direct"}, {"url", 5}, {"is_feedback", 0}},
         {},
         std::nullopt,
         {},
         1,
         {}},
        {"portal mark only when true", {{"show_tab_webview", false}}, {}, std::nullopt, {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ui::URLSchemeRegistry::shared().reset();
        // Clears the three marks so each case sees only its own writes.
        for (const char* key : {"cur_news_id", "feedback_notifi", "webview_push"})
            Utility::setUD(key, ns::Value());

        delegate->handleRemoteNotification(test.aps);

        EXPECT_EQ(openedURLs(), test.opened);
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(ui::testing::visibleAlert());
        // An alert appears only when the payload has a message to put in it.
        EXPECT_EQ(alert ? std::optional(alert->message()) : std::nullopt, test.alertMessage);
        if (alert) {
            EXPECT_EQ(alert->title(), "新文章");
            EXPECT_EQ(alert->buttonTitleAtIndex(0), std::string("取消"));
            EXPECT_EQ(alert->buttonTitleAtIndex(1), std::string("确定"));
            EXPECT_EQ(delegate->jumpUrl(), url);
            // Cancels the alert, then advances the clock and drains the main loop past the
            // dismissal, so the next case finds no alert.
            ASSERT_TRUE(ui::testing::chooseAlertButton("取消"));
            clock.advance(ui::AlertPanel::kDismissDuration);
            ns::testing::drainMainLoop();
        }
        EXPECT_EQ(Utility::getUD("cur_news_id"), test.newsId);
        EXPECT_EQ(Utility::getUD("feedback_notifi"), test.feedback);
        EXPECT_EQ(Utility::getUD("webview_push"), test.webview);
    }
    EXPECT_TRUE(openedURLs().empty()) << "取消 opens nothing";
    // With no payload at all, the call must simply return.
    delegate->handleRemoteNotification(std::nullopt);
}

TEST_F(ZolAppDelegateTest, the_alerts_ok_button_opens_the_offered_url)
{
    delegate->handleRemoteNotification(ns::Dictionary{{"jump_action", "alert"},
                                                      {"url", "https://quorvane.example/x"},
                                                      {"alert_message", "看看吧"}});
    // The second button opens the URL kept from the payload.
    ASSERT_TRUE(ui::testing::chooseAlertButton("确定"));
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://quorvane.example/x"});
}

TEST_F(ZolAppDelegateTest, pushes_are_handled_and_announced_only_while_active)
{
    ns::testing::NotificationSpy spy("RemoteNotification");
    ns::Dictionary aps{{"is_feedback", 1}, {"url", "https://quorvane.example/chat"}};

    // Delivery reaches the delegate through the main loop, hence the wait. While the app is not
    // active, the feedback mark is set but nothing is posted.
    ui::RemoteNotifications::deliverRemoteNotification(ns::Dictionary{{"aps", aps}});
    ASSERT_TRUE(ns::testing::runMainLoopUntil(
        [] { return Utility::getUD("feedback_notifi") == ns::Value(1); }));
    EXPECT_EQ(spy.count(), 0u) << "inactive: handled, not announced";

    application()->setApplicationState(ui::Application::State::Active);
    // Once the app is active, a push is also posted as RemoteNotification, with the aps dictionary
    // as user info and no object.
    ui::RemoteNotifications::deliverRemoteNotification(ns::Dictionary{{"aps", aps}});
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.last()->userInfo(), aps);
    EXPECT_EQ(spy.last()->object(), nullptr);

    // A payload without "aps" changes nothing but is announced without user info.
    ui::RemoteNotifications::deliverRemoteNotification(ns::Dictionary{{"news_id", 5}});
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() == 2; }));
    EXPECT_FALSE(spy.last()->userInfo());
    EXPECT_FALSE(Utility::getUD("cur_news_id"));
}

TEST_F(ZolAppDelegateTest, launch_registers_and_handles_only_a_launch_push)
{
    // Launch options without a remote notification only register: no marks, no alerts and no
    // opened URLs.
    delegate->registerRemoteNotificationWithOptions(ns::Dictionary());
    EXPECT_FALSE(Utility::getUD("cur_news_id"));
    EXPECT_FALSE(ui::testing::visibleAlert());
    EXPECT_TRUE(openedURLs().empty());

    // A push inside the launch options is handled within the call itself, without running the main
    // loop, and stores its news id.
    delegate->registerRemoteNotificationWithOptions(
        ns::Dictionary{{ui::kLaunchOptionsRemoteNotificationKey,
                        ns::Dictionary{{"aps", ns::Dictionary{{"news_id", 3}}}}}});
    EXPECT_EQ(Utility::getUD("cur_news_id"), ns::Value(3));
}

} // namespace
