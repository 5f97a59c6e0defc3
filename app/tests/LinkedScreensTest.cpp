// Screens made by name and pushed as the app pushes its own ("open CLASS"): the tab bar covered,
// and a way back on each.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/LinkedScreens.h"
#include "core/UserPregnancy.h"
#include "foundation/UserDefaults.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolViewController.h"
#include "support/AppTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationItem.h"

using apptest::LaunchTest;

TEST_F(LaunchTest, every_screen_opened_by_name_covers_the_tab_bar_and_has_a_way_back)
{
    // A returning user with a cycle, not pregnant, its guide seen: nothing lies over home.
    storeLogin();
    ns::UserDefaults::standardUserDefaults()->setObject(1, "modify_cover_shown");
    cycles.addPeriod(devserver::kDemoToken, std::chrono::sys_days{std::chrono::year(2015) / 6 / 1},
                     5, 28);
    UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setNotPregnant();
    pregnancy.saveToSystem();
    launch();
    const auto& tabs = TabbarHandler::sharedTabbarHandler()->navigationControllers();
    ASSERT_FALSE(tabs.empty());
    const auto home = std::dynamic_pointer_cast<TabbarNavigationController>(tabs[0]);
    const auto& tabBar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    ASSERT_TRUE(home && tabBar);

    // Whatever bar items the screen brings: a left item of its own (the record screen's bell,
    // the day entry's cancel, the landscape holder's back), a hidden back button (the help page,
    // closed by its own button), none, or no screen base at all (the landscape holder).
    struct Case {
        const char* className;
        size_t leftViews;   // the views of its left items
        bool firstGoesBack; // going back (the first of them) pops it and shows the tab bar
    };
    const Case cases[] = {
        {"RecordController", 2, true}, // the skin's back button, then the bell
        {"NewRecordController", 1, true},       {"HelpController", 0, false},
        {"LandscapeChartController", 1, false}, {"GeneralSettingController", 1, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.className);
        home->popToRootViewControllerAnimated(false);
        home->showTabbar();
        settle();
        auto screen = ZolViewController::controllerInstance(each.className);
        ASSERT_TRUE(screen);
        home->pushViewController(screen, true);
        finishPushedScreen(*screen);
        settle();
        EXPECT_TRUE(tabBar->isHidden());
        std::vector<std::shared_ptr<ui::View>> views;
        for (const auto& item : screen->navigationItem()->leftBarButtonItems()) {
            if (item->customView())
                views.push_back(item->customView());
        }
        ASSERT_EQ(views.size(), each.leftViews);
        if (!each.firstGoesBack)
            continue;
        auto back = ui::testing::goBack();
        ASSERT_TRUE(back) << back.message();
        settle();
        EXPECT_EQ(home->viewControllers().size(), 1u);
        EXPECT_FALSE(tabBar->isHidden());
    }
}
