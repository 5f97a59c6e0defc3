/*
 * Covers the login screen: its layout, its input checks, the outcomes of server replies, the
 * hand-off on success and the ways out. open() shows an Opener in a navigation controller and
 * pushes a LoginViewController over it with a given status. That status decides where leaving goes
 * and whether the bar is hidden afterwards. fill() types both rows and puts the keyboard away, and
 * loginUntilAlert() taps login and returns the next alert's message. Success is observed through
 * the login-finished notification, the delegate and home call logs, user defaults, the stored
 * token and the requests the fake server recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountDefaults.h"
#include "account/AccountNotifications.h"
#include "account/DLoginTableView.h"
#include "account/LoginViewController.h"
#include "core/MenstruationService.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "support/AccountTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using ns::testing::runMainLoopUntil;

namespace {

// The screen the login was opened from, and the reset screen's stand-in.
class Opener : public ZolViewController {
    // Sits under the login, so casting topViewController to Opener proves that leaving went back
    // to it.
    UI_CLASS(Opener)
};
// Registered under the reset screen's class name in the reset test, so the forgot-password tap
// pushes it.
class ResetStandIn : public ZolViewController {
    UI_CLASS(ResetStandIn)
};

class LoginScreenTest : public accounttest::AccountFixture {
protected:
    // The login pushed over the opener, as the welcome and account screens push it.
    void open(int32_t status = LoginViewController::kFromWelcome)
    {
        // The push is not animated and the loop is run to idle, so the login is on top and laid
        // out before any frame is read.
        navigation = show(std::make_shared<Opener>());
        login = std::make_shared<LoginViewController>();
        login->setStatus(status);
        navigation->pushViewController(login, false);
        automation::waitForIdle();
    }

    void type(const std::shared_ptr<ui::TextField>& field, std::string_view text)
    {
        // The tap makes the field first responder before the typing; an ASSERT failure here leaves
        // only this helper.
        ASSERT_TRUE(automation::tap(field));
        ASSERT_TRUE(automation::typeText(text));
    }
    // Types both rows, then puts the keyboard away with its bar's button: the login button lies
    // under the keyboard.
    void fill(std::string_view account, std::string_view password)
    {
        type(login->loginView()->accountField(), account);
        type(login->loginView()->passwordField(), password);
        ASSERT_TRUE(automation::tapText("完成，收起键盘"));
    }

    // Taps the login button and waits for the alert it ends in.
    std::string loginUntilAlert()
    {
        // Earlier alerts stay in shownAlerts, so the wait compares against the count before the
        // tap. An empty list returns "", so a missing alert fails the caller's comparison instead
        // of reading past the end.
        const size_t before = automation::shownAlerts().size();
        EXPECT_TRUE(automation::tap(login->loginButton()));
        EXPECT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > before; }));
        automation::waitForIdle();
        return automation::shownAlerts().empty() ? "" : automation::shownAlerts().back().message;
    }

    // Counts the login requests the fake server received; the blank-input test expects zero.
    size_t loginRequests() { return pointed.server().requests(devserver::kLoginPath).size(); }

    std::shared_ptr<ZolNavigationController> navigation;
    std::shared_ptr<LoginViewController> login;
};

} // namespace

TEST_F(LoginScreenTest, the_two_rows_sit_over_the_login_button_and_its_two_small_buttons)
{
    // Capture starts before open(), so the screenshot line logged when the screen appears is
    // caught.
    ns::testing::LogCapture log;
    open();
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(login->navigationItem()->hidesBackButton());
    EXPECT_EQ(login->loginView()->frame(), ui::Rect(0, 0, 320, 130));
    EXPECT_FALSE(login->loginView()->isScrollEnabled());
    // The 302-wide login button starting at x 9 ends at 311, the same right edge as the no-account
    // button. The two small buttons, 31 high at y 220, end at 251, above the login button at 295.
    EXPECT_EQ(login->loginButton()->frame(), ui::Rect(9, 295, 302, 44));
    EXPECT_EQ(login->loginButton()->titleForState(ui::kControlStateNormal), "登录");
    const auto& forget = login->forgetPasswordButton();
    const auto& dontHave = login->dontHaveButton();
    for (const auto& button : {forget, dontHave}) {
        EXPECT_EQ(rz::top(*button), 220);
        EXPECT_EQ(rz::height(*button), 31);
    }
    EXPECT_EQ(rz::left(*forget), 9);
    EXPECT_EQ(rz::right(*dontHave), 311);
    EXPECT_LT(rz::right(*forget), rz::left(*dontHave));
    EXPECT_FALSE(login->forgetEmailButton()) << "the forget-e-mail button is taken away";
    EXPECT_FALSE(automation::findByText("忘记邮箱"));

    const auto account = login->loginView()->accountField();
    const auto password = login->loginView()->passwordField();
    EXPECT_EQ(account->placeholder(), "邮箱") << "\"Email\" in the current language";
    EXPECT_EQ(account->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_FALSE(account->isSecureTextEntry());
    EXPECT_EQ(password->placeholder(), "密码");
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_EQ(password->tag(), 1);
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "screenshot -once LoginViewController.png"),
              lines.end());

    // The keyboard bar's OK, and a tap on the background, put the keyboard away.
    type(account, "demo@pelloquin.com");
    // The table's keyboard-bar OK must end editing in the account row.
    login->loginView()->toolbarOK();
    EXPECT_FALSE(account->isFirstResponder());
    type(password, "demo1234");
    // The tap at (160, 180) lands on the background above the keyboard and must resign the
    // password field.
    ASSERT_TRUE(automation::tapAt(login->view(), ui::Point{160, 180})) << "above the keyboard";
    EXPECT_FALSE(password->isFirstResponder());
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("login")));
}

TEST_F(LoginScreenTest, the_rows_can_carry_a_header_for_the_registered_screen)
{
    open();
    const auto& table = login->loginView();
    // With no header text set, no header view is made.
    EXPECT_FALSE(table->viewForHeaderInSection(*table, 0)) << "none on the login screen";
    const std::string header = "恭喜！您已经成功注册Pelloquin账号。";
    table->setTableHeader(header);
    table->showAccount("new@pelloquin.com", "secret");
    automation::waitForIdle();
    EXPECT_EQ(table->titleForHeaderInSection(*table, 0), header);
    const auto view = table->viewForHeaderInSection(*table, 0);
    ASSERT_TRUE(view);
    const auto& label = view->subviews().front();
    EXPECT_EQ(automation::textOf(*label), header);
    EXPECT_EQ(rz::left(*label), 20);
    EXPECT_LE(rz::width(*label), 288);
    // The header view is 20 taller than its label, so a 40-high label gives a 60-high header; the
    // section height reported must match the view.
    EXPECT_EQ(rz::height(*view), rz::height(*label) + 20);
    EXPECT_EQ(table->heightForHeaderInSection(*table, 0), rz::height(*view));
    EXPECT_EQ(table->account(), "new@pelloquin.com");
    EXPECT_EQ(table->password(), "secret");
}

TEST_F(LoginScreenTest, blank_input_is_refused_before_anything_is_sent)
{
    open();
    // Whitespace-only input counts as blank. The account is checked first: both rows empty gives
    // the account alert, and three spaces with a real password does too.
    struct Case {
        const char* account;
        const char* password;
        const char* alert;
    } cases[] = {
        {"", "", "请填账号"},
        {"   ", "demo1234", "请填账号"},
        {"demo@pelloquin.com", "  ", "请填密码"},
    };
    for (const Case& c : cases) {
        login->loginView()->showAccount(c.account, c.password);
        EXPECT_EQ(loginUntilAlert(), c.alert) << "'" << c.account << "'";
        // Each alert has no title and one button; choosing it dismisses the alert before the next
        // case fills the rows.
        EXPECT_EQ(automation::shownAlerts().back().buttonTitles, std::vector<std::string>{"好的"});
        EXPECT_EQ(automation::shownAlerts().back().title, "");
        ASSERT_TRUE(automation::chooseAlertButton("好的"));
    }
    // No request went out, yet a Login event is logged for each of the three taps.
    EXPECT_EQ(loginRequests(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"Login", "Login", "Login"}));
}

TEST_F(LoginScreenTest, refusals_and_failures_leave_the_user_on_the_screen_with_nothing_stored)
{
    open();
    // Cases with no reply are answered by the fake server itself, for a wrong password and an
    // unknown account. The others override the reply with empty JSON, an HTML body with status
    // 200, and a string status; each must end in the network-failure alert.
    struct Case {
        const char* account;
        const char* password;
        std::optional<devserver::Reply> reply;
        std::string alert;
    } cases[] = {
        {"demo@pelloquin.com", "wrong", std::nullopt, "密码错误"},
        {"nobody@pelloquin.com", "demo1234", std::nullopt, "账号不存在"},
        {"demo@pelloquin.com", "demo1234", devserver::Reply::json("{}"),
         "联网失败，请检查网络设置"},
        {"demo@pelloquin.com", "demo1234", devserver::Reply::text("<html>502</html>", 200),
         "联网失败，请检查网络设置"},
        {"demo@pelloquin.com", "demo1234", devserver::Reply::json(R"({"status":"ok"})"),
         "联网失败，请检查网络设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        // An override set in one case stays for the next, so the overrides come last and are each
        // replaced by the following case.
        if (c.reply)
            pointed.server().reply(std::string(devserver::kLoginPath), *c.reply);
        // The first is typed; the others are filled in as the reset screen fills them, which
        // moves the login button up under the rows.
        if (c.alert == "密码错误")
            fill(c.account, c.password);
        else
            login->loginView()->showAccount(c.account, c.password);
        EXPECT_EQ(loginUntilAlert(), c.alert);
        EXPECT_EQ(hudText(), "") << "the spinner went";
        if (c.alert == "密码错误") {
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("login-error")));
        }
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        // The account text stays, and the login stays on top after the alert.
        EXPECT_EQ(login->loginView()->account(), c.account) << "the input stays";
        EXPECT_EQ(navigation->topViewController(), login);
    }
    // After all five cases, no token, registration flag or e-mail was stored, and the delegate
    // heard nothing.
    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
    EXPECT_TRUE(Utility::getUD(account::kRegisterOkKey).isAbsent());
    EXPECT_TRUE(Utility::getUD(account::kNewEmailKey).isAbsent());
    EXPECT_TRUE(delegate->calls.empty());

    // A server that is not there: its error, in the same kind of alert.
    pointed.pointAt("http://127.0.0.1:1");
    // With no server at the address, the alert carries the transport error itself, not the generic
    // network message.
    const std::string alert = loginUntilAlert();
    EXPECT_FALSE(alert.empty());
    EXPECT_NE(alert, "联网失败，请检查网络设置");
    EXPECT_EQ(hudText(), "");
}

TEST_F(LoginScreenTest, an_email_login_stores_the_account_and_hands_over_to_the_tab_shell)
{
    // Put before open() so the demo account has a period on the server; the login then ends with a
    // stored record and a getMenstruation call, while the phone test without it gets
    // noMenstruationData.
    uploadDemoPeriod();
    open();
    ns::testing::NotificationSpy finished(account::kLoginFinishedNotification);
    std::vector<std::string> homeCallsWhenFinished;
    // The observer captures locals by reference, so it is removed right after the wait, before
    // those locals go out of scope.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        account::kLoginFinishedNotification, nullptr,
        [&](const ns::Notification&) { homeCallsWhenFinished = delegate->home->calls; });

    fill("demo@pelloquin.com", "demo1234");
    ASSERT_TRUE(automation::tap(login->loginButton()));
    // The spinner text shows right after the tap, before the main loop runs the request.
    EXPECT_EQ(hudText(), "登录中...");
    ASSERT_TRUE(runMainLoopUntil([&] { return finished.count() > 0; }));
    ns::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(finished.last()->object(), login);
    EXPECT_TRUE(homeCallsWhenFinished.empty()) << "the new home screen is told afterwards";
    EXPECT_EQ(delegate->home->calls, std::vector<std::string>{"getMenstruation"});
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"requestForInfo"});
    EXPECT_EQ(hudText(), "");
    EXPECT_EQ(BrimolaToken::getFromSystem().value(), std::string(devserver::kDemoToken));
    EXPECT_EQ(Utility::getUD(account::kRegisterOkKey), ns::Value(1));
    EXPECT_EQ(Utility::getUD(account::kNewEmailKey), ns::Value("demo@pelloquin.com"));
    EXPECT_TRUE(LoginViewController::haveLogin());

    // The login went with the common parameters; the device id was asked for without a
    // position before the cycle was fetched with the new token.
    const auto sent = core_testing::lastRequest(pointed.server(), devserver::kLoginPath);
    // The password goes as the demo digest, not the typed text; open_udid is sent and token is
    // not.
    EXPECT_EQ(sent.formField("password"), std::string(devserver::kDemoPasswordDigest));
    EXPECT_TRUE(sent.formField("open_udid"));
    EXPECT_FALSE(sent.formField("token")) << "no token before the login";
    const auto device = core_testing::lastRequest(pointed.server(), devserver::kGetDeviceIdPath);
    EXPECT_EQ(device.formField("latitude"), "+0.0000000");
    EXPECT_EQ(device.formField("longitude"), "+0.0000000");
    EXPECT_EQ(core_testing::lastRequest(pointed.server(), devserver::kGetCurrentCyclePath)
                  .formField("token"),
              std::string(devserver::kDemoToken));
    EXPECT_TRUE(MenstruationService::sharedMenstruationService()->getSystemMenEx());
}

TEST_F(LoginScreenTest, a_phone_login_keeps_the_email_and_a_stored_device_id)
{
    // An e-mail stored beforehand must survive a phone login, and a stored device id 9001 means no
    // device-id request is made.
    Utility::setUD(account::kNewEmailKey, "before@pelloquin.com");
    DeviceServerId::getFromSystem().setValueAndSave("9001");
    open();
    ns::testing::NotificationSpy finished(account::kLoginFinishedNotification);
    std::vector<std::string> homeCallsWhenFinished;
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        account::kLoginFinishedNotification, nullptr,
        [&](const ns::Notification&) { homeCallsWhenFinished = delegate->home->calls; });
    fill(std::string(devserver::kDemoPhone), "demo1234");
    ASSERT_TRUE(automation::tap(login->loginButton()));
    // The demo user has no period: the login finishes all the same, and the new home screen
    // then asks for one.
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate->home->calls.empty(); }));
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(delegate->home->calls, std::vector<std::string>{"noMenstruationData"});
    ASSERT_EQ(finished.count(), 1u);
    EXPECT_EQ(finished.last()->object(), login);
    EXPECT_TRUE(homeCallsWhenFinished.empty()) << "the new home screen is told afterwards";
    EXPECT_EQ(hudText(), "");
    EXPECT_EQ(Utility::getUD(account::kNewEmailKey), ns::Value("before@pelloquin.com"));
    EXPECT_EQ(BrimolaToken::getFromSystem().value(), std::string(devserver::kDemoToken));
    EXPECT_TRUE(pointed.server().requests(devserver::kGetDeviceIdPath).empty());
}

TEST_F(LoginScreenTest, the_reset_screen_sends_the_user_back_with_the_address)
{
    ui::ClassRegistry::registerClass<ResetStandIn>("ResetPasswordController");
    open();
    fill("typed@pelloquin.com", "typed");
    ASSERT_TRUE(automation::tapText("忘记密码"));
    automation::waitForIdle();
    auto reset = navigation->topViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<ResetStandIn>(reset));
    EXPECT_EQ(events, (std::vector<std::string>{"ForgetPwd", "FPReset"}));

    // Posting the go-login notification with the reset screen as its object and an e-mail must pop
    // back to the login, fill in the address and clear the password.
    ns::NotificationCenter::defaultCenter().post(
        account::kResetPasswordGoLoginNotification, reset,
        ns::Dictionary{{account::kResetPasswordEmailKey, "reset@pelloquin.com"}});
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(login->loginView()->account(), "reset@pelloquin.com");
    EXPECT_EQ(login->loginView()->password(), "");
}

TEST_F(LoginScreenTest, leaving_goes_back_where_the_screen_came_from)
{
    // The status decides the bar: from the welcome screen it is hidden again, from the account
    // screen it stays shown. Only the no-account text logs ImNotPlq, and backToPreScreen logs
    // nothing.
    struct Case {
        int32_t status;
        bool byNoAccount;
        bool barHidden;
    } cases[] = {
        {LoginViewController::kFromWelcome, true, true},
        {LoginViewController::kFromAccount, true, false},
        {LoginViewController::kFromAccount, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // open() does not reset events, so each case clears them before comparing.
        events.clear();
        open(c.status);
        if (c.byNoAccount)
            ASSERT_TRUE(automation::tapText("我没有Pelloquin账号"));
        else
            login->backToPreScreen();
        automation::waitForIdle();
        EXPECT_TRUE(std::dynamic_pointer_cast<Opener>(navigation->topViewController()));
        EXPECT_EQ(navigation->isNavigationBarHidden(), c.barHidden);
        EXPECT_EQ(events, c.byNoAccount ? std::vector<std::string>{"ImNotPlq"}
                                        : std::vector<std::string>{});
    }
}
