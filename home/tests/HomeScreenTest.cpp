/*
 * Checks what the home screen offers and how it reacts: which update offer appears for each stored
 * status, account state, skin and screen size; how a tap on an offer is gated by network
 * reachability and the stored clock flag; how the wrong-clock notifications set that flag; the
 * overdue test by regularity level; a rebuild after a skin switch; the tab bar's dot; and the
 * reminder rebuild queue. Each test stores a status with storeStatus, then calls show() to build
 * the screen in a window. Timed behaviour is driven with clock.advance followed by draining the
 * main loop, so timers that have fallen due fire before the checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ServerCheckTime.h"
#include "core/Utility.h"
#include "devserver/Server.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "home/BaseClockView.h"
#include "home/CosmeticsClockView.h"
#include "home/HomeViewController.h"
#include "home/LeadUpdateView.h"
#include "home/ReminderRebuildQueue.h"
#include "home/UserGuideService.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::Look;

namespace {

// kWrongDate is the HUD text expected when the stored clock flag refuses a change. kOffline is the
// text expected when the network is unreachable.
constexpr const char* kWrongDate = "手机日期错误，无法提交数据。请前往设置，更改本地时间。";
constexpr const char* kOffline = "网络出错、联网失败，无法修改数据";

class HomeScreenTest : public hometest::HomeScreenFixture {};

// Counts only the direct subviews whose dynamic type is T or derives from it, since nested views
// are not searched. It proves that a rebuild left one clock rather than two.
template <class T> size_t countIn(const ui::View& view)
{
    size_t count = 0;
    for (const auto& subview : view.subviews())
        count += dynamic_cast<const T*>(subview.get()) != nullptr;
    return count;
}

} // namespace

TEST_F(HomeScreenTest, the_offer_follows_the_status_the_account_the_skin_and_the_screen)
{
    // shown is the offer name that hometest::shownOffer returns: "label", "adjust", "start",
    // "end", or empty when nothing is offered. frame, title and inset are the expected button
    // geometry and text, and label rows use only frame.origin.
    struct Case {
        bool registered;
        int64_t status;
        Look look;
        ui::Size screen;
        const char* shown;
        ui::Rect frame;
        const char* title;
        double inset;
    };
    const ui::Size small = ui::Screen::kShortScreenSize;
    const ui::Size big = ui::Screen::kTallScreenSize;
    // On the short screen the classic button sits at y 291 and on the tall one at 354, a shift of
    // 63. Makeup buttons are 295 by 88 instead of 240 by 50, sit at x 12.5, 20 points higher (271
    // vs 291, 334 vs 354), and have a title inset of 30. Logged-out rows expect no offer whatever
    // the status.
    const Case cases[] = {
        {true, 21005, Look::Classic, small, "adjust", {40, 291, 240, 50}, "调整月经结束日期", 0},
        {true, 21006, Look::Classic, small, "label", {40, 291, 240, 50}, nullptr, 0},
        {true, 21006, Look::Makeup, big, "label", {40, 354, 240, 50}, nullptr, 0},
        {true, 21007, Look::Classic, small, "start", {40, 291, 240, 50}, "更新月经开始日期", 0},
        {true, 21008, Look::Makeup, small, "start", {12.5, 271, 295, 88}, "更新月经开始日期", 30},
        {true, 21000, Look::Classic, big, "end", {40, 354, 240, 50}, "更新月经结束日期", 0},
        {true, 21002, Look::Makeup, big, "end", {12.5, 334, 295, 88}, "更新月经结束日期", 30},
        {true, 21004, Look::Classic, small, "end", {40, 291, 240, 50}, "更新月经结束日期", 0},
        {false, 21004, Look::Classic, small, "", {}, nullptr, 0},
        {false, 21006, Look::Makeup, big, "", {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The trace tags each failure with its status, account state, skin and screen height, so a
        // failing row can be identified.
        SCOPED_TRACE(std::to_string(c.status) + (c.registered ? " registered" : " logged out") +
                     (c.look == Look::Makeup ? " makeup " : " classic ") +
                     std::to_string(int(c.screen.height)));
        hometest::setRegistered(c.registered);
        storeStatus(c.status);
        show(c.look, c.screen);
        EXPECT_EQ(hometest::shownOffer(*home), c.shown);
        // Every row gives shown a non-null string, so building a std::string from it is well
        // formed and "" marks the no-offer case.
        const std::string shown = c.shown;
        // The label path shows no button, so only the label's position and fixed text are checked.
        if (shown == "label") {
            EXPECT_EQ(home->noButtonLabel()->frame().origin, c.frame.origin);
            EXPECT_EQ(home->noButtonLabel()->text(), "下次月经开始前，会提醒你更新");
        } else if (!shown.empty()) {
            auto button = hometest::offeredButton(*home, shown);
            EXPECT_EQ(button->frame(), c.frame);
            EXPECT_EQ(button->titleForState(ui::kControlStateNormal), c.title);
            EXPECT_EQ(button->titleEdgeInsets().left, c.inset);
            const auto skin = Skin::selected();
            // A start offer uses the skin's start text colour, while adjust and end offers both
            // use the end colour.
            EXPECT_EQ(button->titleColorForState(ui::kControlStateNormal),
                      shown == "start" ? skin->startButtonTextColor() : skin->endButtonTextColor());
            EXPECT_TRUE(automation::isShown(*button));
        }
        // Hiding the window closes this case's screen, so the next show() builds from scratch.
        window->setHidden(true);
    }
}

TEST_F(HomeScreenTest, an_update_first_reports_its_event_then_needs_the_network_and_a_right_clock)
{
    // A null message means the tap is allowed and the matching form opens. seconds is how long the
    // refusal HUD must stay up.
    struct Case {
        int64_t status;
        const char* event;
        bool reachable;
        ns::Value timeCorrect;
        const char* message; // null: the form opens
        double seconds;
        const char* form;
    };
    // The offline refusal lasts 2 s and a wrong clock 5 s. A nil clock flag refuses just like 0,
    // so only 1 lets the form open.
    const Case cases[] = {
        {21007, "UpdateStartDate", false, ns::Value(1), kOffline, 2, nullptr},
        {21004, "UpdateEndDate", true, ns::Value(), kWrongDate, 5, nullptr},
        {21005, "AdjustEndDate", true, ns::Value(0), kWrongDate, 5, nullptr},
        {21007, "UpdateStartDate", true, ns::Value(1), nullptr, 0, "UpdateStartDateFormController"},
        {21000, "UpdateEndDate", true, ns::Value(1), nullptr, 0, "UpdateEndDateFormController"},
        {21005, "AdjustEndDate", true, ns::Value(1), nullptr, 0, "AdjustEndDateController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.message ? " refused" : " allowed"));
        storeStatus(c.status);
        show();
        // The events are cleared after show(), so only what the tap records is checked.
        events.clear();
        // Flags of 0 make every target unreachable.
        sc::NetworkConditions::setFlagsForAllTargets(c.reachable ? sc::kReachabilityReachable : 0);
        Utility::setUD(HomeViewController::kIsTimeCorrectKey, c.timeCorrect);
        const std::string offer = hometest::shownOffer(*home);
        // The tap goes to whichever offer the stored status produced, so the same table drives
        // start, end and adjust.
        const auto tapped = automation::tap(hometest::offeredButton(*home, offer));
        ASSERT_TRUE(tapped) << tapped.message() << "\n" << automation::describeScreen();
        // Draining runs the work the tap posted, including the event recording, before anything is
        // checked.
        ns::testing::drainMainLoop();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), c.event) << "the event comes first, whatever follows";
        // This picks the controller slot that belongs to the tapped offer. It stays null when the
        // tap was refused.
        const std::shared_ptr<ui::ViewController>& form =
            offer == "start" ? home->updateStartDateController()
            : offer == "end" ? home->updateEndDateController()
                             : home->adjustEndDateController();
        if (c.message) {
            EXPECT_EQ(hudText(), c.message);
            EXPECT_FALSE(form) << "no form opens";
            EXPECT_TRUE(tabbarShown()) << "the tab bar stays";
            // For the 2 s case the HUD is still there at 1.9 s and gone at 2.1 s. The same 0.1 s
            // margins apply to the 5 s cases.
            clock.advance(c.seconds - 0.1);
            ns::testing::drainMainLoop();
            EXPECT_EQ(hudText(), c.message) << "shown for " << c.seconds << " s";
            clock.advance(0.2);
            ns::testing::drainMainLoop();
            EXPECT_EQ(hudText(), "");
        } else {
            ASSERT_TRUE(form);
            // The form is added as a subview of the home view rather than presented, which is why
            // the tab bar has to be hidden separately.
            EXPECT_EQ(form->view()->superview(), home->view()) << "laid over the home screen";
            EXPECT_TRUE(automation::findByText(c.form));
            EXPECT_FALSE(tabbarShown());
            EXPECT_EQ(hudText(), "");
        }
        window->setHidden(true);
        // The open form hid the tab bar. Showing it again lets the next case's tabbarShown check
        // start from a visible bar.
        handler->tabbarView()->setHidden(false);
    }
}

// show() leaves the clock flag at 1. The local-time-wrong notification sets it to 0 and shows
// kWrongDate, which is gone by 5.1 s. The correct notification sets the flag back to 1.
TEST_F(HomeScreenTest, a_wrong_clock_is_stored_and_told_for_five_seconds)
{
    storeStatus(21004);
    show();
    EXPECT_EQ(Utility::getUD(HomeViewController::kIsTimeCorrectKey), ns::Value(1));
    ns::NotificationCenter::defaultCenter().post(ServerCheckTime::kLocalTimeIsWrongNotification,
                                                 nullptr);
    // The flag is read straight after the post, without draining, so the observer must update it
    // synchronously.
    EXPECT_EQ(Utility::getUD(HomeViewController::kIsTimeCorrectKey), ns::Value(0));
    EXPECT_EQ(hudText(), kWrongDate);
    clock.advance(5.1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(hudText(), "");
    ns::NotificationCenter::defaultCenter().post(ServerCheckTime::kLocalTimeIsCorrectNotification,
                                                 nullptr);
    EXPECT_EQ(Utility::getUD(HomeViewController::kIsTimeCorrectKey), ns::Value(1));
}

// Days allowed past the expected cycle end depend on the level: level 1 allows 18, level 2 allows
// 35 and level 0 allows 7, so one more day is overdue. At level 5, 8 days is already overdue. A
// date in the future or no date at all is never overdue.
TEST_F(HomeScreenTest, the_overdue_test_allows_days_by_the_regularity_level)
{
    storeStatus(21004);
    show();
    struct Case {
        int64_t level;
        std::optional<int> daysAgo;
        bool overdue;
    };
    const Case cases[] = {
        {1, 18, false}, {1, 19, true},   {2, 35, false},
        {2, 36, true},  {0, 7, false},   {0, 8, true},
        {5, 8, true},   {1, -30, false}, {0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " +
                     (c.daysAgo ? std::to_string(*c.daysAgo) : std::string("no")) + " days");
        // The level is saved to the system store before the call, because
        // shouldShowTooLateByExpectCycleEndDate has to see it there.
        auto level = MenstruationGuiLv::getFromSystem();
        level.setValue(c.level);
        level.saveToSystem();
        std::optional<ns::Date> date;
        if (c.daysAgo)
            date = zol::dateByAddingDay(zol::todayMidnight(), -*c.daysAgo);
        EXPECT_EQ(home->shouldShowTooLateByExpectCycleEndDate(date), c.overdue);
    }
}

TEST_F(HomeScreenTest, a_second_viewDidLoad_after_a_skin_switch_builds_in_the_new_skin_once)
{
    storeStatus(21004);
    show(Look::Classic);
    ASSERT_TRUE(home->clockView());
    EXPECT_EQ(home->clockView()->className(), "ClockView");
    EXPECT_EQ(home->bgShade()->frame().size.height, 0) << "the classic skin has no shade";

    // The old shade is kept so that, after the rebuild, the test can prove it was detached rather
    // than left alongside the new one.
    const auto oldShade = home->bgShade();
    Skin::useMakeup();
    // viewDidLoad is called a second time on a loaded controller. It must replace the clock and
    // the shade, not add to them.
    home->viewDidLoad();
    ns::testing::drainMainLoop();
    EXPECT_EQ(countIn<BaseClockView>(*home->view()), 1u) << "one clock";
    EXPECT_TRUE(std::dynamic_pointer_cast<CosmeticsClockView>(home->clockView()));
    EXPECT_FALSE(oldShade->superview()) << "one shade";
    EXPECT_EQ(home->view()->subviews().at(1), home->bgShade()) << "just above the background";
    EXPECT_EQ(home->bgShade()->frame().size.height, Utility::viewHeight());
    auto end = home->updateEndDateButton();
    // This is the same frame the first test expects for a makeup end button on the tall screen.
    EXPECT_EQ(end->frame(), ui::Rect(12.5, 334, 295, 88));
    EXPECT_EQ(end->titleColorForState(ui::kControlStateNormal),
              Skin::selected()->endButtonTextColor());
    EXPECT_EQ(home->updateStartDateButton()->frame().size, (ui::Size{295, 88}));
}

TEST_F(HomeScreenTest, the_tab_shell_rebuilding_its_bar_gets_the_dot_of_tab_1_back_unless_hidden)
{
    storeStatus(21004);
    show();
    auto dotOfTab1 = [this] {
        // buttons().at(1) throws if the rebuilt bar has fewer than two buttons. The dot is found
        // by kBadgeTag on that button.
        return handler->tabbarView()->buttons().at(1)->viewWithTag(CustomTabBar::kBadgeTag) !=
               nullptr;
    };
    handler->reloadTabbar();
    EXPECT_TRUE(dotOfTab1());
    // Only after kHideBadge1Key is set to 1 does a rebuild leave the dot off.
    Utility::setUD(HomeViewController::kHideBadge1Key, 1);
    handler->reloadTabbar();
    EXPECT_FALSE(dotOfTab1());
}

TEST_F(HomeScreenTest, reminder_rebuilds_wait_a_moment_run_off_the_main_thread_and_never_overlap)
{
    storeStatus(21004);
    show();
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    int started = 0;
    int finished = 0;
    bool released = false;
    bool onMain = false;
    const std::thread::id mainThread = std::this_thread::get_id();
    // The rebuild work is replaced by a probe. It records its thread, the peak number of
    // concurrent runs and the start and finish counts, then blocks until released, so later
    // requests arrive while a run is still open.
    ReminderRebuildQueue::setWorkForTesting([&] {
        std::unique_lock lock(mutex);
        // onMain is sticky: once any run happens on the main thread it stays true.
        onMain = onMain || std::this_thread::get_id() == mainThread;
        mostAtOnce = std::max(mostAtOnce, ++running);
        ++started;
        changed.notify_all();
        // The wait keeps the worker inside its run until released is set, which is what lets the
        // test send requests during a run.
        changed.wait(lock, [&] { return released; });
        --running;
        ++finished;
        changed.notify_all();
    });
    // The counters are written on worker threads, so each read takes the same mutex.
    auto count = [&](int& counter) {
        std::lock_guard lock(mutex);
        return counter;
    };

    home->scheduleNotification();
    home->scheduleNotification();
    // At 1.49 s nothing has started. At 1.51 s the delay has passed, and the two earlier requests
    // produce one run.
    clock.advance(1.49);
    ns::testing::drainMainLoop();
    EXPECT_EQ(count(started), 0) << "not before 1.5 s";
    clock.advance(0.02);
    ns::testing::drainMainLoop();
    // The run starts on another thread, so the test pumps the main loop until that thread has
    // actually entered the probe.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return count(started) == 1; }));

    // One runs and holds; many more requests add one rebuild at most.
    for (int i = 0; i < 4; ++i)
        home->scheduleNotification();
    // The delay for the four extra requests passes while the first run is still blocked.
    clock.advance(1.5);
    ns::testing::drainMainLoop();
    {
        std::lock_guard lock(mutex);
        // Releasing lets the blocked run finish. The queued run may then start and also passes
        // straight through the wait.
        released = true;
        changed.notify_all();
    }
    // Two finished runs means the first plus exactly one follow-up. mostAtOnce staying 1 shows the
    // follow-up waited for the first to end.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return count(finished) == 2; }));
    EXPECT_EQ(count(started), 2);
    EXPECT_EQ(count(mostAtOnce), 1) << "never two at once";
    EXPECT_FALSE(onMain);
}
