/*
 * Implements the zol date helpers on top of a calendar built fresh in the device's current time
 * zone for each call, so a change of zone is picked up at the next call. Field readers,
 * comparisons, midnights and month boundaries all go through that calendar. Results are built from
 * date components, and when the calendar cannot produce a date from them the result falls back to
 * a nearby date. Several helpers build on one another: month ends come from the next month's
 * start, and the number of days in a month comes from dateWithYear().
 */
#include "core/NSDate+Zol.h"

#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/Log.h"
#include "foundation/TimeZone.h"

namespace zol {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerHour = 3600;

// The device's calendar in the local zone, as it is now.
ns::Calendar currentCalendar()
{
    return ns::Calendar(ns::TimeZone::defaultTimeZone());
}

int field(ns::CalendarUnit unit, ns::Date date)
{
    return currentCalendar().component(unit, date);
}

// The instant the fields name; `fallback` for fields beyond the calendar's range, which dates
// of this app never reach.
ns::Date dateFrom(const ns::Calendar& calendar, const ns::DateComponents& components,
                  ns::Date fallback)
{
    // Keeps every helper that returns a plain date total. The fallback is the input or a date
    // close to it.
    return calendar.dateFromComponents(components).value_or(fallback);
}

} // namespace

int yearValue(ns::Date date)
{
    return field(ns::CalendarUnit::year, date);
}

int monthValue(ns::Date date)
{
    return field(ns::CalendarUnit::month, date);
}

int dayValue(ns::Date date)
{
    return field(ns::CalendarUnit::day, date);
}

int hourValue(ns::Date date)
{
    return field(ns::CalendarUnit::hour, date);
}

int minuteValue(ns::Date date)
{
    return field(ns::CalendarUnit::minute, date);
}

int nextHourValue(ns::Date date)
{
    // Crosses midnight like a clock does: 23:30 gives 0.
    return hourValue(date.addingTimeInterval(kSecondsPerHour));
}

bool isToday(ns::Date date)
{
    using ns::CalendarUnit;
    ns::Calendar calendar = currentCalendar();
    auto units = CalendarUnit::year | CalendarUnit::month | CalendarUnit::day;
    ns::DateComponents today = calendar.components(units, ns::Date::now());
    ns::DateComponents day = calendar.components(units, date);
    // Compares only the calendar day, so any time of day on today's date counts as today.
    return today.month == day.month && today.day == day.day && today.year == day.year;
}

bool isEarlierThan(ns::Date date, ns::Date other)
{
    return date < other;
}

bool isLaterThan(ns::Date date, ns::Date other)
{
    return date > other;
}

bool isSameTimeWith(ns::Date date, ns::Date other)
{
    return date == other;
}

bool isLaterOrEqual(ns::Date date, ns::Date other)
{
    return isLaterThan(date, other) || isSameTimeWith(date, other);
}

std::string formatTo(ns::Date date, std::string_view format)
{
    // A new formatter on each call, so nothing is shared between threads.
    ns::DateFormatter formatter;
    formatter.setDateFormat(format);
    return formatter.stringFromDate(date);
}

int daysBetweenDate_Zol(ns::Date date, std::optional<ns::Date> other)
{
    if (!other)
        return 0;
    ns::Calendar calendar = currentCalendar();
    // Both ends are moved to their midnights first, so 23:00 one day to 01:00 the next counts 1
    // day, not 0.
    ns::Date from = calendar.startOfDayForDate(date);
    ns::Date to = calendar.startOfDayForDate(*other);
    return calendar.components(ns::CalendarUnit::day, from, to).day.value_or(0);
}

ns::Date dateByAddingDay(ns::Date date, int days)
{
    // Calendar days, not 86,400-second steps: a midnight plus a day that crosses a
    // daylight-saving change must still be a midnight.
    auto moved = currentCalendar().dateByAddingUnit(ns::CalendarUnit::day, days, date);
    // The fixed-length step is used only when the calendar cannot move the date.
    return moved.value_or(date.addingTimeInterval(days * kSecondsPerDay));
}

ns::Date startOfDay(ns::Date date)
{
    return midnightOfDate(date);
}

ns::Date endOfDay(ns::Date date)
{
    using ns::CalendarUnit;
    ns::Calendar calendar = currentCalendar();
    ns::DateComponents day =
        calendar.components(CalendarUnit::year | CalendarUnit::month | CalendarUnit::day, date);
    day.hour = 23;
    day.minute = 59;
    // Seconds are 0, so the last minute of the day, from 23:59:00 onwards, lies after this
    // instant.
    day.second = 0;
    return dateFrom(calendar, day, date);
}

