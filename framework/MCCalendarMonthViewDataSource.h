#pragma once

// What a month calendar asks its owner for: one mark per day of the month's grid.

#include <vector>

#include "foundation/Date.h"

class MCCalendarMonthView;

class MCCalendarMonthViewDataSource {
public:
    virtual ~MCCalendarMonthViewDataSource() = default;

    /// calendarMonthView:marksFromDate:toDate:: one mark per grid day from the first grid day
    /// on (0 none; 1, 2, 3 the intimacy icons), covering every cell of the grid (up to 42; the
    /// app's sources give 50 and ignore the last date). Cells past the end have no mark.
    virtual std::vector<int> calendarMonthView(MCCalendarMonthView& monthView,
                                               ns::Date marksFromDate, ns::Date toDate) = 0;
};
