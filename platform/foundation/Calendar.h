#pragma once

// The Gregorian calendar in a time zone: calendar fields of an instant and back, midnights,
// month lengths and calendar arithmetic. Everything that counts days and months goes through it.
//
// A calendar created without a zone takes the default zone at its creation (the platform's
// current calendar); it keeps that zone when the default changes later. One calendar may be
// used from several threads.

#include <memory>
#include <optional>

#include "foundation/Date.h"
#include "foundation/DateComponents.h"
#include "foundation/TimeZone.h"

namespace ns {

/// Calendar fields, combinable with | where a set of them is asked for.
enum class CalendarUnit : unsigned {
    era = 1u << 1,
    year = 1u << 2,
    month = 1u << 3,
    day = 1u << 4,
    hour = 1u << 5,
    minute = 1u << 6,
    second = 1u << 7,
    weekday = 1u << 9,
    weekOfMonth = 1u << 12,
};

constexpr CalendarUnit operator|(CalendarUnit a, CalendarUnit b)
{
    return CalendarUnit(unsigned(a) | unsigned(b));
}

/// Whether the set of units holds the unit.
constexpr bool contains(CalendarUnit units, CalendarUnit unit)
{
    return (unsigned(units) & unsigned(unit)) != 0;
}

/// A run of field values: location is the first, length the count.
struct CalendarRange {
    int location = 0;
    int length = 0;
    bool operator==(const CalendarRange&) const = default;
};

class Calendar {
public:
    /// The Gregorian calendar in the default time zone as it is now.
    Calendar();
    /// The Gregorian calendar in the zone.
    explicit Calendar(const TimeZone& zone);
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&& other) noexcept;
    Calendar& operator=(Calendar&& other) noexcept;
    ~Calendar();

    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);
    /// The weekday that starts a week, 1 (Sunday, the default) to 7; it decides weekOfMonth and
    /// the ordinality of a weekday. Values outside 1 to 7 are ignored.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);

    /// The asked fields of the instant in this calendar's zone; none for a date that is not finite.
    DateComponents components(CalendarUnit units, Date date) const;
    /// One field of the instant; 0 for a date that is not finite.
    int component(CalendarUnit unit, Date date) const;
    /// The difference from one instant to another in the asked units (year, month, day, hour,
    /// minute, second), largest first; each is negative when toDate lies earlier.
    DateComponents components(CalendarUnit units, Date fromDate, Date toDate) const;

    /// The instant that the fields name in this calendar's zone. Missing fields count as year 1,
    /// January, day 1, 00:00:00; weekday and weekOfMonth are not read. Values out of range carry:
    /// 31 February is 3 March (2 March in a leap year), day 0 the last day of the month before,
    /// month 13 January of the next year, negative values count back. A wall time that the
    /// clocks skip lands as far past the skipped span as it lay inside it; a wall time that occurs
    /// twice is its first occurrence. None when a field is beyond any sensible range.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    /// The instant moved by the components (year, month, day, hour, minute, second, in that
    /// order). Months and years keep the day of the month, clamped to the target month: 31
    /// January plus one month is 28 or 29 February. Days keep the wall-clock time across a
    /// daylight-saving change; hours, minutes and seconds are elapsed time.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date toDate) const;
    /// dateByAddingComponents with one unit.
    std::optional<Date> dateByAddingUnit(CalendarUnit unit, int value, Date toDate) const;

    /// The first instant of the instant's day: 00:00, or on a day whose midnight the clocks
    /// skip, the moment the day begins.
    Date startOfDayForDate(Date date) const;

    /// The values a unit takes within a larger unit at the instant: days in the month or in the
    /// year, months in the year, weekdays in a week, month or year, hours in the day, minutes in
    /// the hour, seconds in the minute. None for other pairs.
    std::optional<CalendarRange> rangeOfUnit(CalendarUnit smaller, CalendarUnit inUnit,
                                             Date forDate) const;
    /// The position, from 1, of the instant's unit within the larger unit: day in month or year,
    /// month in year, weekday in week (counted from firstWeekday). None for other pairs.
    std::optional<int> ordinalityOfUnit(CalendarUnit smaller, CalendarUnit inUnit,
                                        Date forDate) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
