#pragma once

// What a month calendar tells its owner: a day chosen by a tap, and month changes, which the
// owner may refuse. Every method is optional: the calendar calls only those the delegate says
// it implements (implements()), and a refused change is the only answer it reads.

#include "foundation/Date.h"

class MCCalendarMonthView;

class MCCalendarMonthViewDelegate {
public:
    /// The optional methods, as implements() names them.
    enum class Method { DidSelectDate, MonthShouldChange, MonthWillChange, MonthDidChange };

    virtual ~MCCalendarMonthViewDelegate() = default;

    /// Whether the delegate has the method; none by default. A delegate overrides both the
    /// method and this answer.
    virtual bool implements(Method) const { return false; }

    /// calendarMonthView:didSelectDate:: a day (a calendar date) was chosen by a tap.
    virtual void calendarMonthViewDidSelectDate(MCCalendarMonthView&, ns::Date) {}
    /// calendarMonthView:monthShouldChange:animated:: false keeps the month shown.
    virtual bool calendarMonthViewMonthShouldChange(MCCalendarMonthView&, ns::Date, bool)
    {
        return true;
    }
    /// calendarMonthView:monthWillChange:animated:, with the first day of the new month.
    virtual void calendarMonthViewMonthWillChange(MCCalendarMonthView&, ns::Date, bool) {}
    /// calendarMonthView:monthDidChange:animated:, with a date of the new month: its first day
    /// after an arrow, the chosen day after a tap on a neighbouring month's day, the date given
    /// to selectDate.
    virtual void calendarMonthViewMonthDidChange(MCCalendarMonthView&, ns::Date, bool) {}
};
