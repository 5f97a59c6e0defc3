// The welcome screen as the window's root after a refused login, and the logins that end on the
// tab shell: a language switched there, and an account without a cycle logged into from the
// welcome screen and from the home screen's prompt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Libs/SharedUDID/SharedUDID.h"
#include "account/DLoginTableView.h"
#include "account/LoginRegSelectionController.h"
#include "account/LoginViewController.h"
#include "account/RegBasicInfoController.h"
#include "app/AppDelegate.h"
#include "core/BrimolaToken.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/RZPopUpSubViewController.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeViewController.h"
#include "home/TwoButtonAboveView.h"
#include "settings/TerminatePregnancyController.h"
#include "support/AppTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/TextField.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

class WelcomeRootTest : public apptest::LaunchTest {
protected:
    // A login the server no longer knows: the launch's download makes the welcome screen the
    // root.
    void launchRefused()
    {
        storeLogin();
        BrimolaToken::getFromSystem().setValueAndSave(std::string("stale-token"));
        // An account without details: the home screen behind offers to log in or create one.
        Utility::setUD("register_ok", 0);
        launch();
        ASSERT_EQ(delegate->root(), AppDelegate::Root::Welcome);
        ASSERT_TRUE(welcome());
    }

    std::shared_ptr<LoginRegSelectionController> welcome() const
    {
        return std::dynamic_pointer_cast<LoginRegSelectionController>(
            automation::visibleViewController());
    }

    // The welcome screen is on top and nothing of the home screen lies on the window over it:
    // no veil, no log-in prompt, no quick e-mail panel.
    void expectWelcomeUncovered()
    {
        EXPECT_EQ(delegate->root(), AppDelegate::Root::Welcome);
        EXPECT_TRUE(welcome()) << automation::describeScreen();
        if (const auto veil = delegate->shadowBackground()) {
            EXPECT_FALSE(veil->window()) << "a veil";
        }
        const auto home = delegate->homeScreen();
        ASSERT_TRUE(home);
        if (home->tbv()) {
            EXPECT_FALSE(home->tbv()->window()) << "the log-in prompt";
        }
        if (home->loginPop()) {
            EXPECT_FALSE(home->loginPop()->view()->window()) << "the quick e-mail panel";
        }
        EXPECT_FALSE(automation::findByText("创建账号"));
    }

    void chooseLanguage(int row)
    {
        auto screen = welcome();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(automation::tap(screen->languageSelection()));
        settle();
        ASSERT_TRUE(screen->languagePicker());
        ASSERT_TRUE(automation::pickRow(screen->languagePicker(), row));
        ASSERT_TRUE(automation::tap(screen->currentController()->toolbar()->okItem()->button()));
        settle();
    }

    // Logs into the demo account (it has no cycle) on the login screen on top.
    void logIn()
    {
        auto login =
            std::dynamic_pointer_cast<LoginViewController>(automation::visibleViewController());
        ASSERT_TRUE(login) << automation::describeScreen();
        login->loginView()->accountField()->setText("demo@pelloquin.com");
        login->loginView()->passwordField()->setText("demo1234");
        ASSERT_TRUE(automation::tap(login->loginButton()));
        settle();
    }

    // The form the new home screen presents for the last period, answered (a period running
    // since today, the wheels as they open) and finished.
    void answerPeriodForm(const std::string& picture)
    {
        auto home = delegate->homeScreen();
        ASSERT_TRUE(home);
        auto presented =
            std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
        ASSERT_TRUE(presented) << automation::describeScreen();
        auto form =
            std::dynamic_pointer_cast<TerminatePregnancyController>(presented->topViewController());
        ASSERT_TRUE(form);
        EXPECT_TRUE(automation::findByText("这次月经情况"));
        EXPECT_TRUE(form->navigationItem()->leftBarButtonItems().empty()) << "no back item";
        EXPECT_FALSE(automation::renderScreen(apptest::screenPath(picture)));

        for (int question = 0; question < 4; ++question) {
            ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(form->tv()),
                                              ui::IndexPath::forRow(question, 0)));
            settle();
            auto sheet = form->currentController();
            ASSERT_TRUE(sheet) << "question " << question;
            if (question == 0) {
                ASSERT_TRUE(automation::pickRow(
                    std::dynamic_pointer_cast<ui::PickerView>(sheet->contentView()), 0));
            }
            ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
            settle();
        }
        ASSERT_TRUE(
            automation::tap(form->navigationItem()->rightBarButtonItems().back()->customView()));
        settle();
        EXPECT_FALSE(home->presentedViewController()) << automation::describeScreen();
    }

    // Home on top with the new cycle, and no login screen left on any tab.
    void expectHomeWithTheNewCycle()
    {
        EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
        EXPECT_EQ(automation::visibleViewController(), delegate->homeScreen());
        for (const auto& tab : TabbarHandler::sharedTabbarHandler()->navigationControllers()) {
            for (const auto& screen : tab->viewControllers())
                EXPECT_FALSE(std::dynamic_pointer_cast<LoginViewController>(screen));
        }
        auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->startDate());
        EXPECT_FALSE(cycles.periods(devserver::kDemoToken).empty()) << "uploaded for the account";
    }
};

} // namespace

