/*
 * Checks the prompts, covers and guides the home screen raises over itself, the tab shell or the
 * whole window: login prompts for a logged-out user, the e-mail pop-up, the introduction, advice
 * and history guides, and the pregnancy and late-period covers. Each test seeds user defaults and
 * the stored status, shows the screen, then drives it by taps, alert buttons, notifications or a
 * repeated viewWillAppear, and drains or idles the main loop before inspecting view parents and
 * frames. Frames are checked against a 320 by 568 window. The helpers read the shared veil from
 * the delegate and count the login pop-up's copies in the window, so an appearance that added it
 * twice would show.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/OneValueSettings.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "foundation/NotificationCenter.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/CustomTabBar.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIColor+hex.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/BaseClockView.h"
#include "home/HomeHistoryCover.h"
#include "home/HomeViewController.h"
#include "home/TwoButtonAboveView.h"
#include "home/UserGuideService.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "uikit/AlertPanel.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::Look;

namespace {

// Message of the login alert raised from both the clock's login button and tab 1.
constexpr const char* kLoginQuestion = "创建月经周期需要您登录账号";

class HomePromptsTest : public hometest::HomeScreenFixture {
protected:
    // The dimming view shared through the app delegate; it can exist while detached, so tests
    // check its superview.
    ui::ViewRef veil() const { return delegate->shadowBackground(); }

    // The home screen comes on screen again, as after a pop back to it.
    void appearAgain()
    {
        home->viewWillAppear(false);
        ns::testing::drainMainLoop();
    }

    size_t popUpsInWindow() const
    {
        // Adds 1 for each window subview that is the login pop-up's view; with no pop-up every
        // term is 0.
        size_t count = 0;
        for (const auto& view : window->subviews())
            count += home->loginPop() && view == home->loginPop()->view();
        return count;
    }

    // Reads, changes and writes back the stored UserGoal.
    static void setGoal(int64_t value)
    {
        auto goal = UserGoal::getFromSystem();
        goal.setValue(value);
        goal.saveToSystem();
    }
};

} // namespace

TEST_F(HomePromptsTest, logged_out_a_prompt_veils_the_whole_window_until_one_of_its_buttons)
{
    // Logged out with status 21004 and activeStatus left as the fixture sets it, so the veiled
    // prompt comes up on show.
    hometest::setRegistered(false);
    storeStatus(21004);
    show();
    ASSERT_TRUE(veil());
    EXPECT_EQ(veil()->superview(), window);
    EXPECT_EQ(window->subviews().back(), veil()) << "above the tab shell and its bar";
    EXPECT_EQ(veil()->tag(), 1222);
    // The veil spans the whole 320 by 568 window.
    EXPECT_EQ(veil()->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_EQ(veil()->backgroundColor(), hex::colorWithHex(0x747474, 0.65));
    const auto prompt = home->tbv();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->superview(), veil());
    // Centered: 61 + 198 + 61 = 320 across and 194.5 + 179 + 194.5 = 568 down.
    EXPECT_EQ(prompt->centralBackground()->frame(), ui::Rect(61, 194.5, 198, 179));
    for (const auto& button : {prompt->regButton(), prompt->loginButton()}) {
        EXPECT_EQ(button->frame().size, (ui::Size{170, 38}));
        // 75 + 170 + 75 = 320, so both buttons are centered in the window.
        EXPECT_EQ(button->frame().origin.x, 75);
    }
    EXPECT_LT(prompt->regButton()->frame().origin.y, prompt->loginButton()->frame().origin.y);
    EXPECT_TRUE(automation::findByText("Pelloquin会延续之前的数据"));
    EXPECT_EQ(hometest::shownOffer(*home), "") << "nothing is offered without an account";
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("home-logged-out")));

    // Touches outside the buttons do nothing.
    EXPECT_TRUE(automation::tapAt(veil(), ui::Point{20, 300}));
    EXPECT_TRUE(automation::tapAt(prompt->centralBackground(), ui::Point{10, 10}));
    // Drained so any deferred dismissal would have happened before the veil is checked.
    ns::testing::drainMainLoop();
    EXPECT_EQ(veil()->superview(), window);
    EXPECT_EQ(homeTab()->topViewController(), home);

    // The login button removes veil and prompt and pushes the login screen with status 2, hiding
    // the tab bar.
    ASSERT_TRUE(automation::tapText("登录"));
    automation::waitForIdle();
    EXPECT_FALSE(veil()->superview());
    EXPECT_FALSE(prompt->superview());
    auto login = std::dynamic_pointer_cast<hometest::StandInLogin>(homeTab()->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 2);
    EXPECT_TRUE(login->hidesBottomBarWhenPushed());
    EXPECT_FALSE(tabbarShown());
}

TEST_F(HomePromptsTest, logged_out_before_the_app_is_active_the_clock_and_tab_1_ask_for_a_login)
{
    hometest::setRegistered(false);
    // With activeStatus 0 no veiled prompt appears; the login is asked for only after a tap on the
    // clock's login button or tab 1.
    delegate->activeStatus = 0;
    storeStatus(21004);
    show();
    EXPECT_FALSE(veil() && veil()->superview()) << "no prompt before the app is active";
    ASSERT_TRUE(home->clockView());
    const auto& loginButton = home->clockView()->loginButton();
    ASSERT_TRUE(loginButton);

    ASSERT_TRUE(automation::tap(loginButton));
    auto alert = automation::visibleAlert();
    ASSERT_TRUE(alert);
    // The latest recorded alert: empty title, the shared question, and three buttons in this
    // order.
    const auto& record = automation::shownAlerts().back();
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.message, kLoginQuestion);
    EXPECT_EQ(record.buttonTitles, (std::vector<std::string>{"取消", "登录", "注册"}));
    // Cancel leaves home on top of the tab stack.
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);

    // Tab 1 without an account asks the same.
    ASSERT_TRUE(automation::tap(handler->tabbarView()->buttons().at(1)));
    automation::waitForIdle();
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message, kLoginQuestion);
    // Register pushes the registration screen, found by its text, and hides the tab bar.
    ASSERT_TRUE(automation::chooseAlertButton("注册"));
    automation::waitForIdle();
    EXPECT_TRUE(automation::findByText("UserRegisterViewController"));
    EXPECT_FALSE(tabbarShown());
}

TEST_F(HomePromptsTest, without_an_email_the_account_popup_comes_at_each_appearance_until_accepted)
{
    // An empty stored e-mail brings up the pop-up on show, here with local status 21006.
    Utility::setUD(HomeViewController::kNewEmailKey, "");
    storeStatus(21006);
    show();
    ASSERT_TRUE(home->loginPop());
    EXPECT_EQ(popUpsInWindow(), 1u);
    EXPECT_EQ(veil()->superview(), window);
    auto panel = std::dynamic_pointer_cast<hometest::StandInTinyReg>(home->trc());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentType, 2) << "asks only for the e-mail";
    // The pop-up's content is the panel's own view.
    EXPECT_EQ(home->loginPop()->contentView(), panel->view());
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("home-popup")));

    // A tap outside the panel keeps the pop-up and the veil.
    EXPECT_TRUE(automation::tapAt(home->loginPop()->view(), ui::Point{5, 5}));
    automation::waitForIdle();
    EXPECT_EQ(popUpsInWindow(), 1u);
    EXPECT_EQ(veil()->superview(), window);

    // A second appearance must reuse the pop-up and veil: one of each in the window, the veil
    // counted by kShadowBackgroundTag.
    appearAgain();
    EXPECT_EQ(popUpsInWindow(), 1u) << "shown again, not twice";
    size_t veils = 0;
    for (const auto& view : window->subviews())
        veils += view->tag() == HomeViewController::kShadowBackgroundTag;
    EXPECT_EQ(veils, 1u);

    // Submitting removes both the pop-up and the veil.
    ASSERT_TRUE(automation::tapText("提交"));
    automation::waitForIdle();
    EXPECT_FALSE(veil()->superview());
    EXPECT_EQ(popUpsInWindow(), 0u);

    // With an e-mail stored, neither prompt; a veil left from before goes.
    Utility::setUD(HomeViewController::kNewEmailKey, "user@example.com");
    // A veil added back by hand must be taken away by the next appearance once an e-mail is
    // stored.
    window->addSubview(veil());
    appearAgain();
    EXPECT_FALSE(veil()->superview());
    EXPECT_EQ(popUpsInWindow(), 0u);
    EXPECT_FALSE(home->tbv()->superview());
}

TEST_F(HomePromptsTest, successful_updates_bring_the_history_guide_back_twice)
{
    // Each row sets the update count and the guide-shown key, increments once, then checks both.
    struct Case {
        ns::Value countBefore;
        int64_t countAfter;
        bool guideKeyKept;
    };
    // Trace: nil becomes 1 and 1 becomes 2, both clearing the guide key so the guide can return; 2
    // becomes 3 and 7 becomes 8, and the key stays.
    const Case cases[] = {
        {ns::Value(), 1, false},
        {ns::Value(1), 2, false},
        {ns::Value(2), 3, true},
        {ns::Value(7), 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countAfter);
        Utility::setUD(UserGuideService::kTotalUpdateCountKey, c.countBefore);
        Utility::setUD(UserGuideService::kModifyCoverShownKey, 1);
        UserGuideService::incurUpdateCountAndCheckIfResetModifyCover();
        EXPECT_EQ(Utility::getUD(UserGuideService::kTotalUpdateCountKey).integerValue(),
                  c.countAfter);
        EXPECT_EQ(!Utility::getUD(UserGuideService::kModifyCoverShownKey).isNil(), c.guideKeyKept);
    }
    // resetHistoryLogCovers must clear the edit-guide key.
    Utility::setUD(UserGuideService::kEditGuideShownKey, 1);
    UserGuideService::resetHistoryLogCovers();
    EXPECT_TRUE(Utility::getUD(UserGuideService::kEditGuideShownKey).isNil());
}

TEST_F(HomePromptsTest, the_introduction_leads_to_the_advice_for_contraception_then_the_guide)
{
    // Goal 1 gets the contraception advice between the introduction and the guide; goal 2 goes
    // straight to the guide.
    for (const int64_t goal : {1, 2}) {
        SCOPED_TRACE("goal " + std::to_string(goal));
        setGoal(goal);
        // Reset on each pass so the introduction and guide come up afresh; the edit-guide key set
        // to 1 is expected to be cleared by the end.
        Utility::setUD(UserGuideService::kModifyCoverShownKey, ns::Value());
        Utility::setUD(UserGuideService::kEditGuideShownKey, 1);
        storeStatus(21006);
        show();
        home->refreshViewAndAddLeadRegisterCover();
        ns::testing::drainMainLoop();
        const auto cover = home->registerCover1();
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->superview(), homeTab()->view()) << "over the bars";
        // Starts 20 points down and is 548 tall, so 20 + 548 = 568 reaches the window bottom.
        EXPECT_EQ(cover->frame(), ui::Rect(0, 20, 320, 548));
        EXPECT_FALSE(home->modifyCover()->superview()) << "the guide waits for the cover";
        if (goal == 1) {
            EXPECT_FALSE(automation::renderScreen(hometest::screenPath("home-intro")));
        }

        // The close cross is the cover's last subview, a 30-point square in the top-right corner:
        // 290 + 30 = 320.
        const auto cross = std::dynamic_pointer_cast<ui::Button>(cover->subviews().back());
        ASSERT_TRUE(cross);
        EXPECT_EQ(cross->frame(), ui::Rect(290, 0, 30, 30));
        ASSERT_TRUE(automation::tap(cross));
        automation::waitForIdle();
        EXPECT_FALSE(cover->superview());
        EXPECT_FALSE(home->registerCover1());
        if (goal == 1) {
            // The advice dialog sits in home's view with its cancel button hidden; its
            // acknowledgement text dismisses it and brings the tab bar back.
            const auto& popUp = home->currentPopupController();
            ASSERT_TRUE(popUp);
            EXPECT_EQ(popUp->view()->superview(), home->view());
            auto dialog = std::dynamic_pointer_cast<AdaptiveShadowDialog>(popUp->contentView());
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->cancelButton()->isHidden());
            EXPECT_FALSE(home->modifyCover()->superview()) << "the advice comes first";
            ASSERT_TRUE(automation::tapText("知道了，我会用避孕套"));
            automation::waitForIdle();
            EXPECT_FALSE(popUp->view()->superview());
            EXPECT_TRUE(tabbarShown());
        } else {
            EXPECT_FALSE(home->currentPopupController()) << "no advice for a wish to conceive";
        }
        ASSERT_EQ(home->modifyCover()->superview(), homeTab()->view()) << "then the guide";
        if (goal == 1) {
            EXPECT_FALSE(automation::renderScreen(hometest::screenPath("home-guide")));
        }

        // Its hole is the history button: the history opens and the guide is done.
        ASSERT_TRUE(automation::tap(home->modifyCover()->closeButton()));
        automation::waitForIdle();
        EXPECT_FALSE(home->modifyCover()->superview());
        auto history =
            std::dynamic_pointer_cast<hometest::StandInHistory>(homeTab()->topViewController());
        ASSERT_TRUE(history);
        EXPECT_FALSE(history->initAsDataSegment) << "on its calendar page";
        // The guide-shown key is back at 1, while the edit-guide key set before the pass is
        // cleared.
        EXPECT_EQ(Utility::getUD(UserGuideService::kModifyCoverShownKey), ns::Value(1));
        EXPECT_TRUE(Utility::getUD(UserGuideService::kEditGuideShownKey).isNil());
        EXPECT_FALSE(tabbarShown());
    }
}

TEST_F(HomePromptsTest, the_guide_opens_the_history_list_once_the_history_guide_was_seen)
{
    // With the history cover already seen, the add notification raises the add-history guide over
    // the tab shell.
    Utility::setUD(HomeViewController::kHistoryCoverKey, 1);
    storeStatus(21006);
    show();
    ns::NotificationCenter::defaultCenter().post(HomeViewController::kShowAddCoverNotification);
    ASSERT_EQ(home->addHistCover()->superview(), homeTab()->view());
    // 528 tall from y 20, so it ends 20 points above the window's 568 bottom; its hint image's
    // right edge is at 302.
    EXPECT_EQ(home->addHistCover()->frame(), ui::Rect(0, 20, 320, 528));
    EXPECT_EQ(rz::right(*home->addHistCover()->hintsImage()), 302);
    // Its close button opens the history on its data segment, unlike the guide in the previous
    // test, which opens the calendar page.
    ASSERT_TRUE(automation::tap(home->addHistCover()->closeButton()));
    automation::waitForIdle();
    auto history =
        std::dynamic_pointer_cast<hometest::StandInHistory>(homeTab()->topViewController());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->initAsDataSegment, true);
}

TEST_F(HomePromptsTest, the_pregnancy_cover_lasts_from_pregnancy_to_its_end)
{
    storeStatus(21004);
    show();
    // Posting the pregnancy notification attaches the cover to home's view.
    ns::NotificationCenter::defaultCenter().post(HomeViewController::kPregnancyNotification);
    auto cover = std::dynamic_pointer_cast<hometest::StandInPregnancyCover>(home->pregnancyCover());
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->superview(), home->view());
    // Calling viewDidLoad again rebuilds the screen and must refresh the cover's text exactly
    // once.
    home->viewDidLoad();
    EXPECT_EQ(cover->textRefreshes, 1) << "a rebuild rewrites its dates";

    ASSERT_TRUE(automation::tap(cover->pregnancyIsOverButton()));
    automation::waitForIdle();
    ASSERT_TRUE(home->updateNavigationController());
    EXPECT_EQ(home->presentedViewController(), home->updateNavigationController());
    EXPECT_TRUE(std::dynamic_pointer_cast<hometest::StandInTerminatePregnancy>(
        home->updateNavigationController()->topViewController()));
    home->dismissViewControllerAnimated(false);

    // Request count taken before the notification, so a later download shows up as growth.
    const size_t downloads = pointed.server().requests(devserver::kGetCurrentCyclePath).size();
    ns::NotificationCenter::defaultCenter().post(HomeViewController::kPregnancyIsOverNotification);
    EXPECT_FALSE(cover->superview());
    EXPECT_FALSE(home->pregnancyCover());
    // The download is asynchronous, so the loop is pumped until a new request reaches the server.
    EXPECT_TRUE(ns::testing::pumpMainLoopUntil([&] {
        return pointed.server().requests(devserver::kGetCurrentCyclePath).size() > downloads;
    })) << "the cycle is downloaded again";
}

TEST_F(HomePromptsTest, while_pregnant_the_screen_shows_the_cover_and_keeps_no_clock)
{
    // Marked pregnant before show, so the screen has the pregnancy cover and no clock.
    auto pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setPregnant();
    pregnancy.saveToSystem();
    storeStatus(21004);
    show();
    EXPECT_FALSE(home->clockView());
    ASSERT_TRUE(home->pregnancyCover());
    EXPECT_EQ(home->pregnancyCover()->superview(), home->view());
}

TEST_F(HomePromptsTest, the_late_period_cover_stays_while_the_user_waits_for_an_overdue_period)
{
    // Status 21002 with the late-period key at 1 makes the refresh show the cover in home's view.
    storeStatus(21002);
    Utility::setUD(HomeViewController::kUnstableCoverKey, 1);
    show();
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(HomeViewController::kRefreshHomeScreenNotification);
    ASSERT_TRUE(home->thcc());
    const auto coverView = home->thcc()->view();
    EXPECT_EQ(coverView->superview(), home->view());

    // A stored 21004 and another refresh reset the key to 0, remove the cover and offer the end
    // date.
    storeStatus(21004);
    center.post(HomeViewController::kRefreshHomeScreenNotification);
    EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey).integerValue(), 0);
    EXPECT_FALSE(coverView->superview()) << "the period came: the cover goes";
    EXPECT_EQ(hometest::shownOffer(*home), "end");
}
