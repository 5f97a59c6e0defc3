/*
 * Tests CalendarPickerView's date bounds, its conversion between local dates and calendar-zone
 * dates, and the black-or-grey drawing of day numbers against those bounds. The zone tests run
 * once for each time zone parameter. Their fixture sets the default zone and a manual clock at
 * 10:00 local on 18 June 2015, so "today" is fixed. Bounds come either from a stored cycle record,
 * which must be persisted before the picker is created, or from dates passed straight to create.
 * The drawing test renders the picker and samples the ink of chosen grid cells.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MenstruationObject.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/NSDate+CalendarGrid.h"
#include "framework/NSDate+MCCategory.h"
#include "support/MonthCalendarTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"

namespace automation = ui::testing;
using mctest::calendarDate;
using mctest::describe;

namespace {

// The day of a calendar date, read in the calendar zone: "1969-12-31".
std::string calendarDay(std::optional<ns::Date> date)
{
    // With no date the text is "none", so an empty conversion shows up in the assertion message
    // instead of dereferencing an empty optional.
    if (!date)
        return "none";
    // The fields are read in the calendar zone, not the default zone, so a calendar date at that
    // zone's midnight prints with time 0:0.
    const MCDateInformation day =
        mccategory::dateInformationWithTimeZone(*date, calendargrid::calendarZone());
    return std::to_string(day.year) + "-" + std::to_string(day.month) + "-" +
           std::to_string(day.day) + " " + std::to_string(day.hour) + ":" +
           std::to_string(day.minute);
}

// The picker's bounds and conversions where the calendar zone and the local zone agree all year
// (Shanghai) and where they differ for half of it (New York: the calendar zone keeps June's
// offset, four hours behind GMT, in January too).
class CalendarPickerZones : public ::testing::TestWithParam<const char*> {
protected:
    // Members are initialised in declaration order, so the zone is set before the clock's local
    // date is computed, and 10:00 on 18 June is read in the parameter's zone.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named(GetParam())};
    ns::testing::ManualClock clock{ns::testing::localDate(2015, 6, 18, 10)};

    static void storeCycleStartedOn(ns::Date start)
    {
        // The record has only a start date and state 0; the first test relies on it being
        // persisted here to set the picker's minimum.
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(start);
        record->setState(0);
        record->persistence();
    }
};

INSTANTIATE_TEST_SUITE_P(Zones, CalendarPickerZones,
                         ::testing::Values("Asia/Shanghai", "America/New_York"),
                         [](const auto& info) {
                             // The suffix after the slash names the instance, e.g.
                             // "America/New_York" gives "New_York"; without a slash find returns
                             // npos, npos + 1 wraps to 0, and the whole name is kept.
                             std::string name = info.param;
                             return name.substr(name.find('/') + 1);
                         });

} // namespace

TEST_P(CalendarPickerZones, the_bounds_run_from_the_day_after_the_last_input_to_today)
{
    storeCycleStartedOn(ns::testing::localDate(2015, 6, 17));
    // The record starts on 17 June, so the minimum is the next day, 18 June, which is also today
    // on the fixture clock: the range holds one day.
    auto picker = CalendarPickerView::create(true, std::weak_ptr<MCCalendarMonthViewDelegate>());
    EXPECT_TRUE(picker->pickerCalendar());
    EXPECT_EQ(picker->minDate(), calendarDate(2015, 6, 18));
    EXPECT_EQ(picker->maxDate(), calendarDate(2015, 6, 18));
    // The tile only receives the picker settings on reload(), so its state is checked both before
    // and after.
    EXPECT_FALSE(picker->currentTile()->pickerCalendar()) << "until the first reload";
    picker->reload();
    EXPECT_TRUE(picker->currentTile()->pickerCalendar());
    EXPECT_EQ(picker->currentTile()->minDate(), calendarDate(2015, 6, 18));
}

TEST_P(CalendarPickerZones, without_a_record_the_bound_is_the_local_day_of_the_epoch)
{
    // No record is stored here, so the minimum falls back to the epoch; the maximum of noon on 30
    // June becomes that day's midnight.
    auto picker = CalendarPickerView::create(false, std::weak_ptr<MCCalendarMonthViewDelegate>(),
                                             ns::testing::localDate(2015, 6, 30, 12));
    // The epoch instant is still 31 December in New York but already 1 January in Shanghai, so the
    // local day differs by one.
    const bool behindGMT = std::string(GetParam()) == "America/New_York";
    EXPECT_EQ(calendarDay(picker->minDate()), behindGMT ? "1969-12-31 0:0" : "1970-1-1 0:0");
    EXPECT_EQ(calendarDay(picker->maxDate()), "2015-6-30 0:0");
}

TEST_P(CalendarPickerZones, dates_convert_to_calendar_dates_and_back)
{
    for (int month : {1, 6}) {
        SCOPED_TRACE(month);
        // January and June are both checked because New York's offset differs between them while
        // the calendar zone keeps a single offset.
        const ns::Date midnight = ns::testing::localDate(2015, month, 15);
        const std::optional<ns::Date> calendar = CalendarPickerView::toCalendarDate(midnight);
        EXPECT_EQ(calendarDay(calendar),
                  std::to_string(2015) + "-" + std::to_string(month) + "-15 0:0");
        // Any time in the day maps to the same calendar date; 23:59 checks that a late-evening
        // time does not spill into the next day.
        EXPECT_EQ(
            CalendarPickerView::toCalendarDate(ns::testing::localDate(2015, month, 15, 23, 59)),
            calendar)
            << "the day's last minute";
        // toNormalDate returns local midnight of the day, not the original time of day.
        EXPECT_EQ(CalendarPickerView::toNormalDate(calendar), midnight);
    }
    // Both conversions pass an empty optional through as empty.
    EXPECT_FALSE(CalendarPickerView::toCalendarDate(std::nullopt));
    EXPECT_FALSE(CalendarPickerView::toNormalDate(std::nullopt));
}

namespace {

class CalendarPickerDrawing : public mctest::MonthCalendarTest {};

// Whether the number in the cell (on a screen with the picker at its top) is drawn in black
// rather than light grey.
bool inkIsBlack(const ui::ImageRef& screen, int cell)
{
    // Cells run seven to a row, 46 points apart across and 44 down: cell 8 is column 1, row 1, so
    // its number is sampled in x 54 to 84, y 103 to 117.
    const ui::Rect number((cell % 7) * 46 + 8, (cell / 7) * 44 + 45 + 14, 30, 14);
    const int darkest = mctest::darkestIn(screen, number);
    // A sample between the two inks fails here, so an area that only catches an antialiased edge
    // is reported instead of quietly counting as grey.
    EXPECT_TRUE(darkest < 60 || darkest > 180) << "cell " << cell << " is neither: " << darkest;
    return darkest < 60;
}

} // namespace

TEST_F(CalendarPickerDrawing, days_outside_the_bounds_are_light_grey)
{
    struct Case {
        const char* what;
        ns::Date min;
        ns::Date max;
        std::vector<int> black;
        std::vector<int> grey;
    };
    // From Monday: cells 0 to 5 hold 23 to 28 February, 6 to 36 March, 37 to 41 1 to 5 April.
    const Case cases[] = {
        {"from last month to 3 April",
         ns::testing::localDate(2015, 2, 25),
         ns::testing::localDate(2015, 4, 3),
         {6, 20, 36, 37, 39},
         {0, 3, 5, 40, 41}},
        {"10 to 20 March",
         ns::testing::localDate(2015, 3, 10),
         ns::testing::localDate(2015, 3, 20),
         {15, 25},
         {5, 14, 26, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bounds are passed directly, so no stored record is involved; reload after show pushes
        // them into the visible tile.
        auto picker = CalendarPickerView::create(
            false, std::weak_ptr<MCCalendarMonthViewDelegate>(), c.min, c.max);
        show(picker);
        picker->reload();
        const ui::ImageRef screen = render();
        for (int cell : c.black)
            EXPECT_TRUE(inkIsBlack(screen, cell)) << cell;
        for (int cell : c.grey)
            EXPECT_FALSE(inkIsBlack(screen, cell)) << cell;
        // The first case lists five black cells and the second two, so the screenshots are named
        // wide and narrow.
        writeScreen(std::string("CalendarPicker-") + (c.black.size() == 5 ? "wide" : "narrow") +
                    ".png");
    }
}
