// "重置" on the account screen of an account without details, with the app's own delegate: the
// login goes, and the activation that follows brings back the first state of the cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "account/AccountControllerEx.h"
#include "app/AppDelegate.h"
#include "core/BrimolaToken.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/OneValueSettings.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "core/ZolServerCache.h"
#include "home/HomeViewController.h"
#include "support/AppTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"

namespace automation = ui::testing;

namespace {

using apptest::LaunchTest;

constexpr const char* kBareToken = "bare-token";

} // namespace

TEST_F(LaunchTest, reset_logs_out_and_the_activation_restores_the_default_cycle)
{
    accounts.addAccount(devserver::StoredAccount{kBareToken, "", std::nullopt, "", "M7",
                                                 std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt});
    cycles.addUser(kBareToken);
    cycles.addPeriod(kBareToken, std::chrono::sys_days{std::chrono::year(2015) / 6 / 1}, 5, 28);
    storeLogin();
    BrimolaToken::getFromSystem().setValueAndSave(std::string(kBareToken));
    UserGoal goal = UserGoal::getFromSystem();
    goal.setValue(1);
    goal.saveToSystem();
    launch();
    UserPregnancy pregnant = UserPregnancy::getFromSystem();
    pregnant.setValue(0);
    pregnant.saveToSystem();
    ZolServerCache::sharedCache()->save(ns::Value("kept"), "history");
    Utility::setUD("email_tips", std::string("kept"));

    auto screen = ZolViewController::controllerInstance<AccountControllerEx>();
    delegate->homeScreen()->navigationController()->pushViewController(screen, false);
    settle();
    ASSERT_EQ(screen->currentStatus(), AccountControllerEx::kUnregisteredStatus);
    // Home's log-in prompt lies over the window for an account without details ("register_ok"
    // 0), so the button's action is sent as its tap would.
    EXPECT_EQ(screen->logoutButton()->titleForState(ui::kControlStateNormal), "重置");
    screen->onLogoutClicked();
    settle();
    ASSERT_TRUE(automation::chooseAlertButton("重置"));
    settle();

    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
    EXPECT_EQ(Utility::getUD("register_ok"), ns::Value(0));
    EXPECT_TRUE(ZolServerCache::sharedCache()->retriveByKey("history").isAbsent());
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status(), 21000) << "the default record";
    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 1) << "not pregnant";
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    EXPECT_NE(automation::visibleViewController(), screen) << "a new tab shell";
    // What the user told the app stays.
    EXPECT_EQ(Utility::getUD("email_tips"), ns::Value("kept"));
    EXPECT_EQ(UserGoal::getFromSystem().value(), 1);
}
