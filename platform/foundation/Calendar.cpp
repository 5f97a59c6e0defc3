/*
 * Converts between instants and Gregorian calendar fields in one time zone by driving a single ICU
 * GregorianCalendar held in Impl. That ICU object is shared, mutable state: every query locks
 * Impl's mutex, then either sets the instant (setDate) or clears and sets fields before reading
 * results back. Two settings are applied once at construction and apply to every later call: the
 * week rules and the rule for a wall time the clocks skip. startOfDayForDate changes the
 * skipped-time rule only for its own lookup.
 */
#include "foundation/Calendar.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace ns {

namespace {

// ICU counts Julian days in 32 bits: fields beyond these bounds would overflow inside it.
constexpr int kMaxYearMagnitude = 1'000'000;
constexpr int kMaxFieldMagnitude = 10'000'000;

bool isFinite(Date date)
{
    return std::isfinite(date.timeIntervalSince1970());
}

UDate toUDate(Date date)
{
    return date.timeIntervalSince1970() * 1000.0;
}

Date fromUDate(UDate millis)
{
    return Date::fromTimeIntervalSince1970(millis / 1000.0);
}

// The value is widened to 64 bits before abs, because std::abs(INT_MIN) overflows in int.
bool withinBounds(const std::optional<int>& value, int bound)
{
    return !value || std::abs(int64_t(*value)) <= bound;
}

bool withinBounds(const DateComponents& components)
{
    return withinBounds(components.era, kMaxYearMagnitude) &&
           withinBounds(components.year, kMaxYearMagnitude) &&
           withinBounds(components.month, kMaxFieldMagnitude) &&
           withinBounds(components.day, kMaxFieldMagnitude) &&
           withinBounds(components.hour, kMaxFieldMagnitude) &&
           withinBounds(components.minute, kMaxFieldMagnitude) &&
           withinBounds(components.second, kMaxFieldMagnitude);
}

// The units that take part in arithmetic, largest first, with the ICU field of each.
struct ArithmeticUnit {
    CalendarUnit unit;
    UCalendarDateFields field;
    std::optional<int> DateComponents::*member;
};

constexpr std::array<ArithmeticUnit, 6> kArithmeticUnits{{
    {CalendarUnit::year, UCAL_YEAR, &DateComponents::year},
    {CalendarUnit::month, UCAL_MONTH, &DateComponents::month},
    {CalendarUnit::day, UCAL_DATE, &DateComponents::day},
    {CalendarUnit::hour, UCAL_HOUR_OF_DAY, &DateComponents::hour},
    {CalendarUnit::minute, UCAL_MINUTE, &DateComponents::minute},
    {CalendarUnit::second, UCAL_SECOND, &DateComponents::second},
}};

} // namespace

struct Calendar::Impl {
    // The US locale and the explicit week settings make Sunday the first weekday. With at least
    // one day required in the first week, week 1 of a month is the week that holds the 1st.
    explicit Impl(const TimeZone& zone) : zone(zone)
    {
        UErrorCode status = U_ZERO_ERROR;
        calendar =
            std::make_unique<icu::GregorianCalendar>(zone.icuZone(), icu::Locale::getUS(), status);
        // ICU fails to make a Gregorian calendar only when memory runs out.
        if (U_FAILURE(status))
            throw std::bad_alloc();
        calendar->setFirstDayOfWeek(UCAL_SUNDAY);
        calendar->setMinimalDaysInFirstWeek(1);
        // A skipped wall time moves past the gap by its distance into it (02:30 on a
        // spring-forward day is 03:30); a repeated one is its first occurrence.
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }

    // A fresh mutex is made rather than copied, and the ICU calendar is cloned, so the copy shares
    // no state with the original.
    Impl(const Impl& other) : zone(other.zone), calendar(other.calendar->clone()) {}

    // Sets the instant; false when ICU cannot hold it.
    bool setDate(Date date)
    {
        if (!isFinite(date))
            return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(toUDate(date), status);
        return U_SUCCESS(status);
    }

    // A failed read answers 0, so callers cannot tell a failure from a real 0.
    int get(UCalendarDateFields field)
    {
        UErrorCode status = U_ZERO_ERROR;
        int value = calendar->get(field, status);
        return U_SUCCESS(status) ? value : 0;
    }

    // An instant ICU cannot report, or one that is not finite, comes back as none rather than as a
    // Date.
    std::optional<Date> time()
    {
        UErrorCode status = U_ZERO_ERROR;
        UDate millis = calendar->getTime(status);
        if (U_FAILURE(status) || !std::isfinite(millis))
            return std::nullopt;
        return fromUDate(millis);
    }

    mutable std::mutex mutex;
    TimeZone zone;
    std::unique_ptr<icu::Calendar> calendar;
};

Calendar::Calendar() : Calendar(TimeZone::defaultTimeZone()) {}

