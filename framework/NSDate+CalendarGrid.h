#pragma once

// Month stepping of the month calendar. Every date the calendar gives or takes is a calendar
// date: 00:00:00 of a day in the calendar zone, a zone at a fixed offset from GMT equal to the
// default zone's offset now (made anew at each use, so it follows the device's zone but has no
// daylight-saving rules of its own). Safe from any thread.

#include "foundation/Date.h"

namespace ns {
class TimeZone;
}

namespace calendargrid {

/// The calendar zone: GMT plus the default time zone's current offset.
ns::TimeZone calendarZone();

/// The calendar date of the first of the date's month (read in the calendar zone).
ns::Date firstOfMonth(ns::Date date);
/// The date's day in the next month at 00:00 in the calendar zone (December steps to January of
/// the next year; a day past the month's end carries into the month after).
ns::Date nextMonth(ns::Date date);
/// The same for the previous month (January steps to December of the year before).
ns::Date previousMonth(ns::Date date);
/// 00:00 (default time zone) of the last day of the date's month.
ns::Date lastOfMonthDate(ns::Date date);
/// lastOfMonthDate() of the current moment.
ns::Date lastofMonthDate();
/// The same as lastofMonthDate().
ns::Date lastOfCurrentMonth();

} // namespace calendargrid
