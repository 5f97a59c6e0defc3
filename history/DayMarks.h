#pragma once

// How the record calendars key their days and answer their month calendar's marks. A calendar
// date (the day's fields at midnight GMT, as the month calendar hands them out) is keyed by its
// own calendar day, "yyyy-MM-dd", whatever the device's time zone, so that keys, marks, taps and
// the dates sent agree east and west of GMT. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "foundation/Date.h"

namespace daymarks {

/// The number of marks a calendar is answered: more than any month's grid holds.
inline constexpr int kMarkCount = 50;

/// The local midnight of the calendar date's day.
ns::Date localDay(ns::Date calendarDate);
/// The day's key: its local day formatted with localize("yyyy-MM-dd").
std::string dayKey(ns::Date calendarDate);
/// The day as the server takes it: "yyyy-MM-dd", not translated.
std::string recordDate(ns::Date calendarDate);
/// The month and year of the calendar date's own day.
int monthOf(ns::Date calendarDate);
int yearOf(ns::Date calendarDate);
/// kMarkCount marks, one per day from the grid's first (calendar) date on: `mark` of each day's
/// key.
std::vector<int> marksFrom(ns::Date firstGridDate,
                           const std::function<int(const std::string& key)>& mark);

} // namespace daymarks