Calendar::Calendar(const TimeZone& zone) : m_impl(std::make_unique<Impl>(zone)) {}

// The source is locked because cloning reads its ICU calendar, which another thread may be moving
// at the same time.
Calendar::Calendar(const Calendar& other)
{
    std::lock_guard lock(other.m_impl->mutex);
    m_impl = std::make_unique<Impl>(*other.m_impl);
}

// The copy is built first, so if building it throws, this calendar keeps its old state.
Calendar& Calendar::operator=(const Calendar& other)
{
    if (this != &other) {
        Calendar copy(other);
        m_impl = std::move(copy.m_impl);
    }
    return *this;
}

Calendar::Calendar(Calendar&& other) noexcept = default;
Calendar& Calendar::operator=(Calendar&& other) noexcept = default;
Calendar::~Calendar() = default;

TimeZone Calendar::timeZone() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->zone;
}

// The stored zone and the ICU calendar's zone are changed together under the lock; timeZone()
// answers the stored copy.
void Calendar::setTimeZone(const TimeZone& zone)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->zone = zone;
    m_impl->calendar->setTimeZone(zone.icuZone());
}

int Calendar::firstWeekday() const
{
    std::lock_guard lock(m_impl->mutex);
    UErrorCode status = U_ZERO_ERROR;
    return m_impl->calendar->getFirstDayOfWeek(status);
}

// Out-of-range weekdays are rejected before taking the lock, leaving the current first weekday
// unchanged.
void Calendar::setFirstWeekday(int weekday)
{
    if (weekday < UCAL_SUNDAY || weekday > UCAL_SATURDAY)
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->calendar->setFirstDayOfWeek(UCalendarDaysOfWeek(weekday));
}

DateComponents Calendar::components(CalendarUnit units, Date date) const
{
    std::lock_guard lock(m_impl->mutex);
    DateComponents result;
    if (!m_impl->setDate(date))
        return result;
    // ICU counts months from 0, so month is read with an offset of 1: January, ICU's 0, becomes 1.
    auto read = [&](CalendarUnit unit, UCalendarDateFields field, int offset = 0) {
        return contains(units, unit) ? std::optional<int>(m_impl->get(field) + offset)
                                     : std::nullopt;
    };
    result.era = read(CalendarUnit::era, UCAL_ERA);
    result.year = read(CalendarUnit::year, UCAL_YEAR);
    result.month = read(CalendarUnit::month, UCAL_MONTH, 1);
    result.day = read(CalendarUnit::day, UCAL_DATE);
    result.hour = read(CalendarUnit::hour, UCAL_HOUR_OF_DAY);
    result.minute = read(CalendarUnit::minute, UCAL_MINUTE);
    result.second = read(CalendarUnit::second, UCAL_SECOND);
    result.weekday = read(CalendarUnit::weekday, UCAL_DAY_OF_WEEK);
    result.weekOfMonth = read(CalendarUnit::weekOfMonth, UCAL_WEEK_OF_MONTH);
    return result;
}

// Only the asked unit is filled, so the first field that holds a value is the answer. For example,
// month of 15 March gives fields with only month = 3, and the loop returns 3. When the date is not
// finite, no field is set and the answer is 0.
int Calendar::component(CalendarUnit unit, Date date) const
{
    DateComponents fields = components(unit, date);
    for (const auto* value :
         {&fields.era, &fields.year, &fields.month, &fields.day, &fields.hour, &fields.minute,
          &fields.second, &fields.weekday, &fields.weekOfMonth}) {
        if (*value)
            return **value;
    }
    return 0;
}

DateComponents Calendar::components(CalendarUnit units, Date fromDate, Date toDate) const
{
    std::lock_guard lock(m_impl->mutex);
    DateComponents result;
    // toDate is checked here because toUDate of a value that is not finite would reach ICU
    // unchecked.
    if (!isFinite(toDate) || !m_impl->setDate(fromDate))
        return result;
    // fieldDifference moves the calendar by the difference it answers, so each smaller unit
    // measures what the larger ones left over.
    for (const auto& step : kArithmeticUnits) {
        if (!contains(units, step.unit))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        // Example: from 31 January to 2 March 2023, asking for month and day: month answers 1 and
        // leaves the calendar at 28 February; day then answers 2.
        int difference = m_impl->calendar->fieldDifference(toUDate(toDate), step.field, status);
        result.*step.member = U_SUCCESS(status) ? difference : 0;
    }
    return result;
}

