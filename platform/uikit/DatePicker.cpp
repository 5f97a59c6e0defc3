/*
 * Shows a date, a time, both, or a countdown duration on the wheels of a PickerView, whose data
 * source and delegate is the nested Wheels object. Every change to mode, date, bounds, locale,
 * zone, interval or duration goes through showDate. showDate rebuilds the Wheels columns and
 * ranges from the picker's fields, reloads the wheels and turns each one to the current value's
 * row. A turned wheel comes back through wheelTurned: Wheels::apply writes the new date or
 * duration into the owner, the date is clamped to the bounds, the wheels are redrawn, and
 * ValueChanged is sent.
 */
#include "uikit/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Calendar.h"
#include "foundation/Clock.h"
#include "foundation/DateFormatter.h"
#include "foundation/Format.h"
#include "uikit/PickerView.h"

namespace ui {

namespace {

// DayOfRange is one wheel of whole days within a window, used in DateAndTime mode; CountHours and
// CountMinutes are parts of the countdown duration, not of the date.
enum class Column { Year, Month, Day, DayOfRange, Hour, Minute, CountHours, CountMinutes };

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
constexpr double kSecondsPerDay = 86400;
// Without a bound, the DayOfRange wheel reaches this many days to either side of the date.
constexpr int kDaysAround = 365;

constexpr ns::CalendarUnit kDateAndTimeUnits = ns::CalendarUnit::year | ns::CalendarUnit::month |
                                               ns::CalendarUnit::day | ns::CalendarUnit::hour |
                                               ns::CalendarUnit::minute;

// Uses the calendar's day range for the month's first day, so February 2024 gives 29. When the
// calendar cannot build that date or its range, the answer is 31.
int daysInMonth(const ns::Calendar& calendar, int year, int month)
{
    ns::DateComponents first;
    first.year = year;
    first.month = month;
    first.day = 1;
    auto date = calendar.dateFromComponents(first);
    if (!date)
        return 31;
    auto range = calendar.rangeOfUnit(ns::CalendarUnit::day, ns::CalendarUnit::month, *date);
    return range ? range->length : 31;
}

} // namespace

// The wheels' data source and delegate: the columns the mode shows and their titles.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    // Holds the owner by reference and reads its private fields directly; the owner keeps it alive
    // through m_wheels.
    explicit Wheels(DatePicker& owner) : m_owner(owner) {}

    void rebuild()
    {
        ns::Calendar calendar(m_owner.timeZone());
        // A Chinese language puts the year first and adds Chinese suffixes to the titles.
        m_chinese = m_owner.locale().languageCode() == "zh";
        m_columns.clear();
        switch (m_owner.m_mode) {
        case DatePickerMode::Date:
            if (m_chinese)
                m_columns = {Column::Year, Column::Month, Column::Day};
            else
                m_columns = {Column::Month, Column::Day, Column::Year};
            break;
        case DatePickerMode::Time: m_columns = {Column::Hour, Column::Minute}; break;
        case DatePickerMode::DateAndTime:
            m_columns = {Column::DayOfRange, Column::Hour, Column::Minute};
            break;
        case DatePickerMode::CountDownTimer:
            m_columns = {Column::CountHours, Column::CountMinutes};
            break;
        }
        ns::Date date = m_owner.m_date;
        m_components = calendar.components(kDateAndTimeUnits, date);
        // If the calendar gives no year, 2000 is used.
        int year = m_components.year.value_or(2000);
        // Without a minimum, the range starts at 1900 or earlier: a date in 1850 makes 1850 the
        // first year, so the date always has a row.
        m_firstYear = m_owner.m_minimumDate
                          ? calendar.component(ns::CalendarUnit::year, *m_owner.m_minimumDate)
                          : std::min(kFirstYear, year);
        m_lastYear = m_owner.m_maximumDate
                         ? calendar.component(ns::CalendarUnit::year, *m_owner.m_maximumDate)
                         : std::max(kLastYear, year);
        // Only the Day column uses this, and it counts the days of the date's own month.
        m_daysInMonth = daysInMonth(calendar, year, m_components.month.value_or(1));
        m_firstDay = calendar.startOfDayForDate(
            m_owner.m_minimumDate ? *m_owner.m_minimumDate
                                  : date.addingTimeInterval(-kDaysAround * kSecondsPerDay));
        ns::Date lastDay = calendar.startOfDayForDate(
            m_owner.m_maximumDate ? *m_owner.m_maximumDate
                                  : date.addingTimeInterval(kDaysAround * kSecondsPerDay));
        // With no bounds, the window runs from 365 days before to 365 days after, so the last
        // index is 730 and there are 731 rows.
        m_dayCount = dayIndex(calendar, lastDay) + 1;
    }

