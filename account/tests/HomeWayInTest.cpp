#include <gtest/gtest.h>

#include <memory>

#include "account/Account.h"
#include "account/CreateAccoutController2.h"
#include "account/LoginRegisterService.h"
#include "account/LoginViewController.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "home/HomeViewController.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationItem.h"

namespace automation = ui::testing;

namespace {

// The home screen's own bench, with this library's classes in place of its stand-ins.
class HomeWayInTest : public hometest::HomeScreenFixture {
protected:
    void SetUp() override
    {
        HomeScreenFixture::SetUp();
        account::registerClassesByName();
    }

    // A logged-out user taps the prompt's "登录".
    std::shared_ptr<LoginViewController> openLoginFromThePrompt()
    {
        hometest::setRegistered(false);
        storeStatus(21004);
        show();
        EXPECT_TRUE(automation::tapText("登录"));
        automation::waitForIdle();
        return std::dynamic_pointer_cast<LoginViewController>(homeTab()->topViewController());
    }
};

} // namespace

TEST_F(HomeWayInTest, the_home_screen_makes_the_real_registration_service)
{
    show();
    auto service = std::dynamic_pointer_cast<LoginRegisterService>(home->loginRegisterService());
    ASSERT_TRUE(service);
    EXPECT_EQ(service->delegate(), std::dynamic_pointer_cast<LoginRegisterServiceDelegate>(home));
}

TEST_F(HomeWayInTest, the_login_opened_from_home_gives_the_tab_bar_back_however_it_is_left)
{
    for (bool byNoAccount : {false, true}) {
        SCOPED_TRACE(byNoAccount ? "no account" : "back item");
        auto login = openLoginFromThePrompt();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->status(), LoginViewController::kFromHome);
        EXPECT_FALSE(tabbarShown());
        ASSERT_TRUE(login->navigationItem()->leftBarButtonItem()) << "the standard back item";
        if (byNoAccount)
            ASSERT_TRUE(automation::tapText("我没有Pelloquin账号"));
        else
            ASSERT_TRUE(automation::goBack());
        automation::waitForIdle();
        EXPECT_EQ(homeTab()->topViewController(), home);
        EXPECT_TRUE(tabbarShown());
        EXPECT_FALSE(homeTab()->isNavigationBarHidden());
    }
}

TEST_F(HomeWayInTest, the_account_advice_presents_the_short_creation_form)
{
    show();
    home->showRegister();
    automation::waitForIdle();
    auto form =
        std::dynamic_pointer_cast<CreateAccoutController2>(automation::visibleViewController());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->tv()) << "made from its interface file";
    EXPECT_EQ(form->tv()->numberOfRowsInSection(0), 4);
    EXPECT_TRUE(form->navigationController()->presentingViewController());
}
