/*
 * Tests time-zone lookup by name and by fixed offset, offsets and abbreviations at given instants
 * across daylight-saving changes, and the process-wide default zone. The default is read from the
 * TZ environment variable when reset, and can be replaced with setDefault or for a scope with
 * ScopedDefault. Each Calendar and DateFormatter takes the default at construction and keeps it,
 * so later changes reach only objects made afterwards. ScopedEnvironment and resetDefault work
 * together so a test can change TZ and then put both the variable and the default back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/TimeZone.h"
#include "support/UtcDate.h"

using ns::TimeZone;

namespace {

// A missing zone records a failure and falls back to GMT, so the remaining checks still run and
// fail visibly instead of dereferencing an empty optional.
TimeZone zone(const char* name)
{
    auto found = TimeZone::named(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(TimeZone::gmt());
}

// Sets an environment variable for a test and puts the old value back.
class ScopedEnvironment {
public:
    // Saves the old value before changing the variable so the destructor can restore it; a null
    // value unsets the variable for the scope.
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string, since the pointer getenv returns may not survive
        // the setenv below.
        if (const char* old = std::getenv(name))
            m_previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_previous)
            setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    // Empty when the variable was unset at the start, which tells the destructor to unset it
    // rather than set an empty value.
    std::optional<std::string> m_previous;
};

} // namespace

TEST(TimeZone, offsets_and_abbreviations_follow_the_clock_changes)
{
    // Each pair of New York rows sits one second either side of a clock change, so the offset must
    // switch exactly at the change: -18000 s is five hours behind GMT, -14400 s four.
    struct Case {
        const char* zone;
        ns::Date instant;
        int secondsFromGMT;
        const char* abbreviation;
    } cases[] = {
        {"America/New_York", utcDate(2014, 3, 9, 6, 59, 59), -18000, "EST"},
        {"America/New_York", utcDate(2014, 3, 9, 7, 0, 0), -14400, "EDT"},
        {"America/New_York", utcDate(2014, 11, 2, 5, 59, 59), -14400, "EDT"},
        {"America/New_York", utcDate(2014, 11, 2, 6, 0, 0), -18000, "EST"},
        {"Asia/Shanghai", utcDate(2014, 7, 1), 28800, "GMT+8"},
        {"Asia/Shanghai", utcDate(2014, 1, 1), 28800, "GMT+8"},
        {"Asia/Kolkata", utcDate(2014, 7, 1), 19800, "GMT+5:30"},
    };
    for (const auto& c : cases) {
        TimeZone z = zone(c.zone);
        EXPECT_EQ(z.name(), c.zone);
        EXPECT_EQ(z.secondsFromGMT(c.instant), c.secondsFromGMT) << c.zone;
        // Zones without a local abbreviation get a GMT form: 28800 s is eight hours, shown
        // "GMT+8", and 19800 s is five and a half hours, shown "GMT+5:30".
        EXPECT_EQ(z.abbreviation(c.instant), c.abbreviation) << c.zone;
    }
}

TEST(TimeZone, unknown_names_give_no_zone)
{
    // Unknown names and the empty name give an empty optional, not a GMT fallback.
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
    EXPECT_FALSE(TimeZone::named("Etc/Unknown"));
}

TEST(TimeZone, fixed_offsets_are_named_as_the_platform_names_them)
{
    // The name carries a signed four-digit hours-and-minutes offset, while the abbreviation drops
    // leading zeros and zero minutes: -12600 s is minus 3 h 30 min, giving "GMT-0330" and
    // "GMT-3:30"; zero gives plain "GMT".
    struct Case {
        int seconds;
        const char* name;
        const char* abbreviation;
    } cases[] = {
        {28800, "GMT+0800", "GMT+8"},       {19800, "GMT+0530", "GMT+5:30"},
        {-12600, "GMT-0330", "GMT-3:30"},   {0, "GMT", "GMT"},
        {-18 * 3600, "GMT-1800", "GMT-18"},
    };
    for (const auto& c : cases) {
        auto fixed = TimeZone::forSecondsFromGMT(c.seconds);
        ASSERT_TRUE(fixed) << c.seconds;
        EXPECT_EQ(fixed->name(), c.name);
        EXPECT_EQ(fixed->abbreviation(utcDate(2014, 7, 1)), c.abbreviation);
        // No daylight saving: the same offset in winter and summer.
        EXPECT_EQ(fixed->secondsFromGMT(utcDate(2014, 1, 1)), c.seconds);
        EXPECT_EQ(fixed->secondsFromGMT(utcDate(2014, 7, 1)), c.seconds);
    }
    // Eighteen hours either way is accepted; one second above it, or a minute below minus eighteen
    // hours, gives no zone.
    EXPECT_FALSE(TimeZone::forSecondsFromGMT(18 * 3600 + 1));
    EXPECT_FALSE(TimeZone::forSecondsFromGMT(-18 * 3600 - 60));
    // Two fixed zones with the same offset compare equal, yet a fixed eight-hour zone is not equal
    // to the named Shanghai zone that has the same offset.
    EXPECT_EQ(*TimeZone::forSecondsFromGMT(28800), *TimeZone::forSecondsFromGMT(28800));
    EXPECT_FALSE(*TimeZone::forSecondsFromGMT(28800) == zone("Asia/Shanghai"));
}

TEST(TimeZone, default_zone_is_read_from_TZ)
{
    {
        ScopedEnvironment tz("TZ", "Asia/Kolkata");
        // resetDefault makes the default be read again from TZ; without it a default taken earlier
        // would remain.
        TimeZone::resetDefault();
        EXPECT_EQ(TimeZone::defaultTimeZone().name(), "Asia/Kolkata");
        EXPECT_EQ(TimeZone::defaultTimeZone().secondsFromGMT(utcDate(2014, 7, 1)), 19800);
    }
    // TZ has its old value again once the scope ends, and resetting rereads it.
    TimeZone::resetDefault();
    EXPECT_NE(TimeZone::defaultTimeZone().name(), "Asia/Kolkata");
}

TEST(TimeZone, setDefault_reaches_every_later_calendar_and_formatter_and_is_restored)
{
    // Saved so the last check can show that resetDefault brings the starting zone back.
    const std::string original = TimeZone::defaultTimeZone().name();
    const ns::Date instant = utcDate(2014, 3, 4, 16, 0, 0);
    // The outer scope sets GMT, so the calendar and formatter made next take GMT.
    TimeZone::ScopedDefault gmt(TimeZone::gmt());
    ns::Calendar earlierCalendar;
    ns::DateFormatter earlierFormatter;
    earlierFormatter.setDateFormat("yyyy-MM-dd HH:mm");
    {
        TimeZone::ScopedDefault kolkata(zone("Asia/Kolkata"));
        EXPECT_EQ(TimeZone::defaultTimeZone().name(), "Asia/Kolkata");

        ns::Calendar calendar;
        ns::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        EXPECT_EQ(calendar.timeZone().name(), "Asia/Kolkata");
        // The instant is 16:00 UTC and Kolkata is five and a half hours ahead, so the hour is 21
        // and the formatter prints 21:30.
        EXPECT_EQ(calendar.component(ns::CalendarUnit::hour, instant), 21);
        EXPECT_EQ(formatter.stringFromDate(instant), "2014-03-04 21:30");
        // Parsing uses the same zone, so the printed text maps back to the same instant.
        EXPECT_EQ(formatter.dateFromString("2014-03-04 21:30"), instant);

        // Objects made before the change keep the zone they were made with.
        EXPECT_EQ(earlierCalendar.timeZone().name(), "GMT");
        EXPECT_EQ(earlierFormatter.stringFromDate(instant), "2014-03-04 16:00");

        {
            TimeZone::ScopedDefault shanghai(zone("Asia/Shanghai"));
            // A nested ScopedDefault changes the default only within its braces; the Calendar made
            // after them sees Kolkata again.
            EXPECT_EQ(ns::DateFormatter().timeZone().name(), "Asia/Shanghai");
        }
        EXPECT_EQ(ns::Calendar().timeZone().name(), "Asia/Kolkata");

        // New York is five hours behind at this instant, so 16:00 UTC gives hour 11.
        TimeZone::setDefault(zone("America/New_York"));
        EXPECT_EQ(ns::Calendar().component(ns::CalendarUnit::hour, instant), 11);
    }
    // Leaving the Kolkata scope restores the GMT the outer scope set, even though setDefault
    // replaced the default in between.
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), "GMT");
    EXPECT_EQ(ns::Calendar().component(ns::CalendarUnit::hour, instant), 16);
    // Rereading from the environment gives back the zone the test started with.
    TimeZone::resetDefault();
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), original);
}
