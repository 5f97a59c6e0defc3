#pragma once

// Helpers of the period forms' tests: the sheet's toolbar buttons and the days of a calendar,
// tapped as a person would, and calendar dates read back as days.

#include <optional>
#include <string>

#include "foundation/Date.h"
#include "uikit/Automation.h"

class MCCalendarMonthView;
class ZolToolbarPickerController;

namespace hometest {

/// Taps the sheet's OK or cancel button.
ui::testing::Result tapSheetOK(const ZolToolbarPickerController& sheet);
ui::testing::Result tapSheetCancel(const ZolToolbarPickerController& sheet);
/// Taps the cell of the local day `day` in the calendar, turning its months with the arrows
/// until the grid holds the day.
ui::testing::Result tapDay(const MCCalendarMonthView& calendar, ns::Date day);
/// The day of a calendar date as "yyyy-MM-dd"; "none" without one.
std::string calendarDay(std::optional<ns::Date> calendarDate);
/// The day of a local date as "yyyy-MM-dd"; "none" without one.
std::string localDay(std::optional<ns::Date> date);

} // namespace hometest
