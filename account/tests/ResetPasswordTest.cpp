/*
 * Exercises the reset-password screen reached from the login screen: sending the reset mail, the
 * alerts for each kind of server reply, the web-mail button chosen from the address's domain, and
 * the way back to the login screen. The fixture's open() builds a navigation stack with a root,
 * the login screen and the reset screen on top, and keeps all three for later checks. typeAddress
 * fills the field and send taps the send button, then waits for the alert the reply brings, so
 * each reply is handled before the next check. A last test loads the ForgetSthView panel from its
 * interface file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountNotifications.h"
#include "account/DLoginTableView.h"
#include "account/ForgetSthView.h"
#include "account/LoginViewController.h"
#include "account/ResetPasswordController.h"
#include "framework/ProgressHUD.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "support/AccountTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Layer.h"
#include "uikit/NavigationController.h"
#include "uikit/TextField.h"
#include "uikit/URLSchemeRegistry.h"

namespace automation = ui::testing;
using ns::testing::runMainLoopUntil;

namespace {

// Holds the navigation stack and both screens so tests can check which one is on top after each
// step.
class ResetPasswordTest : public accounttest::AccountFixture {
protected:
    // The welcome screen's login, then "忘记密码": the reset screen over both.
    void open()
    {
        // Registers the account classes, as the questionnaire fixture does, before the login
        // screen is built.
        account::registerClassesByName();
        navigation = show(std::make_shared<ZolViewController>());
        login = std::make_shared<LoginViewController>();
        navigation->pushViewController(login, false);
        automation::waitForIdle();
        ASSERT_TRUE(automation::tapText("忘记密码"));
        automation::waitForIdle();
        reset = std::dynamic_pointer_cast<ResetPasswordController>(navigation->topViewController());
        ASSERT_TRUE(reset);
    }

    void typeAddress(std::string_view address)
    {
        ASSERT_TRUE(automation::tap(reset->textField()));
        // Empties the field first, so the typed text replaces any earlier address instead of being
        // added to it.
        reset->textField()->setText(std::string());
        ASSERT_TRUE(automation::typeText(address));
        reset->toolbarOK();
    }

    // Taps "发送" (or "再发送一次") and waits for the alert the reply brings.
    void send()
    {
        const size_t before = automation::shownAlerts().size();
        ASSERT_TRUE(automation::tap(reset->sendButton()));
        // The request is asynchronous: the main loop runs until a new alert appears, which means
        // the reply has been handled.
        ASSERT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > before; }));
        automation::waitForIdle();
        // The progress view must be gone once the alert is up.
        EXPECT_FALSE(ProgressHUD::HUDForView(*navigation->view())) << "the spinner went";
    }

    std::string webMailTitle() const
    {
        // value_or("") makes a missing title compare equal to an empty string.
        return reset->goToEmailServerButton()->titleForState(ui::kControlStateNormal).value_or("");
    }

    std::shared_ptr<ZolNavigationController> navigation;
    std::shared_ptr<LoginViewController> login;
    std::shared_ptr<ResetPasswordController> reset;
};

} // namespace

TEST_F(ResetPasswordTest, a_sent_link_offers_the_web_mail_of_the_address_provider)
{
    open();
    // Opening logs one event on the login screen and one on the reset screen, in that order.
    EXPECT_EQ(events, (std::vector<std::string>{"ForgetPwd", "FPReset"}));
    EXPECT_TRUE(automation::findByText("重置密码"));
    EXPECT_EQ(reset->sendButton()->titleForState(ui::kControlStateNormal), "发送");
    EXPECT_TRUE(reset->goToEmailServerButton()->isHidden());
    EXPECT_EQ(rz::height(*reset->tv()), 158);
    EXPECT_EQ(rz::top(*reset->textField()), 42 + 22 - rz::height(*reset->textField()) / 2);
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("reset")));

    // Nothing typed: nothing sent.
    ASSERT_TRUE(automation::tap(reset->sendButton()));
    automation::waitForIdle();
    EXPECT_EQ(automation::shownAlerts().back().message, "请填写邮箱");
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    EXPECT_TRUE(pointed.server().requests(devserver::kForgetPwdPath).empty());

    pointed.server().reply(std::string(devserver::kForgetPwdPath),
                           devserver::Reply::json(R"({"status":"success"})"));
    // Each case pairs an address with the provider index the screen should pick, the button title
    // and the page the button opens; -1 means no known provider, so the generic search page is
    // used.
    struct Case {
        const char* address;
        int provider;
        const char* title;
        const char* page;
    } cases[] = {
        {"Someone@GMail.com", 1, "去GMAIL邮箱", "https://mail.google.com/"},
        {"someone@qq.com.cn", 3, "去QQ邮箱", "https://mail.qq.com/"},
        {"someone@163.com", 6, "去163邮箱", "https://mail.163.com/"},
        {"qq.com.fan@126.com", 2, "去126邮箱", "https://mail.126.com/"},
        {"someone@example.org", -1, "前往浏览器，登录邮箱", ResetPasswordController::kSearchPage},
    };
    // The cases show that only the domain counts, compared without case: a domain with an extra
    // suffix still matches its provider, while a provider name in the local part is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        typeAddress(c.address);
        send();
        const auto alert = automation::shownAlerts().back();
        EXPECT_EQ(alert.title, "注意");
        EXPECT_EQ(alert.message, "发送成功，请检查邮箱");
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        automation::waitForIdle();
        // After a successful send the screen stays in place, so the user can open the mail page or
        // send again.
        EXPECT_EQ(navigation->topViewController(), reset) << "that alert never pops";
        EXPECT_EQ(reset->selectedSP(), c.provider);
        EXPECT_EQ(reset->sendButton()->titleForState(ui::kControlStateNormal), "再发送一次");
        EXPECT_FALSE(reset->goToEmailServerButton()->isHidden());
        EXPECT_EQ(webMailTitle(), c.title);
        ASSERT_TRUE(automation::tap(reset->goToEmailServerButton()));
        EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs().back(), c.page);
    }
    // The lookup also takes a bare domain, not only a full address.
    EXPECT_EQ(reset->indexOfSPs("brimola.com"), 8);
    // Five sends from the loop plus the empty-field tap make six send events; five button taps
    // make five go-to-mail events.
    EXPECT_EQ(std::count(events.begin(), events.end(), "FPResetSend"), 6);
    EXPECT_EQ(std::count(events.begin(), events.end(), "FPGoToEmail"), 5);

    // One more send in the first case's domain, to record the screen after a successful send.
    typeAddress("someone@GMail.com");
    send();
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("reset-sent")));
}

TEST_F(ResetPasswordTest, unknown_addresses_empty_replies_and_failures_are_told)
{
    open();
    typeAddress("nobody@pelloquin.com");
    send();
    auto alert = automation::shownAlerts().back();
    EXPECT_EQ(alert.title, "注意");
    EXPECT_EQ(alert.message, "此邮箱未注册");
    EXPECT_EQ(alert.buttonTitles, (std::vector<std::string>{"重新输入", "注册新账号"}));
    // "重新输入" keeps the reset screen on top and the mail button hidden, ready for another address.
    ASSERT_TRUE(automation::chooseAlertButton("重新输入"));
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), reset);
    EXPECT_TRUE(reset->goToEmailServerButton()->isHidden());

    // An empty JSON object, non-JSON text and an HTTP 503 all produce the same network-failure
    // alert.
    struct Case {
        devserver::Reply reply;
        const char* message;
    } cases[] = {
        {devserver::Reply::json("{}"), "联网失败，可能有网络原因"},
        {devserver::Reply::text("<html>busy</html>"), "联网失败，可能有网络原因"},
        {devserver::Reply::text("", 503), "联网失败，可能有网络原因"},
    };
    for (const Case& c : cases) {
        pointed.server().reply(std::string(devserver::kForgetPwdPath), c.reply);
        send();
        EXPECT_EQ(automation::shownAlerts().back().message, c.message);
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        automation::waitForIdle();
    }
    // A status the screen does not know: nothing at all.
    pointed.server().reply(std::string(devserver::kForgetPwdPath),
                           devserver::Reply::json(R"({"status":"queued"})"));
    const size_t alerts = automation::shownAlerts().size();
    ASSERT_TRUE(automation::tap(reset->sendButton()));
    // With no alert to wait for, the loop waits for the progress view to go, which marks the end
    // of the reply's handling.
    ASSERT_TRUE(runMainLoopUntil([&] { return !ProgressHUD::HUDForView(*navigation->view()); }));
    automation::waitForIdle();
    // An unknown status shows no alert at all.
    EXPECT_EQ(automation::shownAlerts().size(), alerts);

    // "注册新账号" goes back to the root, where a new account can be made.
    pointed.server().reply(std::string(devserver::kForgetPwdPath),
                           devserver::Reply::json(R"({"status":"non_exist"})"));
    send();
    ASSERT_TRUE(automation::chooseAlertButton("注册新账号"));
    automation::waitForIdle();
    // "注册新账号" pops back to the root, leaving one screen on the stack.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ResetPasswordTest, back_to_login_brings_the_trimmed_address_or_leaves_quietly)
{
    open();
    // Text in the password field before going back, so the test can check it is cleared.
    login->loginView()->passwordField()->setText("typed before");
    ns::testing::NotificationSpy goLogin(account::kResetPasswordGoLoginNotification);
    pointed.server().reply(std::string(devserver::kForgetPwdPath),
                           devserver::Reply::json(R"({"status":"success"})"));
    // The spaces around the address are trimmed in both the notification and the login field.
    typeAddress("  back@pelloquin.com ");
    send();
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    ASSERT_TRUE(automation::tapText("返回登录"));
    automation::waitForIdle();
    // The notification carries the reset screen as its object and the trimmed address under
    // "email"; the login screen fills its account field from it.
    ASSERT_EQ(goLogin.count(), 1);
    EXPECT_EQ(goLogin.last()->object(), reset);
    EXPECT_EQ(goLogin.last()->userInfo()->get("email"), ns::Value("back@pelloquin.com"));
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(login->loginView()->account(), "back@pelloquin.com");
    EXPECT_EQ(login->loginView()->password(), "");
    // The rows' refill leaves the login button where the screen put it, clear of the others.
    EXPECT_EQ(login->loginButton()->frame(), ui::Rect(9, 295, 302, 44));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("login-after-reset")));

    // The back item leaves without a word to the login.
    ASSERT_TRUE(automation::tapText("忘记密码"));
    automation::waitForIdle();
    // Leaving through the back item posts no notification, so the count stays at one; it only logs
    // an event.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(goLogin.count(), 1);
    EXPECT_EQ(events.back(), "FPBackToLogin");
}

TEST(ForgetSthView, the_panel_comes_rounded_from_its_interface_file)
{
    auto panel = ForgetSthView::fromNib();
    ASSERT_TRUE(panel);
    // The corner radius of 10 and the outlets all come from the interface file, with the green
    // button directly inside the panel.
    EXPECT_EQ(panel->layer()->cornerRadius(), 10);
    EXPECT_TRUE(panel->label());
    EXPECT_TRUE(panel->greenButton());
    EXPECT_TRUE(panel->grayButton());
    EXPECT_EQ(panel->greenButton()->superview(), panel);
}
