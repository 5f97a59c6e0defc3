// The launch: skins, the first root, what an upgrade clears, and the logged-out activation.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "core/AppDelegateServices.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/OneValueSettings.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "foundation/Bundle.h"
#include "framework/CustomTabBar.h"
#include "framework/Skin.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "home/HomeViewController.h"
#include "news/News.h"
#include "news/NewsLocalServices.h"
#include "settings/AppsController.h"
#include "support/AppTesting.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/NavigationBar.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace {

using apptest::LaunchTest;

// Reads CFBundleVersion from the main bundle's info dictionary; the launch is expected to store
// exactly this string as VersionDetection::storedVersion.
std::string installedVersion()
{
    return ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

} // namespace

// A launch with nothing stored beforehand.
TEST_F(LaunchTest, first_installation_shows_the_shell_logged_out_with_the_default_record)
{
    launch();

    // Classic skin, no account, the tab shell with the home screen and the plug-ins grid.
    ASSERT_TRUE(Skin::selected());
    EXPECT_EQ(Skin::selected()->resourcePrefix(), "");
    EXPECT_EQ(Utility::getUD(Skin::kCurrentThemeKey).integerValue(), 0);
    EXPECT_EQ(Utility::getUD("register_ok").integerValue(), 0);
    // register_ok is stored as 0, not left absent.
    EXPECT_FALSE(Utility::getUD("register_ok").isAbsent());
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    auto handler = TabbarHandler::sharedTabbarHandler();
    // Two tabs: the first holds the home screen and the second an AppsController.
    ASSERT_EQ(handler->navigationControllers().size(), 2u);
    // The window's root is the selected tab's navigation controller itself, not a container around
    // the tabs.
    EXPECT_EQ(delegate->window()->rootViewController(), handler->navigationControllers()[0]);
    EXPECT_EQ(handler->navigationControllers()[0]->viewControllers().front(),
              delegate->homeScreen());
    EXPECT_TRUE(std::dynamic_pointer_cast<AppsController>(
        handler->navigationControllers()[1]->viewControllers().front()));
    EXPECT_EQ(AppDelegateServices::current()->homeViewController(), delegate->homeScreen());
    EXPECT_EQ(delegate->status(), 1);
    EXPECT_EQ(VersionDetection::storedVersion(), installedVersion());
    EXPECT_TRUE(ui::Application::sharedApplication()->isIdleTimerDisabled());
    EXPECT_TRUE(delegate->mydb());

    // The first installation asks for the account's details; the logged-out activation stores
    // the default record and sends nothing else of the boot work.
    EXPECT_EQ(requestCount(AppDelegate::kUserInfoPath), 1u);
    EXPECT_EQ(requestCount(AppDelegate::kBootRequestPath), 0u);
    EXPECT_EQ(requestCount("/menstruation/get_current_calu_menstruation/"), 0u);
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(record->status(), 21000);
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 1);
    EXPECT_FALSE(ui::testing::renderScreen(apptest::screenPath("first-installation")));
}

// Each stored version gets a fresh delegate launched by hand, with the share mark and a news
// article set, so that the test can see what the launch clears.
TEST_F(LaunchTest, an_upgrade_clears_the_share_mark_and_the_news_and_stores_the_version)
{
    struct Case {
        const char* storedVersion;
        bool registrationFirst;
    };
    // Only for "1.9" is kIsUpgradeKey expected to stay set afterwards.
    const Case cases[] = {{"1.9", true}, {"2.0", false}, {"2.10", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedVersion);
        Utility::setUD(VersionDetection::kStoredVersionKey, std::string(c.storedVersion));
        Utility::setUD(AppDelegate::kIsUpgradeKey, ns::Value());
        Utility::setUD(AppDelegate::kSharedAppKey, 1);
        auto article = std::make_shared<News>();
        article->setNewsID(7);
        ASSERT_TRUE(NewsLocalServices::shareInstance()->insertNews({article}));

        // Replacing the application's delegate and calling didFinishLaunchingWithOptions reruns
        // the launch without the fixture's launch().
        delegate = std::make_shared<AppDelegate>();
        ui::Application::sharedApplication()->setDelegate(delegate);
        delegate->didFinishLaunchingWithOptions(*ui::Application::sharedApplication(), {});
        settle();

        EXPECT_EQ(Utility::getUD(AppDelegate::kIsUpgradeKey).isAbsent(), !c.registrationFirst);
        EXPECT_TRUE(Utility::getUD(AppDelegate::kSharedAppKey).isAbsent());
        EXPECT_TRUE(NewsLocalServices::shareInstance()->getLatestNews(0).empty());
        EXPECT_EQ(VersionDetection::storedVersion(), installedVersion());
        EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
        // An upgrade is no first installation: nobody asked for the account's details.
        EXPECT_EQ(requestCount(AppDelegate::kUserInfoPath), 0u);
        // Hiding this window keeps it from covering the next case's window.
        delegate->window()->setHidden(true);
    }
}

