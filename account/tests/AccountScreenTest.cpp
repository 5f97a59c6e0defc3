/*
 * Drives the account screens end to end against the fixture's local server. useAccount adds a
 * fresh server account and logs the device into it by writing its token. open creates a screen by
 * its registered class name, pushes it on a new navigation controller, and waits until one more
 * details reply has been logged and the progress HUD has gone. The captured log is how the tests
 * know a reply was read. The tests then check table rows, alerts, pushed screens, stored settings
 * and the calls recorded by the fixture's application delegate.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountController.h"
#include "account/AccountControllerEx.h"
#include "account/AccountDefaults.h"
#include "account/LoginViewController.h"
#include "account/ModifyEmailController.h"
#include "account/ModifyPasswordController.h"
#include "account/ModifyPhoneControllerViewController.h"
#include "account/SecEmailViewController.h"
#include "account/SecPasswordViewController.h"
#include "core/OneValueSettings.h"
#include "core/PasswordSave.h"
#include "core/Utility.h"
#include "core/ZolServerCache.h"
#include "foundation/Date.h"
#include "framework/ProgressHUD.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolPopUpSubViewController.h"
#include "support/AccountTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using ns::testing::runMainLoopUntil;

namespace {

// Stores a one-value setting as the screen that takes it would.
template <class Setting, class Value> void storeSetting(Value value)
{
    // Follows the get, set, save sequence on a fresh copy of the setting.
    Setting setting = Setting::getFromSystem();
    setting.setValue(value);
    setting.saveToSystem();
}

// Account details as the server will return them. phone nullopt makes the server send null, while
// "" sends an empty string. pending is given as the account's last stored field.
struct Details {
    std::string email;
    std::optional<std::string> phone;
    std::optional<std::string> pending;
};

class AccountScreenTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first. Class registration must happen before open, which looks the
        // screen up by its class name.
        AccountFixture::SetUp();
        account::registerClassesByName();
    }

    // A new account on the server with these details, logged in on the device.
    void useAccount(const Details& details)
    {
        // The counter gives each call its own token, so each case in a loop logs into a separate
        // server account.
        const std::string token = "account-" + std::to_string(++m_accounts);
        accounts.addAccount(devserver::StoredAccount{token, details.email, details.phone, "digest",
                                                     "M10042", std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, details.pending});
        BrimolaToken::getFromSystem().setValueAndSave(token);
    }

    // The screen as the plug-ins grid opens it: by class name, pushed; waits for the details.
    template <class Screen = AccountControllerEx> std::shared_ptr<Screen> open()
    {
        // The count is taken before the screen exists, because the screen may ask for its details
        // as soon as it loads.
        const size_t before = repliesRead();
        auto screen = std::dynamic_pointer_cast<Screen>(
            ZolViewController::controllerInstance(ui::ClassRegistry::nameOf<Screen>()));
        EXPECT_TRUE(screen);
        // A new navigation controller per open, so topViewController and the stack size reflect
        // only this screen's pushes.
        navigation = show(std::make_shared<ZolViewController>());
        navigation->pushViewController(screen, false);
        // Waiting for the reply count alone is not enough; waitForDetails also waits for the HUD
        // to go and the UI to settle.
        EXPECT_TRUE(runMainLoopUntil([&] { return repliesRead() > before; }));
        waitForDetails();
        return screen;
    }
    // The screens write each details reply to the diagnostic log as they read it.
    size_t repliesRead() const
    {
        // Counts every matching line, including those from earlier screens, so callers compare
        // against a count taken beforehand.
        size_t count = 0;
        for (const auto& line : log.lines())
            count += line.find("get user info") != std::string::npos;
        return count;
    }
    // Until the details request's spinner has gone.
    void waitForDetails()
    {
        EXPECT_TRUE(
            runMainLoopUntil([&] { return !ProgressHUD::HUDForView(*navigation->view()); }));
        automation::waitForIdle();
    }
    std::string row(ui::TableView& table, int section, int row, bool detail = false)
    {
        auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
        // A missing cell returns a readable marker, so a missing row fails the comparison instead
        // of dereferencing null.
        if (!cell)
            return "no cell";
        return detail ? cell->detailTextLabel()->text() : cell->textLabel()->text();
    }
    std::string buttonTitle(AccountControllerEx& screen)
    {
        // A button without a normal-state title reads as "".
        return screen.logoutButton()->titleForState(ui::kControlStateNormal).value_or("");
    }

    std::shared_ptr<ZolNavigationController> navigation;
    ns::testing::LogCapture log;

private:
    // Only grows, so tokens never repeat within a test.
    int m_accounts = 0;
};

} // namespace

TEST_F(AccountScreenTest, the_server_decides_between_the_account_rows_and_the_entry_rows)
{
    // registerOk is stored under kRegisterOkKey before each case. The cases show that the server's
    // details decide the status: registerOk 0 with an e-mail is registered, and registerOk 1 with
    // an empty e-mail and phone is unregistered. A phone alone is enough to count as registered.
    struct Case {
        int64_t registerOk;
        Details stored;
        int32_t status;
        const char* png;
    } cases[] = {
        {0,
         {"me@pelloquin.com", std::nullopt, std::nullopt},
         AccountControllerEx::kRegisteredStatus,
         "account"},
        {1, {"", "", std::nullopt}, AccountControllerEx::kUnregisteredStatus, "account-anon"},
        {1, {"", "13900000021", std::nullopt}, AccountControllerEx::kRegisteredStatus, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Utility::setUD(account::kRegisterOkKey, c.registerOk);
        useAccount(c.stored);
        auto screen = open();
        EXPECT_TRUE(automation::findByText("账号"));
        EXPECT_EQ(screen->currentStatus(), c.status);
        const bool registered = c.status == AccountControllerEx::kRegisteredStatus;
        // The red alert shows only for an unregistered account, and the button reads as logout or
        // as reset accordingly.
        EXPECT_EQ(screen->redAlert()->isHidden(), registered);
        EXPECT_EQ(buttonTitle(*screen), registered ? "登出账号" : "重置");
        auto& table = *screen->tv();
        if (registered) {
            EXPECT_EQ(table.numberOfSections(), 1);
            EXPECT_EQ(table.numberOfRowsInSection(0), 4);
            EXPECT_EQ(row(table, 0, 1, true), c.stored.email);
            EXPECT_EQ(row(table, 0, 2, true), c.stored.phone.value_or("")) << "null reads \"\"";
            // The id and the mask only while "register_ok" says registered.
            EXPECT_EQ(row(table, 0, 0, true), c.registerOk == 1 ? "M10042 (不能修改)" : "");
            EXPECT_EQ(row(table, 0, 3, true), c.registerOk == 1 ? "******" : "");
        } else {
            EXPECT_EQ(table.numberOfSections(), 2);
            EXPECT_EQ(row(table, 0, 0), "创建账号");
            EXPECT_EQ(row(table, 1, 0), "登录账号");
        }
        if (c.png) {
            // A case with a reference image name must render with no difference reported.
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath(c.png)));
        }
    }

    // A failed request keeps what is shown and says so.
    auto screen = open();
    // An unreachable local port makes the next details request fail. The status from the last case
    // must stay registered while the HUD shows the network error.
    pointed.pointAt("http://127.0.0.1:1");
    screen->requestForInfo();
    ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*screen) != ""; }));
    EXPECT_EQ(hudTextOf(*screen), "网络出错、联网失败，无法修改数据");
    EXPECT_EQ(screen->currentStatus(), AccountControllerEx::kRegisteredStatus);
}

TEST_F(AccountScreenTest, a_wrong_clock_blocks_the_email_and_password_rows_only)
{
    // The clock mark is the "is_time_correct" default. A stored 0 blocks the e-mail row (1) and
    // the password row (3), and the phone row (2) still opens. An absent mark or 1 lets them open.
    // The id row (0) never opens anything.
    Utility::setUD(account::kRegisterOkKey, 1);
    // No address waits: the server's null reaches the e-mail screen as "".
    useAccount({"me@pelloquin.com", "13900000022", std::nullopt});
    struct Case {
        ns::Value clockMark;
        int row;
        bool opens;
    } cases[] = {
        {ns::Value(0), 1, false}, {ns::Value(0), 3, false}, {ns::Value(0), 2, true},
        {ns::Value(), 1, true},   {ns::Value(1), 3, true},  {ns::Value(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Utility::setUD("is_time_correct", c.clockMark);
        auto screen = open();
        // from is set to 1 so the test can show that opening a row resets it to 0.
        screen->setFrom(1);
        ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(c.row, 0)));
        automation::waitForIdle();
        const auto top = navigation->topViewController();
        EXPECT_EQ(top != screen, c.opens);
        // Only a blocked e-mail or password row under mark 0 must show the clock message. The id
        // row stays silent.
        if (c.clockMark == ns::Value(0) && !c.opens && c.row != 0) {
            EXPECT_EQ(hudTextOf(*screen),
                      "本地时间与服务器存储记录不匹配，无法下载最近数据，因此无法修改数据");
        }
        if (c.opens) {
            EXPECT_EQ(screen->from(), 0);
            if (c.row == 1) {
                auto email = std::dynamic_pointer_cast<ModifyEmailController>(top);
                ASSERT_TRUE(email);
                EXPECT_EQ(email->email(), "me@pelloquin.com");
                // The server's null pending address reaches the e-mail screen as an empty string.
                EXPECT_EQ(email->uncertifiedEmail(), "");
            } else if (c.row == 2) {
                auto phone = std::dynamic_pointer_cast<ModifyPhoneControllerViewController>(top);
                ASSERT_TRUE(phone);
                EXPECT_EQ(phone->originalPhone(), "13900000022");
            } else {
                EXPECT_TRUE(std::dynamic_pointer_cast<ModifyPasswordController>(top));
            }
        }
    }
}

TEST_F(AccountScreenTest, without_details_the_rows_lead_to_the_wizard_or_the_login)
{
    // With registerOk 0 and no e-mail or phone, the screen shows the entry rows. Section 1 is the
    // login row, and section 0 is the create row.
    Utility::setUD(account::kRegisterOkKey, 0);
    useAccount({"", std::nullopt, std::nullopt});
    auto screen = open();
    ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(0, 1)));
    automation::waitForIdle();
    EXPECT_EQ(automation::shownAlerts().back().message,
              "如果你已经有账号，请登录。登录后会丢失当前数据");
    // Cancelling must leave this screen on top. Confirming then pushes the login screen, marked as
    // coming from the account screen and given a back item.
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(0, 1)));
    ASSERT_TRUE(automation::chooseAlertButton("确定登录"));
    automation::waitForIdle();
    auto login = std::dynamic_pointer_cast<LoginViewController>(navigation->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status(), LoginViewController::kFromAccount);
    EXPECT_TRUE(login->navigationItem()->leftBarButtonItem()) << "the back item";
    ASSERT_TRUE(automation::goBack());
    // Coming back waits for the HUD again before the next row is tapped.
    waitForDetails();

    // The wizard, and its success back here with from 1.
    ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(automation::shownAlerts().back().message, "创建账号，保存当前数据");
    ASSERT_TRUE(automation::chooseAlertButton("创建"));
    automation::waitForIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<SecEmailViewController>(navigation->topViewController()));
    // The wizard's e-mail and phone steps are skipped by storing their results directly and
    // pushing the last step, the password screen.
    EmailSave::getFromSystem().setValueAndSave(std::string("bound@pelloquin.com"));
    PhoneSave::getFromSystem().setValueAndSave(std::string("13900000023"));
    auto last = ZolTableViewController::controllerInstance<SecPasswordViewController>();
    navigation->pushViewController(last, false);
    automation::waitForIdle();
    ASSERT_TRUE(automation::tap(last->textField()));
    ASSERT_TRUE(automation::typeText("pass word"));
    last->dismissAllKeyboards();
    // The last right bar item is the wizard's submit button.
    ASSERT_TRUE(automation::tap(last->navigationItem()->rightBarButtonItems().back()->view()));
    // Waits for a second AccountControllerEx on top, because the first screen is of the same type.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::dynamic_pointer_cast<AccountControllerEx>(navigation->topViewController()) &&
               navigation->topViewController() != screen;
    }));
    auto bound = std::dynamic_pointer_cast<AccountControllerEx>(navigation->topViewController());
    EXPECT_EQ(bound->from(), 1);
    waitForDetails();
    EXPECT_EQ(bound->currentStatus(), AccountControllerEx::kRegisteredStatus);
    EXPECT_EQ(row(*bound->tv(), 0, 1, true), "bound@pelloquin.com");
    // Back skips the wizard's steps.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Back leaves only the root controller, so the wizard's steps and the first account screen are
    // gone as well.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(AccountScreenTest, logout_and_reset_forget_the_login_and_keep_the_rest)
{
    // Defaults the sign-up screens write, which logout and reset must leave untouched.
    const char* const keptKeys[] = {account::kNewEmailKey,     account::kNewPhoneKey,
                                    account::kNewPasswordKey,  account::kEmailTipsKey,
                                    account::kPasswordTipsKey, account::kUserLocalKey,
                                    account::kAreaCodeKey};
    const ns::Value signUp = ns::Value(ns::Date::now());
    struct Case {
        std::string email;
        const char* question;
        const char* confirm;
        bool reset;
    } cases[] = {
        {"me@pelloquin.com", "确定登出账号me@pelloquin.com吗？", "确定登出", false},
        {"", "确定登出账号吗？", "确定登出", false},
        {"", "确定要清除所有数据、回到初始状态吗？", "重置", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm);
        Utility::setUD(account::kRegisterOkKey, 1);
        // The reset case gets an empty phone, not nullopt, so that all its details are empty.
        useAccount({c.email, c.reset ? std::optional<std::string>("") : "139", std::nullopt});
        ZolServerCache::sharedCache()->save(ns::Value("kept"), "history");
        for (const char* key : keptKeys)
            Utility::setUD(key, "kept");
        GenderSave::getFromSystem().setValueAndSave(std::string("女"));
        EmailSave::getFromSystem().setValueAndSave(std::string("email digest"));
        PhoneSave::getFromSystem().setValueAndSave(std::string("phone digest"));
        PasswordSave::getFromSystem().setValueAndSave(std::string("password"));
        // The digest is read back after saving, so the later comparison uses whatever form
        // PasswordSave keeps, not the typed text.
        const auto passwordDigest = PasswordSave::getFromSystem().value();
        ASSERT_TRUE(passwordDigest);
        storeSetting<UserGoal>(1);
        storeSetting<MenstruationGuiLv>(2);
        storeSetting<BirthdaySave>(signUp);
        storeSetting<RegisterLeadDateSave>(signUp);
        // Cleared so that only the calls made by logout or reset are compared.
        delegate->calls.clear();

        auto screen = open();
        ASSERT_TRUE(automation::tap(screen->logoutButton()));
        automation::waitForIdle();
        const auto alert = automation::shownAlerts().back();
        EXPECT_EQ(alert.message, c.question);
        EXPECT_EQ(alert.buttonTitles, (std::vector<std::string>{"取消", c.confirm}));
        if (!c.email.empty()) {
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("account-logout")));
        }
        ASSERT_TRUE(automation::chooseAlertButton(c.confirm));
        automation::waitForIdle();

        // The token, the cached "history" entry and registerOk are cleared. The delegate is told
        // only that the application became active.
        EXPECT_FALSE(BrimolaToken::getFromSystem().value());
        EXPECT_TRUE(ZolServerCache::sharedCache()->retriveByKey("history").isAbsent());
        EXPECT_EQ(Utility::getUD(account::kRegisterOkKey), ns::Value(0));
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"applicationDidBecomeActive"});
        // Only the login goes, "重置" included: the account's details, hints and digests and
        // the questionnaire's answers stay.
        for (const char* key : keptKeys)
            EXPECT_EQ(Utility::getUD(key), ns::Value("kept")) << key;
        EXPECT_EQ(GenderSave::getFromSystem().value(), "女");
        EXPECT_EQ(EmailSave::getFromSystem().value(), "email digest");
        EXPECT_EQ(PhoneSave::getFromSystem().value(), "phone digest");
        EXPECT_EQ(PasswordSave::getFromSystem().value(), passwordDigest);
        EXPECT_EQ(UserGoal::getFromSystem().value(), 1);
        EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 2);
        EXPECT_EQ(BirthdaySave::getFromSystem().value(), signUp);
        EXPECT_EQ(RegisterLeadDateSave::getFromSystem().value(), signUp);
    }
}

TEST_F(AccountScreenTest, the_older_screen_invites_an_account_without_a_phone_once)
{
    Utility::setUD(account::kRegisterOkKey, 1);
    // A null phone and an empty phone both make the older screen place its invitation controller
    // inside its own view and report the phone as "".
    for (auto phone : {std::optional<std::string>(), std::optional<std::string>("")}) {
        useAccount({"me@pelloquin.com", phone, std::nullopt});
        auto screen = open<AccountController>();
        EXPECT_TRUE(automation::findByText("Pelloquin账号"));
        ASSERT_TRUE(screen->currentController());
        EXPECT_EQ(screen->currentController()->view()->superview(), screen->view());
        EXPECT_EQ(screen->details().phone, "");
    }
    auto screen = open<AccountController>();
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("account-old")));
    const auto accepted = automation::tapText("好的");
    ASSERT_TRUE(accepted) << accepted.message() << automation::describeScreen();
    automation::waitForIdle();
    // Accepting the invitation closes it and starts the wizard's e-mail step.
    EXPECT_TRUE(screen->isClosingPop());
    ASSERT_TRUE(std::dynamic_pointer_cast<SecEmailViewController>(navigation->topViewController()));
    const auto shown = screen->currentController();
    navigation->popViewControllerAnimated(false);
    // Each open asks once for details: the two opens in the loop and the third open make three,
    // and the return after the pop makes the fourth.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pointed.server().requests(devserver::kGetUserInfoPath).size() == 4; }));
    automation::waitForIdle();
    // After acceptance the same child stays, and no new invitation replaces it.
    EXPECT_EQ(screen->currentController(), shown) << "not again once accepted";

    // Opened by the wizard's success, it greets the new account.
    useAccount({"me@pelloquin.com", "13900000024", std::nullopt});
    // Built directly with from 1, as the wizard's success would leave it, rather than through
    // open, so its own greeting HUD can be read.
    auto greeted = std::make_shared<AccountController>(std::string("ZolTableViewController"));
    greeted->setFrom(1);
    const size_t readBeforeGreeting = repliesRead();
    navigation->pushViewController(greeted, false);
    // Its own details reply is read before the next screen counts replies.
    ASSERT_TRUE(runMainLoopUntil([&] { return repliesRead() > readBeforeGreeting; }));
    automation::waitForIdle();
    EXPECT_EQ(hudTextOf(*greeted), "建立账号成功");
    EXPECT_FALSE(greeted->currentController()) << "a phone: no invitation";

    // A reply without any phone invites too.
    pointed.server().reply(std::string(devserver::kGetUserInfoPath),
                           devserver::Reply::json(R"({"status":0,"email":"me@pelloquin.com"})"));
    auto missing = open<AccountController>();
    EXPECT_TRUE(missing->currentController());
    EXPECT_EQ(missing->details().phone, "");
}

TEST_F(AccountScreenTest, logging_out_to_the_welcome_screen_asks_the_delegate_for_it)
{
    // Each logout variant is called directly, without an alert. Each must clear the token, set
    // registerOk to 0, empty the shown e-mail, and ask the delegate for exactly one root change.
    struct Case {
        void (AccountControllerEx::*logout)();
        const char* call;
    } cases[] = {
        {&AccountControllerEx::logoutToRoot, "showLoginAsRoot"},
        {&AccountControllerEx::logoutToLogin, "showRealLoginAsRoot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Utility::setUD(account::kRegisterOkKey, 1);
        useAccount({"me@pelloquin.com", "13900000025", std::nullopt});
        auto screen = open();
        delegate->calls.clear();
        ((*screen).*c.logout)();
        EXPECT_FALSE(BrimolaToken::getFromSystem().value());
        EXPECT_EQ(Utility::getUD(account::kRegisterOkKey), ns::Value(0));
        EXPECT_EQ(screen->details().email, "");
        EXPECT_EQ(delegate->calls, std::vector<std::string>{c.call});
    }
}
