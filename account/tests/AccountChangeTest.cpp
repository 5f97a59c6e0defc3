/*
 * Drives the account screens that change the e-mail, the password and the phone number against a
 * local development server, typing into their fields and tapping their buttons as a user does.
 * Each test signs in the fixture's stored account, pushes a screen onto a fresh navigation stack
 * and sends through the send helper. It then checks which alert, if any, ended the change, whether
 * the request reached the server with the expected form fields, and whether the screen stayed or
 * closed. The fixture's clock lets the two-second close be checked exactly, and an unreachable
 * address exercises the no-connection path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountControllerEx.h"
#include "account/AccountDefaults.h"
#include "account/ModifyEmailController.h"
#include "account/ModifyPasswordController.h"
#include "account/ModifyPhoneControllerViewController.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolNavigationController.h"
#include "support/AccountTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using ns::testing::runMainLoopUntil;

namespace {

// The login token of the fixture's account. Storing another value such as "nobody" makes the
// server see an unknown user.
constexpr const char* kToken = "change-token";
constexpr const char* kEmail = "me@pelloquin.com";
// The phone stored on the account. The other accounts and the typed numbers differ from it only in
// the last digits.
constexpr const char* kPhone = "13900000031";
// md5("demo1234"), md5("new pass")
constexpr const char* kOldDigest = "6e9bece1914809fb8493146417e722f6";
// The password digest the server should hold after a successful change.
constexpr const char* kNewDigest = "283bd86fa05abe286a00d008159f3b74";
// The alert message every screen shows when the server cannot be reached.
constexpr const char* kNoConnection = "联网失败，请检查网络设置";

// What a change ended in: the alert's title and message ("" and "" for none).
struct Outcome {
    std::string title;
    std::string message;
    // The defaulted comparison lets EXPECT_EQ compare a whole case's outcome, and operator<< below
    // prints it when the comparison fails.
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << '"' << outcome.title << "\" / \"" << outcome.message << '"';
}

class AccountChangeTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Lets screens be made by class name, as the account screen is in the second test.
        account::registerClassesByName();
        Utility::setUD(account::kRegisterOkKey, 1);
        // The account holds the old password's digest, so "demo1234" is the right old password in
        // the password test.
        accounts.addAccount(devserver::StoredAccount{
            kToken, kEmail, std::string(kPhone), kOldDigest, "M10043", std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::string()});
        // Stores the token so the screens act as the signed-in user. Cases replace it per run.
        BrimolaToken::getFromSystem().setValueAndSave(std::string(kToken));
    }

    template <class Screen> std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen)
    {
        // Each call starts a new stack under a plain root screen, so navigation always refers to
        // the stack of the latest screen. Pushing without animation and waiting for idle leaves
        // the screen on top and laid out.
        navigation = show(std::make_shared<ZolViewController>());
        navigation->pushViewController(screen, false);
        automation::waitForIdle();
        return screen;
    }
    std::shared_ptr<ModifyEmailController> emailScreen(std::optional<std::string> pending)
    {
        auto screen = ZolTableViewController::controllerInstance<ModifyEmailController>();
        screen->setEmail(kEmail);
        screen->setUncertifiedEmail(std::move(pending));
        return push(screen);
    }
    void type(const std::shared_ptr<ui::TextField>& field, std::string_view text)
    {
        // ASSERT in a void helper returns only from the helper; the test goes on.
        ASSERT_TRUE(field);
        ASSERT_TRUE(automation::tap(field));
        // Cleared directly, so each case starts from an empty field even on a reused screen. An
        // empty text then types nothing.
        field->setText(std::string());
        if (!text.empty()) {
            ASSERT_TRUE(automation::typeText(text));
        }
    }
    // Runs the action that sends; waits until its alert shows or the reply to `path` has been
    // handled (the spinner gone); answers the alert and dismisses it.
    Outcome send(ZolViewController& screen, std::string_view path, std::string_view spinner,
                 const std::function<void()>& action)
    {
        // Counts are taken before the action, so only a new alert or a new request to path counts
        // as its end.
        const size_t alerts = automation::shownAlerts().size();
        const size_t requests = pointed.server().requests(path).size();
        action();
        // Ends when an alert appears, or when a request has reached path and the screen's spinner
        // no longer reads spinner.
        EXPECT_TRUE(runMainLoopUntil([&] {
            return automation::shownAlerts().size() > alerts ||
                   (pointed.server().requests(path).size() > requests &&
                    hudTextOf(screen) != spinner);
        }));
        automation::waitForIdle();
        // With no new alert, an empty Outcome is returned; this is how a reply handled without an
        // alert shows up.
        if (automation::shownAlerts().size() == alerts)
            return {};
        // The latest alert is the one this action caused. Button 0 dismisses it, so the next case
        // starts without it.
        const auto shown = automation::shownAlerts().back();
        EXPECT_TRUE(automation::chooseAlertButton(0));
        automation::waitForIdle();
        return {shown.title, shown.message};
    }
    void tapSave(ZolViewController& screen)
    {
        // The save control is the last right bar button item of the screen's navigation item.
        ASSERT_TRUE(automation::tap(screen.navigationItem()->rightBarButtonItems().back()->view()));
    }
    size_t sent(std::string_view path) { return pointed.server().requests(path).size(); }
    std::optional<std::string> sentField(std::string_view path, std::string_view field)
    {
        // The named field of the last request to path, or none when that request did not carry it.
        return core_testing::lastRequest(pointed.server(), path).formField(field);
    }
    // The screen closes itself 2 s of clock after the change was accepted, not before.
    void expectClosedAfterTwoSeconds(const std::shared_ptr<ZolViewController>& screen)
    {
        EXPECT_EQ(hudTextOf(*screen), "修改成功");
        // The screen is still on top at 1.9 seconds on the fixture's clock and gone once the clock
        // reaches 2.0 seconds.
        clock.advance(1.9);
        automation::waitForIdle();
        EXPECT_EQ(navigation->topViewController(), screen);
        clock.advance(0.1);
        EXPECT_TRUE(runMainLoopUntil([&] { return navigation->topViewController() != screen; }));
    }

    std::shared_ptr<ZolNavigationController> navigation;
};

} // namespace

TEST_F(AccountChangeTest, the_pending_address_decides_the_footer_and_the_send_button)
{
    // An empty pending address and a non-empty one both count as unverified and get the resend
    // button. Only a missing pending address shows the re-entry prompt, without the button.
    struct Case {
        std::optional<std::string> pending;
        const char* footer;
        bool button;
    } cases[] = {
        {std::string(), "该邮箱还未验证，请登录你的邮箱查收邮件并完成验证。", true},
        {std::string("wait@pelloquin.com"), "该邮箱还未验证，请登录你的邮箱查收邮件并完成验证。",
         true},
        {std::nullopt, "请重新输入邮箱", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer);
        auto screen = emailScreen(c.pending);
        EXPECT_TRUE(automation::findByText("修改邮箱"));
        const auto footer = automation::findByText(c.footer);
        ASSERT_TRUE(footer);
        // The whole footer text lies within its section's footer, above the send button.
        const ui::Rect footerRect = screen->tv()->rectForFooterInSection(0);
        // The footer label's bottom, in its footer view's coordinates, must not pass the footer
        // section's height.
        EXPECT_GE(footerRect.size.height, footer->frame().origin.y + footer->frame().size.height);
        EXPECT_EQ(static_cast<bool>(screen->resendButton()), c.button);
        // The field starts with the pending address, or empty when there is none.
        EXPECT_EQ(screen->textField()->text(), c.pending.value_or(""));
        auto current = screen->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
        EXPECT_EQ(current->detailTextLabel()->text(), kEmail);
        if (c.button) {
            EXPECT_TRUE(automation::findByText("重新发送验证邮件"));
            // The button starts at or below the footer's bottom and is centred at x 160.
            EXPECT_GE(screen->resendButton()->frame().origin.y,
                      footerRect.origin.y + footerRect.size.height);
            EXPECT_DOUBLE_EQ(screen->resendButton()->frame().origin.x +
                                 screen->resendButton()->frame().size.width / 2,
                             160);
        }
    }
}

TEST_F(AccountChangeTest, a_new_address_is_trimmed_sent_and_waits_for_its_verification)
{
    // From the account screen, as a user gets there.
    auto account = push(std::dynamic_pointer_cast<AccountControllerEx>(
        ZolViewController::controllerInstance("AccountControllerEx")));
    // The account screen fetches the user info on appearing. The row is selected only once that
    // reply has been handled and its spinner cleared.
    ASSERT_TRUE(runMainLoopUntil([&] { return sent(devserver::kGetUserInfoPath) == 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*account) == ""; }));
    // Row 1 of section 0 opens the e-mail change screen.
    ASSERT_TRUE(automation::selectRow(account->tv(), ui::IndexPath::forRow(1, 0)));
    automation::waitForIdle();
    auto screen = std::dynamic_pointer_cast<ModifyEmailController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    // A second account owns the address the second case types, so the server refuses that address.
    accounts.addAccount(devserver::StoredAccount{"other", "taken@pelloquin.com", std::nullopt, "",
                                                 "M2", std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt});

    struct Case {
        const char* typed;
        const char* token;
        const char* message;
        bool sends;
    } cases[] = {
        {"not an address", kToken, "邮箱格式错误", false},
        {" taken@pelloquin.com", kToken, "邮箱已经被认证过", true},
        {"new@pelloquin.com", "nobody", "", true},
    };
    // A malformed address is refused on the device with no request. A leading space is trimmed
    // before the server refuses the taken address. An unknown token still sends, but its reply
    // shows no alert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BrimolaToken::getFromSystem().setValueAndSave(std::string(c.token));
        const size_t before = sent(devserver::kModifyEmailPath);
        type(screen->textField(), c.typed);
        const Outcome outcome = send(*screen, devserver::kModifyEmailPath, "正在传送验证邮件",
                                     [&] { ASSERT_TRUE(automation::tap(screen->resendButton())); });
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(sent(devserver::kModifyEmailPath) > before, c.sends);
        if (c.sends) {
            EXPECT_EQ(sentField(devserver::kModifyEmailPath, "email"), zol::trim(c.typed));
        }
    }
    BrimolaToken::getFromSystem().setValueAndSave(std::string(kToken));
    // After these cases the account's pending address is still empty.
    EXPECT_EQ(accounts.account(kToken)->pendingEmail, "") << "nothing refused was kept";

    const auto oldButton = screen->resendButton();
    // Spaces on both sides are trimmed before sending, and afterwards the field shows the trimmed
    // address.
    type(screen->textField(), "  new@pelloquin.com ");
    const Outcome outcome = send(*screen, devserver::kModifyEmailPath, "正在传送验证邮件",
                                 [&] { ASSERT_TRUE(automation::tap(screen->resendButton())); });
    EXPECT_EQ(outcome.message,
              "一封验证邮件已发送至new@pelloquin.com，请登录你的邮箱查收并完成邮件验证");
    EXPECT_EQ(sentField(devserver::kModifyEmailPath, "email"), "new@pelloquin.com");
    // The server records a verification mail to the new address.
    EXPECT_EQ(accounts.mails().back(),
              (devserver::SentMail{devserver::SentMail::Kind::Verification, "new@pelloquin.com"}));
    EXPECT_EQ(navigation->topViewController(), screen) << "the screen stays";
    EXPECT_EQ(screen->uncertifiedEmail(), "new@pelloquin.com");
    EXPECT_EQ(screen->textField()->text(), "new@pelloquin.com");
    ASSERT_TRUE(screen->resendButton());
    EXPECT_NE(screen->resendButton(), oldButton) << "the button is made anew";
    EXPECT_FALSE(oldButton->superview());
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("change-email")));

    // The server's own format check.
    pointed.server().reply(std::string(devserver::kModifyEmailPath),
                           devserver::Reply::json(R"({"status":20002})"));
    // The stubbed JSON reply replaces the server's answer for this path. Its status brings up the
    // same format alert as the check on the device.
    EXPECT_EQ(send(*screen, devserver::kModifyEmailPath, "正在传送验证邮件",
                   [&] { ASSERT_TRUE(automation::tap(screen->resendButton())); })
                  .message,
              "邮箱格式错误");

    // The owner follows the mail; back on the account screen the new address shows.
    ASSERT_TRUE(accounts.verifyPendingEmail(kToken));
    // Going back makes the account screen fetch the user info a second time.
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(runMainLoopUntil([&] { return sent(devserver::kGetUserInfoPath) == 2; }));
    // The reply may still be on its way when the request is logged: wait for the row.
    const auto emailRow = [&] {
        return account->tv()
            ->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0))
            ->detailTextLabel()
            ->text();
    };
    // Printing the row on failure shows what the screen showed instead.
    EXPECT_TRUE(runMainLoopUntil([&] { return emailRow() == "new@pelloquin.com"; })) << emailRow();
    EXPECT_EQ(hudTextOf(*account), "");
}

TEST_F(AccountChangeTest, a_password_change_sends_only_digests_and_closes_after_success)
{
    // The first three cases, a trailing space in the repeat, an empty password and a white-space
    // password, are refused before sending. An empty or wrong old password, and an unknown token,
    // are refused by the server. The last case succeeds.
    struct Case {
        const char* old;
        const char* password;
        const char* repeated;
        const char* token;
        const char* message;
        bool sends;
    } cases[] = {
        {"demo1234", "new pass", "new pass ", kToken, "两次输入的密码不一致", false},
        {"demo1234", "", "", kToken, "请输入密码", false},
        {"demo1234", "   ", "   ", kToken, "请输入密码", false},
        {"", "new pass", "new pass", kToken, "原密码输入错误", true},
        {"demo 1234", "new pass", "new pass", kToken, "原密码输入错误", true},
        {"demo1234", "new pass", "new pass", "nobody", "修改错误", true},
        {"demo1234", "new pass", "new pass", kToken, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.password + "/" + c.repeated);
        // Each case gets its own token and a freshly pushed screen, so no field text carries over
        // between cases.
        BrimolaToken::getFromSystem().setValueAndSave(std::string(c.token));
        auto screen = push(ZolTableViewController::controllerInstance<ModifyPasswordController>());
        type(screen->oldPwdTextField(), c.old);
        type(screen->pwdTextField(), c.password);
        type(screen->reinputPwdTextField(), c.repeated);
        // The new password field hides its text.
        EXPECT_TRUE(screen->pwdTextField()->isSecureTextEntry());
        // Only the successful case renders a screenshot.
        if (c.message == std::string()) {
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("change-password")));
        }
        const size_t before = sent(devserver::kModifyPasswordPath);
        const Outcome outcome = send(*screen, devserver::kModifyPasswordPath, "正在设置密码...",
                                     [&] { tapSave(*screen); });
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(sent(devserver::kModifyPasswordPath) > before, c.sends);
        if (!c.sends)
            continue;
        // Whenever a request is sent, the new password goes out as kNewDigest, whatever the server
        // answers.
        EXPECT_EQ(sentField(devserver::kModifyPasswordPath, "new_password"), kNewDigest);
        if (c.old == std::string()) {
            EXPECT_EQ(sentField(devserver::kModifyPasswordPath, "old_password"),
                      "d41d8cd98f00b204e9800998ecf8427e") // md5("")
                << "sent as the digest of nothing";
        }
        if (c.message == std::string()) {
            // The correct old password goes out as kOldDigest, and the server's account now holds
            // the new digest.
            EXPECT_EQ(sentField(devserver::kModifyPasswordPath, "old_password"), kOldDigest);
            EXPECT_EQ(accounts.account(kToken)->password, kNewDigest);
            expectClosedAfterTwoSeconds(screen);
        } else {
            // A refused change leaves the screen on top.
            EXPECT_EQ(navigation->topViewController(), screen);
        }
    }
    // No password is kept on the device after any case.
    EXPECT_TRUE(PasswordSave::getFromSystem().value().value_or("").empty()) << "nothing stored";
}

TEST_F(AccountChangeTest, a_phone_change_sends_the_number_as_typed)
{
    // Owns the number the second case types, so that number counts as already registered.
    accounts.addAccount(devserver::StoredAccount{
        "other", "other@pelloquin.com", std::string("13900000032"), "", "M2", std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // An empty field is refused on the device with a message but no title. The taken number is
    // refused by the server with both. The unknown token sends and shows nothing. Three spaces are
    // sent untrimmed and accepted.
    struct Case {
        const char* typed;
        const char* token;
        Outcome outcome;
        bool sends;
    } cases[] = {
        {"", kToken, {"", "请输入电话号码"}, false},
        {"13900000032", kToken, {"设置失败。", "该手机号码已经被注册。"}, true},
        {"13900000033", "nobody", {}, true},
        {"   ", kToken, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BrimolaToken::getFromSystem().setValueAndSave(std::string(c.token));
        auto screen =
            ZolTableViewController::controllerInstance<ModifyPhoneControllerViewController>();
        screen->setOriginalPhone(kPhone);
        push(screen);
        // The current number shows in the first field. The new one goes in the second field, which
        // shows its text.
        EXPECT_EQ(screen->oldPwdTextField()->text(), kPhone);
        EXPECT_FALSE(screen->pwdTextField()->isSecureTextEntry());
        type(screen->pwdTextField(), c.typed);
        if (c.token == std::string("nobody")) {
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("change-phone")));
        }
        const size_t before = sent(devserver::kModifyPhonePath);
        EXPECT_EQ(send(*screen, devserver::kModifyPhonePath, "正在设置号码...",
                       [&] { tapSave(*screen); }),
                  c.outcome);
        EXPECT_EQ(sent(devserver::kModifyPhonePath) > before, c.sends);
        if (c.sends) {
            // Sent exactly as typed, spaces included.
            EXPECT_EQ(sentField(devserver::kModifyPhonePath, "phone"), c.typed);
        }
        if (c.typed == std::string("   ")) {
            // The server stores the three spaces as the account's phone, and the screen then
            // closes on schedule.
            EXPECT_EQ(accounts.account(kToken)->phone, "   ");
            expectClosedAfterTwoSeconds(screen);
        } else {
            EXPECT_EQ(navigation->topViewController(), screen);
        }
    }
}

TEST_F(AccountChangeTest, without_a_connection_every_change_says_so)
{
    // Port 1 on the local host, so every request fails to connect.
    pointed.pointAt("http://127.0.0.1:1");
    // push gives each screen a stack of its own, and the local pointers keep all three alive for
    // the final check.
    auto email = emailScreen(std::string());
    type(email->textField(), "new@pelloquin.com");
    EXPECT_EQ(send(*email, devserver::kModifyEmailPath, "正在传送验证邮件",
                   [&] { ASSERT_TRUE(automation::tap(email->resendButton())); })
                  .message,
              kNoConnection);

    auto password = push(ZolTableViewController::controllerInstance<ModifyPasswordController>());
    type(password->oldPwdTextField(), "demo1234");
    type(password->pwdTextField(), "new pass");
    type(password->reinputPwdTextField(), "new pass");
    EXPECT_EQ(send(*password, devserver::kModifyPasswordPath, "正在设置密码...",
                   [&] { tapSave(*password); })
                  .message,
              kNoConnection);

    auto phone =
        push(ZolTableViewController::controllerInstance<ModifyPhoneControllerViewController>());
    type(phone->pwdTextField(), "13900000033");
    EXPECT_EQ(send(*phone, devserver::kModifyPhonePath, "正在设置号码...", [&] { tapSave(*phone); })
                  .message,
              kNoConnection);
    // After the failure, each screen has cleared its spinner text.
    for (auto* screen : {static_cast<ZolViewController*>(email.get()),
                         static_cast<ZolViewController*>(password.get()),
                         static_cast<ZolViewController*>(phone.get())})
        EXPECT_EQ(hudTextOf(*screen), "") << "the spinner is gone";
}