ns::Date firstDayOfCurrentMonth(ns::Date date)
{
    return firstDayInMonth(date);
}

ns::Date lastDayOfCurrentMonth(ns::Date date)
{
    // For a date of 10 April: the next month's first day is 1 May, and stepping back one day gives
    // midnight of 30 April.
    return dateByAddingDay(firstDayOfNextMonth(date), -1);
}

ns::Date firstDayOfPreviousMonth(ns::Date date)
{
    ns::Calendar calendar = currentCalendar();
    ns::Date monthBefore =
        calendar.dateByAddingUnit(ns::CalendarUnit::month, -1, date).value_or(date);
    ns::DateComponents first =
        calendar.components(ns::CalendarUnit::year | ns::CalendarUnit::month, monthBefore);
    first.day = 1;
    first.hour = 0;
    first.minute = 0;
    first.second = 0;
    return dateFrom(calendar, first, monthBefore);
}

ns::Date firstDayOfNextMonth(ns::Date date)
{
    // Starting from the first day keeps the one-month step off short months: from 31 January it
    // goes 1 January to 1 February.
    ns::Date first = firstDayOfCurrentMonth(date);
    return currentCalendar().dateByAddingUnit(ns::CalendarUnit::month, 1, first).value_or(first);
}

std::string debug(ns::Date date)
{
    return formatTo(date, "yyyy/MM/dd hh:mm");
}

ns::Date todayMidnight()
{
    return midnightOfDate(ns::Date::now());
}

ns::Date midnightOfDate(ns::Date date)
{
    using ns::CalendarUnit;
    ns::Calendar calendar = currentCalendar();
    ns::DateComponents day =
        calendar.components(CalendarUnit::year | CalendarUnit::month | CalendarUnit::day, date);
    // Logs on every call, including every call from startOfDay() and todayMidnight().
    ns::log("%d, %d, %d", day.year.value_or(0), day.month.value_or(0), day.day.value_or(0));
    return dateFrom(calendar, day, date);
}

ns::Date tomorrowMidnight()
{
    using ns::CalendarUnit;
    ns::Calendar calendar = currentCalendar();
    ns::Date now = ns::Date::now();
    ns::DateComponents tomorrow = calendar.components(
        CalendarUnit::era | CalendarUnit::year | CalendarUnit::month | CalendarUnit::day, now);
    // Day 32 of January carries over into 1 February, because the calendar carries out-of-range
    // parts over; the hour is left unset.
    tomorrow.day = tomorrow.day.value_or(1) + 1;
    return dateFrom(calendar, tomorrow, now);
}

ns::Date firstDayInMonth(ns::Date date)
{
    ns::Calendar calendar = currentCalendar();
    ns::DateComponents first =
        calendar.components(ns::CalendarUnit::year | ns::CalendarUnit::month, date);
    first.day = 1;
    return dateFrom(calendar, first, date);
}

ns::Date lastDayInMonth(ns::Date date)
{
    // For April: 30 days, so the first day plus 29 days gives 30 April.
    return dateByAddingDay(firstDayInMonth(date),
                           dayNumInYear(yearValue(date), monthValue(date)) - 1);
}

int dayNumOfMonthIn(ns::Date date)
{
    auto days = currentCalendar().rangeOfUnit(ns::CalendarUnit::day, ns::CalendarUnit::month, date);
    // 0 when the calendar reports no range.
    return days ? days->length : 0;
}

int dayNumInYear(int year, int month)
{
    auto first = dateWithYear(year, month, 1);
    // Builds the 1st of that month and counts that month's days; 0 when no such date can be built.
    return first ? dayNumOfMonthIn(*first) : 0;
}

std::optional<ns::Date> dateWithYear(int year, int month, int day)
{
    return dateWithYear(year, month, day, nullptr);
}

std::optional<ns::Date> dateWithYear(int year, int month, int day, const ns::Calendar* calendar)
{
    ns::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = 0;
    components.minute = 0;
    components.second = 0;
    // A null calendar means a fresh current calendar.
    return calendar ? calendar->dateFromComponents(components)
                    : currentCalendar().dateFromComponents(components);
}

} // namespace zol
