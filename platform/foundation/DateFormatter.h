#pragma once

// Writes dates as text and reads them back, by a pattern ("yyyy-MM-dd", "yyyy年MM月dd日"), a
// template resolved for the locale ("yMMMM") or the locale's date and time styles, in a locale
// and a time zone. Text is UTF-8 on both sides.
//
// A new formatter has the current locale and the default time zone as they are at its creation
// (later changes of the default do not reach it), no pattern, and both styles none. Reading is
// strict: a text gives a date only when it matches the whole pattern, field by field, and names
// a valid date. One formatter may be used from several threads.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"

namespace ns {

/// The locale's predefined date and time forms; none leaves the part out.
enum class DateFormatterStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

class DateFormatter {
public:
    DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);
    DateFormatter(DateFormatter&& other) noexcept;
    DateFormatter& operator=(DateFormatter&& other) noexcept;
    ~DateFormatter();

    /// The pattern for a template of fields ("yMMMM") in the locale: "MMMM y" in English,
    /// "y年M月" in Chinese; none for a template ICU cannot read.
    static std::optional<std::string> dateFormatFromTemplate(std::string_view dateTemplate,
                                                             const Locale& locale);

    /// The pattern in use: the one set, or the one the styles give in the locale.
    std::string dateFormat() const;
    /// Uses the pattern (Unicode date-field symbols, text in quotes); it stays when the locale
    /// changes.
    void setDateFormat(std::string_view format);
    /// Uses the pattern of the template in the formatter's current locale.
    void setLocalizedDateFormatFromTemplate(std::string_view dateTemplate);

    DateFormatterStyle dateStyle() const;
    /// Uses the locale's date form of the style (with the time style); follows later locale
    /// changes. Replaces a pattern set before.
    void setDateStyle(DateFormatterStyle style);
    DateFormatterStyle timeStyle() const;
    void setTimeStyle(DateFormatterStyle style);

    Locale locale() const;
    void setLocale(const Locale& locale);
    TimeZone timeZone() const;
    void setTimeZone(const TimeZone& zone);

    /// The date written in the pattern; empty without a pattern, and empty with a line in the
    /// log for a date the calendar cannot hold (not finite, or past its range of about 5.8
    /// million years either side of 1970).
    std::string stringFromDate(Date date) const;
    /// The date the text names, or none when the text does not match the pattern in full: a
    /// field missing or of another width, a character left over, an invalid date (30 February,
    /// 25:00), a wall-clock time the clocks skip, a date past the calendar's range (which
    /// stringFromDate could not write). Fields the pattern lacks are those of 2000-01-01
    /// 00:00:00 in the formatter's zone; a wall time that occurs twice is its first occurrence,
    /// and a day whose midnight the clocks skip begins when they jump.
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
