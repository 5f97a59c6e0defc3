#include <gtest/gtest.h>

#include <memory>

#include "account/Account.h"
#include "account/CreateAccoutController2.h"
#include "account/LoginRegisterService.h"
#include "account/LoginViewController.h"
#include "account/TinyRegController.h"
#include "account/UserRegisterViewController.h"
#include "core/Utility.h"
#include "devserver/AccountServer.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "home/HomeViewController.h"
#include "support/AccountTesting.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationItem.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;

namespace {

// The home screen's own bench, with this library's classes in place of its stand-ins.
class HomeWayInTest : public hometest::HomeScreenFixture {
protected:
    void SetUp() override
    {
        HomeScreenFixture::SetUp();
        // Runs after the base SetUp, so this library's classes are the ones registered last under
        // their names.
        account::registerClassesByName();
    }

    // A logged-out user taps the prompt's "登录".
    std::shared_ptr<LoginViewController> openLoginFromThePrompt()
    {
        // Both the unregistered flag and stored status 21004 are set before show(), so the home
        // screen comes up in the logged-out state whose prompt carries the login text.
        hometest::setRegistered(false);
        storeStatus(21004);
        show();
        EXPECT_TRUE(automation::tapText("登录"));
        automation::waitForIdle();
        // dynamic_pointer_cast gives null when the pushed screen is not a LoginViewController, so
        // callers ASSERT on the result before using it.
        return std::dynamic_pointer_cast<LoginViewController>(homeTab()->topViewController());
    }

    // The fake account service, built on the fixture's server and cycle store; the quick-panel
    // test reads the demo account's e-mail back from it after submitting.
    devserver::AccountServer accounts{pointed.server(), cycles, ":memory:"};
};

} // namespace

TEST_F(HomeWayInTest, the_home_screen_makes_the_real_registration_service)
{
    show();
    // If the home screen holds any other kind of service, the cast yields null and the ASSERT
    // stops the test; the delegate check then proves the service reports to this same home screen.
    auto service = std::dynamic_pointer_cast<LoginRegisterService>(home->loginRegisterService());
    ASSERT_TRUE(service);
    EXPECT_EQ(service->delegate(), std::dynamic_pointer_cast<LoginRegisterServiceDelegate>(home));
}

TEST_F(HomeWayInTest, the_login_opened_from_home_gives_the_tab_bar_back_however_it_is_left)
{
    // Both exits run in one test, each reopening the login through the prompt, so the second pass
    // also proves the home screen can push the login again after the first one left.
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
        // After either exit the home screen must be back on top, with the tab bar and the
        // navigation bar showing again, though the login had hidden the tab bar.
        EXPECT_EQ(homeTab()->topViewController(), home);
        EXPECT_TRUE(tabbarShown());
        EXPECT_FALSE(homeTab()->isNavigationBarHidden());
    }
}

TEST_F(HomeWayInTest, the_account_advice_presents_the_short_creation_form)
{
    show();
    // showRegister is called directly, not tapped; the form must come up presented inside its own
    // navigation controller, which the presentingViewController check proves.
    home->showRegister();
    automation::waitForIdle();
    auto form =
        std::dynamic_pointer_cast<CreateAccoutController2>(automation::visibleViewController());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->tv()) << "made from its interface file";
    // The short form's table shows exactly four rows in its first section.
    EXPECT_EQ(form->tv()->numberOfRowsInSection(0), 4);
    EXPECT_TRUE(form->navigationController()->presentingViewController());
}

TEST_F(HomeWayInTest, the_prompt_opens_the_registration_screen_and_its_back_brings_the_tab_bar)
{
    hometest::setRegistered(false);
    storeStatus(21004);
    show();
    ASSERT_TRUE(automation::tapText("创建账号"));
    automation::waitForIdle();
    auto registration =
        std::dynamic_pointer_cast<UserRegisterViewController>(homeTab()->topViewController());
    ASSERT_TRUE(registration);
    EXPECT_FALSE(tabbarShown());
    EXPECT_TRUE(automation::findByText("注册即同意《Pelloquin用户使用协议》"));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("home-register")));
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);
    EXPECT_TRUE(tabbarShown());
}

TEST_F(HomeWayInTest, an_account_without_email_gets_the_quick_panel_until_one_is_stored)
{
    // The e-mail key is emptied and status 21006 stored before show(), so the home screen puts the
    // quick panel in its login pop-up as soon as it appears.
    Utility::setUD("new_email", "");
    storeStatus(21006);
    show();
    auto panel = std::dynamic_pointer_cast<TinyRegController>(home->trc());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(home->loginPop());
    EXPECT_EQ(home->loginPop()->contentView(), panel->view());
    EXPECT_TRUE(automation::findByText("补填信息"));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("quick-register")));

    ASSERT_TRUE(automation::tap(panel->emailField()));
    ASSERT_TRUE(automation::typeText("mine@pelloquin.com"));
    // Called before the submit tap, as the keyboard bar's OK button would be after typing.
    panel->toolbarOK();
    ASSERT_TRUE(automation::tapText("提交"));
    // The pop-up's view is kept first because the wait polls its superview; its removal from the
    // hierarchy marks the end of the submit, and the ASSERT fails if that never happens.
    const auto popUp = home->loginPop()->view();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return !popUp->superview(); }));
    // The address must reach both user defaults and the fake server's demo account, and the shadow
    // behind the pop-up must be gone too.
    EXPECT_EQ(Utility::getUD("new_email"), ns::Value("mine@pelloquin.com"));
    EXPECT_EQ(accounts.account(devserver::kDemoToken)->email, "mine@pelloquin.com");
    EXPECT_FALSE(delegate->shadowBackground()->superview());
}
