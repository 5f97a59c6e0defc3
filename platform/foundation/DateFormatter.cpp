#include "foundation/DateFormatter.h"

#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "foundation/Log.h"

namespace ns {

namespace {

icu::UnicodeString toIcu(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style)
{
    switch (style) {
    case DateFormatterStyle::none: return icu::DateFormat::kNone;
    case DateFormatterStyle::shortStyle: return icu::DateFormat::kShort;
    case DateFormatterStyle::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatterStyle::longStyle: return icu::DateFormat::kLong;
    case DateFormatterStyle::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::string stylePattern(const icu::Locale& locale, DateFormatterStyle dateStyle,
                         DateFormatterStyle timeStyle)
{
    if (dateStyle == DateFormatterStyle::none && timeStyle == DateFormatterStyle::none)
        return {};
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    return toUtf8(simple->toPattern(pattern));
}

// Pattern generators are slow to build (they load the locale's data): one a locale, kept.
std::optional<std::string> bestPattern(std::string_view dateTemplate, const icu::Locale& locale)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    std::lock_guard lock(mutex);
    auto& generator = generators[locale.getName()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            generator.reset();
            return std::nullopt;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = generator->getBestPattern(toIcu(dateTemplate), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toUtf8(pattern);
}

} // namespace

struct DateFormatter::Impl {
    Impl() : locale(Locale::current()), zone(TimeZone::defaultTimeZone()) {}

    Impl(const Impl& other)
        : locale(other.locale), zone(other.zone), format(other.format),
          formatFromStyles(other.formatFromStyles), dateStyle(other.dateStyle),
          timeStyle(other.timeStyle)
    {}

    // Settings changed: the ICU formatter is built again at its next use.
    void invalidate()
    {
        formatter.reset();
        built = false;
    }

    void build()
    {
        if (built)
            return;
        built = true;
        icu::Locale icuLocale = locale.icuLocale();
        pattern = formatFromStyles ? stylePattern(icuLocale, dateStyle, timeStyle) : format;
        if (pattern.empty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icuLocale, status);
        if (U_FAILURE(status))
            return;
        // Always the Gregorian calendar, whatever calendar the locale prefers.
        auto calendar = std::make_unique<icu::GregorianCalendar>(zone.icuZone(), icuLocale, status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
        made->adoptCalendar(calendar.release());
        made->setLenient(false);
        made->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
        made->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
        formatter = std::move(made);
    }

    std::optional<Date> parse(const icu::UnicodeString& text)
    {
        build();
        if (!formatter || text.isEmpty())
            return std::nullopt;

        // Parse into a lenient copy of the calendar that starts at 2000-01-01 00:00:00, so that
        // the fields the pattern lacks come from that day and a skipped midnight resolves to
        // the moment the day begins; the comparison below rejects everything else.
        std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
        calendar->setLenient(true);
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        calendar->clear();
        calendar->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(calendar->getTime(status), status);
        if (U_FAILURE(status))
            return std::nullopt;

        icu::ParsePosition position(0);
        formatter->parse(text, *calendar, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
            return std::nullopt;
        UDate parsed = calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;

        // ICU's strict mode still skips white space before fields, accepts a missing final
        // literal, reads "3" for "MM" and carries 30 February or a skipped 02:30 into the next
        // valid date. The text matches the pattern only if writing the date back in the same
        // pattern (and the zone the text named, if any) gives the text again.
        icu::UnicodeString again;
        icu::FieldPosition field(icu::FieldPosition::DONT_CARE);
        formatter->format(*calendar, again, field);
        if (again.caseCompare(text, U_FOLD_CASE_DEFAULT) != 0)
            return std::nullopt;

        // The lenient calendar also computes instants past the ends of ICU's range (about 5.8
        // million years either side of 1970), which the strict calendar the writer uses refuses:
        // a date that cannot be written is no date.
        calendar->setLenient(false);
        calendar->setTime(parsed, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return Date::fromTimeIntervalSince1970(parsed / 1000.0);
    }

    // The instant in the pattern, as ICU's own writer does it but with its failure seen: none
    // past the ends of the calendar's range.
    std::optional<std::string> write(UDate milliseconds)
    {
        std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(milliseconds, status);
        if (U_FAILURE(status))
            return std::nullopt;
        icu::UnicodeString text;
        icu::FieldPosition field(icu::FieldPosition::DONT_CARE);
        formatter->format(*calendar, text, field);
        return toUtf8(text);
    }

    mutable std::mutex mutex;
    Locale locale;
    TimeZone zone;
    std::string format;
    bool formatFromStyles = false;
    DateFormatterStyle dateStyle = DateFormatterStyle::none;
    DateFormatterStyle timeStyle = DateFormatterStyle::none;

    // Built from the settings at first use.
    bool built = false;
    std::string pattern;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

DateFormatter::DateFormatter() : m_impl(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(const DateFormatter& other)
{
    std::lock_guard lock(other.m_impl->mutex);
    m_impl = std::make_unique<Impl>(*other.m_impl);
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other)
{
    if (this != &other) {
        DateFormatter copy(other);
        m_impl = std::move(copy.m_impl);
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter&& other) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&& other) noexcept = default;
DateFormatter::~DateFormatter() = default;

std::optional<std::string> DateFormatter::dateFormatFromTemplate(std::string_view dateTemplate,
                                                                 const Locale& locale)
{
    return bestPattern(dateTemplate, locale.icuLocale());
}

std::string DateFormatter::dateFormat() const
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->build();
    return m_impl->pattern;
}

void DateFormatter::setDateFormat(std::string_view format)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->format = format;
    m_impl->formatFromStyles = false;
    m_impl->invalidate();
}

void DateFormatter::setLocalizedDateFormatFromTemplate(std::string_view dateTemplate)
{
    std::lock_guard lock(m_impl->mutex);
    auto pattern = bestPattern(dateTemplate, m_impl->locale.icuLocale());
    if (!pattern)
        return;
    m_impl->format = *pattern;
    m_impl->formatFromStyles = false;
    m_impl->invalidate();
}

DateFormatterStyle DateFormatter::dateStyle() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->dateStyle;
}

void DateFormatter::setDateStyle(DateFormatterStyle style)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->dateStyle = style;
    m_impl->formatFromStyles = true;
    m_impl->invalidate();
}

DateFormatterStyle DateFormatter::timeStyle() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->timeStyle;
}

void DateFormatter::setTimeStyle(DateFormatterStyle style)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->timeStyle = style;
    m_impl->formatFromStyles = true;
    m_impl->invalidate();
}

Locale DateFormatter::locale() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->locale;
}

void DateFormatter::setLocale(const Locale& locale)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->locale = locale;
    m_impl->invalidate();
}

TimeZone DateFormatter::timeZone() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->zone;
}

void DateFormatter::setTimeZone(const TimeZone& zone)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->zone = zone;
    m_impl->invalidate();
}

std::string DateFormatter::stringFromDate(Date date) const
{
    const double seconds = date.timeIntervalSince1970();
    std::string pattern;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->build();
        if (!m_impl->formatter)
            return {};
        if (std::isfinite(seconds)) {
            if (auto text = m_impl->write(seconds * 1000.0))
                return std::move(*text);
        }
        pattern = m_impl->pattern;
    }
    // Said, since callers show or store the empty text in place of the date; logged outside
    // the lock, so that a log sink may use formatters too.
    log("date formatter: %.0f s from 1970 lies outside the calendar's range: \"%@\" writes "
        "nothing for it",
        seconds, pattern);
    return {};
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->parse(toIcu(text));
}

} // namespace ns
