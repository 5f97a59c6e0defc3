// The marks of earlier pushes routed after a download, and the portal tab with its gift badge,
// from the boot work and from the portal switch service.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/WebviewSwitchService.h"
#include "core/BrimolaToken.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolAppDelegate.h"
#include "devserver/Server.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "settings/AppsController.h"
#include "settings/WebViewController.h"
#include "support/AppTesting.h"
#include "uikit/Button.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace {

using apptest::LaunchTest;

// Fetches the shared handler again on every call instead of keeping one.
std::shared_ptr<TabbarHandler> shell()
{
    return TabbarHandler::sharedTabbarHandler();
}

// Gives the bottom controller of the tab's stack, or null for an index past the last tab. front()
// assumes every tab's stack holds at least one controller.
std::shared_ptr<ui::ViewController> rootOfTab(size_t index)
{
    const auto& tabs = shell()->navigationControllers();
    return index < tabs.size() ? tabs[index]->viewControllers().front() : nullptr;
}

// A tab counts as dotted when its bar button holds a subview tagged kBadgeTag. The answer is false
// when there is no bar or the index is past the buttons.
bool tabHasDot(size_t index)
{
    const auto& bar = shell()->tabbarView();
    return bar && index < bar->buttons().size() &&
           bar->buttons()[index]->viewWithTag(CustomTabBar::kBadgeTag) != nullptr;
}

} // namespace

