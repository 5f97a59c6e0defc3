/*
 * Tests the calendar helpers: month-grid tiles, month steps, day and month differences, midnights,
 * date-field records and locale-dependent texts. Grid and month-step results are instants at
 * midnight in the calendar zone, whose offset is fixed from the current moment. The other helpers
 * work on the local zone. The fixture fixes the local zone, locale and clock for each test. Tests
 * that need a zone with daylight saving set up their own zone instead of using the fixture.
 * Expected values come from the two builders local and calendarDate, which read the same
 * wall-clock fields in those two zones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/Calendar.h"
#include "foundation/Locale.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/NSDate+CalendarGrid.h"
#include "framework/NSDate+MCCategory.h"
#include "testmain/Testing.h"

namespace {

using calendargrid::calendarZone;

// Builds the instant at which the zone's clock shows these fields.
ns::Date inZone(const ns::TimeZone& zone, int year, int month, int day, int hour = 0,
                int minute = 0, int second = 0)
{
    return ns::testing::localDate(zone, year, month, day, hour, minute, second);
}

// Shanghai keeps one offset all year, so the calendar zone and the local zone agree on every
// date; a manual clock makes "now" (and so the calendar zone's offset) fixed.
class CalendarDates : public ::testing::Test {
protected:
    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    // en_US fixes the English month names expected by the text tests.
    ns::Locale::ScopedCurrent locale{ns::Locale("en_US")};

    static ns::Date local(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0)
    {
        return inZone(ns::TimeZone::defaultTimeZone(), year, month, day, hour, minute, second);
    }
    static ns::Date calendarDate(int year, int month, int day)
    {
        return inZone(calendarZone(), year, month, day);
    }
};

// Renders a date's fields as read in the calendar zone, as "month day year h:m:s". A failed
// comparison then prints readable dates instead of raw instants.
std::string describe(ns::Date date)
{
    return mccategory::dateInformationDescriptionWithInformation(
        mccategory::dateInformationWithTimeZone(date, calendarZone()));
}

} // namespace

TEST_F(CalendarDates, month_tiles_span_the_grid_for_both_week_starts)
{
    struct Case {
        const char* what;
        int year, month;
        bool sunday;
        int firstYear, firstMonth, firstDay;
        int lastYear, lastMonth, lastDay;
        // The first and last day numbers of the previous month shown at the grid's start; -1 and 0
        // mean the grid starts on the month's first day.
        int firstOfPrev, lastOfPrev;
        // Number of week rows. For example, February 2015 from Monday runs from 26 January to 1
        // March: 6 + 28 + 1 = 35 days, which makes 5 rows.
        int rows;
    };
    const Case cases[] = {
        {"February starting on Sunday", 2015, 2, true, 2015, 2, 1, 2015, 2, 28, -1, 0, 4},
        {"the same February from Monday", 2015, 2, false, 2015, 1, 26, 2015, 3, 1, 26, 31, 5},
        {"a 28-day February from Monday 1", 2021, 2, false, 2021, 2, 1, 2021, 2, 28, -1, 0, 4},
        {"31 days starting on Saturday", 2015, 8, true, 2015, 7, 26, 2015, 9, 5, 26, 31, 6},
        {"the same from Monday", 2015, 8, false, 2015, 7, 27, 2015, 9, 6, 27, 31, 6},
        {"starting on Sunday, from Monday: six leading days", 2015, 3, false, 2015, 2, 23, 2015, 4,
         5, 23, 28, 6},
        {"starting on Sunday, from Sunday", 2015, 3, true, 2015, 3, 1, 2015, 4, 4, -1, 0, 5},
        {"starting on Monday, from Sunday", 2015, 6, true, 2015, 5, 31, 2015, 7, 4, 31, 31, 5},
        {"starting on Monday, from Monday", 2015, 6, false, 2015, 6, 1, 2015, 7, 5, -1, 0, 5},
        {"ending on Sunday, from Monday", 2015, 5, false, 2015, 4, 27, 2015, 5, 31, 27, 30, 5},
        {"ending on Sunday, from Sunday", 2015, 5, true, 2015, 4, 26, 2015, 6, 6, 26, 30, 6},
        {"leap February, from Sunday", 2016, 2, true, 2016, 1, 31, 2016, 3, 5, 31, 31, 5},
        {"leap February, from Monday", 2016, 2, false, 2016, 2, 1, 2016, 3, 6, -1, 0, 5},
        {"December into January, from Sunday", 2015, 12, true, 2015, 11, 29, 2016, 1, 2, 29, 30, 5},
        {"December into January, from Monday", 2015, 12, false, 2015, 11, 30, 2016, 1, 3, 30, 30,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any moment of the month will do: the grid starts from its first day.
        const auto grid = MCCalendarMonthTiles::rangeOfDatesInMonthGrid(
            local(c.year, c.month, 17, 15, 42), c.sunday);
        // Compared as text first, so a mismatch shows the fields before the raw instants are
        // compared.
        EXPECT_EQ(describe(grid[0]), describe(calendarDate(c.firstYear, c.firstMonth, c.firstDay)));
        EXPECT_EQ(grid[0], calendarDate(c.firstYear, c.firstMonth, c.firstDay));
        EXPECT_EQ(grid[1], calendarDate(c.lastYear, c.lastMonth, c.lastDay));

        // The tiles are built from the calendar-zone first of the month, yet must yield the same
        // grid as the mid-month local moment above.
        const MCCalendarMonthTiles tiles(calendarDate(c.year, c.month, 1), {}, c.sunday);
        EXPECT_EQ(tiles.datesArray(), grid);
        EXPECT_EQ(tiles.firstOfPrev(), c.firstOfPrev);
        EXPECT_EQ(tiles.lastOfPrev(), c.lastOfPrev);
        // Each row is 44 points tall, plus a 1-point line; 4 rows give a frame of height 177 at y
        // = 1.
        EXPECT_EQ(tiles.frame(), ui::Rect(0, 1, 320, c.rows * 44 + 1));
    }
}

TEST_F(CalendarDates, month_steps_land_on_calendar_midnights)
{
    const ns::TimeZone zone = calendarZone();
    struct Case {
        const char* what;
        ns::Date result;
        ns::Date expected;
    };
    const Case cases[] = {
        {"next month of a December day", calendargrid::nextMonth(local(2014, 12, 1, 10, 30)),
         calendarDate(2015, 1, 1)},
        {"next month of 31 December", calendargrid::nextMonth(local(2014, 12, 31, 23, 59, 59)),
         calendarDate(2015, 1, 31)},
        {"previous month of a January day", calendargrid::previousMonth(local(2015, 1, 9, 8)),
         calendarDate(2014, 12, 9)},
        {"first of 31 March 23:59:59", calendargrid::firstOfMonth(local(2015, 3, 31, 23, 59, 59)),
         calendarDate(2015, 3, 1)},
        {"day 31 carried past February", calendargrid::nextMonth(local(2015, 1, 31)),
         calendarDate(2015, 3, 3)},
        {"day 31 carried past a leap February", calendargrid::nextMonth(local(2016, 1, 31)),
         calendarDate(2016, 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, c.expected);
        // Every step must drop the time of day, which leaves midnight in the calendar zone.
        const MCDateInformation record = mccategory::dateInformationWithTimeZone(c.result, zone);
        EXPECT_EQ(record.hour, 0);
        EXPECT_EQ(record.minute, 0);
        EXPECT_EQ(record.second, 0);
    }
}

TEST_F(CalendarDates, calendar_date_of_the_first_of_may_eight_hours_ahead_of_gmt)
{
    const ns::Date first = calendargrid::firstOfMonth(local(2015, 5, 20, 12));
    // Shanghai is 8 hours ahead of GMT, so calendar midnight on 1 May is 16:00 on 30 April in GMT.
    EXPECT_EQ(first, inZone(ns::TimeZone::gmt(), 2015, 4, 30, 16));
    const MCDateInformation record = mccategory::dateInformationWithTimeZone(first, calendarZone());
    EXPECT_EQ(record.day, 1);
    EXPECT_EQ(record.month, 5);
    EXPECT_EQ(record.year, 2015);
    EXPECT_EQ(record.hour, 0);
    // Weekdays count from 1 for Sunday, so Friday is 6.
    EXPECT_EQ(record.weekday, 6) << "1 May 2015 was a Friday";
}

TEST(CalendarZone, has_todays_offset_and_no_daylight_saving)
{
    // In June New York is four hours behind GMT; the calendar zone keeps that offset in January
    // too, so a January calendar date is 23:00 of the day before in local winter time.
    ns::testing::ManualClock clock;
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("America/New_York")};
    EXPECT_EQ(calendarZone().secondsFromGMT(), -4 * 3600);
    const ns::Date first =
        calendargrid::firstOfMonth(inZone(ns::TimeZone::defaultTimeZone(), 2015, 1, 15, 12));
    // Calendar midnight at −4 hours is 04:00 GMT.
    EXPECT_EQ(first, inZone(ns::TimeZone::gmt(), 2015, 1, 1, 4));
    // Read without a zone, the fields come from the local zone (−5 hours in January), one hour
    // earlier than calendar midnight.
    const MCDateInformation local = mccategory::dateInformation(first);
    EXPECT_EQ(local.day, 31);
    EXPECT_EQ(local.hour, 23);
}

TEST_F(CalendarDates, day_difference_rounds_to_whole_days_and_is_symmetric)
{
    struct Case {
        const char* what;
        ns::Date from;
        ns::Date to;
        int64_t days;
    };
    // Differences round to the nearest whole day: 36 hours is 1.5 days and gives 2, while 11 hours
    // gives 0.
    const Case cases[] = {
        {"36 hours", local(2015, 3, 1), local(2015, 3, 2, 12), 2},
        {"11 hours", local(2015, 3, 1), local(2015, 3, 1, 11), 0},
        {"a whole month", local(2015, 2, 1), local(2015, 3, 1), 28},
        {"itself", local(2015, 3, 1, 7), local(2015, 3, 1, 7), 0},
        // 3 155 673 600 seconds: more than a signed 32-bit count of seconds holds.
        {"a century", local(1900, 1, 1), local(2000, 1, 1), 36524},
        {"two centuries", local(1900, 1, 1), local(2100, 1, 1), 73049},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mccategory::daysBetweenDate(c.from, c.to), c.days);
        // The order of the arguments never changes the count.
        EXPECT_EQ(mccategory::daysBetweenDate(c.to, c.from), c.days);
    }
    // A NaN instant gives 0 instead of an error or a huge count.
    EXPECT_EQ(mccategory::daysBetweenDate(
                  local(2015, 3, 1),
                  ns::Date::fromTimeIntervalSince1970(std::numeric_limits<double>::quiet_NaN())),
              0)
        << "an instant without a value has no distance";
}

TEST(CalendarDays, daylight_saving_days_count_as_one)
{
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("America/New_York")};
    const ns::TimeZone newYork = ns::TimeZone::defaultTimeZone();
    EXPECT_EQ(
        mccategory::daysBetweenDate(inZone(newYork, 2024, 3, 10), inZone(newYork, 2024, 3, 11)), 1)
        << "23 hours";
    EXPECT_EQ(
        mccategory::daysBetweenDate(inZone(newYork, 2024, 11, 3), inZone(newYork, 2024, 11, 4)), 1)
        << "25 hours";
    // Adding two days goes across the spring-forward night, which is only 47 elapsed hours.
    const ns::Date added = *mccategory::dateByAddingDays(inZone(newYork, 2024, 3, 9, 9), 2);
    EXPECT_EQ(added, inZone(newYork, 2024, 3, 11, 9)) << "days keep the wall-clock time";
}

TEST_F(CalendarDates, month_difference_counts_whole_months_either_way)
{
    // Months are counted from the calendar months of the two dates, not elapsed time: one hour
    // across a month boundary counts as 1.
    EXPECT_EQ(mccategory::monthsBetweenDate(local(2015, 1, 31, 23), local(2015, 2, 1)), 1);
    EXPECT_EQ(mccategory::monthsBetweenDate(local(2015, 2, 1), local(2015, 1, 31, 23)), 1);
    // (2016 − 2014) × 12 + (2 − 11) = 15.
    EXPECT_EQ(mccategory::monthsBetweenDate(local(2014, 11, 30), local(2016, 2, 1)), 15);
    EXPECT_EQ(mccategory::monthsBetweenDate(local(2015, 5, 1), local(2015, 5, 31, 23)), 0);
}

TEST_F(CalendarDates, midnights_weekdays_and_same_day)
{
    const ns::Date afternoon = local(2015, 8, 22, 15, 30, 12);
    EXPECT_EQ(mccategory::timelessDate(afternoon), local(2015, 8, 22));
    EXPECT_EQ(mccategory::monthDate(afternoon), local(2015, 8, 1));
    // monthDate and monthlessDate both give local midnight on the month's first day.
    EXPECT_EQ(mccategory::monthlessDate(afternoon), local(2015, 8, 1));
    EXPECT_EQ(calendargrid::lastOfMonthDate(afternoon), local(2015, 8, 31));
    EXPECT_EQ(calendargrid::lastOfMonthDate(local(2016, 2, 3)), local(2016, 2, 29));

    EXPECT_EQ(mccategory::weekday(local(2015, 8, 23, 23, 59)), 1) << "a Sunday";
    EXPECT_EQ(mccategory::weekday(local(2015, 8, 22)), 7) << "a Saturday";

    EXPECT_TRUE(mccategory::isSameDay(local(2015, 8, 22), local(2015, 8, 22, 23, 59, 59)));
    EXPECT_FALSE(mccategory::isSameDay(local(2015, 8, 22), local(2015, 8, 23)));
    EXPECT_FALSE(mccategory::isSameDay(local(2015, 8, 22), local(2014, 8, 22)));
}

TEST_F(CalendarDates, records_read_and_build_dates)
{
    const MCDateInformation nothing = mccategory::dateInformation(std::nullopt);
    // The record defaults to all zeros, which is also what a missing date reads as.
    EXPECT_EQ(nothing, MCDateInformation{}) << "no date reads as seven zeros";

    const MCDateInformation record = mccategory::dateInformation(local(2010, 12, 5, 9, 7, 3));
    // Fields in order: day, month, year, weekday (1 = Sunday), minute, hour, second.
    EXPECT_EQ(record, (MCDateInformation{5, 12, 2010, 1, 7, 9, 3}));
    // No zero padding, and the month comes before the day.
    EXPECT_EQ(mccategory::dateInformationDescriptionWithInformation(record), "12 5 2010 9:7:3");
    EXPECT_EQ(mccategory::dateFromDateInformation(record), local(2010, 12, 5, 9, 7, 3));

    // The weekday is ignored, and fields out of range carry as the Gregorian calendar does.
    MCDateInformation february{31, 2, 2015, 4, 0, 0, 0};
    EXPECT_EQ(mccategory::dateFromDateInformation(february), local(2015, 3, 3));
    february.year = 2016;
    EXPECT_EQ(mccategory::dateFromDateInformation(february), local(2016, 3, 2));
    // Day 0 of January means the last day of the previous December.
    EXPECT_EQ(mccategory::dateFromDateInformation({0, 1, 2015, 0, 0, 0, 0}), local(2014, 12, 31));

    // A named zone moves the instant, not the fields.
    EXPECT_EQ(mccategory::dateFromDateInformation(record, ns::TimeZone::gmt()),
              inZone(ns::TimeZone::gmt(), 2010, 12, 5, 9, 7, 3));
}

TEST_F(CalendarDates, current_moment_helpers_follow_the_clock)
{
    clock.set(local(2015, 3, 1, 10, 20, 30));
    // Yesterday keeps the time of day. From 1 March it steps back to 28 February, since 2015 is
    // not a leap year.
    EXPECT_EQ(mccategory::yesterday(), local(2015, 2, 28, 10, 20, 30));
    // month() is local midnight on the first day of the current month, taken from the manual
    // clock.
    EXPECT_EQ(mccategory::month(), local(2015, 3, 1));
    EXPECT_EQ(calendargrid::lastofMonthDate(), local(2015, 3, 31));
    EXPECT_EQ(calendargrid::lastOfCurrentMonth(), local(2015, 3, 31));
}

TEST_F(CalendarDates, date_and_time_parts_join)
{
    // The result keeps the first date's day and takes the hour and minute from the second date.
    // Seconds are dropped, so it shows 06:45:00, not 06:45:59.
    EXPECT_EQ(
        mccategory::dateWithDatePart(local(2015, 7, 4, 23, 1, 5), local(1999, 1, 2, 6, 45, 59)),
        local(2015, 7, 4, 6, 45));
}

TEST_F(CalendarDates, month_and_year_texts_follow_the_locale)
{
    const ns::Date may = local(2014, 5, 9);
    EXPECT_EQ(mccategory::monthYearString(may), "May 2014");
    EXPECT_EQ(mccategory::monthString(may), "May");
    EXPECT_EQ(mccategory::yearString(may), "2014");
    // This overrides the fixture's locale for the rest of the test only.
    ns::Locale::ScopedCurrent chinese{ns::Locale("zh_Hans")};
    EXPECT_EQ(mccategory::monthYearString(may), "2014年5月");
}
