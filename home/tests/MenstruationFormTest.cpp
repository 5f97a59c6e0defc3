/*
 * Drives the menstruation questionnaire through UI automation. The form sits in a navigation
 * controller inside a window, with the clock held at 30 June 2015, 10:00 in Shanghai. Each
 * question row opens a picker sheet held by the form. The helpers tap a row, turn its wheel by row
 * index and tap OK, then read the value the form stored and the text its cell shows. The
 * start-date question opens a calendar bounded by the other answers, or an alert while the first
 * or second question is still unanswered. Answers build up on one fixture, so the cases within a
 * test depend on their order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/NSDate+Zol.h"
#include "foundation/TimeZone.h"
#include "framework/CalendarPickerView.h"
#include "framework/Skin.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/MenstruationFormController.h"
#include "support/FormTesting.h"
#include "support/HomeTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/DatePicker.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/TableViewCell.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::calendarDay;
using hometest::localDay;

namespace {

// The rows of the questions.
constexpr int kInPeriodRow = 0;
constexpr int kPeriodRow = 1;
constexpr int kCycleRow = 2;
// The start date is asked last because its calendar's bounds are computed from the three answers
// above it.
constexpr int kStartRow = 3;

// The bare questionnaire in a navigation controller, on 30 June 2015 at 10:00 in Shanghai.
class MenstruationFormTest : public ::testing::Test {
protected:
    // The toolkit is reset and animations made instant before the window shows the form, so each
    // test starts from the same settled screen; asserting the final wait stops the test rather
    // than letting it run against a half-built one.
    void SetUp() override
    {
        hometest::resetToolkit();
        automation::setInstantAnimations(true);
        Skin::useClassic();
        window->setRootViewController(std::make_shared<ZolNavigationController>(form));
        window->makeKeyAndVisible();
        ASSERT_TRUE(automation::waitForIdle());
    }
    void TearDown() override { window->setHidden(true); }

    // Taps the question's row; answers the sheet it opened.
    std::shared_ptr<ZolToolbarPickerController> open(int row)
    {
        // The row is selected in section 0, and the controller returned is whatever the form holds
        // once the screen is idle; the order test ignores it, since an alert comes up instead of a
        // calendar there.
        EXPECT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(form->tv()),
                                          ui::IndexPath::forRow(row, 0)));
        automation::waitForIdle();
        return form->currentController();
    }
    // Opens the wheel of the row, turns it to `pick` (none: as it opened) and taps OK.
    void answer(int row, std::optional<int> pick)
    {
        // A failed ASSERT here leaves only this helper, and the calling test carries on; `pick` is
        // a wheel row, not a value: on the period wheel row 0 is 2 days and row 8 is 10, on the
        // cycle wheel row 0 is 15 and row 45 is 60.
        auto sheet = open(row);
        ASSERT_TRUE(sheet);
        if (pick) {
            auto wheel = std::dynamic_pointer_cast<ui::PickerView>(sheet->contentView());
            ASSERT_TRUE(wheel);
            ASSERT_TRUE(automation::pickRow(wheel, *pick));
        }
        // OK is tapped even on an untouched wheel, which stores the wheel's opening value: 5 days,
        // 28 days, or 0 for the first question.
        ASSERT_TRUE(hometest::tapSheetOK(*sheet));
        automation::waitForIdle();
    }
    std::string shownAnswer(int row)
    {
        auto cell = form->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        // A row with no cell yields the text "no cell", so a missing row fails the comparison
        // instead of dereferencing null.
        return cell ? cell->detailTextLabel()->text() : "no cell";
    }

    // Members are built in declaration order, so the manual clock and the default time zone are in
    // place before the form is constructed.
    ns::testing::ManualClock clock{
        ns::testing::localDate(*ns::TimeZone::named("Asia/Shanghai"), 2015, 6, 30, 10)};
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    std::shared_ptr<MenstruationFormController> form =
        std::make_shared<MenstruationFormController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
};

} // namespace

TEST_F(MenstruationFormTest, the_wheels_give_their_lengths_and_an_untouched_first_answer_is_no)
{
    struct Case {
        int row;
        std::optional<int> pick;
        int64_t expected;
        const char* shown;
    };
    // The cases share one form and run in order; the two first-question cases come last so the
    // form ends on 在, which the title check after the loop needs. Left untouched, that question
    // stores 0 (不在), while its wheel row 0 stores 1.
    const Case cases[] = {
        {kPeriodRow, 0, 2, "2天"},
        {kPeriodRow, 8, 10, "10天"},
        {kPeriodRow, std::nullopt, 5, "5天"},
        {kCycleRow, 0, 15, "15天"},
        {kCycleRow, 45, 60, "60天"},
        {kCycleRow, std::nullopt, 28, "28天"},
        {kInPeriodRow, std::nullopt, 0, "不在"},
        {kInPeriodRow, 0, 1, "在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " pick " << c.pick.value_or(-1));
        answer(c.row, c.pick);
        const auto& stored = c.row == kPeriodRow  ? form->recentPeriod()
                             : c.row == kCycleRow ? form->recentCycle()
                                                  : form->inMenstruation();
        EXPECT_EQ(stored, c.expected);
        EXPECT_EQ(shownAnswer(c.row), c.shown);
    }
    EXPECT_EQ(
        automation::textOf(
            *form->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(kStartRow, 0))->textLabel()),
        "本次月经开始日期")
        << "the last answer was 在";
}

TEST_F(MenstruationFormTest, the_start_calendar_is_bounded_by_the_answers_and_opens_on_its_last_day)
{
    struct Case {
        std::optional<int> inPeriodPick;
        const char* earliest;
        const char* latest;
    };
    // Period 5 days, cycle 28 days, today 30 June.
    const Case cases[] = {
        {std::nullopt, "2015-06-02", "2015-06-25"}, // not in her period: 30 − 28 to 30 − 5
        {0, "2015-06-25", "2015-06-30"},            // in her period: 30 − 5 to today
    };
    // Period and cycle keep their opening 5 and 28 days, which the dates in the cases are computed
    // from.
    answer(kPeriodRow, std::nullopt);
    answer(kCycleRow, std::nullopt);
    for (const Case& c : cases) {
        // Each case answers the first question again before opening the calendar, which also drops
        // the start date stored by the previous case.
        answer(kInPeriodRow, c.inPeriodPick);
        auto sheet = open(kStartRow);
        ASSERT_TRUE(sheet && form->monthView());
        // The calendar is the sheet's content; it opens on its latest allowed day, so OK without a
        // tap stores that day.
        EXPECT_EQ(sheet->contentView(), form->monthView());
        EXPECT_EQ(calendarDay(form->monthView()->minDate()), c.earliest);
        EXPECT_EQ(calendarDay(form->monthView()->maxDate()), c.latest);
        EXPECT_EQ(calendarDay(form->monthView()->dateSelected()), c.latest);
        EXPECT_TRUE(automation::findByText("月经开始日期"));
        ASSERT_TRUE(hometest::tapSheetOK(*sheet));
        automation::waitForIdle();
        EXPECT_EQ(localDay(form->recentStartDate()), c.latest);
        EXPECT_TRUE(form->haveFilledAll());
    }
}

TEST_F(MenstruationFormTest, a_day_outside_the_bounds_selects_the_nearer_bound_and_counts_on_ok)
{
    // These are the answers of the first case above, giving bounds of 2 June to 25 June.
    answer(kPeriodRow, std::nullopt);
    answer(kCycleRow, std::nullopt);
    answer(kInPeriodRow, std::nullopt);
    auto sheet = open(kStartRow);
    ASSERT_TRUE(sheet);
    const auto calendar = form->monthView();

    // Days outside the bounds snap to the nearer one: 1 June becomes 2 June and 28 June becomes 25
    // June, while 10 June lies inside and is kept.
    ASSERT_TRUE(hometest::tapDay(*calendar, ns::testing::localDate(2015, 6, 1)));
    EXPECT_EQ(calendarDay(calendar->dateSelected()), "2015-06-02");
    ASSERT_TRUE(hometest::tapDay(*calendar, ns::testing::localDate(2015, 6, 28)));
    EXPECT_EQ(calendarDay(calendar->dateSelected()), "2015-06-25");
    ASSERT_TRUE(hometest::tapDay(*calendar, ns::testing::localDate(2015, 6, 10)));
    EXPECT_EQ(calendarDay(calendar->dateSelected()), "2015-06-10");
    EXPECT_FALSE(form->recentStartDate()) << "stored only on OK";
    EXPECT_FALSE(form->haveFilledAll());
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("questionnaire-calendar")));

    // Only OK stores the date, and the cell then shows it as year, month and day with leading
    // zeros.
    ASSERT_TRUE(hometest::tapSheetOK(*sheet));
    automation::waitForIdle();
    EXPECT_EQ(localDay(form->recentStartDate()), "2015-06-10");
    EXPECT_EQ(shownAnswer(kStartRow), "2015年06月10日");
    EXPECT_TRUE(form->haveFilledAll());
}

TEST_F(MenstruationFormTest, the_start_date_waits_for_the_other_answers_and_goes_with_a_new_first)
{
    // The alert is checked first with nothing answered, then with only the first question
    // answered; each pass answers the next question before the following try.
    for (int row : {kInPeriodRow, kPeriodRow}) {
        open(kStartRow);
        EXPECT_FALSE(form->monthView()) << "no calendar";
        ASSERT_TRUE(automation::visibleAlert());
        EXPECT_TRUE(automation::findByText("请按问题顺序填写"));
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        answer(row, std::nullopt);
    }
    // With the cycle answered as well, the calendar opens, and OK on its preselected day fills the
    // last question.
    answer(kCycleRow, std::nullopt);
    auto sheet = open(kStartRow);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(hometest::tapSheetOK(*sheet));
    automation::waitForIdle();
    ASSERT_TRUE(form->haveFilledAll());

    // A new answer to the first question takes the date away, shown and kept alike: it was
    // picked against the old answer's range.
    answer(kInPeriodRow, 0);
    EXPECT_EQ(shownAnswer(kStartRow), "");
    EXPECT_FALSE(form->recentStartDate());
    EXPECT_FALSE(form->haveFilledAll());
}

TEST_F(MenstruationFormTest, only_the_ok_of_the_sheet_the_form_opened_is_an_answer)
{
    // Another screen's sheet, laid over the form.
    auto foreign = ZolToolbarPickerController::initIconToolBarWithContentView(
        std::make_shared<ui::DatePicker>());
    // The foreign sheet is a date-picker sheet the form never opened, added straight onto the
    // window; its OK is expected not to count as an answer.
    auto showForeign = [&] {
        window->addSubview(foreign->view());
        automation::waitForIdle();
    };

    auto own = open(kPeriodRow);
    ASSERT_TRUE(own);
    // Row 6 is turned on the form's own wheel but never confirmed, so the cancel below discards
    // it.
    automation::pickRow(std::dynamic_pointer_cast<ui::PickerView>(own->contentView()), 6);
    showForeign();
    ASSERT_TRUE(hometest::tapSheetOK(*foreign));
    automation::waitForIdle();
    EXPECT_FALSE(form->recentPeriod()) << "while the form's wheel is open";

    ASSERT_TRUE(hometest::tapSheetCancel(*own));
    automation::waitForIdle();
    showForeign();
    ASSERT_TRUE(hometest::tapSheetOK(*foreign));
    automation::waitForIdle();
    EXPECT_FALSE(form->recentPeriod()) << "after the form's sheet has closed";

    // Confirmed through the form's own sheet, the same row 6 stores 8 days, the row plus 2.
    answer(kPeriodRow, 6);
    EXPECT_EQ(form->recentPeriod(), 8);
}
