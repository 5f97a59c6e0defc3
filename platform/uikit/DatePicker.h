#pragma once

// A date picker: wheels for the parts of a date, a time, both, or a count-down duration, in the
// picker's locale and time zone. Turning a wheel sets the date (kept within the minimum and
// maximum dates, and within the month's days) and sends value-changed; setting the date from
// code sends nothing. In Chinese the date wheels run year, month, day; elsewhere month, day,
// year. The wheels follow the app's language unless given a locale.

#include <memory>
#include <optional>

#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "uikit/Control.h"

namespace ui {

class PickerView;

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

class DatePicker : public Control {
public:
    static constexpr double kHeight = 216;

    explicit DatePicker(const Rect& frame = Rect(0, 0, 320, kHeight));
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(DatePickerMode mode);
    ns::Date date() const { return m_date; }
    void setDate(ns::Date date);
    void setDate(ns::Date date, bool animated);
    const std::optional<ns::Date>& minimumDate() const { return m_minimumDate; }
    void setMinimumDate(std::optional<ns::Date> date);
    const std::optional<ns::Date>& maximumDate() const { return m_maximumDate; }
    void setMaximumDate(std::optional<ns::Date> date);
    /// The locale the wheels are titled in: unless set, the app's language (the main bundle's
    /// preferred localization) in the current locale's region.
    ns::Locale locale() const;
    void setLocale(std::optional<ns::Locale> locale);
    /// The zone the wheels show the date in (the default zone unless set).
    ns::TimeZone timeZone() const;
    void setTimeZone(std::optional<ns::TimeZone> zone);
    int minuteInterval() const { return m_minuteInterval; }
    /// A divisor of 60 from 1 to 30; other values are ignored.
    void setMinuteInterval(int interval);
    /// The count-down mode's duration in seconds (whole minutes, under a day).
    double countDownDuration() const { return m_countDown; }
    void setCountDownDuration(double seconds);

    /// The wheels (for the automation layer, which turns them with pickRow).
    const std::shared_ptr<PickerView>& pickerView() const { return m_picker; }

    void layoutSubviews() override;

    std::string className() const override { return "UIDatePicker"; }
    std::string description() const override;

private:
    class Wheels;
    friend class Wheels;
    void clampDate();
    void showDate();
    void wheelTurned(int row, int component);

    DatePickerMode m_mode = DatePickerMode::DateAndTime;
    ns::Date m_date;
    std::optional<ns::Date> m_minimumDate;
    std::optional<ns::Date> m_maximumDate;
    std::optional<ns::Locale> m_locale;
    std::optional<ns::TimeZone> m_timeZone;
    int m_minuteInterval = 1;
    double m_countDown = 0;
    std::shared_ptr<PickerView> m_picker;
    std::shared_ptr<Wheels> m_wheels;
};

} // namespace ui
