/*
 * Converts the month calendar's dates to local days, formats those days as keys, server dates,
 * months and years, and builds the per-cell mark list by looking up each day's key.
 */
#include "history/DayMarks.h"

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "framework/CalendarPickerView.h"

namespace daymarks {

ns::Date localDay(ns::Date calendarDate)
{
    // A date the picker cannot convert is used unchanged.
    return CalendarPickerView::toNormalDate(calendarDate).value_or(calendarDate);
}

std::string dayKey(ns::Date calendarDate)
{
    return zol::formatTo(localDay(calendarDate), zol::localize("yyyy-MM-dd"));
}

std::string recordDate(ns::Date calendarDate)
{
    return zol::formatTo(localDay(calendarDate), "yyyy-MM-dd");
}

int monthOf(ns::Date calendarDate)
{
    return zol::monthValue(localDay(calendarDate));
}

int yearOf(ns::Date calendarDate)
{
    return zol::yearValue(localDay(calendarDate));
}

std::vector<int> marksFrom(ns::Date firstGridDate,
                           const std::function<int(const std::string& key)>& mark)
{
    std::vector<int> marks;
    marks.reserve(kMarkCount);
    for (int i = 0; i < kMarkCount; ++i)
        marks.push_back(mark(dayKey(zol::dateByAddingDay(firstGridDate, i))));
    return marks;
}

} // namespace daymarks
