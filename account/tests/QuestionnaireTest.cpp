/*
 * Drives the new-user questionnaire (RegBasicInfoController) and the shorter BasicInfoController
 * through the UI automation layer and checks what each answer stores, what confirming refuses, and
 * what the first-cycle upload sends. Each test opens the form with openFromWelcome or show,
 * answers questions with the answer, answerPeriod and tapQuestion helpers, and then reads the
 * form's values, the stored settings or the fake server's requests. The period questions must be
 * answered in order, because the start-date calendar's range comes from the earlier answers. The
 * fixture pins the clock and time zone so that all derived days are fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/Account.h"
#include "account/AccountNotifications.h"
#include "account/BasicInfoController.h"
#include "account/LoginRegSelectionController.h"
#include "account/MianZeController.h"
#include "account/RegBasicInfoController.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "framework/CalendarPickerView.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolToolbarPickerController.h"
#include "support/AccountTesting.h"
#include "support/FormTesting.h"
#include "support/QuestionnaireTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/WebView.h"

namespace automation = ui::testing;
using namespace accounttest::questionnaire;
using core_testing::lastRequest;
using hometest::calendarDay;
using hometest::localDay;
using ns::testing::runMainLoopUntil;

namespace {

// A cycle reply of the server for a period that started on 2015-06-02.
constexpr const char* kCycleReply =
    R"({"status":21006,"menstruation":{"start_date":"2015-06-02","period_length":5,)"
    R"("cycle_length":28,"state":20,"cycle_end_date":"2015-06-30",)"
    R"("expect_cycle_end_date":"2015-06-30","expect_period_end_date":"2015-06-07"},)"
    R"("current_index":-1,"picker":["2015-06-02","2015-06-30"],"cycle":[5,4,10,9]})";

// Fixture for the questionnaire tests: it fixes "now" and registers the account classes before any
// screen is built.
class QuestionnaireTest : public accounttest::AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Fixes the clock at 10:00 Shanghai time, so every expected day below (calendar bounds,
        // birthday default, start dates) is computed from this one instant.
        clock.set(ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 6, 30, 10));
        // Needed before any tap: the welcome screen finds the screen it pushes by class name.
        account::registerClassesByName();
    }

    // The welcome screen's "新用户体验", as a new user comes.
    std::shared_ptr<RegBasicInfoController> openFromWelcome()
    {
        auto navigation = show(std::make_shared<LoginRegSelectionController>());
        EXPECT_TRUE(automation::tapText("新用户体验"));
        automation::waitForIdle();
        // Returns null if the tap pushed something else, so callers ASSERT on the result before
        // using it.
        return std::dynamic_pointer_cast<RegBasicInfoController>(navigation->topViewController());
    }

    // Answers every question of the eight-question form; std::nullopt leaves the choice to the
    // answer helper, and the first test shows it stores goal 1. Period answers go through
    // answerPeriod so they keep the order the form demands.
    void answerAll(RegBasicInfoController& form, const Answers& a)
    {
        answer(form, "目标", std::nullopt);
        answer(form, "性别", std::nullopt);
        answer(form, "生日", std::nullopt);
        answerPeriod(form, a);
        answer(form, "月经是否规律", std::nullopt);
    }
};

} // namespace

TEST_F(QuestionnaireTest, the_welcome_screen_opens_eight_questions_over_a_ticked_disclaimer)
{
    auto form = openFromWelcome();
    ASSERT_TRUE(form) << "\"新用户体验\" pushes the questionnaire";
    EXPECT_EQ(events, std::vector<std::string>{"NewUser"});
    EXPECT_TRUE(automation::findByText("基本资料"));
    EXPECT_FALSE(form->navigationController()->isNavigationBarHidden());
    // An empty left item list means the user cannot go back to the welcome screen from the form.
    EXPECT_TRUE(form->navigationItem()->leftBarButtonItems().empty()) << "no way back";
    EXPECT_EQ(form->subjects(),
              (std::vector<std::vector<std::string>>{{"目标", "性别", "生日"},
                                                     {"今天在经期吗？", "行经天数", "月经周期长度",
                                                      "上一次月经开始日期", "月经是否规律"}}));
    // The disclaimer starts out agreed, and the tick image sits inside the check box; the confirm
    // test shows that unticking removes it from its superview.
    EXPECT_TRUE(form->agreeMianZe());
    ASSERT_TRUE(form->checkMark());
    EXPECT_EQ(form->checkMark()->superview(), form->checkBox());

    // The answers of the added questions are stored the moment they are taken.
    answer(*form, "目标", 0);
    // Goal row 0 also writes a pregnancy setting of 1, so one answer sets two stored values.
    EXPECT_EQ(UserGoal::getFromSystem().value(), 0);
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 1);
    answer(*form, "目标", std::nullopt);
    EXPECT_EQ(UserGoal::getFromSystem().value(), 1);
    answer(*form, "性别", 1);
    EXPECT_EQ(GenderSave::getFromSystem().value(), "男");
    tapQuestion(*form, "生日");
    auto birthday =
        std::dynamic_pointer_cast<ui::DatePicker>(form->currentController()->contentView());
    ASSERT_TRUE(birthday);
    // The birthday picker opens 7300 days (about twenty years) before the pinned clock, compared
    // by local day so the time of day does not matter.
    EXPECT_EQ(localDay(birthday->date()), localDay(zol::dateByAddingDay(ns::Date::now(), -7300)));
    const ns::Date picked =
        ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 1990, 3, 4);
    ASSERT_TRUE(automation::pickDate(birthday, picked));
    ASSERT_TRUE(hometest::tapSheetOK(*form->currentController()));
    automation::waitForIdle();
    // The birthday is stored as a date value, not text; the form only shows the formatted "年月日"
    // text.
    const ns::Value storedBirthday = BirthdaySave::getFromSystem().value();
    ASSERT_TRUE(storedBirthday.ifDate());
    EXPECT_EQ(localDay(*storedBirthday.ifDate()), "1990-03-04");
    answer(*form, "月经是否规律", 2);
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 2);
    EXPECT_TRUE(automation::findByText("1990年03月04日"));
    EXPECT_TRUE(automation::findByText("极不规律（两次月经周期相差15天以上）"));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("questionnaire")));

    // The disclaimer link opens the page of the user's language.
    // The link's label lies under a clear button of its size, which takes the tap.
    const auto link = automation::findByText("Pelloquin免责声明");
    ASSERT_TRUE(link);
    // Taps the centre of the label's bounds: the hit lands on the clear button above the label,
    // which is what opens the page.
    ASSERT_TRUE(automation::tapAt(
        link, ui::Point{link->bounds().size.width / 2, link->bounds().size.height / 2}));
    automation::waitForIdle();
    auto page = std::dynamic_pointer_cast<MianZeController>(
        form->navigationController()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_TRUE(automation::findByText("免责声明"));
    // The disclaimer page's HTML is checked only for containing the link's name, not for its full
    // text.
    EXPECT_NE(page->webview()->html().find("Pelloquin"), std::string::npos);
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("disclaimer")));
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_EQ(form->navigationController()->topViewController(), form);
}

TEST_F(QuestionnaireTest, the_start_date_calendar_follows_the_period_answers)
{
    auto form = openFromWelcome();
    ASSERT_TRUE(form);
    tapQuestion(*form, "上一次月经开始日期");
    // Tapping the start-date question before the earlier period answers brings an alert instead of
    // a calendar, so monthView stays null.
    EXPECT_EQ(automation::shownAlerts().back().message, "请按问题顺序填写");
    ASSERT_TRUE(automation::chooseAlertButton(0));
    EXPECT_FALSE(form->monthView());

    // Each case gives the period answers and the calendar bounds they should produce, as local
    // days.
    struct Case {
        bool inPeriod;
        int period;
        int cycle;
        const char* earliest;
        const char* latest;
    } cases[] = {
        {true, 5, 28, "2015-06-25", "2015-06-30"},
        {false, 5, 28, "2015-06-02", "2015-06-25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inPeriod);
        // Row 0 of the first period question means "in period now", row 1 means not.
        answer(*form, "今天在经期吗？", c.inPeriod ? 0 : 1);
        // The period-length rows start at 2 days, so 5 days is row 3.
        answer(*form, "行经天数", c.period - 2);
        // The cycle-length rows start at 15 days, so 28 days is row 13.
        answer(*form, "月经周期长度", c.cycle - 15);
        // The start-date question's title depends on the first answer, so it is looked up at each
        // pass rather than written as a constant.
        tapQuestion(*form, startQuestion(*form).c_str());
        EXPECT_EQ(startQuestion(*form), c.inPeriod ? "本次月经开始日期" : "上一次月经开始日期");
        ASSERT_TRUE(form->monthView());
        // In a period the range is the last 5 days up to today; otherwise it runs from 28 days
        // back to 5 days back. Both end at the preselected latest day.
        EXPECT_EQ(calendarDay(form->monthView()->minDate()), c.earliest);
        EXPECT_EQ(calendarDay(form->monthView()->maxDate()), c.latest);
        EXPECT_EQ(calendarDay(form->monthView()->dateSelected()), c.latest);
        if (!c.inPeriod) {
            EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("questionnaire-date")));
        }
        ASSERT_TRUE(hometest::tapSheetOK(*form->currentController()));
        automation::waitForIdle();
        // Accepting the sheet without moving the selection stores the latest day as the recent
        // start date.
        EXPECT_EQ(localDay(form->recentStartDate()), c.latest);
    }
    // Three period answers plus the start date, which the form keeps under two keys: five entries.
    EXPECT_EQ(form->values().size(), 5u) << "three answers and the start date under both keys";

    // A new answer to the first period question takes the date away again.
    answer(*form, "今天在经期吗？", 0);
    // Changing the first period answer removes the date's two entries, leaving three, because the
    // date's valid range depends on that answer.
    EXPECT_EQ(form->values().size(), 3u);
    EXPECT_FALSE(form->recentStartDate());
}

TEST_F(QuestionnaireTest, confirming_checks_every_answer_the_cycle_length_and_the_disclaimer)
{
    auto form = openFromWelcome();
    ASSERT_TRUE(form);
    // With nothing answered, confirming reports the count of eight questions.
    EXPECT_EQ(confirm(*form), "请填写好这8个问题，这样我们才能准确计算你的个人周期");

    // The earliest day of a 40-day cycle, then a 30-day cycle: too far back by 40 days.
    answerAll(*form, Answers{false, 5, 40, 40});
    // Eight answers plus the start date's second key gives nine entries.
    EXPECT_EQ(form->values().size(), 9u);
    answer(*form, "月经周期长度", 30 - 15);
    // The start date is 40 days back, so a 30-day cycle leaves it too far in the past and confirm
    // refuses; going back to 40 days clears this check.
    EXPECT_EQ(confirm(*form), "您的月经周期长度超过了40天，请确认您输入的是最近一次的月经开始日期");
    answer(*form, "月经周期长度", 40 - 15);

    // Unticking the disclaimer is the last check confirm makes; no upload request is sent while it
    // fails.
    ASSERT_TRUE(automation::tap(form->checkBox()));
    EXPECT_FALSE(form->agreeMianZe());
    EXPECT_FALSE(form->checkMark()->superview());
    EXPECT_EQ(confirm(*form), "请同意免责条款");
    EXPECT_TRUE(pointed.server().requests(devserver::kUploadNewCyclePath).empty());

    // The six-question base is complete at seven entries and finishes with nothing.
    auto basic = std::make_shared<BasicInfoController>();
    show(basic);
    EXPECT_EQ(confirm(*basic), "请填写好这6个问题，这样我们才能准确计算你的个人周期");
    answer(*basic, "目标", std::nullopt);
    answerPeriod(*basic, Answers{});
    EXPECT_EQ(confirm(*basic), "请填写好这6个问题，这样我们才能准确计算你的个人周期");
    answer(*basic, "月经是否规律", std::nullopt);
    // The six-question form keeps the start date under two keys too, so it is complete at seven
    // entries and confirm returns no message.
    EXPECT_EQ(basic->values().size(), 7u);
    EXPECT_EQ(confirm(*basic), std::nullopt);
}

TEST_F(QuestionnaireTest, a_start_date_one_cycle_back_passes_across_a_clock_change)
{
    // New York left daylight-saving time on 1 November 2015: the 28 calendar days before
    // 10 November hold one 25-hour day.
    ns::TimeZone::ScopedDefault newYork(*ns::TimeZone::named("America/New_York"));
    // The pinned instant lies after the clock change, so a start date 28 calendar days back spans
    // one 25-hour day; counting in fixed 24-hour steps would land on a different day.
    clock.set(ns::testing::localDate(*ns::TimeZone::named("America/New_York"), 2015, 11, 10, 10));
    auto form = std::make_shared<BasicInfoController>();
    show(form);
    answer(*form, "目标", std::nullopt);
    answerPeriod(*form, Answers{false, 5, 28, 28});
    answer(*form, "月经是否规律", std::nullopt);
    EXPECT_EQ(localDay(form->recentStartDate()), "2015-10-13");
    // The start date exactly one cycle back must pass the verify check, because it falls on the
    // expected day and not an hour outside the range.
    EXPECT_TRUE(form->passStartDateVerify());
    EXPECT_EQ(confirm(*form), std::nullopt);
}

TEST_F(QuestionnaireTest, the_answers_become_the_first_cycle_which_is_uploaded)
{
    // Counts the notification the form posts once the server's cycle is saved.
    ns::testing::NotificationSpy saved(account::kRegisterInfoSavedNotification);
    struct Case {
        bool inPeriod;
        bool recordStored;
        const char* state;
    } cases[] = {{false, true, "20"}, {true, false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Clears the stored record so the second case starts without one; the first case then
        // stores a default record.
        Utility::setUD("system_men", ns::Value());
        if (c.recordStored)
            MenstruationObject::menstruationObjectWithDefaultValue()->persistence();
        // The first upload fails with HTTP 500, so the failure path runs before the success path.
        pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                               devserver::Reply::text("", 500));
        auto form = openFromWelcome();
        ASSERT_TRUE(form);
        // The last answer puts the start date 2 days back in a period, or 10 days back otherwise,
        // both inside the calendar's range.
        answerAll(*form, Answers{c.inPeriod, 5, 28, c.inPeriod ? 2 : 10});

        // A failed upload: the message, and the record and answers stay for another try.
        const size_t alerts = automation::shownAlerts().size();
        ASSERT_TRUE(automation::tap(form->navigationItem()->rightBarButtonItem()->view()));
        // The upload is asynchronous, so the test runs the main loop until the failure alert
        // appears.
        ASSERT_TRUE(runMainLoopUntil([&] { return automation::shownAlerts().size() > alerts; }));
        EXPECT_EQ(automation::shownAlerts().back().message, "网络联结失败，请检查网络设置");
        EXPECT_EQ(hudTextOf(*form), "");
        ASSERT_TRUE(automation::chooseAlertButton(0));
        // The record and the lead date are written before the upload, so they are kept after it
        // fails.
        EXPECT_TRUE(RegisterLeadDateSave::getFromSystem().value().ifDate());
        auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        ASSERT_TRUE(record);
        // The record takes the state, start date, cycle and period length from the answers; fields
        // the answers don't set keep the stored record's values, or stay empty when no record was
        // stored.
        EXPECT_EQ(record->state(), c.inPeriod ? 0 : 20);
        EXPECT_EQ(localDay(record->startDate()), localDay(form->recentStartDate()));
        EXPECT_EQ(record->cycle(), 28);
        EXPECT_EQ(record->bloodDuration(), 5);
        if (c.recordStored) {
            EXPECT_EQ(record->status(), 21000) << "the stored record's other fields stay";
            EXPECT_TRUE(record->clockData());
        } else {
            EXPECT_FALSE(record->status());
            EXPECT_FALSE(record->clockData());
        }
        const auto sent = lastRequest(pointed.server(), devserver::kUploadNewCyclePath);
        EXPECT_EQ(sent.formField("state"), c.state);
        EXPECT_EQ(sent.formField("start_date"), localDay(form->recentStartDate()));
        EXPECT_EQ(sent.formField("regularity"), "0");
        EXPECT_EQ(sent.formField("target"), "1");

        // Confirmed again, with the server's answer: its record, and the tab shell.
        pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                               devserver::Reply::json(kCycleReply));
        const size_t before = saved.count();
        // A second confirm succeeds, and the server's reply replaces the stored record, which is
        // why its status becomes 21006.
        EXPECT_EQ(confirm(*form), std::nullopt);
        ASSERT_TRUE(runMainLoopUntil([&] { return saved.count() > before; }));
        EXPECT_EQ(saved.last()->object(), form);
        EXPECT_EQ(hudTextOf(*form), "");
        EXPECT_EQ(MenstruationService::sharedMenstruationService()->getSystemMenEx()->status(),
                  21006);
    }
    // Two confirms per case, failed and succeeded, over two cases: four RegisterConfirm events.
    EXPECT_EQ(std::count(events.begin(), events.end(), "RegisterConfirm"), 4);
}
