/*
 * Drives the two create-account forms through UI automation against the fixture's stub server: the
 * three-section CreateAccoutController and the one-section CreateAccoutController2 built by class
 * name. Each test presents a fresh form over a plain screen. Helpers type each field and close the
 * keyboard with its done key, press the right bar button, and wait for an alert or a HUD message.
 * Tests check that input is checked locally in a fixed order, that the e-mail check runs before
 * the phone check, and which fields the add-user request carries. They also check the uploads that
 * follow creation, and that the registered screen stays up 3.5 seconds before the form closes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountNotifications.h"
#include "account/CreateAccoutController.h"
#include "account/CreateAccoutController2.h"
#include "account/DLoginTableView.h"
#include "account/FakeLoginController.h"
#include "core/MenstruationObject.h"
#include "core/OneValueSettings.h"
#include "foundation/Locale.h"
#include "framework/ProgressHUD.h"
#include "framework/RoundSwitch.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "support/AccountTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;
using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// Neither value is taken on the stub server, unlike the demo address and 13800138000 used in the
// taken-value cases.
constexpr const char* kFreeEmail = "new@pelloquin.com";
constexpr const char* kFreePhone = "13900000003";
// md5("secret 1")
constexpr const char* kSecretDigest = "1e6397c01ca9e1da276dc0bc4973e61a";

class CreateAccountTest : public accounttest::AccountFixture {
protected:
    // Loads the country list so each form's area row and countryDict() have data.
    void SetUp() override
    {
        AccountFixture::SetUp();
        openCountryList();
    }

    // The form presented over a plain screen, as the home screen presents its forms.
    template <class Form> std::shared_ptr<Form> open()
    {
        // A new form for every call, so each case starts with empty fields and no chosen hint or
        // country.
        auto form = std::make_shared<Form>();
        present(form);
        return form;
    }

    // Unlike the wizard helper this does not clear the field first; each form is new, so the field
    // is already empty.
    void type(const std::shared_ptr<ui::TextField>& field, std::string_view text)
    {
        ASSERT_TRUE(field);
        const auto tapped = automation::tap(field);
        // On failure, prints why the tap did not land.
        ASSERT_TRUE(tapped) << tapped.message();
        if (!text.empty()) {
            ASSERT_TRUE(automation::typeText(text));
        }
        // The keyboard's OK, as a person taps it before the next row: the table scrolls back.
        ASSERT_TRUE(automation::tapText("完成，收起键盘"));
        automation::waitForIdle();
    }
    // Fills in table order: e-mail, phone, password; each field is closed before the next is
    // tapped.
    void fill(CreateAccoutController& form, std::string_view email, std::string_view phone,
              std::string_view password)
    {
        type(form.emailField(), email);
        type(form.phoneTextfield(), phone);
        type(form.passwordTextField(), password);
    }
    void submit(CreateAccoutController& form)
    {
        ASSERT_TRUE(automation::tap(form.navigationItem()->rightBarButtonItem()->view()));
    }
    // Submits and waits for the alert it ends in.
    ui::AlertWindow::Record submitUntilAlert(CreateAccoutController& form)
    {
        // Counted before submitting, so an alert already on screen cannot end the wait.
        const size_t before = automation::shownAlerts().size();
        submit(form);
        EXPECT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > before; }));
        automation::waitForIdle();
        // Returns an empty record when no alert exists, so a missing alert fails the message
        // comparison instead of reading past an empty list.
        return automation::shownAlerts().empty() ? ui::AlertWindow::Record{}
                                                 : automation::shownAlerts().back();
    }
    // Taps the row, turns the sheet's picker to `row` (none: as it opened) and taps OK.
    void pick(CreateAccoutController& form, ui::IndexPath path, std::optional<int> row)
    {
        // tv() is cast to ui::TableView because selectRow takes that type.
        ASSERT_TRUE(
            automation::selectRow(std::static_pointer_cast<ui::TableView>(form.tv()), path));
        automation::waitForIdle();
        const auto sheet = form.currentController();
        ASSERT_TRUE(sheet);
        // With no row, OK confirms whatever row the sheet opened on.
        if (row) {
            ASSERT_TRUE(automation::pickRow(form.picker(), *row));
        }
        ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }
    std::string rowText(CreateAccoutController& form, ui::IndexPath path)
    {
        auto cell = form.tv()->cellForRowAtIndexPath(path);
        return cell ? cell->textLabel()->text() : "no cell";
    }
    // Counts requests to `path` logged since the server log was last cleared.
    size_t sent(std::string_view path) { return pointed.server().requests(path).size(); }
    // Each field scrolls the table to its offset while edited, and back to 0 once the keyboard
    // goes.
    void
    expectEditingOffsets(CreateAccoutController& form,
                         std::vector<std::pair<std::shared_ptr<ui::TextField>, double>> offsets)
    {
        // Fields are checked in the order listed. For each one: tap, check the table's y offset,
        // close the keyboard, then check that the offset is back to 0.
        for (const auto& [field, offset] : offsets) {
            const auto tapped = automation::tap(field);
            ASSERT_TRUE(tapped) << tapped.message();
            automation::waitForIdle();
            EXPECT_EQ(form.tv()->contentOffset().y, offset);
            form.dismissAllKeyboards();
            automation::waitForIdle();
            EXPECT_EQ(form.tv()->contentOffset().y, 0);
        }
    }
};

// Persists a default menstruation record. Tests that reach creation call it first; the success
// test then sees a cycle upload carrying the new token.
void storeDefaultRecord()
{
    MenstruationObject::menstruationObjectWithDefaultValue()->persistence();
}

} // namespace

// Checks run in a fixed order: e-mail present, phone present, password present (spaces alone count
// as empty), then e-mail format. A trailing space or a domain with no dot fails the format check.
TEST_F(CreateAccountTest, the_input_is_checked_in_order_before_anything_is_sent)
{
    struct Case {
        const char* email;
        const char* phone;
        const char* password;
        const char* alert;
    } cases[] = {
        {"", "", "", "请填写邮箱"},
        {kFreeEmail, "", "", "请填写手机号"},
        {kFreeEmail, kFreePhone, "", "请填写密码"},
        {kFreeEmail, kFreePhone, "   ", "请填写密码"},
        {"new@pelloquin.com ", kFreePhone, "secret", "请输入正确的邮箱"},
        {"new@pelloquin", kFreePhone, "secret", "请输入正确的邮箱"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        // A new form per case, so fields from the previous case do not carry over.
        auto form = open<CreateAccoutController>();
        fill(*form, c.email, c.phone, c.password);
        const auto alert = submitUntilAlert(*form);
        EXPECT_EQ(alert.message, c.alert);
        // Each of these alerts has no title.
        EXPECT_EQ(alert.title, "");
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    }
    // No case got past the local checks, so neither server check was sent.
    EXPECT_EQ(sent(devserver::kCheckEmailPath), 0u);
    EXPECT_EQ(sent(devserver::kCheckPhonePath), 0u);
}

TEST_F(CreateAccountTest, a_taken_email_or_phone_is_told_after_both_checks)
{
    // Counts each post of the login notification, so the test can tell which alert answers asked
    // for the login screen.
    ns::testing::NotificationSpy login(account::kCreateAccountLoginNotification);
    // Each case holds the alert message, its first button's title, and the button the test taps.
    // Only the last case taps the login button.
    struct Case {
        const char* email;
        const char* phone;
        const char* message;
        const char* cancel;
        const char* answer;
    } cases[] = {
        {"demo@pelloquin.com", "13800138000", "您的手机和邮箱已经注册过了", "重新输入手机和邮箱",
         "重新输入手机和邮箱"},
        {"demo@pelloquin.com", kFreePhone, "您的邮箱已经注册过了", "重新输入邮箱", "重新输入邮箱"},
        {kFreeEmail, "13800138000", "您的手机已经注册过了", "重新输入手机", "老用户登录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared per case, so the list of paths below holds only this submission's requests.
        pointed.server().clearLog();
        auto form = open<CreateAccoutController>();
        fill(*form, c.email, c.phone, "secret");
        const auto alert = submitUntilAlert(*form);
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.buttonTitles, (std::vector<std::string>{c.cancel, "老用户登录"}));
        // The spinner is removed before the alert shows.
        EXPECT_EQ(hudTextOf(*form), "") << "the spinner went";
        // Both checks went, the phone's after the e-mail's; nothing was created.
        std::vector<std::string> paths;
        for (const auto& request : pointed.server().requests())
            paths.push_back(request.path);
        EXPECT_EQ(paths, (std::vector<std::string>{std::string(devserver::kCheckEmailPath),
                                                   std::string(devserver::kCheckPhonePath)}));
        EXPECT_EQ(lastRequest(pointed.server(), devserver::kCheckEmailPath).formField("email"),
                  c.email);
        ASSERT_TRUE(automation::chooseAlertButton(c.answer));
        automation::waitForIdle();
    }
    EXPECT_EQ(login.count(), 1) << "only \"老用户登录\" asks for the welcome screen";
    EXPECT_EQ(sent(devserver::kAddUserPath), 0u);

    // A failed e-mail check stops there: no phone check follows.
    pointed.server().clearLog();
    // The e-mail check fails with a 500 and an empty body.
    pointed.server().reply(std::string(devserver::kCheckEmailPath),
                           devserver::Reply::text("", 500));
    auto form = open<CreateAccoutController>();
    fill(*form, kFreeEmail, kFreePhone, "secret");
    submit(*form);
    // Waits until the HUD no longer shows the registering text, which means the failure message
    // has replaced it.
    ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*form) != "正在注册"; }));
    EXPECT_EQ(hudTextOf(*form), "网络出错、联网失败，无法提交数据");
    EXPECT_EQ(sent(devserver::kCheckPhonePath), 0u);
}

TEST_F(CreateAccountTest, a_new_account_is_created_uploaded_and_shown_until_the_form_closes)
{
    // The Chinese locale gives the area row China (+86) and the sent values "CN" and "86".
    ns::Locale::ScopedCurrent china(ns::Locale("zh_CN"));
    storeDefaultRecord();
    RegisterLeadDateSave lead = RegisterLeadDateSave::getFromSystem();
    // A lead date is stored now; the end of the test checks it is cleared once the form closes.
    lead.setValue(ns::Date::now());
    lead.saveToSystem();

    auto form = open<CreateAccoutController>();
    const auto& table = form->tv();
    // Three sections; the area row is the first row of section 2.
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(rowText(*form, ui::IndexPath::forRow(1, 0)), "请选择提示，帮助记住邮箱");
    EXPECT_EQ(rowText(*form, ui::IndexPath::forRow(0, 2)), "区号   中国     +86");
    // The phone is padded with spaces; the request below must carry it trimmed.
    fill(*form, kFreeEmail, " 13900000003 ", "secret 1");

    // A hint picked, then "无": the hint picked before stays.
    pick(*form, ui::IndexPath::forRow(1, 0), 3);
    pick(*form, ui::IndexPath::forRow(1, 0), std::nullopt);
    EXPECT_EQ(rowText(*form, ui::IndexPath::forRow(1, 0)), "与QQ邮箱相同");
    EXPECT_EQ(form->emailField()->text(), kFreeEmail) << "the rows keep what was typed";

    // The table makes room for the keyboard of each field.
    expectEditingOffsets(*form, {{form->emailField(), -10.0},
                                 {form->passwordTextField(), 15.0},
                                 {form->phoneTextfield(), 170.0}});

    // The switch hides the password, which shows at first.
    EXPECT_FALSE(form->passwordTextField()->isSecureTextEntry());
    ASSERT_TRUE(automation::tap(form->pwdSwitch()));
    automation::waitForIdle();
    EXPECT_TRUE(form->passwordTextField()->isSecureTextEntry());
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("create-account-base")));

    submit(*form);
    // The registering spinner appears as soon as the button is pressed, before any reply.
    EXPECT_EQ(hudTextOf(*form), "正在注册");
    // Success ends with a FakeLoginController pushed on the form's navigation controller.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::dynamic_pointer_cast<FakeLoginController>(
                   form->navigationController()->topViewController()) != nullptr;
    }));
    const auto sentUser = lastRequest(pointed.server(), devserver::kAddUserPath);
    EXPECT_EQ(sentUser.formField("email"), kFreeEmail);
    EXPECT_EQ(sentUser.formField("phone"), kFreePhone) << "trimmed";
    // No password hint was picked, so that tip goes empty, while the e-mail tip picked above is
    // sent.
    EXPECT_EQ(sentUser.formField("password"), kSecretDigest);
    EXPECT_EQ(sentUser.formField("email_tips"), "与QQ邮箱相同");
    EXPECT_EQ(sentUser.formField("password_tips"), "");
    EXPECT_EQ(sentUser.formField("user_local"), "CN");
    EXPECT_EQ(sentUser.formField("area_code"), "86");
    EXPECT_EQ(lastRequest(pointed.server(), devserver::kCheckPhonePath).formField("phone"),
              kFreePhone);

    // The new token asked for the device id, then the cycle and the preferences went with it.
    const auto token = BrimolaToken::getFromSystem().value();
    ASSERT_TRUE(token);
    EXPECT_TRUE(accounts.account(*token));
    // One device-id request followed creation, and its answer was stored.
    EXPECT_EQ(sent(devserver::kGetDeviceIdPath), 1u);
    EXPECT_TRUE(DeviceServerId::getFromSystem().value());
    EXPECT_EQ(lastRequest(pointed.server(), devserver::kUploadNewCyclePath).formField("token"),
              *token);
    // The preference upload comes last; after it the form's HUD is empty.
    ASSERT_TRUE(runMainLoopUntil([&] { return sent(devserver::kUploadPreferencePath) > 0; }));
    EXPECT_EQ(hudTextOf(*form), "");

    auto registered = std::dynamic_pointer_cast<FakeLoginController>(
        form->navigationController()->topViewController());
    automation::waitForIdle();
    EXPECT_TRUE(automation::findByText("注册成功"));
    // The registered screen is filled with the new e-mail and the typed password, shown as secure
    // text.
    EXPECT_EQ(registered->loginView()->account(), kFreeEmail);
    EXPECT_EQ(registered->loginView()->password(), "secret 1");
    EXPECT_TRUE(registered->loginView()->passwordField()->isSecureTextEntry());
    // The header's first line reads whole below the navigation bar.
    const auto header =
        registered->loginView()->viewForHeaderInSection(*registered->loginView(), 0);
    ASSERT_TRUE(header && !header->subviews().empty());
    const auto& label = header->subviews().front();
    // The label sits 10 points from the header's top, and the header is 20 points taller than the
    // label, so there are 10 points above and below.
    EXPECT_EQ(label->frame().origin.y, 10);
    EXPECT_EQ(rz::height(*header), rz::height(*label) + 20);
    const auto bar = registered->navigationController()->navigationBar();
    // Both rectangles are converted to window coordinates, so the label's top is compared with the
    // bar's bottom edge.
    EXPECT_GE(label->convertRect(label->bounds(), nullptr).origin.y,
              bar->convertRect(bar->bounds(), nullptr).origin.y + rz::height(*bar));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("registered")));

    // The screen that presented the form's navigation controller; it still has a presented
    // controller until the form closes.
    auto presenter = form->navigationController()->presentingViewController();
    ASSERT_TRUE(presenter);
    // At 3.4 s the form is still up; at 3.6 s it is gone, and the lead date is cleared.
    clock.advance(3.4);
    automation::waitForIdle();
    EXPECT_TRUE(presenter->presentedViewController()) << "shown for 3.5 s";
    clock.advance(0.2);
    automation::waitForIdle();
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_TRUE(RegisterLeadDateSave::getFromSystem().value().isAbsent());
}

TEST_F(CreateAccountTest, a_refused_or_failed_creation_keeps_the_form)
{
    storeDefaultRecord();
    // Three outcomes: a "duplicate" status gives an alert and clears the HUD; status 0 with a
    // token gives a failure HUD; a 502 gives the network HUD.
    struct Case {
        devserver::Reply reply;
        const char* alert;
        const char* hud;
    } cases[] = {
        {devserver::Reply::json(R"({"status":"duplicate"})"), "手机号或邮箱已经被占用，请重新输入",
         ""},
        {devserver::Reply::json(R"({"status":0,"token":"t"})"), nullptr,
         "注册失败，请检查网络设置"},
        {devserver::Reply::text("", 502), nullptr, "网络出错、联网失败，无法提交数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hud);
        pointed.server().reply(std::string(devserver::kAddUserPath), c.reply);
        auto form = open<CreateAccoutController>();
        fill(*form, kFreeEmail, kFreePhone, "secret");
        if (c.alert) {
            EXPECT_EQ(submitUntilAlert(*form).message, c.alert);
            EXPECT_EQ(hudTextOf(*form), "");
            ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        } else {
            submit(*form);
            ASSERT_TRUE(runMainLoopUntil([&] { return hudTextOf(*form) == c.hud; }));
        }
        // In every case the form stays on top and keeps what was typed.
        EXPECT_EQ(form->navigationController()->topViewController(), form);
        EXPECT_EQ(form->emailField()->text(), kFreeEmail);
    }
    // No case stores a token or asks for a device id.
    EXPECT_FALSE(BrimolaToken::getFromSystem().value());
    EXPECT_EQ(sent(devserver::kGetDeviceIdPath), 0u);
}

TEST_F(CreateAccountTest, a_failed_device_id_request_is_told_for_2_seconds)
{
    storeDefaultRecord();
    // Creation succeeds, but the device-id request that follows fails with a 502.
    pointed.server().reply(std::string(devserver::kGetDeviceIdPath),
                           devserver::Reply::text("", 502));
    auto form = open<CreateAccoutController>();
    fill(*form, kFreeEmail, kFreePhone, "secret");
    submit(*form);
    ASSERT_TRUE(runMainLoopUntil([&] { return sent(devserver::kGetDeviceIdPath) == 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return ProgressHUD::HUDForView(*form->view()) != nullptr; }))
        << "the error's description on the form";
    auto message = ProgressHUD::HUDForView(*form->view());
    // Only requires some text, because the message shown comes from the error's description.
    EXPECT_NE(message->detailsLabelText() + message->labelText(), "");
    EXPECT_TRUE(automation::isShown(*message)) << "not hidden by the spinner's end";
    // The spinner was on the navigation controller's view and is gone; the message is on the
    // form's own view.
    EXPECT_FALSE(ProgressHUD::HUDForView(*form->navigationController()->view()))
        << "the spinner went";
    // Shown at 1.9 s and removed by 2.1 s. The form stays on top afterwards.
    clock.advance(1.9);
    automation::waitForIdle();
    EXPECT_TRUE(automation::isShown(*message));
    clock.advance(0.2);
    automation::waitForIdle();
    EXPECT_FALSE(message->superview());
    EXPECT_EQ(form->navigationController()->topViewController(), form);
}

TEST_F(CreateAccountTest, the_short_form_has_four_rows_under_its_warning_and_sends_no_hints)
{
    // A region the country list lacks: no area, and no telephone code sent.
    ns::Locale::ScopedCurrent nowhere(ns::Locale("en_ZZ"));
    storeDefaultRecord();
    // Registers the form classes by name so ClassRegistry::make can build
    // "CreateAccoutController2".
    account::registerClassesByName();
    auto made = ui::ClassRegistry::make<ui::ViewController>("CreateAccoutController2");
    auto form = std::dynamic_pointer_cast<CreateAccoutController2>(made);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nibName(), std::optional<std::string>("RegisterStepController"));
    present(form);

    const auto& table = form->tv();
    // One section of four rows, under a header holding the warning text.
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    const auto header = form->viewForHeaderInSection(*table, 0);
    ASSERT_TRUE(header);
    const auto& label = header->subviews().front();
    EXPECT_EQ(automation::textOf(*label),
              "您的月经数据只能保存一天。请花1分钟时间建立账号，永久保存月经数据");
    EXPECT_EQ(rz::left(*label), 20);
    // The header is 20 points taller than its label, whose left edge is at 20.
    EXPECT_EQ(rz::height(*header), rz::height(*label) + 20);
    // The height reported for the header equals the laid-out header view.
    EXPECT_EQ(form->heightForHeaderInSection(*table, 0), rz::height(*header));
    EXPECT_EQ(rowText(*form, ui::IndexPath::forRow(2, 0)), "---");

    // The country sheet lies over the form and opens on its first row for an unknown region.
    ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(table),
                                      ui::IndexPath::forRow(2, 0)));
    automation::waitForIdle();
    ASSERT_TRUE(form->currentController());
    // The sheet's view is added to the form's own view rather than presented.
    EXPECT_EQ(form->currentController()->view()->superview(), form->view());
    EXPECT_EQ(form->picker()->selectedRowInComponent(0), 0);
    // The picker has one row per code in the country list.
    EXPECT_EQ(form->picker()->numberOfRowsInComponent(0),
              static_cast<int>(form->countryDict().codes().size()));
    ASSERT_TRUE(automation::tap(form->currentController()->toolbar()->cancelItem()->button()));
    automation::waitForIdle();
    // Cancel removes the sheet and leaves the area row at "---".
    EXPECT_FALSE(form->currentController()->view()->superview()) << "cancel takes the sheet away";
    EXPECT_EQ(rowText(*form, ui::IndexPath::forRow(2, 0)), "---");

    // This form's editing offsets: 130 for phone, 30 for password, 0 for e-mail.
    expectEditingOffsets(*form, {{form->phoneTextfield(), 130.0},
                                 {form->passwordTextField(), 30.0},
                                 {form->emailField(), 0.0}});
    fill(*form, kFreeEmail, kFreePhone, "secret");
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("create-account")));

    submit(*form);
    ASSERT_TRUE(runMainLoopUntil([&] { return sent(devserver::kAddUserPath) > 0; }));
    const auto sentUser = lastRequest(pointed.server(), devserver::kAddUserPath);
    EXPECT_EQ(sentUser.formField("email_tips"), "");
    EXPECT_EQ(sentUser.formField("password_tips"), "");
    // The locale's region is sent as is, and with no matching country no area_code field is sent
    // at all.
    EXPECT_EQ(sentUser.formField("user_local"), "ZZ");
    EXPECT_FALSE(sentUser.formField("area_code"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::dynamic_pointer_cast<FakeLoginController>(
                   form->navigationController()->topViewController()) != nullptr;
    }));

    // Picking a country names it in the area row.
    auto other = std::make_shared<CreateAccoutController2>();
    present(other);
    const auto gb = other->countryDict().indexOf("GB");
    ASSERT_TRUE(gb);
    pick(*other, ui::IndexPath::forRow(2, 0), *gb);
    EXPECT_EQ(other->selectedCountryCode(), "GB");
    EXPECT_EQ(rowText(*other, ui::IndexPath::forRow(2, 0)),
              other->countryDict().areaRowText(std::string("GB")));
    // The row shows the text countryDict() builds for GB, which includes its code +44.
    EXPECT_NE(rowText(*other, ui::IndexPath::forRow(2, 0)).find("+44"), std::string::npos);
}