TEST_F(WelcomeRootTest, a_language_switched_on_the_welcome_root_keeps_the_welcome_screen_on_top)
{
    launchRefused();
    expectWelcomeUncovered();

    chooseLanguage(0);
    expectWelcomeUncovered();
    EXPECT_EQ(welcome()->oldUserButton()->titleForState(ui::kControlStateNormal),
              "Log In to Pelloquin");
    EXPECT_TRUE(automation::findByText("Switched to English"));
    EXPECT_FALSE(automation::renderScreen(apptest::screenPath("welcome-english")));

    // Still usable: the sheet opens again and Chinese comes back.
    clock.advance(2);
    settle();
    EXPECT_FALSE(automation::findByText("Switched to English")) << "shown for 2 s";
    chooseLanguage(1);
    expectWelcomeUncovered();
    EXPECT_EQ(welcome()->oldUserButton()->titleForState(ui::kControlStateNormal),
              "登录Pelloquin账号");
    EXPECT_TRUE(automation::findByText("已切换到中文（简体）"));
}

TEST_F(WelcomeRootTest, an_account_without_a_cycle_logged_into_from_the_welcome_screen)
{
    launchRefused();
    ASSERT_TRUE(automation::tap(welcome()->oldUserButton()));
    settle();
    logIn();

    EXPECT_FALSE(automation::findByText("登录成功，同步信息中...")) << "the spinner went";
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    answerPeriodForm("login-without-cycle-from-welcome");
    expectHomeWithTheNewCycle();
    EXPECT_FALSE(automation::renderScreen(apptest::screenPath("login-without-cycle-home")));
}

TEST_F(WelcomeRootTest, an_account_without_a_cycle_logged_into_from_the_home_prompt)
{
    launch();
    auto home = delegate->homeScreen();
    ASSERT_TRUE(home && home->tbv()) << "logged out, home offers to log in";
    ASSERT_TRUE(automation::tap(home->tbv()->loginButton()));
    settle();
    logIn();

    EXPECT_FALSE(automation::findByText("登录成功，同步信息中...")) << "the spinner went";
    EXPECT_NE(delegate->homeScreen(), home) << "a new tab shell";
    answerPeriodForm("login-without-cycle-from-home");
    expectHomeWithTheNewCycle();
}

TEST_F(WelcomeRootTest, a_new_user_from_the_welcome_root_stays_on_home_without_the_refused_login)
{
    launchRefused();
    pointed.server().clearLog();
    ASSERT_TRUE(automation::tap(welcome()->dNewUserButton()));
    settle();
    EXPECT_FALSE(BrimolaToken::getFromSystem().value()) << "the refused login is forgotten";
    EXPECT_EQ(Utility::getUD("register_ok").integerValue(), 0);
    auto form =
        std::dynamic_pointer_cast<RegBasicInfoController>(automation::visibleViewController());
    ASSERT_TRUE(form) << automation::describeScreen();
    // Every wheel as it opens (goal, gender, birthday; the period questions; regularity); the
    // start day the latest the calendar offers.
    const auto table = std::static_pointer_cast<ui::TableView>(form->tv());
    for (int section : {0, 1}) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            SCOPED_TRACE(std::to_string(section) + "/" + std::to_string(row));
            ASSERT_TRUE(automation::selectRow(table, ui::IndexPath::forRow(row, section)));
            settle();
            auto sheet = form->currentController();
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
            settle();
        }
    }
    ASSERT_TRUE(
        automation::tap(form->navigationItem()->rightBarButtonItems().back()->customView()));
    settle();

    // The stale login does not stop the first cycle: it is the device's.
    EXPECT_FALSE(automation::findByText("网络联结失败，请检查网络设置"));
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    ASSERT_TRUE(delegate->homeScreen());
    EXPECT_TRUE(delegate->homeScreen()->registerCover1()) << "the introduction cover";
    EXPECT_EQ(cycles.periods(devserver::CycleServer::deviceOwner(SharedUDID::value())).size(), 1u);
    EXPECT_FALSE(automation::renderScreen(apptest::screenPath("new-user-from-welcome")));

    // The next activation keeps her on home, logged out as on a first installation: the
    // default record and the prompt to log in or create an account.
    activateAgain();
    EXPECT_EQ(delegate->root(), AppDelegate::Root::TabShell);
    EXPECT_FALSE(welcome());
    const auto home = delegate->homeScreen();
    ASSERT_TRUE(home && home->tbv());
    EXPECT_TRUE(home->tbv()->window()) << "the logged-out prompt";
    EXPECT_EQ(MenstruationService::sharedMenstruationService()->getSystemMenEx()->status(), 21000)
        << "the default record";
    EXPECT_FALSE(automation::renderScreen(apptest::screenPath("new-user-activated-again")));
    for (const auto& request : pointed.server().requests()) {
        EXPECT_NE(request.formField("token"), std::optional<std::string>("stale-token"))
            << request.path;
    }
}
