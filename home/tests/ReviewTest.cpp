/*
 * Walks the month-by-month review that follows a confirmed overdue-cycle interview, on the
 * navigation stack of the interview form presented over home. startReview stores an old cycle,
 * confirms the interview with fixed answers, starts the first month and clears the server log, so
 * each test sees only the review's own uploads. Month screens ask how many periods came in a month
 * and step back one month per answer, down to the month the old cycle began. A count may open
 * detail screens whose confirmed dialog uploads a restored period. The review ends when home
 * presents nothing, mostly after an upload closing the old cycle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/CalendarPickerView.h"
#include "framework/ProgressHUD.h"
#include "framework/UITableViewEx.h"
#include "home/HomeViewController.h"
#include "home/UpdateTooLateFormController.h"
#include "home/UpdateTooLateMonthController.h"
#include "home/UpdateTooLateMonthDetailController.h"
#include "support/FormTesting.h"
#include "support/HomeTesting.h"
#include "support/InterviewTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::calendarDay;
using hometest::localDay;

namespace {

using Month = UpdateTooLateMonthController;
using Detail = UpdateTooLateMonthDetailController;

// Short form for the local days used throughout the case tables.
ns::Date on(int year, int month, int day)
{
    return hometest::localDay(year, month, day);
}

// The month-by-month review of a confirmed interview, driven screen by screen.
class ReviewTest : public hometest::InterviewFixture {
protected:
    // The interview confirmed for a latest period that began on `latest`, after an overdue cycle
    // that began on `oldStart` (5 days of period), on the day `today`; the first month shown.
    void startReview(ns::Date today, ns::Date oldStart, ns::Date latest)
    {
        // The clock stands 10 hours after the start of `today`. The old cycle is stored with a
        // 5-day period, which the closing upload counts its period end from: a 1 March start gives
        // 6 March.
        clock.set(today.addingTimeInterval(10 * 3600));
        storeOverdue(oldStart, 5, 0);
        form = presentInterview();
        // The interview's own questions are the interview tests' business.
        form->setInMenstruation(0);
        form->setRecentPeriod(5);
        form->setRecentCycle(28);
        form->setRecentStartDate(latest);
        tapBarConfirm(*form);
        // 确认正确 accepts the interview's confirmation dialog; the interview's answers are set
        // directly rather than through its rows.
        ASSERT_TRUE(automation::tapText("确认正确"));
        // The review starts before the close has answered: no new cycle follows it.
        form->showFirstMonth();
        // The wait ends once the interview's own current-cycle upload has been seen; clearing the
        // log after it leaves requests and newUploads holding only what the test's own steps send.
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return requests(devserver::kUploadCurrentCyclePath).size() == 1; }));
        automation::waitForIdle();
        pointed.server().clearLog();
    }

    // Null when the form is in no navigation controller, which month() and detail() then pass on
    // as null.
    std::shared_ptr<ui::ViewController> top() const
    {
        auto navigation = form->navigationController();
        return navigation ? navigation->topViewController() : nullptr;
    }
    std::shared_ptr<Month> month() const { return std::dynamic_pointer_cast<Month>(top()); }
    std::shared_ptr<Detail> detail() const { return std::dynamic_pointer_cast<Detail>(top()); }
    // The review counts as over once home presents nothing.
    bool reviewOver() const { return !home->presentedViewController(); }

    // Picks the answer on the month screen shown and confirms it.
    void answerMonth(const std::string& answer)
    {
        // Options map one to one onto table rows, so the answer's index in options() is the row
        // tapped; an answer that is not offered fails here and returns from this helper only.
        auto shown = month();
        ASSERT_TRUE(shown) << automation::describeScreen();
        const auto& options = shown->options();
        const auto found = std::find(options.begin(), options.end(), answer);
        ASSERT_NE(found, options.end()) << answer << " is not offered";
        ASSERT_TRUE(automation::selectRow(
            std::static_pointer_cast<ui::TableView>(shown->tv()),
            ui::IndexPath::forRow(static_cast<int>(found - options.begin()), 0)));
        tapBarConfirm(*shown);
    }
    // Gives the detail shown its start day and period length (wheel row), and opens the dialog.
    void fillDetail(ns::Date start, int periodRow)
    {
        // periodRow is a wheel row: row 2 gives a 4-day period and row 3 a 5-day one.
        auto shown = detail();
        ASSERT_TRUE(shown) << automation::describeScreen();
        answerStart(*shown, Detail::kStartRow, start);
        answerWheel(*shown, Detail::kPeriodRow, periodRow);
        tapBarConfirm(*shown);
    }
    // Confirms the detail's dialog and waits until the review moved on from it.
    void confirmDetail()
    {
        const auto shown = detail();
        ASSERT_TRUE(automation::tapText("确认正确"));
        // Confirming waits on the upload's reply, so the loop runs until another screen is on top
        // or the review has closed.
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return top() != shown || reviewOver(); }));
        automation::waitForIdle();
    }
    // Waits for the review's end (its final close answered).
    void waitForEnd()
    {
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return reviewOver(); }));
        automation::waitForIdle();
    }

    // The uploads on the new-cycle path: "90 2015-02-15 2015-02-19 2015-03-20".
    std::vector<std::string> newUploads()
    {
        // A missing field shows as ?, so an incomplete upload still yields a line to compare. The
        // period end is the start plus the period length: 15 February with 4 days gives 19
        // February.
        std::vector<std::string> sent;
        for (const auto& request : requests(devserver::kUploadNewCyclePath)) {
            sent.push_back(request.formField("state").value_or("?") + " " +
                           request.formField("start_date").value_or("?") + " " +
                           request.formField("period_end_date").value_or("?") + " " +
                           request.formField("cycle_end_date").value_or("?"));
        }
        return sent;
    }

    std::shared_ptr<UpdateTooLateFormController> form;
};

} // namespace

TEST_F(ReviewTest, the_first_step_back_ends_asks_a_middle_month_or_the_end_month)
{
    struct Case {
        const char* name;
        ns::Date today;
        ns::Date oldStart;
        ns::Date latest;
        // Expected after "1" in the first month: the question and answers, or none: the end.
        const char* question;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        // 20 March − 15 days lies before 1 March + 15 days: nothing between to ask about.
        {"over", on(2015, 3, 26), on(2015, 3, 1), on(2015, 3, 20), nullptr, {}},
        // From 1 February to 15 February: 14 days, room for one period only.
        {"single",
         on(2015, 3, 10),
         on(2015, 1, 1),
         on(2015, 3, 2),
         "您2月份来过几次月经？",
         {"0 (没有来过)", "1", "不记得"}},
        {"four",
         on(2015, 3, 10),
         on(2015, 1, 1),
         on(2015, 3, 3),
         "您2月份来过几次月经？",
         {"0 (没有来过)", "1", "2", "不记得"}},
        // The month the overdue cycle began, which holds its start already.
        {"end",
         on(2015, 3, 26),
         on(2015, 2, 10),
         on(2015, 3, 20),
         "2月份来过几次月经？",
         {"1", "2", "不记得"}},
    };
    // Every review opens in the latest start's month, offering 1, 2 and 不记得; answering 1 there
    // either closes the old cycle at once or moves back one month. In the case named four, 3 March
    // − 15 days is 16 February, one day more than in single, and a third answer, 2, is offered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startReview(c.today, c.oldStart, c.latest);
        ASSERT_TRUE(month());
        EXPECT_EQ(month()->content(),
                  "您" + std::to_string(zol::monthValue(c.latest)) + "月份来过几次月经？");
        EXPECT_EQ(month()->options(), (std::vector<std::string>{"1", "2", "不记得"}));
        answerMonth("1");
        if (!c.question) {
            waitForEnd();
            // The close carries state 100, the old cycle's stored start, that start plus 5 days,
            // and the latest start as the cycle's end.
            EXPECT_EQ(newUploads(),
                      (std::vector<std::string>{"100 2015-03-01 2015-03-06 2015-03-20"}))
                << "the old cycle closed with its real length";
        } else {
            ASSERT_TRUE(month());
            EXPECT_EQ(month()->content(), c.question);
            EXPECT_EQ(month()->options(), c.answers);
            EXPECT_TRUE(newUploads().empty());
        }
        // The window is hidden before the next case starts a new review.
        window->setHidden(true);
    }
}

TEST_F(ReviewTest, each_answer_of_each_month_leads_where_it_should)
{
    struct Case {
        int steps; // 0 first month (March), 1 middle (February), 2 end (January)
        const char* answer;
        // Expected: a detail's header, type and count; or the next month; or the end.
        const char* header;
        int32_t type;
        int32_t periodCount;
        const char* nextMonth;
        bool forgotten;
    };
    const Case cases[] = {
        {0, "1", nullptr, 0, 0, "02月", false},
        {0, "2", "3月份最早一次月经的情况", Detail::kEarliestPeriod, 0, nullptr, false},
        {0, "不记得", nullptr, 0, 0, "02月", true},
        {1, "0 (没有来过)", nullptr, 0, 0, "01月", false},
        {1, "1", "2月份月经的情况", Detail::kEarliestPeriod, 1, nullptr, false},
        {1, "2", "2月份较晚一次月经的情况", Detail::kLaterPeriod, 2, nullptr, false},
        {1, "不记得", nullptr, 0, 0, "01月", true},
        {2, "1", nullptr, 0, 0, nullptr, false},
        {2, "2", "1月份较晚一次月经的情况", Detail::kLaterPeriod, 0, nullptr, false},
        {2, "不记得", nullptr, 0, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "month " << c.steps << " " << c.answer);
        // An old cycle begun 10 January and a latest start of 20 March make March the first month,
        // February a middle month and January the end month; the steps reach each one by answering
        // 1 and then 0.
        startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
        if (c.steps >= 1)
            answerMonth("1");
        if (c.steps >= 2)
            answerMonth("0 (没有来过)");
        const auto asked = month();
        ASSERT_TRUE(asked);
        answerMonth(c.answer);
        // 不记得 marks a month as forgotten and clears the form's last month date.
        EXPECT_EQ(form->oneMonthIsForgotten(), c.forgotten);
        if (c.forgotten) {
            EXPECT_FALSE(form->LastMonthDate());
        }
        if (c.header) {
            auto shown = detail();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->titleLabelText(), c.header);
            EXPECT_EQ(shown->type(), c.type);
            EXPECT_EQ(shown->periodCount(), c.periodCount);
            // A detail counts from the start date held by the month screen that opened it.
            EXPECT_EQ(shown->lastMenDate(), asked->oldMenStartDate());
        } else if (c.nextMonth) {
            ASSERT_TRUE(month());
            EXPECT_NE(month(), asked);
            EXPECT_EQ(month()->naviTitle(), c.nextMonth);
        } else {
            waitForEnd();
            EXPECT_EQ(newUploads().size(), c.forgotten ? 0u : 1u)
                << "a final close only when the earliest period is known";
        }
        window->setHidden(true);
    }

    // Confirming without an answer does nothing.
    startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
    const auto asked = month();
    tapBarConfirm(*asked);
    EXPECT_EQ(month(), asked);
}

TEST_F(ReviewTest, a_detail_picks_its_day_in_its_month_within_the_reviews_limits)
{
    // A later period of January, with the review's earliest day 20 January (5 January + 15):
    // it starts 15 days later still, on 4 February, past the month's end.
    startReview(on(2015, 3, 1), on(2015, 1, 5), on(2015, 2, 25));
    // February answers 1, so January, where the old cycle began, comes next as the end month.
    answerMonth("1");
    ASSERT_TRUE(month());
    EXPECT_EQ(month()->type(), Month::kEndMonth);
    answerMonth("2");
    ASSERT_TRUE(detail());
    ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(detail()->tv()),
                                      ui::IndexPath::forRow(Detail::kStartRow, 0)));
    automation::waitForIdle();
    ASSERT_TRUE(detail()->monthView());
    EXPECT_EQ(calendarDay(detail()->monthView()->minDate()), "2015-02-04");
    EXPECT_EQ(calendarDay(detail()->monthView()->maxDate()), "2015-01-31");
    window->setHidden(true);

    // Limits that meet: the one day between them can be picked.
    startReview(on(2015, 2, 5), on(2015, 1, 1), on(2015, 1, 31));
    answerMonth("2");
    ASSERT_TRUE(detail());
    answerStart(*detail(), Detail::kStartRow, on(2015, 1, 16));
    EXPECT_EQ(calendarDay(detail()->monthView()->minDate()), "2015-01-16");
    EXPECT_EQ(calendarDay(detail()->monthView()->maxDate()), "2015-01-16");
    EXPECT_EQ(detail()->recentStartDate(), on(2015, 1, 16));

    // Nothing answered: the 2-question alert.
    detail()->setRecentStartDate(std::nullopt);
    tapBarConfirm(*detail());
    EXPECT_TRUE(automation::findByText("请填写好这2个问题，这样我们才能准确计算你的个人周期"));
}

TEST_F(ReviewTest, each_period_is_restored_and_the_old_cycle_closed_with_its_real_length)
{
    // Restoring 15 February before a latest start of 20 March: the dialog counts 33 days between
    // the two, and the upload ends the restored cycle on 20 March.
    startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
    answerMonth("1");
    ASSERT_TRUE(month());
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("review-month")));
    answerMonth("1");
    fillDetail(on(2015, 2, 15), 2);
    EXPECT_TRUE(automation::findByText("您2月份最早一次月经时间为2015年02月15日，距您2015年03月20日"
                                       "的月经有33天\n\n您确定正确吗？"))
        << automation::describeScreen();
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("review-dialog")));
    confirmDetail();
    // State 90 marks a restored period, and 15 February plus 4 days gives its period end of 19
    // February.
    EXPECT_EQ(newUploads(), (std::vector<std::string>{"90 2015-02-15 2015-02-19 2015-03-20"}));
    EXPECT_EQ(form->LastMonthDate(), on(2015, 2, 15));
    EXPECT_EQ(form->LastInputStartDate(), on(2015, 2, 15));

    ASSERT_TRUE(month());
    EXPECT_EQ(month()->content(), "1月份来过几次月经？");
    answerMonth("1");
    waitForEnd();
    // Closing the old cycle ends it at the restored 15 February, and its period end is 10 January
    // plus 5 days.
    EXPECT_EQ(newUploads(), (std::vector<std::string>{"90 2015-02-15 2015-02-19 2015-03-20",
                                                      "100 2015-01-10 2015-01-15 2015-02-15"}));
    // The service still holds the old cycle's 10 January start after the review, and the cover
    // flag reads 0.
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    EXPECT_EQ(stored->startDate(), on(2015, 1, 10)) << "no reply of the review is stored";
    EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(0));
}

TEST_F(ReviewTest, a_forgotten_month_sends_the_next_period_without_a_cycle_and_two_make_two)
{
    startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
    answerMonth("不记得");
    // After March is forgotten, February's later period opens with nextMonthIsForgotten set, so
    // its dialog leaves out the day count to the next period.
    answerMonth("2");
    ASSERT_TRUE(detail());
    EXPECT_TRUE(detail()->nextMonthIsForgotten());
    fillDetail(on(2015, 2, 20), 3);
    EXPECT_TRUE(
        automation::findByText("您2月份最早一次月经时间为2015年02月20日\n\n您确定正确吗？"));
    confirmDetail();

    // The earlier period of February, counted against the later one.
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->titleLabelText(), "2月份最早一次月经的情况");
    EXPECT_EQ(detail()->lastMenDate(), on(2015, 2, 20));
    EXPECT_FALSE(detail()->nextMonthIsForgotten());
    EXPECT_EQ(form->navigationController()->viewControllers().size(), 4u)
        << "the later period's screen was replaced";
    fillDetail(on(2015, 2, 2), 2);
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("review-detail-dialog")));
    confirmDetail();
    waitForEnd();
    EXPECT_TRUE(reviewOver()) << "2 February − 15 days lies before 10 January + 15 days";
    // The later period has no known period after it and is sent with its own start as cycle end;
    // the earlier one ends at 20 February, and the old cycle at 2 February.
    EXPECT_EQ(newUploads(), (std::vector<std::string>{"90 2015-02-20 2015-02-25 2015-02-20",
                                                      "90 2015-02-02 2015-02-06 2015-02-20",
                                                      "100 2015-01-10 2015-01-15 2015-02-02"}));
    window->setHidden(true);

    // Forgotten up to the end: nothing tells the old cycle's length, nothing is closed.
    startReview(on(2015, 3, 26), on(2015, 3, 1), on(2015, 3, 20));
    // March is here both the first month and the old cycle's own month, so 不记得 leaves no month to
    // ask and no length to close with.
    answerMonth("不记得");
    EXPECT_TRUE(reviewOver()) << "at once";
    EXPECT_TRUE(newUploads().empty());
}

TEST_F(ReviewTest, a_detail_on_screen)
{
    startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
    answerMonth("1");
    answerMonth("1");
    ASSERT_TRUE(detail());
    answerStart(*detail(), Detail::kStartRow, on(2015, 2, 15));
    answerWheel(*detail(), Detail::kPeriodRow, 2);
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("review-detail")));
    EXPECT_EQ(detail()->recentPeriod(), 4);
    // The month's only period: its header, its two rows and their answers.
    for (const char* text :
         {"2月份月经的情况", "月经开始日期", "2015年02月15日", "行经天数", "4天"}) {
        EXPECT_TRUE(automation::findByText(text)) << text << "\n" << automation::describeScreen();
    }
}

TEST_F(ReviewTest, the_end_month_is_the_old_cycles_own_month_and_year)
{
    // Old cycle March 2013, latest start May 2014: answering 1 for May and then 0 for each month
    // walks back until the end month.
    startReview(on(2014, 5, 26), on(2013, 3, 10), on(2014, 5, 20));
    answerMonth("1");
    std::vector<std::string> asked;
    // The 16-step cap stops the loop if the end month never comes, so the checks below fail
    // instead of hanging.
    for (int step = 0; step < 16 && month() && month()->type() != Month::kEndMonth; ++step) {
        asked.push_back(month()->naviTitle() + " " + month()->content());
        answerMonth("0 (没有来过)");
    }
    ASSERT_TRUE(month());
    EXPECT_EQ(month()->type(), Month::kEndMonth);
    EXPECT_EQ(month()->content(), "3月份来过几次月经？");
    // confirmingMonth is the first day of the end month.
    EXPECT_EQ(form->confirmingMonth(), on(2013, 3, 1));
    EXPECT_EQ(asked.size(), 13u) << "April 2014 back to April 2013";
    EXPECT_NE(std::find(asked.begin(), asked.end(), "03月 您3月份来过几次月经？"), asked.end())
        << "March 2014 is a middle month";
}

TEST_F(ReviewTest, failures_keep_the_detail_without_its_spinner_or_end_the_review_with_a_word)
{
    startReview(on(2015, 3, 26), on(2015, 1, 10), on(2015, 3, 20));
    answerMonth("1");
    answerMonth("1");
    fillDetail(on(2015, 2, 15), 2);
    // A reply of status 10001 on the new-cycle path makes the detail's upload fail.
    pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                           devserver::Reply::json(R"({"status":10001})"));
    const auto shown = detail();
    ASSERT_TRUE(automation::tapText("确认正确"));
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([] { return automation::visibleAlert() != nullptr; }));
    EXPECT_TRUE(automation::findByText("错误")) << "the form's failure alert, \"error\" in Chinese";
    EXPECT_FALSE(ProgressHUD::HUDForView(*form->navigationController()->view()))
        << "the spinner went with the alert";
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    EXPECT_EQ(detail(), shown) << "the user may confirm again";

    // The restore goes through; the final close fails: the review still ends, and says so.
    devserver::CycleServer answering{pointed.server(), ":memory:"};
    // Confirm is tapped again on the same detail to reopen the dialog that confirmDetail accepts.
    tapBarConfirm(*shown);
    confirmDetail();
    ASSERT_TRUE(month());
    // The canned failure set after the server was started makes the final close fail.
    pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                           devserver::Reply::json(R"({"status":10001})"));
    answerMonth("1");
    waitForEnd();
    // The review's end leaves a HUD on home's view, with the failure text in its details label and
    // nothing in its title.
    auto hud = ProgressHUD::HUDForView(*home->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "");
    EXPECT_EQ(hud->detailsLabelText(), "网络出错、联网失败，无法修改数据") << "whole, wrapped";
    EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey), ns::Value(0));
}
