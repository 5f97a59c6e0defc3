/*
 * Checks the small registration panel that the home screen shows in a pop-up, in both its types:
 * the fill-in type that asks only for an email, and type 0 that creates an account with passwords.
 * The fixture's open() builds a panel of the given type and puts its view over a plain screen, and
 * holds() tests whether a part is a direct subview. Layout is checked by size and position for two
 * screen widths. A second test submits addresses against the fake server and follows each reply to
 * an alert, a silent finish or a stored address, using the log to know when a silent reply has
 * been handled.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AccountDefaults.h"
#include "account/TinyRegController.h"
#include "core/Utility.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolViewController.h"
#include "support/AccountTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// Counts successful submits through the panel's success callback.
class TinyRegTest : public accounttest::AccountFixture {
protected:
    // The panel of the type, shown over a plain screen as the home screen's pop-up shows it.
    std::shared_ptr<TinyRegController> open(int32_t type,
                                            ui::Size screen = ui::Screen::kTallScreenSize)
    {
        auto panel = std::make_shared<TinyRegController>();
        // The type is set before the view is added, because the panel builds its parts for the
        // type it has when it is shown.
        panel->setCurrentType(type);
        panel->setOnSubmitSucceed([this] { ++succeeded; });
        auto navigation = show(std::make_shared<ZolViewController>(), screen);
        navigation->view()->addSubview(panel->view());
        automation::waitForIdle();
        return panel;
    }
    bool holds(TinyRegController& panel, const ui::ViewRef& part)
    {
        // Only direct subviews of the panel's view count; a null part never counts.
        return part && part->superview() == panel.view();
    }

    int succeeded = 0;
};

} // namespace

TEST_F(TinyRegTest, the_fill_in_panel_asks_for_the_email_only)
{
    // The panel's width scales with the screen: 222 at 320 points, and 222 × 375 / 320 = 260.15625
    // at 375 points.
    for (auto [screen, width] :
         {std::pair{ui::Size{320, 568}, 222.0}, std::pair{ui::Size{375, 667}, 260.15625}}) {
        auto panel = std::make_shared<TinyRegController>();
        ui::Screen::mainScreen()->setSize(screen);
        panel->setCurrentType(0);
        EXPECT_EQ(rz::width(*panel->view()), width);
        // The corner radius scales the same way from 20 at width 222, so it is 23.4375 at 375
        // points.
        EXPECT_EQ(panel->view()->layer()->cornerRadius(), 20 * width / 222);
    }

    auto panel = open(TinyRegController::kFillInType);
    EXPECT_EQ(panel->createAcountLabel()->text(), "补填信息");
    EXPECT_EQ(panel->submitButton()->titleForState(ui::kControlStateNormal), "提交");
    for (const ui::ViewRef& part :
         {ui::ViewRef(panel->createAcountLabel()), ui::ViewRef(panel->requiredLabel()),
          ui::ViewRef(panel->emailLabel()), ui::ViewRef(panel->emailField()),
          ui::ViewRef(panel->fillEmaillabel()), ui::ViewRef(panel->submitButton())})
        EXPECT_TRUE(holds(*panel, part)) << automation::describeView(*part);
    // The fill-in panel holds exactly the six parts listed, and no password fields.
    EXPECT_EQ(panel->view()->subviews().size(), 6u) << "nothing else";
    EXPECT_EQ(rz::top(*panel->emailField()), rz::bottom(*panel->createAcountLabel()) + 17);
    EXPECT_EQ(rz::top(*panel->submitButton()), rz::bottom(*panel->fillEmaillabel()) + 17);
    // Parts stack with 17-point gaps, and the panel ends 12 points below the submit button.
    EXPECT_EQ(rz::height(*panel->view()), rz::bottom(*panel->submitButton()) + 12);
    // Setting another type after the panel is shown does not rebuild it.
    panel->setCurrentType(0);
    EXPECT_FALSE(holds(*panel, panel->pwdField())) << "a later type changes nothing";
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("quick-register-panel")));

    auto create = open(0);
    EXPECT_EQ(create->createAcountLabel()->text(), "创建账号");
    EXPECT_EQ(create->submitButton()->titleForState(ui::kControlStateNormal), "提交，填写初始资料");
    for (const ui::ViewRef& part :
         {ui::ViewRef(create->goLoginButton()), ui::ViewRef(create->pwdField()),
          ui::ViewRef(create->confirmPwdField()), ui::ViewRef(create->pwdLabel()),
          ui::ViewRef(create->confirmPwdLabel())})
        EXPECT_TRUE(holds(*create, part));
    // The create type has no fill-in hint, but it has the login link and both password rows.
    EXPECT_FALSE(holds(*create, create->fillEmaillabel()));
    const auto link = create->goLoginButton()->attributedTitleForState(ui::kControlStateNormal);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->string(), "有账号？去登录");
    ASSERT_FALSE(link->spans().empty());
    // The login link is an attributed title whose first span is underlined once.
    EXPECT_EQ(link->spans().front().underline, cg::kUnderlineStyleSingle);
    EXPECT_TRUE(create->pwdField()->isSecureTextEntry());
}

TEST_F(TinyRegTest, the_server_stores_the_address_or_says_why_not)
{
    auto panel = open(TinyRegController::kFillInType);
    struct Case {
        const char* email;
        std::optional<devserver::Reply> reply;
        const char* message;
        bool stored;
    } cases[] = {
        {"not an address", std::nullopt, "请输入正确的邮箱", false},
        {"demo@pelloquin.com", devserver::Reply::json(R"({"status":20001})"),
         "邮箱重复，请重新输入", false},
        {"bad@pelloquin.com", devserver::Reply::json(R"({"status":20002})"), "邮箱格式错误", false},
        {"late@pelloquin.com", devserver::Reply::json(R"({"status":1})"), nullptr, false},
        {"down@pelloquin.com", devserver::Reply::text("", 502), "联网失败，请检查网络设置", false},
        {"mine@pelloquin.com", devserver::Reply::json(R"({"status":0})"), nullptr, true},
    };
    // The panel writes each reply to the diagnostic log before it acts on it: a silent answer
    // has been handled once its line is there.
    ns::testing::LogCapture log;
    // Counts the reply lines written so far; each HTTP 200 reply adds one, whether it leads to an
    // alert or not.
    auto handled = [&log] {
        size_t count = 0;
        for (const auto& line : log.lines())
            count += line.find("modify email response") != std::string::npos;
        return count;
    };
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        // A case without a reply is rejected on the device, so no server reply is set for it.
        if (c.reply)
            pointed.server().reply(std::string(devserver::kModifyEmailCleanPath), *c.reply);
        panel->emailField()->setText(std::string());
        ASSERT_TRUE(automation::tap(panel->emailField()));
        ASSERT_TRUE(automation::typeText(c.email));
        // Ends the typing before the submit, as the other form tests do.
        panel->toolbarOK();
        const size_t alerts = automation::shownAlerts().size();
        ASSERT_TRUE(automation::tap(panel->submitButton()));
        // For HTTP 200 replies the test waits until one more reply line is logged than before; the
        // 502 reply is waited for by its alert instead.
        if (c.reply && c.reply->status == 200) {
            ++requests;
            ASSERT_TRUE(runMainLoopUntil([&] { return handled() == requests; }));
        } else if (c.reply) {
            ASSERT_TRUE(
                runMainLoopUntil([&] { return automation::shownAlerts().size() > alerts; }));
        }
        automation::waitForIdle();
        if (c.message) {
            ASSERT_GT(automation::shownAlerts().size(), alerts);
            EXPECT_EQ(automation::shownAlerts().back().title, "注意");
            EXPECT_EQ(automation::shownAlerts().back().message, c.message);
            ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        } else {
            // Status 1 and status 0 show no alert.
            EXPECT_EQ(automation::shownAlerts().size(), alerts);
        }
        // Only status 0 calls the success callback and stores the address under kNewEmailKey;
        // every earlier case leaves both untouched.
        EXPECT_EQ(succeeded, c.stored ? 1 : 0);
        EXPECT_EQ(Utility::getUD(account::kNewEmailKey),
                  c.stored ? ns::Value(c.email) : ns::Value());
        if (c.reply) {
            // Each request sends the typed address as its email field; the first case sends none,
            // so it is not checked.
            EXPECT_EQ(
                lastRequest(pointed.server(), devserver::kModifyEmailCleanPath).formField("email"),
                c.email);
        }
    }
}