    /// The row each column shows for the picker's date.
    std::vector<int> selectedRows() const
    {
        ns::Calendar calendar(m_owner.timeZone());
        std::vector<int> rows;
        // Rows count steps of the interval: minute 37 with interval 5 gives row 7.
        int interval = m_owner.m_minuteInterval;
        int countDown = int(m_owner.m_countDown);
        for (Column column : m_columns) {
            switch (column) {
            case Column::Year: rows.push_back(m_components.year.value_or(0) - m_firstYear); break;
            case Column::Month: rows.push_back(m_components.month.value_or(1) - 1); break;
            case Column::Day: rows.push_back(m_components.day.value_or(1) - 1); break;
            case Column::DayOfRange:
                rows.push_back(dayIndex(calendar, calendar.startOfDayForDate(m_owner.m_date)));
                break;
            case Column::Hour: rows.push_back(m_components.hour.value_or(0)); break;
            case Column::Minute: rows.push_back(m_components.minute.value_or(0) / interval); break;
            // Example: a duration of 5400 s gives hour row 1, and minute row 5400 % 3600 / 60 / 5
            // = 6 with interval 5.
            case Column::CountHours: rows.push_back(countDown / 3600); break;
            case Column::CountMinutes: rows.push_back(countDown % 3600 / 60 / interval); break;
            }
        }
        return rows;
    }

    /// The date (or duration) with one column turned to `row`.
    void apply(int row, int component)
    {
        // A component outside the current columns is ignored.
        if (component < 0 || component >= int(m_columns.size()))
            return;
        ns::Calendar calendar(m_owner.timeZone());
        ns::DateComponents parts = m_components;
        // Seconds are zeroed, so a date picked on the wheels lands on a whole minute.
        parts.second = 0;
        int interval = m_owner.m_minuteInterval;
        switch (m_columns[size_t(component)]) {
        case Column::Year: parts.year = m_firstYear + row; break;
        case Column::Month: parts.month = row + 1; break;
        case Column::Day: parts.day = row + 1; break;
        case Column::DayOfRange: {
            // Only the year, month and day come from the picked day; hour and minute stay as
            // before.
            auto day = calendar.dateByAddingUnit(ns::CalendarUnit::day, row, m_firstDay);
            if (!day)
                return;
            auto picked = calendar.components(
                ns::CalendarUnit::year | ns::CalendarUnit::month | ns::CalendarUnit::day, *day);
            parts.year = picked.year;
            parts.month = picked.month;
            parts.day = picked.day;
            break;
        }
        case Column::Hour: parts.hour = row; break;
        case Column::Minute: parts.minute = row * interval; break;
        // Replaces the hours and keeps the minutes: row 2 over 5400 s gives 7200 + 1800 − 0 = 9000
        // s. The countdown columns never touch m_date.
        case Column::CountHours:
            m_owner.m_countDown = row * 3600 + std::fmod(m_owner.m_countDown, 3600.0) -
                                  std::fmod(m_owner.m_countDown, 60.0);
            return;
        // Keeps the whole hours and replaces the minutes: row 6 at interval 5 over 5400 s gives
        // 3600 + 1800 = 5400 s.
        case Column::CountMinutes:
            m_owner.m_countDown =
                std::floor(m_owner.m_countDown / 3600) * 3600 + row * interval * 60;
            return;
        }
        // A day the new month lacks becomes its last day.
        parts.day = std::min(parts.day.value_or(1), daysInMonth(calendar, parts.year.value_or(2000),
                                                                parts.month.value_or(1)));
        // If the calendar cannot build the date, m_date stays as it was.
        if (auto date = calendar.dateFromComponents(parts))
            m_owner.m_date = *date;
    }

