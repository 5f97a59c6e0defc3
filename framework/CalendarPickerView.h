#pragma once

// The month calendar as a date picker: the picker mode, in which the days outside minDate ...
// maxDate are drawn in light grey. Taps are not limited by the bounds: the delegate decides in
// its didSelectDate what to do with a day outside them. Like every mode, the picker mode and
// the bounds show from the first tiles made after creation (reload, a month change, selectDate
// of another month). Also converts between the calendar dates of the month calendar and the
// rest of the app's dates, local midnights. The forms that update a period's dates, the
// history's period editing and the record screens put it in the slide-up picker sheet. Main
// thread only.

#include <memory>
#include <optional>

#include "framework/MCCalendarMonthView.h"

class CalendarPickerView : public MCCalendarMonthView {
    UI_CLASS(CalendarPickerView)

    /// initWithSundayAsFirst:andDelegate:: bounded above by the current moment's day.
    static std::shared_ptr<CalendarPickerView>
    create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate);
    /// initWithSundayAsFirst:andDelegate:maxDate:: bounded below by the day after the stored
    /// cycle record's last input date (by the local day of the 1970 epoch without a record).
    static std::shared_ptr<CalendarPickerView>
    create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate,
           ns::Date maxDate);
    /// initWithSundayAsFirst:andDelegate:minDate:maxDate:: without a minimum, the local day of
    /// the 1970 epoch. A minimum later than the maximum is accepted; the picker then ignores
    /// taps.
    static std::shared_ptr<CalendarPickerView>
    create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate,
           std::optional<ns::Date> minDate, ns::Date maxDate);
    CalendarPickerView(Passkey passkey, bool sundayAsFirst);

    /// The calendar date of the date's local day.
    static std::optional<ns::Date> toCalendarDate(std::optional<ns::Date> date);
    /// The local midnight of the calendar date's day.
    static std::optional<ns::Date> toNormalDate(std::optional<ns::Date> calendarDate);
};
