/*
 * Tests the email registration screen. It checks input in order (email, then password, then the
 * repeat), asks the server whether the email is free, then either creates an account or completes
 * the logged-in one. The fixture pushes a fresh screen over a plain root so leaving it can be
 * seen. It fills the three fields by tapping and typing, and waits for the alert each failed
 * attempt ends in. Successful cases check the stored defaults, the request sent, and which screen
 * follows, according to login state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountDefaults.h"
#include "account/AccountNotifications.h"
#include "account/RegBasicInfoController.h"
#include "account/UserRegisterViewController.h"
#include "core/MenstruationObject.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/ZolNavigationController.h"
#include "support/AccountTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// md5("secret 1")
constexpr const char* kSecretDigest = "1e6397c01ca9e1da276dc0bc4973e61a";

class UserRegisterTest : public accounttest::AccountFixture {
protected:
    void open()
    {
        // A fresh screen on each open, so every case starts with empty fields.
        screen = std::make_shared<UserRegisterViewController>();
        // Pushed over a plain root screen, so navigation has a screen beneath and a test can tell
        // when this one is left.
        navigation = show(std::make_shared<ZolViewController>());
        navigation->pushViewController(screen, false);
        automation::waitForIdle();
    }
    void fill(std::string_view email, std::string_view password, std::string_view repeated)
    {
        for (auto [field, text] :
             {std::pair{screen->emailField(), email}, std::pair{screen->passField1(), password},
              std::pair{screen->passField2(), repeated}}) {
            ASSERT_TRUE(field);
            ASSERT_TRUE(automation::tap(field));
            // Clears what an earlier case left in the field before typing; empty text leaves the
            // field empty.
            field->setText(std::string());
            if (!text.empty()) {
                ASSERT_TRUE(automation::typeText(text));
            }
        }
        // Ends editing on the whole view, so no field is still focused when the register button is
        // tapped.
        screen->view()->endEditing(true);
    }
    // Taps "创建账号" and waits for the message box it ends in.
    ui::AlertWindow::Record registerUntilAlert()
    {
        // The alert count before the tap lets the wait ignore alerts left from earlier cases.
        const size_t before = automation::shownAlerts().size();
        EXPECT_TRUE(automation::tap(screen->loginButton()));
        EXPECT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > before; }));
        automation::waitForIdle();
        // Returns the newest alert; the caller still has to dismiss it.
        return automation::shownAlerts().back();
    }
    size_t sent(std::string_view path) { return pointed.server().requests(path).size(); }

    std::shared_ptr<ZolNavigationController> navigation;
    std::shared_ptr<UserRegisterViewController> screen;
};

// Stores a default cycle record with the given status; the second test sets a different status in
// each case.
void storeRecord(int64_t status)
{
    auto record = MenstruationObject::menstruationObjectWithDefaultValue();
    record->setStatus(status);
    record->persistence();
}

} // namespace

TEST_F(UserRegisterTest, the_email_comes_first_then_the_passwords_as_typed)
{
    open();
    EXPECT_TRUE(automation::findByText("创建账号"));
    EXPECT_EQ(screen->loginButton()->frame(), ui::Rect(9, 200, 302, 44));
    // Each case fails before any request: a bad email first, then a missing password (spaces count
    // as missing), then repeats differing only by a trailing space.
    struct Case {
        const char* email;
        const char* password;
        const char* repeated;
        const char* message;
    } cases[] = {
        {"not an address", "", "", "请输入正确的邮箱"},
        {"new@pelloquin.com", "", "", "请输入密码"},
        {"new@pelloquin.com", "   ", "   ", "请输入密码"},
        {"new@pelloquin.com", "secret", "secret ", "两次输入密码不一致"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fill(c.email, c.password, c.repeated);
        const auto alert = registerUntilAlert();
        EXPECT_EQ(alert.title, "注意");
        EXPECT_EQ(alert.message, c.message);
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    }
    // No request reached the server during all four cases.
    EXPECT_EQ(pointed.server().requestCount(), 0u);

    // A taken address, and a check that cannot reach the server.
    fill("demo@pelloquin.com", "secret", "secret");
    EXPECT_EQ(registerUntilAlert().message, "手机号或邮箱已经被占用，请重新输入");
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    // The availability check sends the same text as both the email and the phone field.
    const auto check = lastRequest(pointed.server(), devserver::kCheckEmailPath);
    EXPECT_EQ(check.formField("email"), "demo@pelloquin.com");
    EXPECT_EQ(check.formField("phone"), "demo@pelloquin.com");
    // A 500 on the check shows a HUD message instead of an alert, and neither add nor modify is
    // sent.
    pointed.server().reply(std::string(devserver::kCheckEmailPath),
                           devserver::Reply::text("", 500));
    ASSERT_TRUE(automation::tap(screen->loginButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*screen) != ""; }));
    EXPECT_EQ(hudTextOf(*screen), "网络出错、联网失败，无法提交数据");
    EXPECT_EQ(sent(devserver::kAddUserPath) + sent(devserver::kModifyUserInfoPath), 0u);
}

TEST_F(UserRegisterTest, a_free_email_creates_or_completes_the_account_and_leads_on)
{
    ns::testing::NotificationSpy saved(account::kRegisterInfoSavedNotification);
    struct Case {
        bool loggedIn;
        int64_t recordStatus;
        const char* email;
    } cases[] = {{false, 21000, "fresh@pelloquin.com"}, {true, 21006, "bare@pelloquin.com"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loggedIn ? "logged in" : "new");
        storeRecord(c.recordStatus);
        DeviceServerId::getFromSystem().setValueAndSave("1001");
        if (c.loggedIn) {
            // An account with only a token, which the modify request then fills in with the email.
            accounts.addAccount(devserver::StoredAccount{"bare-token", "", std::nullopt, "", "",
                                                         std::nullopt, std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt});
            BrimolaToken::getFromSystem().setValueAndSave(std::string("bare-token"));
        }
        // A phone stored before registering, expected to be emptied afterwards.
        Utility::setUD(account::kNewPhoneKey, "13900000000");
        open();
        fill(c.email, "secret 1", "secret 1");
        ASSERT_TRUE(automation::tap(screen->loginButton()));
        // Waits for either outcome: the saved notification (logged in) or the screen leaving the
        // top (new account).
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return saved.count() > 0 || navigation->topViewController() != screen; }));
        automation::waitForIdle();

        EXPECT_EQ(Utility::getUD(account::kNewEmailKey), ns::Value(c.email));
        EXPECT_EQ(Utility::getUD(account::kNewPhoneKey), ns::Value(""));
        EXPECT_EQ(Utility::getUD(account::kNewPasswordKey), ns::Value(kSecretDigest))
            << "only the digest is kept";
        EXPECT_EQ(Utility::getUD(account::kRegisterOkKey), ns::Value(1));
        // Logged-in users modify their account; others add one.
        const std::string_view path =
            c.loggedIn ? devserver::kModifyUserInfoPath : devserver::kAddUserPath;
        const auto request = lastRequest(pointed.server(), path);
        EXPECT_EQ(request.formField("email"), c.email);
        EXPECT_EQ(request.formField("password"), kSecretDigest);
        EXPECT_EQ(request.formField("phone"), "");
        if (c.loggedIn) {
            EXPECT_EQ(request.formField("email_tips"), "");
            EXPECT_EQ(request.formField("password_tips"), "");
            EXPECT_EQ(accounts.account("bare-token")->email, c.email);
            EXPECT_EQ(saved.last()->object(), screen) << "the tab shell takes over";
        } else {
            EXPECT_TRUE(
                std::dynamic_pointer_cast<RegBasicInfoController>(navigation->topViewController()))
                << "no cycle entered yet: the questionnaire asks for one";
            EXPECT_EQ(saved.count(), 0u);
        }
        // Removes the token, so the next case and the refusal below start logged out unless they
        // store a token again.
        BrimolaToken::removeFromSystem();
    }

    // The server refuses: the screen says so and stays.
    pointed.server().reply(std::string(devserver::kAddUserPath),
                           devserver::Reply::json(R"({"status":"failed"})"));
    // With the failed-status reply in place, a new screen shows a failure alert and stays on top.
    open();
    fill("other@pelloquin.com", "secret", "secret");
    EXPECT_EQ(registerUntilAlert().message, "注册失败，请检查网络设置");
    EXPECT_EQ(navigation->topViewController(), screen);
}