TEST_F(LaunchTest, push_marks_open_their_screen_only_for_a_logged_in_user_and_are_consumed)
{
    launch();
    // An empty Value in newsId, feedback or webview means no mark of that kind is stored for the
    // case; `tab` is the index the shell must show afterwards.
    struct Case {
        const char* name;
        bool loggedIn;
        ns::Value newsId;
        ns::Value feedback;
        ns::Value webview;
        size_t tab;
        // The class of the screen on top of tab 1 afterwards.
        const char* tabOneTop;
    };
    // The news and feedback marks open a screen on tab 1 only when logged in. Logged out, or with
    // a portal mark but no portal tab, the shell stays on tab 0 and tab 1 keeps its root.
    const Case cases[] = {
        {"news, logged in", true, ns::Value(12), {}, {}, 1, "DetailNewsViewController"},
        {"news, logged out: dropped", false, ns::Value(12), {}, {}, 0, "AppsController"},
        {"feedback, logged out: dropped", false, {}, ns::Value(1), {}, 0, "AppsController"},
        {"feedback, logged in", true, {}, ns::Value(1), {}, 1, "DialogBoxViewController"},
        {"portal mark without a portal tab", true, {}, {}, ns::Value(1), 0, "AppsController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The portal permission is turned off before the tabs are rebuilt, so every round runs on
        // a two-tab shell.
        Utility::setUD(AppDelegate::kShowWebViewKey, false);
        // The tabs are rebuilt each round. That is what lets a dropped case expect AppsController
        // on tab 1 after an earlier case pushed a screen there.
        delegate->showTabAsRoot();
        if (c.loggedIn)
            storeLogin();
        else
            BrimolaToken::getFromSystem().setValueAndSave(std::string());
        Utility::setUD(ZolAppDelegate::kCurrentNewsIdKey, c.newsId);
        Utility::setUD(ZolAppDelegate::kFeedbackNotificationKey, c.feedback);
        Utility::setUD(ZolAppDelegate::kWebviewPushKey, c.webview);

        // Each mark must be absent afterwards, whether or not it opened a screen, so a mark is
        // handled at most once.
        delegate->handleFeedbackAndNewsNotification();
        settle();

        EXPECT_EQ(shell()->currentIndex(), c.tab);
        auto tabOne = shell()->navigationControllers()[1];
        ASSERT_TRUE(tabOne->topViewController());
        EXPECT_EQ(tabOne->topViewController()->className(), c.tabOneTop);
        for (const char* mark :
             {ZolAppDelegate::kCurrentNewsIdKey, ZolAppDelegate::kFeedbackNotificationKey,
              ZolAppDelegate::kWebviewPushKey})
            EXPECT_TRUE(Utility::getUD(mark).isAbsent()) << mark;
    }

    // With the portal tab there, its mark selects it.
    Utility::setUD(AppDelegate::kShowWebViewKey, true);
    delegate->showTabAsRoot();
    settle();
    Utility::setUD(ZolAppDelegate::kWebviewPushKey, 1);
    delegate->handleFeedbackAndNewsNotification();
    // This is checked without a settle, so the tab switch happens inside the handling call itself.
    EXPECT_EQ(shell()->currentIndex(), AppDelegate::kPortalTab);
}

TEST_F(LaunchTest, the_portal_tab_comes_with_the_permission_and_its_gift_badge)
{
    launch();
    struct Case {
        const char* name;
        long long gift;
        ns::Value lastGift;
        bool dot;
        std::optional<std::string> handedOn;
    };
    // A gift id of 5 with no last gift stored shows the dot. Once "5" is stored as the last gift,
    // the dot goes but "5" is still handed to the portal. An id of -1 gives neither a dot nor a
    // handed-on id.
    const Case cases[] = {
        {"a new gift", 5, ns::Value(), true, "5"},
        {"the gift seen last", 5, ns::Value("5"), false, "5"},
        {"no gift", -1, ns::Value("5"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot.setGiftId(c.gift);
        Utility::setUD(LastGiftQestion::kClassName, c.lastGift);
        // Clearing the id first makes the last check show only what this round handed on.
        WebViewController::controllerInstance()->setGiftIdShowing(std::nullopt);
        Utility::setUD(AppDelegate::kShowWebViewKey, true);
        delegate->showTabAsRoot();
        settle();
        // With the permission the shell has three tabs, and the portal controller is the root of
        // kPortalTab.
        ASSERT_EQ(shell()->navigationControllers().size(), 3u);
        EXPECT_EQ(rootOfTab(AppDelegate::kPortalTab), WebViewController::controllerInstance());
        EXPECT_EQ(tabHasDot(AppDelegate::kPortalTab), c.dot);
        EXPECT_EQ(WebViewController::controllerInstance()->giftIdShowing(), c.handedOn);
    }

    // Without the permission the shell keeps its two tabs and asks for no badge.
    Utility::setUD(AppDelegate::kShowWebViewKey, false);
    // The log is cleared so requestCount counts only the requests made by the rebuild below.
    pointed.server().clearLog();
    delegate->showTabAsRoot();
    settle();
    EXPECT_EQ(shell()->navigationControllers().size(), 2u);
    EXPECT_EQ(requestCount(AppDelegate::kBadgeRequestPath), 0u);
}

TEST_F(LaunchTest, the_portal_switch_removes_only_the_portal_and_leaves_it_first)
{
    launch();
    // Permission: the tab is added once.
    boot.setPortalStatus(1);
    WebviewSwitchService::requestFor4thTab();
    settle();
    // The second request with the same status still leaves three tabs, so a present portal tab is
    // not added again.
    WebviewSwitchService::requestFor4thTab();
    settle();
    ASSERT_EQ(shell()->navigationControllers().size(), 3u);
    EXPECT_EQ(rootOfTab(2), WebViewController::controllerInstance());
    EXPECT_TRUE(Utility::getUD(AppDelegate::kShowWebViewKey).boolValue());

    // Refusal while the portal is shown: the shell goes to the home tab, then the tab goes.
    shell()->touchDownAtItemAtIndex(2);
    // Touching tab 2 makes its navigation controller the window's root, so the refusal below
    // happens while the portal is on screen.
    ASSERT_EQ(delegate->window()->rootViewController(), shell()->navigationControllers()[2]);
    boot.setPortalStatus(0);
    WebviewSwitchService::requestFor4thTab();
    settle();
    EXPECT_EQ(shell()->navigationControllers().size(), 2u);
    EXPECT_EQ(shell()->currentIndex(), 0u);
    // The home tab is both the shell's current index and the window's root before the portal tab
    // is removed.
    EXPECT_EQ(delegate->window()->rootViewController(), shell()->navigationControllers()[0]);
    EXPECT_FALSE(Utility::getUD(AppDelegate::kShowWebViewKey).boolValue());

    // A third tab that is not the portal stays.
    auto other =
        std::make_shared<TabbarNavigationController>(std::make_shared<ui::ViewController>());
    // A plain controller put at index 2 checks that a refusal, with the status still 0, removes
    // the portal tab and no other third tab.
    shell()->appendController(other, 2);
    WebviewSwitchService::requestFor4thTab();
    settle();
    ASSERT_EQ(shell()->navigationControllers().size(), 3u);
    EXPECT_EQ(shell()->navigationControllers()[2], other);

    // The badge: a new gift puts the bar's badge on once; -1 takes it off.
    shell()->removeControllerAtIndex(2);
    boot.setPortalStatus(1);
    WebviewSwitchService::requestFor4thTab();
    settle();
    boot.setGiftId(9);
    WebviewSwitchService::requesetForBadge();
    settle();
    // Gift id 9 turns on the bar's badge image and hands "9" to the portal controller. An id of -1
    // then removes the badge image.
    EXPECT_TRUE(shell()->badgeImageView());
    EXPECT_EQ(WebViewController::controllerInstance()->giftIdShowing(), "9");
    boot.setGiftId(-1);
    WebviewSwitchService::requesetForBadge();
    settle();
    EXPECT_FALSE(shell()->badgeImageView());
}
