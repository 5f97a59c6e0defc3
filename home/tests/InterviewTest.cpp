/*
 * Tests the overdue-period interview, UpdateTooLateFormController, reached from the home screen's
 * late prompt. The tests cover its four answers, the confirmation dialog, and the two uploads a
 * confirmation sends: one closing the overdue cycle with state 100, then one opening the new cycle
 * with state 0 or 20. They also cover what is stored and posted after success, and how a failure
 * or going back keeps the form. The fixture provides the dev server behind pointed and the helpers
 * that store cycles and answer rows. uploadLog reads the server's request log to prove order and
 * states. confirm waits until new requests have arrived and the form has either closed or shown
 * its message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/ProgressHUD.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeViewController.h"
#include "home/ToolateBeginController.h"
#include "home/UpdateTooLateFormController.h"
#include "home/UpdateTooLateStartScreen.h"
#include "home/UserGuideService.h"
#include "support/FormTesting.h"
#include "support/HomeTesting.h"
#include "support/InterviewTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::localDay;

namespace {

// These are the row indices of the four questions in the form's table, used by answerWheel,
// answerStart and selectRow.
constexpr int kInPeriodRow = 0;
constexpr int kPeriodRow = 1;
constexpr int kCycleRow = 2;
constexpr int kStartRow = 3;
// kFailure is the text expected in the HUD's details label after a refused upload.
constexpr const char* kFailure = "网络出错、联网失败，无法修改数据";

// Formats the local calendar day offset days from today's midnight, in the same form as the
// server's date fields, so the two compare as strings.
std::string day(int offset)
{
    return localDay(zol::dateByAddingDay(zol::todayMidnight(), offset));
}

ns::Date dayDate(int offset)
{
    return zol::dateByAddingDay(zol::todayMidnight(), offset);
}

class InterviewTest : public hometest::InterviewFixture {
protected:
    // In her period since three days ago, periods of 6 days in cycles of 30.
    void answerAll(UpdateTooLateFormController& form, int startOffset = -3)
    {
        // Per the dialog text and the recentPeriod and recentCycle values checked later, wheel
        // index 4 on the period row gives 6 days and index 15 on the cycle row gives 30.
        answerWheel(form, kInPeriodRow, 0);
        answerWheel(form, kPeriodRow, 4);
        answerWheel(form, kCycleRow, 15);
        answerStart(form, kStartRow, dayDate(startOffset));
    }
    // The confirm button, then the dialog's "确认正确"; waits until the upload(s) answered.
    void confirm(UpdateTooLateFormController& form)
    {
        tapBarConfirm(form);
        // A failed ASSERT inside this helper returns only from the helper, and the calling test
        // carries on after the failure is recorded.
        ASSERT_TRUE(form.popUpController());
        ASSERT_TRUE(automation::tapText("确认正确"));
        // Both conditions are needed. Without the request-count condition, a form that has not
        // sent anything yet could pass, because the presence of the interview alone says nothing.
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return pointed.server().requestCount() > sentBefore && inFlightDone(form); }));
    }
    bool inFlightDone(UpdateTooLateFormController& form)
    {
        // Done when the interview is gone or the form shows its failure message.
        return !home->presentedViewController() || ProgressHUD::HUDForView(*form.view());
    }
    std::string formMessage(UpdateTooLateFormController& form)
    {
        auto hud = ProgressHUD::HUDForView(*form.view());
        // Both label parts are joined, so the message is found whichever label holds it. The
        // result is empty when no HUD is shown.
        return hud ? hud->labelText() + hud->detailsLabelText() : std::string();
    }
    // The upload requests in the order the server received them: "current:100", "new:0".
    std::vector<std::string> uploadLog()
    {
        std::vector<std::string> log;
        for (const auto& request : pointed.server().requests()) {
            // A request without a state field shows as "?", so a missing state fails the
            // comparison instead of being skipped.
            if (request.path == devserver::kUploadCurrentCyclePath)
                log.push_back("current:" + request.formField("state").value_or("?"));
            else if (request.path == devserver::kUploadNewCyclePath)
                log.push_back("new:" + request.formField("state").value_or("?"));
        }
        return log;
    }

    // confirm waits for the server's request count to exceed this value. Tests reset it to 0 after
    // clearing the log.
    size_t sentBefore = 0;
};

} // namespace

TEST_F(InterviewTest, it_came_closes_the_overdue_cycle_then_sends_the_new_one_and_ends_it_all)
{
    struct Case {
        bool endGiven;
        ns::Value modifyCoverShown;
        int closedPeriodEnd;
    };
    // The overdue cycle started 40 days ago with 5 days of period.
    const Case cases[] = {
        {false, ns::Value(), -40},
        {true, ns::Value(0), -35},
        {true, ns::Value(1), -35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end given " << c.endGiven << ", guide "
                                        << (c.modifyCoverShown.isNil() ? "never shown" : "shown"));
        // A fresh in-memory cycle server for each case keeps stored cycles from leaking between
        // cases. It lives until the end of the iteration.
        devserver::CycleServer fresh{pointed.server(), ":memory:"};
        storeStatus(21006);
        uploadPeriod(40, 5, 28, c.endGiven);
        Utility::setUD(HomeViewController::kUnstableCoverKey, 0);
        show();
        download();
        auto prompt =
            std::dynamic_pointer_cast<ToolateBeginController>(home->presentedViewController());
        ASSERT_TRUE(prompt) << "the overdue download presents the prompt";
        ASSERT_TRUE(automation::tap(prompt->yesButton()));
        automation::waitForIdle();
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(prompt->presentedViewController());
        ASSERT_TRUE(navigation);
        auto form =
            std::dynamic_pointer_cast<UpdateTooLateFormController>(navigation->topViewController());
        ASSERT_TRUE(form);
        EXPECT_TRUE(automation::findByText("这次月经情况"));
        answerAll(*form);

        // Only a nil guide flag suppresses SHOW_ADD_COVER, while 0 and 1 both lead to one post, as
        // the check after confirm shows.
        Utility::setUD(UserGuideService::kModifyCoverShownKey, c.modifyCoverShown);
        pointed.server().clearLog();
        // The spies are created just before confirm, so they count only the posts that confirm
        // causes.
        ns::testing::NotificationSpy refreshes("REFRESH_HOME_SCREEN");
        ns::testing::NotificationSpy addCover("SHOW_ADD_COVER");
        confirm(*form);

        EXPECT_EQ(uploadLog(), (std::vector<std::string>{"current:100", "new:0"}));
        const auto close =
            core_testing::lastRequest(pointed.server(), devserver::kUploadCurrentCyclePath);
        EXPECT_EQ(close.formField("start_date"), day(-40));
        EXPECT_EQ(close.formField("period_end_date"), day(c.closedPeriodEnd));
        EXPECT_EQ(close.formField("cycle_end_date"), day(-40));
        const auto opened =
            core_testing::lastRequest(pointed.server(), devserver::kUploadNewCyclePath);
        EXPECT_EQ(opened.formField("start_date"), day(-3));
        EXPECT_EQ(opened.formField("period_end_date"), day(3));
        EXPECT_EQ(opened.formField("cycle_end_date"), day(27));

        auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        ASSERT_TRUE(stored);
        EXPECT_EQ(localDay(stored->startDate()), day(-3)) << "the new cycle's reply is stored";
        EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(0));
        EXPECT_EQ(refreshes.count(), 1u);
        EXPECT_FALSE(home->presentedViewController())
            << "prompt and interview gone at once, without animation";
        EXPECT_EQ(addCover.count(), c.modifyCoverShown.isNil() ? 0u : 1u);
        // LastInputStartDate still holds the answered start after the form has closed.
        EXPECT_EQ(form->LastInputStartDate(), dayDate(-3));
        window->setHidden(true);
    }
}

TEST_F(InterviewTest, the_new_cycle_is_still_running_until_start_plus_whole_days_of_period)
{
    struct Case {
        int startOffset;
        int64_t period;
        double secondsAfterStart; // none: the clock as it is
        int32_t state;
    };
    // newCycleState is 0 while the present is before start plus the period in whole days, and 20
    // from then on. Start -3 with 5 days runs until +2, giving 0. Start -10 ended at -5, giving
    // 20. With start today and 3 days, one second short of 3 × 86400 gives 0 and exactly that
    // gives 20.
    const Case cases[] = {
        {-3, 5, -1, 0},
        {-10, 5, -1, 20},
        {0, 3, 3 * 86400 - 1, 0},
        {0, 3, 3 * 86400, 20},
    };
    // A single form is reused. Each setter replaces the answer from the case before.
    auto form = std::make_shared<UpdateTooLateFormController>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.startOffset << " " << c.period << " " << c.secondsAfterStart);
        const ns::Date start = dayDate(c.startOffset);
        // The clock is not reset between cases, so the first two rows use the clock as the fixture
        // left it, and only the last two set it.
        if (c.secondsAfterStart >= 0)
            clock.set(start.addingTimeInterval(c.secondsAfterStart));
        form->setRecentStartDate(start);
        form->setRecentPeriod(c.period);
        EXPECT_EQ(form->newCycleState(), c.state);
    }
}

TEST_F(InterviewTest, the_dialog_repeats_the_answers_and_wrong_or_back_keep_what_they_should)
{
    storeOverdue(dayDate(-40), 5, 0);
    Utility::setUD(HomeViewController::kUnstableCoverKey, 0);
    show();
    home->showTooLateUpdateScreen();
    automation::waitForIdle();
    auto prompt =
        std::dynamic_pointer_cast<ToolateBeginController>(home->presentedViewController());
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(automation::tap(prompt->yesButton()));
    automation::waitForIdle();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(prompt->presentedViewController());
    auto form =
        std::dynamic_pointer_cast<UpdateTooLateFormController>(navigation->topViewController());
    ASSERT_TRUE(form);
    // The empty interview is rendered to its screenPath. The expectation requires renderScreen to
    // report nothing.
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("interview-empty")));

    // Nothing answered: the 4-question alert, no dialog.
    tapBarConfirm(*form);
    EXPECT_FALSE(form->popUpController());
    EXPECT_TRUE(automation::findByText("请填写好这4个问题，这样我们才能准确计算你的个人周期"));
    ASSERT_TRUE(automation::chooseAlertButton("确定"));

    answerWheel(*form, kInPeriodRow, 0);
    answerWheel(*form, kPeriodRow, 4);
    // The cycle row is answered through the table and its sheet instead of answerWheel. Selecting
    // the row opens currentController, whose content view is the picker, and row 15 is picked
    // there.
    ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(form->tv()),
                                      ui::IndexPath::forRow(kCycleRow, 0)));
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("interview-sheet")));
    ASSERT_TRUE(automation::pickRow(
        std::dynamic_pointer_cast<ui::PickerView>(form->currentController()->contentView()), 15));
    ASSERT_TRUE(hometest::tapSheetOK(*form->currentController()));
    automation::waitForIdle();
    answerStart(*form, kStartRow, dayDate(-3));
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("interview")));

    tapBarConfirm(*form);
    // The dialog repeats the start date in the yyyy年MM月dd日 format, the cycle as 30 and the period
    // as 6.
    const std::string expected = "您最近一次月经情况：\n开始日期：" +
                                 zol::formatTo(dayDate(-3), "yyyy年MM月dd日") +
                                 "\n月经周期：30天\n行经天数：6天\n\n您确认正确吗？";
    EXPECT_TRUE(automation::findByText(expected)) << automation::describeScreen();
    // lastMen is read from the stored record when the dialog opens, so it is the overdue start at
    // -40 and not the answered one.
    ASSERT_TRUE(form->lastMen());
    EXPECT_EQ(form->lastMen()->startDate(), dayDate(-40));
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("interview-dialog")));

    // "错误": the dialog goes, the answers stay; the next dialog reads the record again.
    ASSERT_TRUE(automation::tapText("错误"));
    automation::waitForIdle();
    EXPECT_FALSE(form->popUpController()->view()->superview());
    EXPECT_EQ(form->recentPeriod(), 6);
    EXPECT_EQ(form->recentCycle(), 30);
    EXPECT_EQ(form->recentStartDate(), dayDate(-3));
    // Storing -39 between dialogs proves that each confirmation reads the record again instead of
    // keeping the first copy.
    storeOverdue(dayDate(-39), 5, 0);
    tapBarConfirm(*form);
    EXPECT_EQ(form->lastMen()->startDate(), dayDate(-39));
    ASSERT_TRUE(automation::tapText("错误"));
    automation::waitForIdle();

    // Back: the interview alone goes; the prompt and the late-period choice stay.
    Utility::setUD(HomeViewController::kUnstableCoverKey, 1);
    const auto back = automation::goBack();
    ASSERT_TRUE(back) << back.message() << "\n" << automation::describeScreen();
    automation::waitForIdle();
    EXPECT_EQ(home->presentedViewController(), prompt);
    EXPECT_FALSE(prompt->presentedViewController());
    EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(1));
    // Nothing in this test got past the dialog, so not one closing upload reached the server.
    EXPECT_EQ(pointed.server().requests(devserver::kUploadCurrentCyclePath).size(), 0u);
}

TEST_F(InterviewTest, every_confirmation_repeats_both_requests_and_a_failure_keeps_the_form)
{
    // Rows run in order and build on each other. Every confirmation sends the closing upload
    // again, even after an earlier one succeeded, and a refused close stops before the new-cycle
    // upload.
    storeOverdue(dayDate(-40), 5, 20);
    auto form = presentInterview();
    answerAll(*form);
    Utility::setUD(HomeViewController::kUnstableCoverKey, 1);
    // A cycle server answers both paths from its start on, over the replies set before it.
    std::vector<std::unique_ptr<devserver::CycleServer>> answering;
    auto answer = [&] {
        // The vector keeps each cycle server alive for the rest of the test. Per the comment
        // above, each one answers over the replies set before it.
        answering.push_back(std::make_unique<devserver::CycleServer>(pointed.server(), ":memory:"));
    };
    const std::string refused = R"({"status":10001})";
    struct Row {
        const char* server;
        std::function<void()> set;
        std::vector<std::string> sent;
        bool dismissed;
    };
    const Row rows[] = {
        {"close refused",
         [&] {
             pointed.server().reply(std::string(devserver::kUploadCurrentCyclePath),
                                    devserver::Reply::json(refused));
         },
         {"current:100"},
         false},
        {"close ok, new refused",
         [&] {
             // The cycle server is added first, so the refusal set after it still answers the
             // new-cycle path. The third row's later server then answers both paths.
             answer();
             pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                                    devserver::Reply::json(refused));
         },
         {"current:100", "new:0"},
         false},
        {"both ok", answer, {"current:100", "new:0"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        row.set();
        pointed.server().clearLog();
        // The log was just cleared, so any request at all counts as new for confirm.
        sentBefore = 0;
        confirm(*form);
        EXPECT_EQ(uploadLog(), row.sent);
        if (row.dismissed) {
            EXPECT_FALSE(home->presentedViewController());
            EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(0));
            continue;
        }
        // The message whole, wrapped in the details label, for 2 s in the form, which stays
        // with its answers.
        auto hud = ProgressHUD::HUDForView(*form->view());
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->labelText(), "");
        EXPECT_EQ(hud->detailsLabelText(), kFailure);
        // The message stays in the form until just before kUploadFailedSeconds and is gone 0.1 s
        // after it.
        clock.advance(UpdateTooLateFormController::kUploadFailedSeconds - 0.1);
        ns::testing::drainMainLoop();
        EXPECT_EQ(formMessage(*form), kFailure);
        clock.advance(0.2);
        automation::waitForIdle();
        EXPECT_EQ(formMessage(*form), "");
        // After a failure the interview is still presented, its answers remain, and the cover flag
        // set to 1 before the rows has not been reset.
        EXPECT_TRUE(home->presentedViewController());
        EXPECT_EQ(form->recentPeriod(), 6);
        EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(1));
    }
}

TEST_F(InterviewTest, the_start_panel_lies_over_the_interview_until_its_button)
{
    storeOverdue(dayDate(-40), 5, 0);
    show();
    auto form = std::make_shared<UpdateTooLateFormController>();
    // setupStartScreen builds the infoView before the form is presented. Once the form is inside a
    // navigation controller, the panel sits in that controller's view at y 20 until its start
    // button is tapped.
    form->setupStartScreen();
    ASSERT_TRUE(form->infoView());
    // Presenting without animation lets waitForIdle settle the layout at once.
    home->presentViewController(std::make_shared<ui::NavigationController>(form), false);
    automation::waitForIdle();
    EXPECT_EQ(form->infoView()->superview(), form->navigationController()->view());
    EXPECT_EQ(form->infoView()->frame().origin.y, 20);
    ASSERT_TRUE(automation::tapText("开始"));
    EXPECT_FALSE(form->infoView()->superview());
}
