/*
 * Computes day and month values with Gregorian calendars and date formatters made afresh at each
 * call, so calls share no state. Midnights and first days of months all come from
 * midnightOfMonthDay. The record conversions read seven fields into MCDateInformation and build
 * six of them back into a date. Each text function formats with its own formatter.
 */
#include "framework/NSDate+MCCategory.h"

#include <cmath>

#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/Format.h"
#include "foundation/TimeZone.h"

namespace mccategory {

namespace {

constexpr double kSecondsPerDay = 86400;

// The seven units the record holds; a unit left out here would read back as 0 in
// dateInformationWithTimeZone.
constexpr ns::CalendarUnit kRecordUnits = ns::CalendarUnit::year | ns::CalendarUnit::month |
                                          ns::CalendarUnit::day | ns::CalendarUnit::weekday |
                                          ns::CalendarUnit::hour | ns::CalendarUnit::minute |
                                          ns::CalendarUnit::second;

// 00:00 of the given day of the date's month in the default time zone. A date that has no
// fields (not finite) has no midnight either; it is answered unchanged.
ns::Date midnightOfMonthDay(ns::Date date, std::optional<int> day)
{
    const ns::Calendar calendar;
    ns::DateComponents fields = calendar.components(
        ns::CalendarUnit::year | ns::CalendarUnit::month | ns::CalendarUnit::day, date);
    // A missing year marks a date the calendar could not split into fields; such a date is
    // returned as is rather than built from empty fields.
    if (!fields.year)
        return date;
    ns::DateComponents midnight;
    midnight.year = fields.year;
    midnight.month = fields.month;
    // Both operands are optional, so a caller's day replaces the date's own: 1 for first-of-month,
    // or nullopt to keep the day, so 17 May 14:30 gives 17 May 00:00.
    midnight.day = day ? day : fields.day;
    return calendar.dateFromComponents(midnight).value_or(date);
}

std::string formatted(ns::Date date, const char* format)
{
    ns::DateFormatter formatter;
    formatter.setDateFormat(format);
    return formatter.stringFromDate(date);
}

} // namespace

ns::Date monthDate(ns::Date date)
{
    return midnightOfMonthDay(date, 1);
}

int32_t weekday(ns::Date date)
{
    return ns::Calendar().component(ns::CalendarUnit::weekday, date);
}

ns::Date timelessDate(ns::Date date)
{
    return midnightOfMonthDay(date, std::nullopt);
}

ns::Date monthlessDate(ns::Date date)
{
    // Does exactly what monthDate does: both ask midnightOfMonthDay for day 1.
    return midnightOfMonthDay(date, 1);
}

bool isSameDay(ns::Date date, ns::Date other)
{
    const ns::Calendar calendar;
    const auto units = ns::CalendarUnit::year | ns::CalendarUnit::month | ns::CalendarUnit::day;
    // Equal components mean the same calendar day in the default zone: 23:59 and 00:01 of the next
    // day differ, while 00:01 and 23:59 of one day match.
    return calendar.components(units, date) == calendar.components(units, other);
}

int32_t monthsBetweenDate(ns::Date date, ns::Date other)
{
    // Both dates are first moved to the first of their months, so only the month counts: 31
    // January and 1 March become the firsts of January and March, a difference of 2.
    const ns::DateComponents difference = ns::Calendar().components(
        ns::CalendarUnit::month, monthlessDate(date), monthlessDate(other));
    // Argument order only sets the sign, which abs drops; a missing month counts as 0.
    return std::abs(difference.month.value_or(0));
}

int64_t daysBetweenDate(ns::Date date, ns::Date other)
{
    const double interval = other.timeIntervalSince(date);
    // Whole seconds in 64 bits: a 32-bit count wraps for dates about 68 years apart.
    if (!std::isfinite(interval) || std::fabs(interval) >= 9.2e18)
        return 0;
    // A non-finite interval, or one of about 9.2e18 seconds or more, answers 0 because it would
    // not fit in int64_t. The cast truncates toward zero, dropping fractional seconds before
    // rounding.
    const int64_t seconds = static_cast<int64_t>(interval);
    const double days = static_cast<double>(seconds < 0 ? -seconds : seconds) / kSecondsPerDay;
    // Adding 0.5 and truncating rounds half days up: exactly 12 hours gives 0.5 + 0.5 = 1, but
    // 43199.9 seconds truncates to 43199, giving 0.49999 + 0.5, which truncates to 0.
    return static_cast<int64_t>(days + 0.5);
}

std::optional<ns::Date> dateByAddingDays(ns::Date date, int count)
{
    return ns::Calendar().dateByAddingUnit(ns::CalendarUnit::day, count, date);
}

std::string monthYearString(ns::Date date)
{
    ns::DateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate("yMMMM");
    return formatter.stringFromDate(date);
}

std::string monthString(ns::Date date)
{
    return formatted(date, "MMMM");
}

std::string yearString(ns::Date date)
{
    return formatted(date, "yyyy");
}

MCDateInformation dateInformationWithTimeZone(std::optional<ns::Date> date,
                                              const ns::TimeZone& zone)
{
    MCDateInformation information;
    if (!date)
        return information;
    // Fields the calendar leaves empty become 0, so a date without fields reads as the same seven
    // zeros as no date.
    const ns::DateComponents fields = ns::Calendar(zone).components(kRecordUnits, *date);
    information.day = fields.day.value_or(0);
    information.month = fields.month.value_or(0);
    information.year = fields.year.value_or(0);
    information.weekday = fields.weekday.value_or(0);
    information.minute = fields.minute.value_or(0);
    information.hour = fields.hour.value_or(0);
    information.second = fields.second.value_or(0);
    return information;
}

MCDateInformation dateInformation(std::optional<ns::Date> date)
{
    return dateInformationWithTimeZone(date, ns::TimeZone::defaultTimeZone());
}

std::optional<ns::Date> yesterday()
{
    MCDateInformation information = dateInformation(ns::Date::now());
    // On the first of a month the day becomes 0, which carries back to the previous month's last
    // day: 1 March gives the last day of February.
    information.day -= 1;
    return dateFromDateInformation(information);
}

ns::Date month()
{
    return monthDate(ns::Date::now());
}

std::optional<ns::Date> dateWithDatePart(ns::Date date, ns::Date andTimePart)
{
    // The HH:mm part drops the seconds; if the joined text does not read back with the same
    // pattern, the answer is none.
    const std::string joined =
        ns::format("%@ %@", formatted(date, "dd/MM/yyyy"), formatted(andTimePart, "HH:mm"));
    ns::DateFormatter reader;
    reader.setDateFormat("dd/MM/yyyy HH:mm");
    return reader.dateFromString(joined);
}

std::optional<ns::Date> dateFromDateInformation(const MCDateInformation& information,
                                                const ns::TimeZone& timeZone)
{
    // Every field is set, so the calendar's starting point (now) never shows through.
    ns::DateComponents fields;
    // Weekday is not copied, so a record's weekday never affects the built date.
    fields.year = information.year;
    fields.month = information.month;
    fields.day = information.day;
    fields.hour = information.hour;
    fields.minute = information.minute;
    fields.second = information.second;
    return ns::Calendar(timeZone).dateFromComponents(fields);
}

std::optional<ns::Date> dateFromDateInformation(const MCDateInformation& information)
{
    return dateFromDateInformation(information, ns::TimeZone::defaultTimeZone());
}

std::string dateInformationDescriptionWithInformation(const MCDateInformation& information)
{
    return ns::format("%d %d %d %d:%d:%d", information.month, information.day, information.year,
                      information.hour, information.minute, information.second);
}

} // namespace mccategory
