/*
 * Drives the three-step account-binding wizard (e-mail, phone, password) through UI automation
 * against the fixture's stub server, and checks the alerts, stored settings and form fields each
 * step produces. Each test pushes a step onto a navigation controller over an empty screen.
 * Helpers then type into the step's field, press its right bar button and pick rows from its
 * picker sheet. next() returns the message of the alert it dismissed, or nullopt when a new
 * controller was pushed, so failures and advances are read the same way. SetUp stores an account
 * holding only a token and makes that token current, so the final request must carry it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountControllerExInterface.h"
#include "account/AccountDefaults.h"
#include "account/SecEmailViewController.h"
#include "account/SecPasswordViewController.h"
#include "account/SecPhoneViewController.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Locale.h"
#include "framework/RoundSwitch.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "support/AccountTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;
using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// Token of the only account SetUp stores; the final request's "token" field and the updated
// account are both checked against it.
constexpr const char* kBareToken = "bare-token";
// md5("pass word")
constexpr const char* kPasswordDigest = "4a9fe5ec13eb5e8517b13e3a55041b73";

// The account screen the last step opens, standing in for the real one.
class AccountScreenStandIn : public ZolViewController, public AccountControllerExInterface {
    UI_CLASS(AccountScreenStandIn)

    void setFrom(int32_t value) override { from = value; }
    // Last value passed to setFrom; stays 0 unless the wizard calls it, and the finished-account
    // test expects 1.
    int32_t from = 0;
};

// Fixture shared by every wizard test: it opens steps, types, presses the next button, picks sheet
// rows and reads rows back.
class BindAccountWizardTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        // Runs first so the stub server, the account store and the clock the base fixture owns
        // exist before anything below uses them.
        AccountFixture::SetUp();
        // Loads the country list before any step opens; the phone step's area row and
        // countryDict() read from it.
        openCountryList();
        ui::ClassRegistry::registerClass<AccountScreenStandIn>("AccountControllerEx");
        // An account that has nothing but its token.
        accounts.addAccount(devserver::StoredAccount{kBareToken, "", std::nullopt, "", "",
                                                     std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt});
        // Makes the bare account's token the current one, so the wizard's modify request updates
        // that account.
        BrimolaToken::getFromSystem().setValueAndSave(std::string(kBareToken));
    }

    // Pushes without animation over an empty root screen, so whatever the step pushes next becomes
    // topViewController() and next() can see the stack grow.
    template <class Step> std::shared_ptr<Step> open(ui::Size screen = ui::Screen::kTallScreenSize)
    {
        auto step = ZolTableViewController::controllerInstance<Step>();
        navigation = show(std::make_shared<ZolViewController>(), screen);
        navigation->pushViewController(step, false);
        automation::waitForIdle();
        return step;
    }
    template <class Step> std::shared_ptr<Step> top()
    {
        // Yields null when the top controller is another type, so tests can ASSERT on the result
        // before using it.
        return std::dynamic_pointer_cast<Step>(navigation->topViewController());
    }
    void type(SecRegisterViewController& step, std::string_view text)
    {
        ASSERT_TRUE(automation::tap(step.textField()));
        // Clears the field first, so text left by an earlier case is replaced rather than
        // appended; an empty `text` leaves the field empty.
        step.textField()->setText(std::string());
        if (!text.empty()) {
            ASSERT_TRUE(automation::typeText(text));
        }
        // Closes the keyboard so the next tap or layout check is not made against a shifted view.
        step.dismissAllKeyboards();
        automation::waitForIdle();
    }
    // Taps the step's button; answers the alert it ends in, or none once the server answered.
    std::optional<std::string> next(SecRegisterViewController& step)
    {
        // Both counts are taken before the tap, so only an alert or a push caused by this press
        // ends the wait.
        const size_t alerts = automation::shownAlerts().size();
        const auto before = navigation->viewControllers().size();
        EXPECT_TRUE(automation::tap(step.navigationItem()->rightBarButtonItems().back()->view()));
        EXPECT_TRUE(runMainLoopUntil([&] {
            return automation::shownAlerts().size() > alerts ||
                   navigation->viewControllers().size() > before;
        }));
        automation::waitForIdle();
        // No new alert means the wait ended because a controller was pushed, i.e. the step
        // accepted its input.
        if (automation::shownAlerts().size() == alerts)
            return std::nullopt;
        std::string message = automation::shownAlerts().back().message;
        // Dismisses with the first button so the next case starts with no alert on screen.
        EXPECT_TRUE(automation::chooseAlertButton(0));
        return message;
    }
    // Opens the row's sheet, turns it to `row` and taps OK.
    void pick(SecRegisterViewController& step, int tableRow, int row)
    {
        // Selecting the table row is what opens the sheet; the sheet is asserted before its picker
        // and OK button are used.
        ASSERT_TRUE(automation::selectRow(step.tv(), ui::IndexPath::forRow(tableRow, 0)));
        automation::waitForIdle();
        ASSERT_TRUE(step.currentPickerController());
        ASSERT_TRUE(automation::pickRow(step.picker(), row));
        ASSERT_TRUE(automation::tap(step.currentPickerController()->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }
    std::string rowText(SecRegisterViewController& step, int row)
    {
        auto cell = step.tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        // Returns a marker string for a missing cell, so the comparison fails with a readable
        // value instead of dereferencing null.
        return cell ? cell->textLabel()->text() : "no cell";
    }

    std::shared_ptr<ZolNavigationController> navigation;
};

} // namespace

TEST_F(BindAccountWizardTest, three_steps_keep_their_values_and_send_exactly_them)
{
    // A Chinese locale makes the phone step start on China (+86), which the area-row check below
    // expects.
    ns::Locale::ScopedCurrent china(ns::Locale("zh_CN"));
    // Values other screens left: the wizard sends its own.
    Utility::setUD(account::kNewEmailKey, "old@pelloquin.com");
    Utility::setUD(account::kNewPhoneKey, "13000000000");
    account::storeNewPassword("old password");

    auto email = open<SecEmailViewController>();
    EXPECT_TRUE(automation::findByText("建立账户 1/3"));
    EXPECT_TRUE(email->helpImage()->superview()) << "no hint chosen yet";
    // One case per typed address: an optional canned reply for the e-mail check, then the alert
    // expected. Every case keeps the wizard on the e-mail step.
    struct Case {
        const char* typed;
        std::optional<devserver::Reply> reply;
        const char* alert;
    } emailCases[] = {
        {"", std::nullopt, "请输入邮箱"},
        {" bind@pelloquin.com", std::nullopt, "请输入正确的邮箱"},
        {"demo@pelloquin.com", std::nullopt, "邮箱重复，请重新输入"},
        {"bind@pelloquin.com", devserver::Reply::text("Yes"), "邮箱重复，请重新输入"},
    };
    for (const Case& c : emailCases) {
        SCOPED_TRACE(c.typed);
        if (c.reply)
            pointed.server().reply(std::string(devserver::kCheckEmailPath), *c.reply);
        type(*email, c.typed);
        EXPECT_EQ(next(*email), c.alert);
        EXPECT_EQ(top<SecEmailViewController>(), email);
    }
    // Only the last two cases reached the server. The empty address and the one with a leading
    // space are refused locally, before any check is sent.
    EXPECT_EQ(pointed.server().requests(devserver::kCheckEmailPath).size(), 2u);
    // With this lowercase reply the same address that was refused above now passes, while the
    // "Yes" reply still counted as taken.
    pointed.server().reply(std::string(devserver::kCheckEmailPath), devserver::Reply::text("yes"));
    // Picker row 3 of the hint sheet on table row 1; once a hint is chosen the help image leaves
    // its superview.
    pick(*email, 1, 3);
    EXPECT_EQ(rowText(*email, 1), "与QQ邮箱相同");
    EXPECT_FALSE(email->helpImage()->superview());
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("bind-1")));
    EXPECT_EQ(next(*email), std::nullopt);
    // Passing the step saves the address and the chosen hint; the older address set above is not
    // the one kept.
    EXPECT_EQ(EmailSave::getFromSystem().value(), "bind@pelloquin.com");
    EXPECT_EQ(Utility::getUD(account::kEmailTipsKey), ns::Value("与QQ邮箱相同"));

    auto phone = top<SecPhoneViewController>();
    ASSERT_TRUE(phone);
    EXPECT_TRUE(automation::findByText("建立账户 2/3"));
    EXPECT_EQ(rowText(*phone, 0), "区号   中国     +86");
    // An empty number is refused locally, before the country is changed.
    EXPECT_EQ(next(*phone), "请输入手机");
    // Looks the index up in the loaded list rather than hard-coding it; asserted because the list
    // may not contain the code.
    const auto gb = phone->countryDict().indexOf("GB");
    ASSERT_TRUE(gb);
    ASSERT_TRUE(automation::selectRow(phone->tv(), ui::IndexPath::forRow(0, 0)));
    automation::waitForIdle();
    // The sheet opens on the current country, CN under this locale.
    EXPECT_EQ(phone->picker()->selectedRowInComponent(0), *phone->countryDict().indexOf("CN"));
    ASSERT_TRUE(automation::pickRow(phone->picker(), *gb));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("bind-2-country")));
    ASSERT_TRUE(automation::tap(phone->currentPickerController()->toolbar()->okItem()->button()));
    automation::waitForIdle();
    EXPECT_EQ(phone->selectedCountryCode(), "GB");
    // Padded with spaces: the saved and sent number below is trimmed to "13900000011".
    type(*phone, " 13900000011 ");
    EXPECT_EQ(next(*phone), std::nullopt);
    EXPECT_EQ(PhoneSave::getFromSystem().value(), "13900000011");
    EXPECT_EQ(Utility::getUD(account::kUserLocalKey), ns::Value("GB"));
    // Choosing GB stores its region code and its telephone code (44) together.
    EXPECT_EQ(Utility::getUD(account::kAreaCodeKey), ns::Value("44"));
    EXPECT_EQ(lastRequest(pointed.server(), devserver::kCheckPhonePath).formField("phone"),
              "13900000011");

    auto password = top<SecPasswordViewController>();
    ASSERT_TRUE(password);
    EXPECT_TRUE(automation::findByText("建立账户 3/3"));
    // The password step's first header is 68 points high.
    EXPECT_EQ(password->heightForHeaderInSection(*password->tv(), 0), 68);
    EXPECT_EQ(next(*password), "请输入密码");
    type(*password, "   ");
    EXPECT_EQ(next(*password), "请输入密码") << "white space only is no password";
    // This step's sheet leaves the phone step's country as chosen.
    pick(*password, 1, 0);
    EXPECT_EQ(phone->selectedCountryCode(), "GB");
    EXPECT_EQ(email->selectedTips(), "与QQ邮箱相同");
    type(*password, "pass word");
    // A single tap on the switch turns secure entry on.
    ASSERT_TRUE(automation::tap(password->pwdSwitch()));
    automation::waitForIdle();
    EXPECT_TRUE(password->textField()->isSecureTextEntry());
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("bind-3")));

    // Refused first: nothing is marked registered.
    pointed.server().reply(std::string(devserver::kModifyUserInfoPath),
                           devserver::Reply::json(R"({"status":20001})"));
    // A status of 20001 ends in the network-failure alert. The register-ok flag stays unset, yet
    // the password digest has already been saved.
    EXPECT_EQ(next(*password), "网络联结失败，请稍后重试");
    EXPECT_TRUE(Utility::getUD(account::kRegisterOkKey).isAbsent());
    EXPECT_EQ(PasswordSave::getFromSystem().value(), kPasswordDigest);
    // The request carries the values typed in this wizard, not the older ones stored before it
    // opened, plus the current token.
    const auto sent = lastRequest(pointed.server(), devserver::kModifyUserInfoPath);
    EXPECT_EQ(sent.formField("email"), "bind@pelloquin.com");
    EXPECT_EQ(sent.formField("phone"), "13900000011");
    EXPECT_EQ(sent.formField("password"), kPasswordDigest);
    EXPECT_EQ(sent.formField("user_local"), "GB");
    EXPECT_EQ(sent.formField("area_code"), "44");
    EXPECT_EQ(sent.formField("email_tips"), "与QQ邮箱相同");
    // Row 0 of the password step's hint sheet, chosen above, supplies this tip.
    EXPECT_EQ(sent.formField("password_tips"), "与Gmail相同");
    EXPECT_EQ(sent.formField("token"), kBareToken);
}

TEST_F(BindAccountWizardTest, the_finished_account_opens_the_account_screen)
{
    // The earlier steps' results are stored directly, so this test opens only the last step.
    EmailSave::getFromSystem().setValueAndSave(std::string("done@pelloquin.com"));
    PhoneSave::getFromSystem().setValueAndSave(std::string("13900000012"));
    auto password = open<SecPasswordViewController>();
    type(*password, "pass word");
    // With the default server reply the step advances, so no alert is returned.
    EXPECT_EQ(next(*password), std::nullopt);
    auto account = top<AccountScreenStandIn>();
    ASSERT_TRUE(account) << "opened by class name";
    // The password step passes 1 to setFrom on the screen it opens.
    EXPECT_EQ(account->from, 1);
    EXPECT_EQ(Utility::getUD(account::kRegisterOkKey), ns::Value(1));
    // The bare account from SetUp now holds the e-mail, phone and password digest sent.
    const auto stored = accounts.account(kBareToken);
    EXPECT_EQ(stored->email, "done@pelloquin.com");
    EXPECT_EQ(stored->phone, "13900000012");
    EXPECT_EQ(stored->password, kPasswordDigest);
    // Exactly one event is logged on the successful path.
    EXPECT_EQ(events, std::vector<std::string>{"GSPasswordNext"});
}

TEST_F(BindAccountWizardTest, the_phone_step_asks_for_an_area_only_without_any_code)
{
    // en_ZZ has a region the country list lacks; "en" has no region at all. Both show "---" in the
    // area row, but only "en" is refused with an alert.
    struct Case {
        const char* locale;
        const char* areaRow;
        std::optional<std::string> alert;
    } cases[] = {{"en_ZZ", "---", std::nullopt}, {"en", "---", "请选择区号"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ns::Locale::ScopedCurrent locale{ns::Locale(c.locale)};
        // Stored as CN first, so an absent value after the en_ZZ case shows the step removed it.
        Utility::setUD(account::kUserLocalKey, "CN");
        auto phone = open<SecPhoneViewController>();
        EXPECT_EQ(rowText(*phone, 0), c.areaRow);
        ASSERT_TRUE(automation::selectRow(phone->tv(), ui::IndexPath::forRow(0, 0)));
        automation::waitForIdle();
        // Nothing matches the locale, so the sheet opens on row 0; cancel then leaves the area
        // unset.
        EXPECT_EQ(phone->picker()->selectedRowInComponent(0), 0) << "nothing preselected";
        ASSERT_TRUE(
            automation::tap(phone->currentPickerController()->toolbar()->cancelItem()->button()));
        automation::waitForIdle();
        type(*phone, "13900000013");
        EXPECT_EQ(next(*phone), c.alert);
        // The number is saved even when the area check then stops the step.
        EXPECT_EQ(PhoneSave::getFromSystem().value(), "13900000013") << "kept before the area";
        if (!c.alert) {
            EXPECT_TRUE(Utility::getUD(account::kUserLocalKey).isAbsent());
            EXPECT_TRUE(Utility::getUD(account::kAreaCodeKey).isAbsent());
            EXPECT_TRUE(top<SecPasswordViewController>()) << "the check still ran";
        }
    }
}

// Checks the phone step's lift above the keyboard on a 320×480 screen, then the message shown when
// the phone check fails.
TEST_F(BindAccountWizardTest, the_phone_step_rises_above_the_keyboard_and_comes_back)
{
    // On a small screen the Chinese keys (252 points) would cover the number's row.
    ui::Keyboard::shared().setKeysHeight(252);
    auto phone = open<SecPhoneViewController>(ui::Size{320, 480});
    const auto& table = phone->tv();
    // Before editing, the table sits at the top of the view.
    EXPECT_EQ(rz::top(*table), 0);
    ASSERT_TRUE(automation::tap(phone->textField()));
    automation::waitForIdle();
    ASSERT_GT(phone->offset(), 0);
    // The table moves up by exactly the step's offset.
    EXPECT_EQ(rz::top(*table), -phone->offset());
    const ui::Rect field =
        phone->view()->convertRectFromView(phone->textField()->bounds(), phone->textField().get());
    // Keyboard top is taken as the view height, minus the keyboard frame height, minus 44.
    const double keyboardTop =
        Utility::viewHeight() - ui::Keyboard::shared().frame().size.height - 44;
    // The field's bottom edge must stay at least 19 points above that keyboard top.
    EXPECT_LE(field.origin.y + field.size.height, keyboardTop - 19) << "the field clears the keys";

    // A second frame report while shown does not lift it again.
    ui::Keyboard::shared().setKeysHeight(216);
    automation::waitForIdle();
    EXPECT_EQ(rz::top(*table), -phone->offset());
    phone->dismissAllKeyboards();
    automation::waitForIdle();
    EXPECT_EQ(rz::top(*table), 0);

    // Without a network the check says so on the step.
    type(*phone, "13900000014");
    // A 500 with an empty body stands for a failed network.
    pointed.server().reply(std::string(devserver::kCheckPhonePath),
                           devserver::Reply::text("", 500));
    ASSERT_TRUE(automation::tap(phone->navigationItem()->rightBarButtonItems().back()->view()));
    // Waits for the HUD on the step to show any text, then checks that text.
    ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*phone) != ""; }));
    EXPECT_EQ(hudTextOf(*phone), "网络出错、联网失败，无法提交数据");
}
