#include "framework/NSDate+CalendarGrid.h"

#include "foundation/Calendar.h"
#include "foundation/TimeZone.h"
#include "framework/NSDate+MCCategory.h"

namespace calendargrid {

namespace {

// The record of `date` in the calendar zone moved by `months` (-1, 0 or 1) with the time of day
// cleared, built back in the calendar zone; `firstDay` also sets the day to 1.
ns::Date stepped(ns::Date date, int months, bool firstDay)
{
    const ns::TimeZone zone = calendarZone();
    MCDateInformation information = mccategory::dateInformationWithTimeZone(date, zone);
    information.month += months;
    if (information.month > 12) {
        information.month = 1;
        information.year += 1;
    } else if (information.month < 1) {
        information.month = 12;
        information.year -= 1;
    }
    if (firstDay)
        information.day = 1;
    information.hour = 0;
    information.minute = 0;
    information.second = 0;
    // A record read from a finite date always builds back; a date without fields stays as it is.
    return mccategory::dateFromDateInformation(information, zone).value_or(date);
}

} // namespace

ns::TimeZone calendarZone()
{
    const int offset = ns::TimeZone::defaultTimeZone().secondsFromGMT();
    return ns::TimeZone::forSecondsFromGMT(offset).value_or(ns::TimeZone::gmt());
}

ns::Date firstOfMonth(ns::Date date)
{
    return stepped(date, 0, true);
}

ns::Date nextMonth(ns::Date date)
{
    return stepped(date, 1, false);
}

ns::Date previousMonth(ns::Date date)
{
    return stepped(date, -1, false);
}

ns::Date lastOfMonthDate(ns::Date date)
{
    const ns::Calendar calendar;
    const ns::DateComponents fields =
        calendar.components(ns::CalendarUnit::year | ns::CalendarUnit::month, date);
    if (!fields.year)
        return date;
    ns::DateComponents lastDay;
    lastDay.year = fields.year;
    lastDay.month = *fields.month + 1;
    lastDay.day = 0;
    return calendar.dateFromComponents(lastDay).value_or(date);
}

ns::Date lastofMonthDate()
{
    return lastOfMonthDate(ns::Date::now());
}

ns::Date lastOfCurrentMonth()
{
    return lastofMonthDate();
}

} // namespace calendargrid
