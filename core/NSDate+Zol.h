#pragma once

// Calendar arithmetic on dates, used by nearly every part of the app: calendar fields, midnights,
// month boundaries, day counts and formatting. A day is the span from one local midnight to the
// next; every operation uses a Gregorian calendar in the device's time zone as it is at the call
// (each call makes its own, so these are safe from any thread).

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"

namespace ns {
class Calendar;
}

namespace zol {

int yearValue(ns::Date date);
/// 1 to 12.
int monthValue(ns::Date date);
int dayValue(ns::Date date);
/// 0 to 23.
int hourValue(ns::Date date);
int minuteValue(ns::Date date);
/// The hour an hour (3600 seconds) after the date.
int nextHourValue(ns::Date date);

/// The date lies on today's calendar day.
bool isToday(ns::Date date);
bool isEarlierThan(ns::Date date, ns::Date other);
bool isLaterThan(ns::Date date, ns::Date other);
/// The same instant (not merely the same day).
bool isSameTimeWith(ns::Date date, ns::Date other);
bool isLaterOrEqual(ns::Date date, ns::Date other);

/// The date written in the format, in the current locale and the local time zone.
std::string formatTo(ns::Date date, std::string_view format);
/// Calendar days from the date's day to the other's day, negative when the other is earlier;
/// the time of day and daylight-saving changes never matter. 0 when there is no other date.
int daysBetweenDate_Zol(ns::Date date, std::optional<ns::Date> other);
/// The date moved by whole calendar days, keeping its wall-clock time across daylight-saving
/// changes.
ns::Date dateByAddingDay(ns::Date date, int days);

/// 00:00 of the date's day.
ns::Date startOfDay(ns::Date date);
/// 23:59:00 of the date's day.
ns::Date endOfDay(ns::Date date);
/// 00:00 of the first day of the date's month.
ns::Date firstDayOfCurrentMonth(ns::Date date);
/// 00:00 of the last day of the date's month.
ns::Date lastDayOfCurrentMonth(ns::Date date);
/// 00:00 of the first day of the month before the date's.
ns::Date firstDayOfPreviousMonth(ns::Date date);
/// 00:00 of the first day of the month after the date's.
ns::Date firstDayOfNextMonth(ns::Date date);
/// The date written "yyyy/MM/dd hh:mm".
std::string debug(ns::Date date);

/// 00:00 of today.
ns::Date todayMidnight();
/// 00:00 of the date's day (logged as "year, month, day").
ns::Date midnightOfDate(ns::Date date);
/// 00:00 of tomorrow.
ns::Date tomorrowMidnight();
/// 00:00 of the first day of the date's month.
ns::Date firstDayInMonth(ns::Date date);
/// 00:00 of the last day of the date's month.
ns::Date lastDayInMonth(ns::Date date);
/// The number of days of the date's month.
int dayNumOfMonthIn(ns::Date date);
/// The number of days of that month of that year.
int dayNumInYear(int year, int month);
/// 00:00:00 of that day in the current calendar; out-of-range parts carry over (day 0 is the
/// last day of the month before). None only for parts beyond any calendar's range.
std::optional<ns::Date> dateWithYear(int year, int month, int day);
/// The same in `calendar`, or in the current calendar when it is null.
std::optional<ns::Date> dateWithYear(int year, int month, int day, const ns::Calendar* calendar);

} // namespace zol
