/*
 * Drives the upgrade registration screens end to end against the fixture's loopback server. These
 * are the questionnaire, the create-account form beneath it, and the login-time basic info form.
 * Each test builds a screen by its registered class name and shows it in a navigation stack. It
 * then answers questions, types and taps through the automation helpers, and runs the main loop
 * until the login-finished notification or a new alert arrives. The checks then read the requests
 * the server recorded and the stored defaults, which covers both the order of uploads and what is
 * kept locally after success or failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountNotifications.h"
#include "account/LoginBasicInfoViewController.h"
#include "account/SimpleCreateAccountController.h"
#include "account/SimpleRegBasicInfoController.h"
#include "core/BrimolaToken.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/OneValueSettings.h"
#include "core/UploadAllDataService.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "foundation/Locale.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolNavigationController.h"
#include "support/AccountTesting.h"
#include "support/QuestionnaireTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ClassRegistry.h"
#include "uikit/NavigationItem.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using namespace accounttest::questionnaire;
using core_testing::lastRequest;
using ns::testing::runMainLoopUntil;

namespace {

// These are the six paths of the one-time legacy upload. SetUp gives each a success reply, and a
// finished account is expected to send each exactly once.
constexpr const char* kLegacyPaths[] = {
    UploadAllDataService::kMenstruationPath, UploadAllDataService::kUserInputPath,
    UploadAllDataService::kLengthChartPath,  UploadAllDataService::kPeriodChartPath,
    UploadAllDataService::kSexTimePath,      UploadAllDataService::kSettingsPath};

class UpgradeTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Opens the bundle's country list database before any screen is built;
        // AccountFixture::TearDown closes it again.
        openCountryList();
        // Fixes the manual clock at one local time in Shanghai, so any date the screens derive is
        // the same on every run.
        clock.set(ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 6, 30, 10));
        // ClassRegistry::make in openForm and in the first test finds the controllers only through
        // this registration.
        account::registerClassesByName();
        // The stand-in keeps no legacy data: every step of the one-time upload is accepted.
        for (const char* path : kLegacyPaths)
            pointed.server().reply(path, devserver::Reply::json(R"({"status":0})"));
    }

    // Counts requests on a path since the fixture was made, not since the last check. The expected
    // counts of 1 hold because each test gets a fresh server.
    size_t sent(std::string_view path) { return pointed.server().requests(path).size(); }

    // The upgrade form as the launch makes it the root; the questionnaire comes over it.
    std::shared_ptr<SimpleCreateAccountController> openForm()
    {
        // Made by its registered name, so this depends on registerClassesByName in SetUp.
        auto form =
            ui::ClassRegistry::make<SimpleCreateAccountController>("SimpleCreateAccountController");
        EXPECT_TRUE(form);
        // Showing the form brings the questionnaire over it at once, so callers find the
        // questionnaire on top and must go back to reach the form.
        navigation = show(form);
        return form;
    }
    std::shared_ptr<SimpleRegBasicInfoController> questionnaireOnTop()
    {
        // Null whenever the top screen is not the questionnaire; fillAndSubmit polls this to see
        // the questionnaire come back after submitting.
        return std::dynamic_pointer_cast<SimpleRegBasicInfoController>(
            navigation->topViewController());
    }
    // Answers the four questions that must be filled before 确认 goes ahead; without them,
    // confirming shows the message asking for these four. Each answer is given as nullopt.
    void answerFour(SimpleRegBasicInfoController& questions)
    {
        answer(questions, "目标", std::nullopt);
        answer(questions, "性别", std::nullopt);
        answer(questions, "生日", std::nullopt);
        answer(questions, "月经是否规律", std::nullopt);
    }
    // Types into the form and confirms it, as a person back on the form does.
    void fillAndSubmit(SimpleCreateAccountController& form, std::string_view email)
    {
        // For each field: tap to focus, type, dismiss the keyboard with its done item, then let
        // the UI settle, so each text lands in its own field before the next tap.
        for (auto [field, text] :
             {std::pair{form.emailField(), email},
              std::pair{form.passwordTextField(), std::string_view("secret")},
              std::pair{form.phoneTextfield(), std::string_view("13900000009")}}) {
            ASSERT_TRUE(automation::tap(field));
            ASSERT_TRUE(automation::typeText(text));
            ASSERT_TRUE(automation::tapText("完成，收起键盘"));
            automation::waitForIdle();
        }
        // Submitting the form brings the questionnaire back on top; the wait fails the test if it
        // never returns.
        ASSERT_TRUE(automation::tap(form.navigationItem()->rightBarButtonItem()->view()));
        ASSERT_TRUE(runMainLoopUntil([&] { return questionnaireOnTop() != nullptr; }));
        automation::waitForIdle();
    }

    // The navigation controller from the most recent show call. questionnaireOnTop reads it, so it
    // is only usable after openForm or show.
    std::shared_ptr<ZolNavigationController> navigation;
};

} // namespace

TEST_F(UpgradeTest, a_logged_in_user_uploads_the_answers_before_anything_is_stored)
{
    // With the demo token stored the user counts as logged in, so this form sends the cycle itself
    // instead of creating an account.
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    ns::testing::NotificationSpy finished(account::kLoginFinishedNotification);
    // state is the value the cycle upload must carry: "20" out of period, "0" in period. refused
    // makes that upload answer 500.
    struct Case {
        bool inPeriod;
        const char* state;
        bool refused;
    } cases[] = {{false, "20", false}, {true, "0", false}, {false, "20", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Clears the stored record and version every round, so "nothing stored before the reply"
        // is checked fresh in each case.
        Utility::setUD("system_men", ns::Value());
        Utility::setUD(VersionDetection::kStoredVersionKey, ns::Value());
        // The 500 reply stays in place for the rest of the loop; refused is the last case, so no
        // other case sees it.
        if (c.refused)
            pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                                   devserver::Reply::text("", 500));
        auto form =
            ui::ClassRegistry::make<LoginBasicInfoViewController>("LoginBasicInfoViewController");
        ASSERT_TRUE(form);
        navigation = show(form);
        EXPECT_TRUE(automation::findByText("基本资料"));
        // The first subject group holds six questions.
        EXPECT_EQ(form->subjects().front().size(), 6u);
        answer(*form, "目标", std::nullopt);
        answerPeriod(*form, Answers{c.inPeriod, 5, 28, c.inPeriod ? 2 : 10});
        answer(*form, "月经是否规律", std::nullopt);
        // Only the first case, out of period and not refused, takes the screenshot.
        if (!c.inPeriod && !c.refused) {
            EXPECT_FALSE(
                automation::renderScreen(accounttest::screenPath("upgrade-questionnaire")));
        }

        // Counts taken before the tap, so the waits below look only for a new alert or a new
        // notification.
        const size_t alerts = automation::shownAlerts().size();
        const size_t before = finished.count();
        ASSERT_TRUE(automation::tap(form->navigationItem()->rightBarButtonItem()->view()));
        // Checked right after the tap and before the main loop runs, so a record stored ahead of
        // the server's reply would show up here.
        EXPECT_FALSE(MenstruationService::sharedMenstruationService()->getSystemMenEx())
            << "nothing is stored before the reply";
        EXPECT_EQ(hudTextOf(*form), "") << "no spinner";
        // Refused: an alert appears, no record or version is stored, and login does not finish;
        // the loop moves on to the next case.
        if (c.refused) {
            ASSERT_TRUE(
                runMainLoopUntil([&] { return automation::shownAlerts().size() > alerts; }));
            EXPECT_EQ(automation::shownAlerts().back().message, "联网失败，请检查网络设置");
            EXPECT_FALSE(MenstruationService::sharedMenstruationService()->getSystemMenEx());
            EXPECT_FALSE(VersionDetection::storedVersion());
            EXPECT_EQ(finished.count(), before);
            continue;
        }
        // Waits for a new login-finished notification beyond the count taken before the tap.
        ASSERT_TRUE(runMainLoopUntil([&] { return finished.count() > before; }));
        EXPECT_EQ(finished.last()->object(), form);
        EXPECT_EQ(lastRequest(pointed.server(), devserver::kUploadNewCyclePath).formField("state"),
                  c.state);
        EXPECT_TRUE(MenstruationService::sharedMenstruationService()->getSystemMenEx())
            << "the server's record";
        EXPECT_TRUE(VersionDetection::storedVersion()) << "recorded before the tab shell came";
        // One preference upload per successful login: 1 after the first case, 2 after the second,
        // while the refused case adds neither.
        EXPECT_EQ(sent(devserver::kUploadPreferencePath), finished.count());
    }
}

TEST_F(UpgradeTest, confirming_at_once_makes_an_account_without_details)
{
    // Under the Chinese locale the add-user request below carries user_local CN and area_code 86.
    ns::Locale::ScopedCurrent china(ns::Locale("zh_CN"));
    ns::testing::NotificationSpy finished(account::kLoginFinishedNotification);
    // With a device id already stored, no get-device-id request is expected.
    DeviceServerId::getFromSystem().setValueAndSave("1001");
    auto form = openForm();
    auto questions = questionnaireOnTop();
    ASSERT_TRUE(questions) << "the questionnaire comes over the form at once";
    EXPECT_EQ(questions->regController(), form);
    EXPECT_TRUE(automation::findByText("基本资料补充"));
    // Confirming before answering shows the message asking for the four questions.
    EXPECT_EQ(confirm(*questions), "请填写好这4个问题，这样我们才能准确计算你的个人周期");

    // Confirmed without visiting the form: an account with no e-mail, password or phone, then
    // the preferences and the old data, then the tab shell.
    answerFour(*questions);
    ASSERT_TRUE(automation::tapText("确认"));
    ASSERT_TRUE(runMainLoopUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(finished.last()->object(), form);
    // The questionnaire stays on top after login finishes, while the form it came over is the
    // notification's object.
    EXPECT_EQ(navigation->topViewController(), questions);
    const auto user = lastRequest(pointed.server(), devserver::kAddUserPath);
    // Without visiting the form, email, password and phone are left out of the request entirely,
    // while the two tips fields are sent empty.
    for (const char* absent : {"email", "password", "phone"})
        EXPECT_FALSE(user.formField(absent)) << absent;
    EXPECT_EQ(user.formField("password_tips"), "");
    EXPECT_EQ(user.formField("email_tips"), "");
    EXPECT_EQ(user.formField("user_local"), "CN");
    EXPECT_EQ(user.formField("area_code"), "86");
    const auto token = BrimolaToken::getFromSystem().value();
    ASSERT_TRUE(token);
    // The token saved after registration names an account the account server now holds.
    EXPECT_TRUE(accounts.account(*token));
    EXPECT_EQ(sent(devserver::kGetDeviceIdPath), 0u) << "a stored device id is used";
    EXPECT_EQ(sent(devserver::kUploadPreferencePath), 1u);
    for (const char* path : kLegacyPaths)
        EXPECT_EQ(sent(path), 1u) << path;
    EXPECT_EQ(Utility::getUD("all_data_uploaded"), ns::Value(1));
    EXPECT_EQ(hudTextOf(*questions), "");
}

TEST_F(UpgradeTest, no_network_stops_before_the_old_data)
{
    DeviceServerId::getFromSystem().setValueAndSave("1001");
    auto form = openForm();
    // Going back from the questionnaire shows the form beneath it.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();

    // Without a network the old data's upload cannot start: the spinner goes and says so.
    fillAndSubmit(*form, "upgrade@pelloquin.com");
    answerFour(*questionnaireOnTop());
    // Reachability is cut after answering and just before confirming. Account creation and
    // preferences are still sent once, but the first legacy path is never requested.
    sc::NetworkConditions::setFlagsForAllTargets(0);
    const size_t alerts = automation::shownAlerts().size();
    ASSERT_TRUE(automation::tapText("确认"));
    ASSERT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > alerts; }));
    EXPECT_EQ(automation::shownAlerts().back().message, "联网失败，请检查网络设置");
    EXPECT_EQ(sent(devserver::kAddUserPath), 1u);
    EXPECT_EQ(sent(devserver::kUploadPreferencePath), 1u);
    EXPECT_EQ(sent(UploadAllDataService::kMenstruationPath), 0u);
    EXPECT_EQ(sent(devserver::kGetDeviceIdPath), 0u) << "a stored device id is used";
    // The spinner is gone by the time the alert shows.
    EXPECT_EQ(hudTextOf(*questionnaireOnTop()), "");
}

TEST_F(UpgradeTest, a_password_of_spaces_is_refused_on_the_form_and_nothing_is_sent)
{
    auto form = openForm();
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    ASSERT_EQ(navigation->topViewController(), form);
    // The password is three spaces; the alert asks for a password, so spaces alone count as none.
    for (auto [field, text] : {std::pair{form->emailField(), "upgrade@pelloquin.com"},
                               std::pair{form->passwordTextField(), "   "},
                               std::pair{form->phoneTextfield(), "13900000009"}}) {
        ASSERT_TRUE(automation::tap(field));
        ASSERT_TRUE(automation::typeText(text));
        ASSERT_TRUE(automation::tapText("完成，收起键盘"));
        automation::waitForIdle();
    }
    ASSERT_TRUE(automation::tap(form->navigationItem()->rightBarButtonItem()->view()));
    automation::waitForIdle();
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message, "请填写密码");
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    EXPECT_EQ(navigation->topViewController(), form);
    // Neither the email check nor account creation reaches the server: the refusal happens on the
    // device.
    EXPECT_EQ(sent(devserver::kCheckEmailPath) + sent(devserver::kAddUserPath), 0u);
}

TEST_F(UpgradeTest, a_new_account_carries_the_old_data_before_the_tab_shell_comes)
{
    ns::Locale::ScopedCurrent china(ns::Locale("zh_CN"));
    ns::testing::NotificationSpy finished(account::kLoginFinishedNotification);
    auto form = openForm();
    // Opening the form requests a device id when none is stored. The wait ends once one is saved,
    // and it is the only such request counted at the end.
    ASSERT_TRUE(runMainLoopUntil([] {
        return DeviceServerId::getFromSystem().value().has_value();
    })) << "the form asked for a device id for itself";
    ASSERT_TRUE(automation::goBack()) << "the questionnaire's back item leads to the form";
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), form);
    // Layout of the form on the default tall screen: three sections, one row in the first and two
    // in the last, plus the frames of the two fields.
    EXPECT_EQ(form->tv()->numberOfSections(), 3);
    EXPECT_EQ(form->tv()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(form->tv()->numberOfRowsInSection(2), 2);
    EXPECT_EQ(form->emailField()->frame(), ui::Rect(70, 0, 220, 44));
    EXPECT_EQ(form->phoneTextfield()->frame(), ui::Rect(80, 0, 210, 44));
    // Focusing the phone field scrolls the table down by 80 points.
    ASSERT_TRUE(automation::tap(form->phoneTextfield()));
    automation::waitForIdle();
    EXPECT_EQ(form->tv()->contentOffset().y, 80);
    ASSERT_TRUE(automation::tapText("完成，收起键盘"));
    automation::waitForIdle();

    fillAndSubmit(*form, "upgrade@pelloquin.com");
    auto questions = questionnaireOnTop();
    answerFour(*questions);
    // Pops the questionnaire to screenshot the form, then pushes the same questionnaire object
    // back so its answers remain.
    navigation->popViewControllerAnimated(false);
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("upgrade-form")));
    navigation->pushViewController(questions, false);
    automation::waitForIdle();

    ASSERT_TRUE(automation::tapText("确认"));
    ASSERT_TRUE(runMainLoopUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(finished.last()->object(), form);
    const auto user = lastRequest(pointed.server(), devserver::kAddUserPath);
    EXPECT_EQ(user.formField("email"), "upgrade@pelloquin.com");
    EXPECT_EQ(user.formField("phone"), "13900000009");
    EXPECT_EQ(user.formField("password"), "5eb65d433a752f20d1da4eb86c784c8a"); // md5("secret")
    EXPECT_EQ(user.formField("user_local"), "CN");
    EXPECT_EQ(user.formField("area_code"), "86");
    EXPECT_EQ(user.formField("email_tips"), "");
    // gender is sent as 女 after the gender question was answered with nullopt.
    EXPECT_EQ(user.formField("gender"), "女");
    EXPECT_EQ(sent(devserver::kGetDeviceIdPath), 1u) << "only the form's own";
    EXPECT_EQ(sent(devserver::kUploadNewCyclePath), 0u) << "no cycle goes with this account";
    EXPECT_EQ(sent(devserver::kUploadPreferencePath), 1u);
    for (const char* path : kLegacyPaths)
        EXPECT_EQ(sent(path), 1u) << path;
    EXPECT_EQ(Utility::getUD("all_data_uploaded"), ns::Value(1));
    // The version is recorded by the time login finishes.
    EXPECT_TRUE(VersionDetection::storedVersion());
    EXPECT_EQ(hudTextOf(*form), "");
}
