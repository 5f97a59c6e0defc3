/*
 * Three factory overloads chain from fewest to most arguments. The first uses the current moment
 * as the maximum. The second derives the minimum from the shared MenstruationService's stored
 * record. The third builds the picker, turns on picker mode and stores both bounds converted to
 * calendar dates. The two static converters map between local midnights and the month calendar's
 * dates through calendargrid::calendarZone().
 */
#include "framework/CalendarPickerView.h"

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "foundation/TimeZone.h"
#include "framework/NSDate+CalendarGrid.h"
#include "framework/NSDate+MCCategory.h"

std::shared_ptr<CalendarPickerView>
CalendarPickerView::create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate)
{
    return create(sundayAsFirst, std::move(delegate), ns::Date::now());
}

std::shared_ptr<CalendarPickerView>
CalendarPickerView::create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate,
                           ns::Date maxDate)
{
    std::optional<ns::Date> minDate;
    // No record, or a record without a last input date, leaves the minimum empty for the next
    // overload.
    if (auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx()) {
        if (std::optional<ns::Date> lastInput = record->lastInputDate())
            minDate = zol::dateByAddingDay(*lastInput, 1);
    }
    return create(sundayAsFirst, std::move(delegate), minDate, maxDate);
}

std::shared_ptr<CalendarPickerView>
CalendarPickerView::create(bool sundayAsFirst, std::weak_ptr<MCCalendarMonthViewDelegate> delegate,
                           std::optional<ns::Date> minDate, ns::Date maxDate)
{
    // build runs before the mode, delegate and bounds are set on the picker.
    auto picker = std::make_shared<CalendarPickerView>(Passkey(), sundayAsFirst);
    picker->build();
    picker->setPickerCalendar(true);
    picker->setDelegate(std::move(delegate));
    // An empty minimum becomes the epoch moment before conversion, so the picker is always given a
    // minimum date.
    picker->setMinDate(toCalendarDate(minDate.value_or(ns::Date::fromTimeIntervalSince1970(0))));
    picker->setMaxDate(toCalendarDate(maxDate));
    return picker;
}

CalendarPickerView::CalendarPickerView(Passkey passkey, bool sundayAsFirst)
    : MCCalendarMonthView(passkey, sundayAsFirst)
{}

std::optional<ns::Date> CalendarPickerView::toCalendarDate(std::optional<ns::Date> date)
{
    if (!date)
        return std::nullopt;
    // The time of day is dropped first, so every moment of one local day maps to the same calendar
    // date.
    const ns::Date midnight = zol::midnightOfDate(*date);
    return mccategory::dateFromDateInformation(mccategory::dateInformation(midnight),
                                               calendargrid::calendarZone());
}

std::optional<ns::Date> CalendarPickerView::toNormalDate(std::optional<ns::Date> calendarDate)
{
    if (!calendarDate)
        return std::nullopt;
    // Reads the calendar date's fields in the calendar zone and rebuilds a date from them with the
    // one-argument dateFromDateInformation, the reverse of toCalendarDate.
    return mccategory::dateFromDateInformation(
        mccategory::dateInformationWithTimeZone(*calendarDate, calendargrid::calendarZone()));
}