    int numberOfComponentsInPickerView(PickerView&) override { return int(m_columns.size()); }

    int numberOfRowsInComponent(PickerView&, int component) override
    {
        switch (m_columns[size_t(component)]) {
        // There is at least one row even when the maximum's year comes before the minimum's.
        case Column::Year: return std::max(1, m_lastYear - m_firstYear + 1);
        case Column::Month: return 12;
        case Column::Day: return m_daysInMonth;
        case Column::DayOfRange: return std::max(1, m_dayCount);
        case Column::Hour:
        case Column::CountHours: return 24;
        case Column::Minute:
        // An interval of 15 gives 4 rows: 0, 15, 30 and 45.
        case Column::CountMinutes: return 60 / m_owner.m_minuteInterval;
        }
        return 0;
    }

    std::optional<std::string> titleForRow(PickerView&, int row, int component) override
    {
        int interval = m_owner.m_minuteInterval;
        switch (m_columns[size_t(component)]) {
        case Column::Year: return ns::format(m_chinese ? "%d年" : "%d", m_firstYear + row);
        case Column::Month: return monthName(row + 1);
        case Column::Day: return ns::format(m_chinese ? "%d日" : "%d", row + 1);
        case Column::DayOfRange: return dayTitle(row);
        case Column::Hour: return ns::format("%d", row);
        case Column::Minute: return ns::format("%02d", row * interval);
        case Column::CountHours: return ns::format(m_chinese ? "%d 小时" : "%d hours", row);
        case Column::CountMinutes:
            return ns::format(m_chinese ? "%d 分钟" : "%d min", row * interval);
        }
        return std::nullopt;
    }

    void didSelectRow(PickerView&, int row, int component) override
    {
        m_owner.wheelTurned(row, component);
    }

private:
    int dayIndex(const ns::Calendar& calendar, ns::Date day) const
    {
        auto difference = calendar.components(ns::CalendarUnit::day, m_firstDay, day);
        return difference.day.value_or(0);
    }

    // Any fixed day in the month serves, since only the month is formatted. Using GMT for both the
    // calendar and the formatter keeps the day from moving into a neighbouring month.
    std::string monthName(int month) const
    {
        if (m_chinese)
            return ns::format("%d月", month);
        ns::DateFormatter formatter;
        formatter.setLocale(m_owner.locale());
        formatter.setTimeZone(ns::TimeZone::gmt());
        formatter.setDateFormat("MMMM");
        ns::Calendar gmt(ns::TimeZone::gmt());
        ns::DateComponents parts;
        parts.year = 2001;
        parts.month = month;
        parts.day = 1;
        auto date = gmt.dateFromComponents(parts);
        return date ? formatter.stringFromDate(*date) : std::to_string(month);
    }

    std::string dayTitle(int row) const
    {
        ns::Calendar calendar(m_owner.timeZone());
        auto day = calendar.dateByAddingUnit(ns::CalendarUnit::day, row, m_firstDay);
        if (!day)
            return std::string();
        // The row whose day starts where today starts is titled as today instead of by its date.
        if (calendar.startOfDayForDate(ns::Date::now()) == *day)
            return m_chinese ? "今天" : "Today";
        ns::DateFormatter formatter;
        formatter.setLocale(m_owner.locale());
        formatter.setTimeZone(m_owner.timeZone());
        // A template lets the locale choose the order and form of month, day and weekday.
        formatter.setLocalizedDateFormatFromTemplate("MMMdEEE");
        return formatter.stringFromDate(*day);
    }

    DatePicker& m_owner;
    std::vector<Column> m_columns;
    ns::DateComponents m_components;
    bool m_chinese = false;
    int m_firstYear = kFirstYear;
    int m_lastYear = kLastYear;
    int m_daysInMonth = 31;
    ns::Date m_firstDay;
    int m_dayCount = 0;
};

// Starts at the current moment, and the picker fills the control's bounds.
DatePicker::DatePicker(const Rect& frame)
    : Control(frame), m_date(ns::Date::now()), m_picker(std::make_shared<PickerView>(bounds())),
      m_wheels(std::make_shared<Wheels>(*this))
{
    m_picker->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    m_picker->setDataSource(m_wheels);
    m_picker->setDelegate(m_wheels);
    addSubview(m_picker);
    showDate();
}

