#pragma once

// Whole-day and whole-month date arithmetic of the month calendar: a date's fields as an
// MCDateInformation record in a time zone and back, midnights and first days of months, day
// and month differences, same-day tests and month and year texts. The history, record and
// cycle-update screens use the two record conversions to turn the calendar's dates into theirs.
//
// Field computations use a Gregorian calendar in the default time zone unless a zone is named;
// "current calendar" below means the same, made at the call, so later changes of the user's
// zone are followed. Every function is safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "framework/MCDateInformation.h"

namespace ns {
class TimeZone;
}

namespace mccategory {

/// 00:00 (default time zone) of the first of the date's month.
ns::Date monthDate(ns::Date date);
/// The date's weekday, 1 Sunday to 7 Saturday.
int32_t weekday(ns::Date date);
/// 00:00 (default time zone) of the date's day.
ns::Date timelessDate(ns::Date date);
/// 00:00 (default time zone) of the first of the date's month.
ns::Date monthlessDate(ns::Date date);
/// Year, month and day of both dates are equal in the current calendar.
bool isSameDay(ns::Date date, ns::Date other);
/// Whole months between the first days of the two dates' months, never negative.
int32_t monthsBetweenDate(ns::Date date, ns::Date other);
/// Days between the two instants to the nearest whole day, never negative: 36 hours give 2, 11
/// hours 0, and a 23- or 25-hour day across a daylight-saving change still counts as 1.
int64_t daysBetweenDate(ns::Date date, ns::Date other);
/// The date plus `count` days in the current calendar (wall-clock time kept); none only beyond
/// any calendar's range.
std::optional<ns::Date> dateByAddingDays(ns::Date date, int count);
/// Month name and year in the current locale's order (template "yMMMM"): "May 2014".
std::string monthYearString(ns::Date date);
/// The month name ("MMMM").
std::string monthString(ns::Date date);
/// The year ("yyyy").
std::string yearString(ns::Date date);
/// The date's fields in a Gregorian calendar set to `zone`; seven zeros for no date.
MCDateInformation dateInformationWithTimeZone(std::optional<ns::Date> date,
                                              const ns::TimeZone& zone);
/// The same in the default time zone.
MCDateInformation dateInformation(std::optional<ns::Date> date);

/// Now's record (default time zone) with the day one less, built back: the same time yesterday.
std::optional<ns::Date> yesterday();
/// monthDate() of the current moment.
ns::Date month();
/// A date on `date`'s day at `time`'s hour and minute (seconds 0), joined as texts
/// "dd/MM/yyyy HH:mm" and read back in the default time zone.
std::optional<ns::Date> dateWithDatePart(ns::Date date, ns::Date andTimePart);
/// The instant that the record's year, month, day, hour, minute and second name in `zone`
/// (Gregorian; out-of-range fields carry, day 31 of February is 3 March; the weekday is
/// ignored). None only for fields beyond any calendar's range.
std::optional<ns::Date> dateFromDateInformation(const MCDateInformation& information,
                                                const ns::TimeZone& timeZone);
/// The same in the default time zone.
std::optional<ns::Date> dateFromDateInformation(const MCDateInformation& information);
/// "month day year hour:minute:second", numbers without leading zeros: "12 5 2010 9:7:3".
std::string dateInformationDescriptionWithInformation(const MCDateInformation& information);

} // namespace mccategory