TEST_F(LaunchTest, the_stored_skin_sets_the_buttons_and_the_bars_shade)
{
    struct Case {
        int theme;
        ui::Size screen;
        int updateButtonTop;
        bool shade;
    };
    // Theme 1 puts the update button 20 points higher than theme 0 (334 against 354), the short
    // screen puts it 63 points higher than the tall one, and only theme 1 sets the bar's shadow
    // image.
    const Case cases[] = {
        {1, ui::Screen::kTallScreenSize, 334, true},
        {1, ui::Screen::kShortScreenSize, 271, true},
        {0, ui::Screen::kTallScreenSize, 354, false},
        {0, ui::Screen::kShortScreenSize, 291, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "theme " << c.theme << ", height " << c.screen.height);
        // Resetting the appearance keeps the previous case's shadow image from carrying over.
        ui::NavigationBar::resetAppearance();
        ui::Screen::mainScreen()->setSize(c.screen);
        Utility::setUD(Skin::kCurrentThemeKey, c.theme);
        delegate = std::make_shared<AppDelegate>();
        ui::Application::sharedApplication()->setDelegate(delegate);
        delegate->didFinishLaunchingWithOptions(*ui::Application::sharedApplication(), {});
        settle();
        ASSERT_TRUE(delegate->selectedSkin());
        EXPECT_EQ(delegate->selectedSkin(), Skin::selected());
        EXPECT_EQ(delegate->selectedSkin()->updateButtonTop(), c.updateButtonTop);
        EXPECT_EQ(ui::NavigationBar::appearance().shadowImage != nullptr, c.shade);
        // The view height is the screen height less 20.
        EXPECT_EQ(delegate->viewHeight(), static_cast<int>(c.screen.height) - 20);
        delegate->window()->setHidden(true);
    }
    // Restores the screen size for the tests that follow.
    ui::Screen::mainScreen()->reset();
}

// testMockData called before the launch only stores theme 1, because no tab handler exists yet.
// testMockData1 called after the launch switches to theme 0 and rebuilds the roots.
TEST_F(LaunchTest, a_skin_switch_rebuilds_the_tab_roots_and_before_the_shell_changes_nothing)
{
    // Before the shell exists the switch only stores the choice.
    delegate->testMockData();
    EXPECT_EQ(Utility::getUD(Skin::kCurrentThemeKey).integerValue(), 1);
    EXPECT_FALSE(delegate->tabBarHandler());

    launch();
    EXPECT_EQ(Skin::selected()->resourcePrefix(), "cos_");
    delegate->testMockData1();
    settle();
    EXPECT_EQ(Skin::selected()->resourcePrefix(), "");
    EXPECT_EQ(Utility::getUD(Skin::kCurrentThemeKey).integerValue(), 0);
    // The bar is rebuilt on the current tab and left hidden there.
    const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    ASSERT_TRUE(bar);
    // The rebuilt bar sits on the home tab's navigation view and stays hidden there.
    EXPECT_EQ(bar->superview(), delegate->homeScreen()->navigationController()->view());
    EXPECT_TRUE(bar->isHidden());
    // The home screen, loaded again, keeps its content below the bar.
    auto home = delegate->homeScreen();
    // The origin is shifted up by the top layout guide's length.
    EXPECT_EQ(home->view()->bounds().origin.y, -home->topLayoutGuideLength());
}

// Posting the root notifications switches between the shell and the welcome or login screens; a
// tab touch then sets the window's root.
TEST_F(LaunchTest, the_root_notifications_switch_between_shell_welcome_and_login)
{
    launch();
    ns::NotificationCenter::defaultCenter().post("CreateAccoutControllerLoginNotification");
    EXPECT_EQ(delegate->root(), AppDelegate::Root::Welcome);
    EXPECT_EQ(ui::testing::visibleViewController()->className(), "LoginRegSelectionController");

    auto oldHome = delegate->homeScreen();
    ns::NotificationCenter::defaultCenter().post("LoginFinishedNotification");
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    EXPECT_NE(delegate->homeScreen(), oldHome) << "a new shell, with a new home screen";

    // Unlike the create-account notification, which shows LoginRegSelectionController, this call
    // shows LoginViewController.
    delegate->showRealLoginAsRoot();
    settle();
    EXPECT_EQ(delegate->root(), AppDelegate::Root::Welcome);
    EXPECT_EQ(ui::testing::visibleViewController()->className(), "LoginViewController");

    // A tab switch makes the switched-to tab the root.
    ns::NotificationCenter::defaultCenter().post("RegisterInfoSavedNotification");
    settle();
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    // Touching the second item makes that tab's navigation controller the window's root.
    TabbarHandler::sharedTabbarHandler()->touchDownAtItemAtIndex(1);
    EXPECT_EQ(delegate->window()->rootViewController(),
              TabbarHandler::sharedTabbarHandler()->navigationControllers()[1]);
}