DatePicker::~DatePicker() = default;

void DatePicker::setDatePickerMode(DatePickerMode mode)
{
    m_mode = mode;
    showDate();
}

void DatePicker::setDate(ns::Date date)
{
    setDate(date, false);
}

void DatePicker::setDate(ns::Date date, bool)
{
    m_date = date;
    clampDate();
    showDate();
}

// Setting a bound moves the current date inside it at once.
void DatePicker::setMinimumDate(std::optional<ns::Date> date)
{
    m_minimumDate = date;
    clampDate();
    showDate();
}

void DatePicker::setMaximumDate(std::optional<ns::Date> date)
{
    m_maximumDate = date;
    clampDate();
    showDate();
}

// For example, a preferred localization of "fr" with a current region of "CA" gives "fr_CA". A
// localization that has no language code, or whose language matches the current one, keeps the
// current locale.
ns::Locale DatePicker::locale() const
{
    if (m_locale)
        return *m_locale;
    // The wheels speak the app's language, as the toolkit's other texts do (the bundle's
    // localization the user prefers), with the current locale's region.
    ns::Locale current = ns::Locale::current();
    const std::vector<std::string> localizations =
        ns::Bundle::mainBundle()->preferredLocalizations();
    if (localizations.empty())
        return current;
    ns::Locale language(localizations.front());
    if (language.languageCode().empty() || language.languageCode() == current.languageCode())
        return current;
    std::string identifier = localizations.front();
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    if (const std::string region = current.countryCode(); !region.empty())
        identifier += "_" + region;
    return ns::Locale(identifier);
}

void DatePicker::setLocale(std::optional<ns::Locale> locale)
{
    m_locale = std::move(locale);
    showDate();
}

ns::TimeZone DatePicker::timeZone() const
{
    return m_timeZone ? *m_timeZone : ns::TimeZone::defaultTimeZone();
}

void DatePicker::setTimeZone(std::optional<ns::TimeZone> zone)
{
    m_timeZone = std::move(zone);
    showDate();
}

void DatePicker::setMinuteInterval(int interval)
{
    // Accepts only divisors of 60 from 1 to 30: 15 is taken, while 7 or 45 leaves the interval
    // unchanged.
    if (interval < 1 || interval > 30 || 60 % interval != 0)
        return;
    m_minuteInterval = interval;
    showDate();
}

void DatePicker::setCountDownDuration(double seconds)
{
    // Clamped to 0 through 86340 s and floored to whole minutes, so 90.5 s becomes 60 s.
    double minutes = std::floor(std::clamp(seconds, 0.0, kSecondsPerDay - 60) / 60);
    m_countDown = minutes * 60;
    showDate();
}

void DatePicker::clampDate()
{
    // The minimum is applied first, so if the maximum is below the minimum, the date ends at the
    // maximum.
    if (m_minimumDate && m_date < *m_minimumDate)
        m_date = *m_minimumDate;
    if (m_maximumDate && m_date > *m_maximumDate)
        m_date = *m_maximumDate;
}

void DatePicker::showDate()
{
    // The rebuild must come before the reload, since the reload reads the column and row counts
    // from Wheels.
    m_wheels->rebuild();
    m_picker->reloadAllComponents();
    std::vector<int> rows = m_wheels->selectedRows();
    for (size_t component = 0; component < rows.size(); ++component)
        m_picker->selectRow(rows[component], int(component), false);
}

void DatePicker::wheelTurned(int row, int component)
{
    // Keeps the picker alive through the actions. Clamping and redrawing come before the actions,
    // so actions see the final date and the wheels already show it, including the new month's day
    // count.
    ViewRef keep = sharedView();
    m_wheels->apply(row, component);
    clampDate();
    showDate();
    sendActionsForControlEvents(kControlEventValueChanged);
}

void DatePicker::layoutSubviews()
{
    // The picker is kept filling the bounds.
    m_picker->setFrame(bounds());
}

std::string DatePicker::description() const
{
    std::string text = View::description();
    // Drops the last character of the view's description, puts the date in seconds since 1970
    // before the closing '>'.
    text.pop_back();
    return text + ns::format("; date = %.0f>", m_date.timeIntervalSince1970());
}

} // namespace ui