// withinBounds runs before the lock and before ICU sees any field, so no lock is taken for an
// out-of-range request.
std::optional<Date> Calendar::dateFromComponents(const DateComponents& components) const
{
    if (!withinBounds(components))
        return std::nullopt;
    std::lock_guard lock(m_impl->mutex);
    auto& calendar = *m_impl->calendar;
    // clear() drops the instant left by earlier calls, so only the fields set below decide the
    // result. Era is set only when given and is otherwise left to ICU's default after clearing.
    calendar.clear();
    if (components.era)
        calendar.set(UCAL_ERA, *components.era);
    calendar.set(UCAL_YEAR, components.year.value_or(1));
    // The month is shifted to ICU's 0-based count; a missing month becomes 0, January.
    // Out-of-range values carry over in ICU's lenient mode, as the header describes.
    calendar.set(UCAL_MONTH, components.month.value_or(1) - 1);
    calendar.set(UCAL_DATE, components.day.value_or(1));
    calendar.set(UCAL_HOUR_OF_DAY, components.hour.value_or(0));
    calendar.set(UCAL_MINUTE, components.minute.value_or(0));
    calendar.set(UCAL_SECOND, components.second.value_or(0));
    calendar.set(UCAL_MILLISECOND, 0);
    return m_impl->time();
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& components,
                                                     Date toDate) const
{
    if (!withinBounds(components))
        return std::nullopt;
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->setDate(toDate))
        return std::nullopt;
    // Units are added largest first, so the month step clamps the day before days are added.
    // Absent and zero amounts are skipped, and the first ICU failure makes the whole result none.
    for (const auto& step : kArithmeticUnits) {
        const auto& amount = components.*step.member;
        if (!amount || *amount == 0)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        m_impl->calendar->add(step.field, *amount, status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    return m_impl->time();
}

// Only year through second are in the table. Any other unit, such as era or weekday, leaves the
// components empty, and the answer is none.
std::optional<Date> Calendar::dateByAddingUnit(CalendarUnit unit, int value, Date toDate) const
{
    DateComponents components;
    for (const auto& step : kArithmeticUnits) {
        if (step.unit == unit)
            components.*step.member = value;
    }
    if (components == DateComponents())
        return std::nullopt;
    return dateByAddingComponents(components, toDate);
}

Date Calendar::startOfDayForDate(Date date) const
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->setDate(date))
        return date;
    auto& calendar = *m_impl->calendar;
    // The fields are read before clear(), which discards the instant. The month stays in ICU's
    // 0-based form because set() below takes it that way.
    int era = m_impl->get(UCAL_ERA);
    int year = m_impl->get(UCAL_YEAR);
    int month = m_impl->get(UCAL_MONTH);
    int day = m_impl->get(UCAL_DATE);
    calendar.clear();
    calendar.set(UCAL_ERA, era);
    calendar.set(year, month, day, 0, 0, 0);
    // Where the clocks skip midnight the day begins when they jump: the first valid instant.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    std::optional<Date> start = m_impl->time();
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return start.value_or(date);
}

std::optional<CalendarRange> Calendar::rangeOfUnit(CalendarUnit smaller, CalendarUnit inUnit,
                                                   Date forDate) const
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->setDate(forDate))
        return std::nullopt;
    auto actualMaximum = [&](UCalendarDateFields field) {
        UErrorCode status = U_ZERO_ERROR;
        int maximum = m_impl->calendar->getActualMaximum(field, status);
        // The range is the location 1 with length equal to the actual maximum at the instant. For
        // example, in February 2024 days in the month give {1, 29}, and days in 2024 give {1,
        // 366}.
        return U_SUCCESS(status) ? std::optional<CalendarRange>({1, maximum}) : std::nullopt;
    };
    using enum CalendarUnit;
    if (smaller == day && inUnit == month)
        return actualMaximum(UCAL_DATE);
    if (smaller == day && inUnit == year)
        return actualMaximum(UCAL_DAY_OF_YEAR);
    if (smaller == month && inUnit == year)
        return CalendarRange{1, 12};
    if (smaller == weekday && (inUnit == weekOfMonth || inUnit == month || inUnit == year))
        return CalendarRange{1, 7};
    // Hours, minutes and seconds start at 0, so these ranges have location 0 and a fixed length
    // regardless of the date.
    if (smaller == hour && inUnit == day)
        return CalendarRange{0, 24};
    if ((smaller == minute && inUnit == hour) || (smaller == second && inUnit == minute))
        return CalendarRange{0, 60};
    return std::nullopt;
}

std::optional<int> Calendar::ordinalityOfUnit(CalendarUnit smaller, CalendarUnit inUnit,
                                              Date forDate) const
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->setDate(forDate))
        return std::nullopt;
    using enum CalendarUnit;
    if (smaller == day && inUnit == month)
        return m_impl->get(UCAL_DATE);
    if (smaller == day && inUnit == year)
        return m_impl->get(UCAL_DAY_OF_YEAR);
    if (smaller == month && inUnit == year)
        return m_impl->get(UCAL_MONTH) + 1;
    // UCAL_DOW_LOCAL counts from the first weekday. With firstWeekday 2 (Monday), a Monday is 1
    // and a Sunday is 7.
    if (smaller == weekday && inUnit == weekOfMonth)
        return m_impl->get(UCAL_DOW_LOCAL);
    return std::nullopt;
}

} // namespace ns
