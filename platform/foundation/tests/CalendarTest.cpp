/*
 * Asserts Calendar's conversions between instants and calendar fields in named and fixed-offset
 * zones. The tests cover reading components, building dates from out-of-range fields, month and
 * year ranges, start of day and wall times around clock changes, adding components, differences
 * between dates, week numbering and copy independence. Expected instants are written with utcDate
 * as UTC times and shifted by the zone offset by hand where a local time is meant. calendarIn
 * builds each calendar from a zone name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Calendar.h"
#include "foundation/TimeZone.h"
#include "support/UtcDate.h"

using ns::Calendar;
using ns::CalendarRange;
using ns::CalendarUnit;
using ns::Date;
using ns::DateComponents;
using ns::TimeZone;

namespace {

// Falls back to GMT after recording a failure that names the zone, so an unknown zone fails the
// test instead of dereferencing an empty optional.
Calendar calendarIn(const char* zoneName)
{
    auto zone = TimeZone::named(zoneName);
    EXPECT_TRUE(zone) << zoneName;
    return Calendar(zone.value_or(TimeZone::gmt()));
}

constexpr double kHour = 3600;
// Every field components() fills for a single instant, so whole DateComponents values can be
// compared.
constexpr auto kAllFields = CalendarUnit::era | CalendarUnit::year | CalendarUnit::month |
                            CalendarUnit::day | CalendarUnit::hour | CalendarUnit::minute |
                            CalendarUnit::second | CalendarUnit::weekday;

} // namespace

TEST(Calendar, components_are_read_in_the_calendar_zone_with_sunday_as_weekday_1)
{
    // 01:30:15 UTC is 09:30:15 in Shanghai (+8), 20:30:15 the evening before in New York (-5 in
    // December), and 07:00:15 in Kolkata (+5:30). The eighth field is the weekday: 1 for Sunday
    // the 5th, 7 for Saturday the 4th.
    const Date instant = utcDate(2010, 12, 5, 1, 30, 15);
    struct Case {
        const char* zone;
        DateComponents expected;
    } cases[] = {
        {"Asia/Shanghai", {1, 2010, 12, 5, 9, 30, 15, 1, std::nullopt}},
        {"America/New_York", {1, 2010, 12, 4, 20, 30, 15, 7, std::nullopt}},
        {"Asia/Kolkata", {1, 2010, 12, 5, 7, 0, 15, 1, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendarIn(c.zone).components(kAllFields, instant), c.expected) << c.zone;

    // Only the unit asked for is filled; every other field stays unset.
    DateComponents onlyDay = calendarIn("Asia/Shanghai").components(CalendarUnit::day, instant);
    EXPECT_EQ(onlyDay, (DateComponents{.day = 5}));
    // A NaN instant yields empty components rather than invented fields.
    EXPECT_EQ(calendarIn("GMT").components(kAllFields, Date::fromTimeIntervalSince1970(NAN)),
              DateComponents());
}

TEST(Calendar, dateFromComponents_carries_fields_out_of_range)
{
    struct Case {
        DateComponents fields;
        Date expectedUtc; // the wall-clock time in Shanghai, as if it were UTC
    } cases[] = {
        {{.year = 2014, .month = 3, .day = 5}, utcDate(2014, 3, 5)},
        {{.year = 2014, .month = 2, .day = 31}, utcDate(2014, 3, 3)},
        {{.year = 2012, .month = 2, .day = 31}, utcDate(2012, 3, 2)},
        {{.year = 2014, .month = 3, .day = 0}, utcDate(2014, 2, 28)},
        {{.year = 2012, .month = 3, .day = 0}, utcDate(2012, 2, 29)},
        {{.year = 2014, .month = 1, .day = 0}, utcDate(2013, 12, 31)},
        {{.year = 2014, .month = 13, .day = 1}, utcDate(2015, 1, 1)},
        {{.year = 2014, .month = 0, .day = 15}, utcDate(2013, 12, 15)},
        {{.year = 2014, .month = -1, .day = 1}, utcDate(2013, 11, 1)},
        {{.year = 2014, .month = 1, .day = -1}, utcDate(2013, 12, 30)},
        {{.year = 2014, .month = 12, .day = 32}, utcDate(2015, 1, 1)},
        {{.year = 2014, .month = 1, .day = 1, .hour = 24}, utcDate(2014, 1, 2)},
        {{.year = 2014, .month = 1, .day = 1, .minute = -1}, utcDate(2013, 12, 31, 23, 59)},
        {{.year = 2014, .month = 3}, utcDate(2014, 3, 1)},
        {{.year = 2014, .month = 3, .day = 5, .weekday = 1}, utcDate(2014, 3, 5)},
    };
    // Overflow carries into the next field. 31 February is 3 March in 2014 (28 + 3) and 2 March in
    // 2012 (29 + 2). Day 0 is the last day of the month before, and month 0 is December of the
    // year before. A missing day means the 1st. A weekday given with a full date does not move it:
    // 5 March 2014 stays put with weekday 1.
    Calendar shanghai = calendarIn("Asia/Shanghai");
    for (const auto& c : cases) {
        auto date = shanghai.dateFromComponents(c.fields);
        ASSERT_TRUE(date);
        EXPECT_EQ(*date, c.expectedUtc.addingTimeInterval(-8 * kHour))
            << c.fields.year.value_or(0) << "-" << c.fields.month.value_or(0) << "-"
            << c.fields.day.value_or(0);
    }
    // Fields too large to carry, such as a two-billion year or two billion days, give no date at
    // all.
    EXPECT_FALSE(shanghai.dateFromComponents({.year = 2'000'000'000, .month = 1, .day = 1}));
    EXPECT_FALSE(shanghai.dateFromComponents({.year = 2014, .month = 1, .day = 2'000'000'000}));
}

TEST(Calendar, days_in_a_month_follow_the_leap_rules)
{
    struct Case {
        int year;
        unsigned month;
        int days;
    } cases[] = {
        {2000, 2, 29}, {2014, 2, 28}, {2100, 2, 28},  {2024, 2, 29},
        {1900, 2, 28}, {2014, 4, 30}, {2014, 12, 31},
    };
    // Each case asks at 12:00 UTC on the 15th, well inside the month in New York. 2000 is a leap
    // year because it divides by 400, 1900 and 2100 are not because they divide by 100, and 2024
    // is because it divides by 4.
    Calendar calendar = calendarIn("America/New_York");
    for (const auto& c : cases) {
        auto range = calendar.rangeOfUnit(CalendarUnit::day, CalendarUnit::month,
                                          utcDate(c.year, c.month, 15, 12));
        EXPECT_EQ(range, (CalendarRange{1, c.days})) << c.year << "-" << c.month;
    }
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::day, CalendarUnit::year, utcDate(2012, 6, 1)),
              (CalendarRange{1, 366}));
    // A weekday within a week ranges from 1 to 7.
    EXPECT_EQ(
        calendar.rangeOfUnit(CalendarUnit::weekday, CalendarUnit::weekOfMonth, utcDate(2012, 6, 1)),
        (CalendarRange{1, 7}));
    // A larger unit has no range inside a smaller one, so the answer is nullopt.
    EXPECT_EQ(calendar.rangeOfUnit(CalendarUnit::year, CalendarUnit::day, utcDate(2012, 6, 1)),
              std::nullopt);
}

TEST(Calendar, start_of_day_is_right_on_days_when_the_clocks_change)
{
    Calendar newYork = calendarIn("America/New_York");
    struct Case {
        Date instant;
        Date expectedStart;
        double hoursInDay;
    } cases[] = {
        // Spring forward, 9 March 2014: midnight is EST, the day has 23 hours.
        {utcDate(2014, 3, 9, 19, 0), utcDate(2014, 3, 9, 5, 0), 23},
        {utcDate(2014, 3, 9, 5, 0), utcDate(2014, 3, 9, 5, 0), 23},
        {utcDate(2014, 3, 10, 3, 59, 59), utcDate(2014, 3, 9, 5, 0), 23},
        // Fall back, 2 November 2014: midnight is EDT, the day has 25 hours.
        {utcDate(2014, 11, 2, 16, 0), utcDate(2014, 11, 2, 4, 0), 25},
        {utcDate(2014, 11, 3, 4, 59, 59), utcDate(2014, 11, 2, 4, 0), 25},
    };
    for (const auto& c : cases) {
        Date start = newYork.startOfDayForDate(c.instant);
        EXPECT_EQ(start, c.expectedStart);
        // The next day's start is the next local midnight, so the interval is the day's true
        // length. On 9 March that is 05:00 UTC to 04:00 UTC the next day, 23 hours. On 2 November
        // it is 04:00 UTC to 05:00 UTC the next day, 25 hours.
        auto nextDay = newYork.dateByAddingUnit(CalendarUnit::day, 1, start);
        ASSERT_TRUE(nextDay);
        EXPECT_EQ(nextDay->timeIntervalSince(start), c.hoursInDay * kHour);
        EXPECT_EQ(newYork.startOfDayForDate(*nextDay), *nextDay);
    }

    // São Paulo skipped its midnight on 20 October 2013: the day began at 01:00 (-02:00).
    Calendar saoPaulo = calendarIn("America/Sao_Paulo");
    EXPECT_EQ(saoPaulo.startOfDayForDate(utcDate(2013, 10, 20, 15, 0)), utcDate(2013, 10, 20, 3));
    // Building the date from year, month and day alone resolves the skipped midnight to the same
    // instant that startOfDayForDate gives.
    EXPECT_EQ(saoPaulo.dateFromComponents({.year = 2013, .month = 10, .day = 20}),
              utcDate(2013, 10, 20, 3));
}

TEST(Calendar, wall_times_the_clocks_skip_or_repeat_resolve_like_the_platform)
{
    Calendar newYork = calendarIn("America/New_York");
    // 02:30 does not exist on 9 March 2014: it lands 30 minutes past the gap, at 03:30 EDT.
    EXPECT_EQ(
        newYork.dateFromComponents({.year = 2014, .month = 3, .day = 9, .hour = 2, .minute = 30}),
        utcDate(2014, 3, 9, 7, 30));
    // 01:30 happens twice on 2 November 2014: the first time, in EDT.
    EXPECT_EQ(
        newYork.dateFromComponents({.year = 2014, .month = 11, .day = 2, .hour = 1, .minute = 30}),
        utcDate(2014, 11, 2, 5, 30));
}

TEST(Calendar, adding_clamps_months_and_keeps_wall_time_across_clock_changes)
{
    Calendar newYork = calendarIn("America/New_York");
    // Dereferenced without a check, because the wall times used either exist or resolve forward,
    // as the 02:30 case above shows.
    auto local = [&](int year, int month, int day, int hour = 0, int minute = 0) {
        return *newYork.dateFromComponents(
            {.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
    };
    struct Case {
        Date start;
        DateComponents added;
        Date expected;
    } cases[] = {
        {local(2014, 1, 31), {.month = 1}, local(2014, 2, 28)},
        {local(2012, 1, 31), {.month = 1}, local(2012, 2, 29)},
        {local(2014, 3, 31), {.month = -1}, local(2014, 2, 28)},
        {local(2014, 1, 31), {.month = 1, .day = 1}, local(2014, 3, 1)},
        {local(2012, 2, 29), {.year = 1}, local(2013, 2, 28)},
        {local(2014, 12, 15), {.month = 1}, local(2015, 1, 15)},
        {local(2014, 3, 8), {.day = 1}, local(2014, 3, 9)},
        {local(2014, 3, 9), {.day = 1}, local(2014, 3, 10)},
        {local(2014, 3, 9), {.hour = 24}, local(2014, 3, 10, 1)},
        {local(2014, 3, 8, 2, 30), {.day = 1}, local(2014, 3, 9, 3, 30)},
        {local(2014, 11, 2), {.day = -1}, local(2014, 11, 1)},
        {local(2014, 11, 2, 23, 59), {.minute = 2}, local(2014, 11, 3, 0, 1)},
    };
    // Adding months clamps the day to the target month: 31 January plus a month is 28 February, or
    // 29 in 2012, and month plus day lands on 1 March. A day added across spring-forward keeps
    // midnight. But 24 hours from midnight on 9 March reaches 01:00 on the 10th, since that day
    // has 23 hours. 02:30 on 8 March plus a day would be the skipped 02:30 and becomes 03:30.
    for (const auto& c : cases)
        EXPECT_EQ(newYork.dateByAddingComponents(c.added, c.start), c.expected)
            << c.start.timeIntervalSince1970();
    // Empty components leave the date unchanged, and weekday cannot be added, so that gives no
    // date.
    EXPECT_EQ(newYork.dateByAddingComponents({}, local(2014, 1, 31)), local(2014, 1, 31));
    EXPECT_FALSE(newYork.dateByAddingUnit(CalendarUnit::weekday, 1, local(2014, 1, 31)));
}

TEST(Calendar, differences_count_whole_units_from_one_date_to_another)
{
    Calendar shanghai = calendarIn("Asia/Shanghai");
    Date lateEvening = utcDate(2014, 3, 5, 15, 59); // 23:59 in Shanghai
    Date earlyMorning = utcDate(2014, 3, 5, 16, 1); // 00:01 the next day
    // Two minutes across local midnight count as zero whole days in either direction. The calendar
    // day counts as 1 or -1 only once both ends are moved to their day starts.
    EXPECT_EQ(shanghai.components(CalendarUnit::day, lateEvening, earlyMorning).day, 0);
    EXPECT_EQ(shanghai
                  .components(CalendarUnit::day, shanghai.startOfDayForDate(lateEvening),
                              shanghai.startOfDayForDate(earlyMorning))
                  .day,
              1);
    EXPECT_EQ(shanghai.components(CalendarUnit::day, earlyMorning, lateEvening).day, 0);
    EXPECT_EQ(shanghai
                  .components(CalendarUnit::day, shanghai.startOfDayForDate(earlyMorning),
                              shanghai.startOfDayForDate(lateEvening))
                  .day,
              -1);

    auto mixed = shanghai.components(CalendarUnit::year | CalendarUnit::month | CalendarUnit::day,
                                     utcDate(2012, 1, 15), utcDate(2014, 3, 20, 1));
    // From 15 January 2012 to 20 March 2014 (09:00 in Shanghai): 2 years reach 15 January 2014, 2
    // more months reach 15 March, then 5 days remain.
    EXPECT_EQ(mixed, (DateComponents{.year = 2, .month = 2, .day = 5}));

    // Midnight to midnight across the spring-forward day is one day, though only 23 hours.
    Calendar newYork = calendarIn("America/New_York");
    EXPECT_EQ(
        newYork.components(CalendarUnit::day, utcDate(2014, 3, 9, 5), utcDate(2014, 3, 10, 4)).day,
        1);
    // A difference backwards in time is negative: 1 February to 1 January is -1 month.
    EXPECT_EQ(
        newYork.components(CalendarUnit::month, utcDate(2014, 2, 1, 5), utcDate(2014, 1, 1, 5))
            .month,
        -1);
}

TEST(Calendar, first_weekday_decides_weeks_but_not_weekday_numbers)
{
    Calendar calendar = calendarIn("GMT");
    const Date sunday = utcDate(2010, 12, 5, 12);
    const Date monday = utcDate(2010, 12, 6, 12);
    EXPECT_EQ(calendar.firstWeekday(), 1);
    // With the default first weekday of 1, Sunday is the first day of its week.
    EXPECT_EQ(calendar.ordinalityOfUnit(CalendarUnit::weekday, CalendarUnit::weekOfMonth, sunday),
              1);
    // 1 December 2010 is a Wednesday: Sunday the 5th starts the second week.
    EXPECT_EQ(calendar.component(CalendarUnit::weekOfMonth, sunday), 2);

    // With Monday first, Sunday the 5th ends the week that began Monday 29 November. That week
    // holds 1 December, so it is week 1, while component(weekday) still answers 1 for Sunday.
    calendar.setFirstWeekday(2);
    EXPECT_EQ(calendar.firstWeekday(), 2);
    EXPECT_EQ(calendar.component(CalendarUnit::weekday, sunday), 1);
    EXPECT_EQ(calendar.ordinalityOfUnit(CalendarUnit::weekday, CalendarUnit::weekOfMonth, sunday),
              7);
    EXPECT_EQ(calendar.ordinalityOfUnit(CalendarUnit::weekday, CalendarUnit::weekOfMonth, monday),
              1);
    EXPECT_EQ(calendar.component(CalendarUnit::weekOfMonth, sunday), 1);

    // Values outside 1 to 7 are ignored, leaving the earlier 2.
    calendar.setFirstWeekday(0);
    calendar.setFirstWeekday(8);
    EXPECT_EQ(calendar.firstWeekday(), 2);

    // 31 December 2012 is day 366 of that leap year, while an hour has no ordinality within a year
    // and gives nullopt.
    EXPECT_EQ(
        calendar.ordinalityOfUnit(CalendarUnit::day, CalendarUnit::year, utcDate(2012, 12, 31)),
        366);
    EXPECT_EQ(calendar.ordinalityOfUnit(CalendarUnit::hour, CalendarUnit::year, sunday),
              std::nullopt);
}

TEST(Calendar, fixed_offset_zone_gives_calendar_dates)
{
    // The month calendar's zone: a fixed offset equal to the device's current one.
    Calendar calendar(*TimeZone::forSecondsFromGMT(8 * 3600));
    auto firstOfMay = calendar.dateFromComponents({.year = 2014, .month = 5, .day = 1});
    ASSERT_TRUE(firstOfMay);
    // Eight hours east of UTC, local midnight on 1 May is 16:00 UTC on 30 April, and it reads back
    // as hour 0.
    EXPECT_EQ(*firstOfMay, utcDate(2014, 4, 30, 16));
    auto fields = calendar.components(CalendarUnit::month | CalendarUnit::day | CalendarUnit::hour,
                                      *firstOfMay);
    EXPECT_EQ(fields, (DateComponents{.month = 5, .day = 1, .hour = 0}));
}

TEST(Calendar, copies_are_independent)
{
    Calendar original = calendarIn("Asia/Shanghai");
    original.setFirstWeekday(2);
    // Changing the copy's zone and first weekday leaves the original untouched. Midnight UTC on 1
    // January 2014 reads as hour 8 in Shanghai and as 19 on the evening before in New York.
    Calendar copy = original;
    copy.setTimeZone(*TimeZone::named("America/New_York"));
    copy.setFirstWeekday(1);
    EXPECT_EQ(original.timeZone().name(), "Asia/Shanghai");
    EXPECT_EQ(original.firstWeekday(), 2);
    EXPECT_EQ(copy.timeZone().name(), "America/New_York");
    EXPECT_EQ(original.component(CalendarUnit::hour, utcDate(2014, 1, 1)), 8);
    EXPECT_EQ(copy.component(CalendarUnit::hour, utcDate(2014, 1, 1)), 19);
}
