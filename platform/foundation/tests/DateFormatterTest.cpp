/*
 * Exercises DateFormatter against tables of cases: writing patterns in several zones and locales,
 * patterns derived from a template, strict parsing, round trips, the calendar's range limits,
 * logging of dates that cannot be written, locale-driven styles, defaults taken from the current
 * locale and zone, and concurrent use of one const formatter and calendar. Each case builds a
 * fresh subject through the formatter() helper, which sets locale, zone and pattern in that order,
 * so no state carries from one case to the next. Failure messages carry the zone, pattern, locale
 * or text so a table row can be found.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "support/UtcDate.h"
#include "testmain/LogCapture.h"

using ns::Date;
using ns::DateFormatter;
using ns::DateFormatterStyle;
using ns::Locale;
using ns::TimeZone;

namespace {

// Builds a formatter with the given locale, zone and pattern; the locale defaults to en_US, which
// most table rows rely on.
DateFormatter formatter(const char* pattern, const char* zoneName, const char* locale = "en_US")
{
    DateFormatter result;
    result.setLocale(Locale(locale));
    auto zone = TimeZone::named(zoneName);
    // An unknown zone name fails the test here and the formatter falls back to GMT, so the case
    // still runs but reports the bad name.
    EXPECT_TRUE(zone) << zoneName;
    result.setTimeZone(zone.value_or(TimeZone::gmt()));
    result.setDateFormat(pattern);
    return result;
}

} // namespace

// Formatting shifts each UTC instant into the zone before the fields are taken; in the fall-back
// rows, 05:30 UTC is 01:30 EDT (UTC-4) and 06:30 UTC is 01:30 EST (UTC-5), so two instants an hour
// apart write the same text.
TEST(DateFormatter, formats_patterns_in_each_zone_and_locale)
{
    struct Case {
        const char* zone;
        const char* pattern;
        const char* locale;
        Date instant;
        const char* expected;
    } cases[] = {
        // Shanghai, +8: 16:00 UTC is midnight of the next day.
        {"Asia/Shanghai", "yyyy-MM-dd", "en_US", utcDate(2014, 3, 4, 16), "2014-03-05"},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm:ss", "en_US", utcDate(2014, 3, 4, 16),
         "2014-03-05 00:00:00"},
        {"Asia/Shanghai", "yyyy/MM/dd", "en_US", utcDate(2014, 3, 4, 15, 59), "2014/03/04"},
        {"Asia/Shanghai", "HH:mm", "en_US", utcDate(2014, 3, 5, 13, 20), "21:20"},
        {"Asia/Shanghai", "MMM dd, yyyy HH:mm", "en_US", utcDate(2014, 3, 4, 16),
         "Mar 05, 2014 00:00"},
        {"Asia/Shanghai", "eee", "en_US", utcDate(2014, 3, 4, 16), "Wed"},
        {"Asia/Shanghai", "MMMM", "en_US", utcDate(2014, 3, 4, 16), "March"},
        {"Asia/Shanghai", "yyyy年MM月dd日", "zh_CN", utcDate(2014, 3, 4, 16), "2014年03月05日"},
        {"Asia/Shanghai", "eee", "zh_CN", utcDate(2014, 3, 4, 16), "周三"},
        {"Asia/Shanghai", "MMMM", "zh_CN", utcDate(2014, 3, 4, 16), "三月"},
        {"Asia/Shanghai", "eee", "zh-Hans", utcDate(2014, 3, 4, 16), "周三"},
        {"Asia/Shanghai", "eee", "zh-Hant", utcDate(2014, 3, 4, 16), "週三"},
        {"Asia/Shanghai", "MMMM", "zh-Hant", utcDate(2014, 3, 4, 16), "3月"},
        {"Asia/Shanghai", "ah:mm", "zh_CN", utcDate(2014, 3, 4, 23, 30), "上午7:30"},
        {"Asia/Shanghai", "MMM dd, yyyy HH:mm", "en_US_POSIX", utcDate(2014, 3, 4, 16),
         "Mar 05, 2014 00:00"},
        // New York across the spring-forward change (02:00 EST becomes 03:00 EDT)...
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "en_US", utcDate(2014, 3, 9, 6, 59, 59),
         "2014-03-09 01:59:59"},
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "en_US", utcDate(2014, 3, 9, 7),
         "2014-03-09 03:00:00"},
        {"America/New_York", "eee", "en_US", utcDate(2014, 3, 9, 4, 59), "Sat"},
        {"America/New_York", "yyyy-MM-dd", "en_US", utcDate(2014, 3, 9, 5), "2014-03-09"},
        // ...and the fall-back change (02:00 EDT becomes 01:00 EST): 01:30 twice.
        {"America/New_York", "MMM dd, yyyy HH:mm", "en_US", utcDate(2014, 11, 2, 5, 30),
         "Nov 02, 2014 01:30"},
        {"America/New_York", "MMM dd, yyyy HH:mm", "en_US", utcDate(2014, 11, 2, 6, 30),
         "Nov 02, 2014 01:30"},
        {"America/New_York", "yyyy/MM/dd", "en_US", utcDate(2014, 11, 3, 4, 59), "2014/11/02"},
        // Kolkata, +5:30.
        {"Asia/Kolkata", "yyyy-MM-dd HH:mm:ss", "en_US", utcDate(2014, 3, 4, 18, 30),
         "2014-03-05 00:00:00"},
        {"Asia/Kolkata", "yyyy-MM-dd", "en_US", utcDate(2014, 3, 4, 18, 29), "2014-03-04"},
        {"Asia/Kolkata", "HH:mm", "en_US", utcDate(2014, 3, 5, 6, 45), "12:15"},
        {"Asia/Kolkata", "yyyy年MM月dd日", "zh_CN", utcDate(2014, 12, 31, 18, 30),
         "2015年01月01日"},
    };
    // With Shanghai at +8, 15:59 UTC on the 4th is 23:59 local and still writes 2014/03/04, while
    // 16:00 UTC crosses into the 5th.
    for (const auto& c : cases) {
        auto subject = formatter(c.pattern, c.zone, c.locale);
        EXPECT_EQ(subject.stringFromDate(c.instant), c.expected)
            << c.zone << " " << c.pattern << " " << c.locale;
    }
}

// The same template must give the same locale-specific pattern through the static conversion and
// through the instance setter.
TEST(DateFormatter, month_and_year_template_follows_the_locale)
{
    struct Case {
        const char* locale;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"en_US", "MMMM y", "March 2014"},  {"en_US_POSIX", "MMMM y", "March 2014"},
        {"zh_CN", "y年M月", "2014年3月"},   {"zh-Hans", "y年M月", "2014年3月"},
        {"zh-Hant", "y年M月", "2014年3月"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateFormatter::dateFormatFromTemplate("yMMMM", Locale(c.locale)), c.pattern);
        // The empty pattern is replaced by the template's pattern on the next line. Kolkata is
        // used because 2014-03-01 00:00 UTC is 05:30 there, still the first of March, so every
        // locale writes March.
        auto subject = formatter("", "Asia/Kolkata", c.locale);
        subject.setLocalizedDateFormatFromTemplate("yMMMM");
        EXPECT_EQ(subject.dateFormat(), c.pattern);
        EXPECT_EQ(subject.stringFromDate(utcDate(2014, 3, 1)), c.text) << c.locale;
    }
}

TEST(DateFormatter, parses_only_text_that_matches_the_whole_pattern)
{
    // An expected value of nullopt means the text must be refused. The locale comes last with a
    // default so that most rows can leave it out.
    struct Case {
        const char* zone;
        const char* pattern;
        const char* text;
        std::optional<Date> expected;
        const char* locale = "en_US";
    } cases[] = {
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03-05", utcDate(2014, 3, 4, 16)},
        {"Asia/Kolkata", "yyyy-MM-dd", "2014-03-05", utcDate(2014, 3, 4, 18, 30)},
        {"America/New_York", "yyyy-MM-dd", "2014-03-09", utcDate(2014, 3, 9, 5)},
        {"America/New_York", "yyyy-MM-dd", "2014-11-02", utcDate(2014, 11, 2, 4)},
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "2014-03-09 03:00:00", utcDate(2014, 3, 9, 7)},
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "2014-11-02 01:30:00",
         utcDate(2014, 11, 2, 5, 30)},
        {"Asia/Shanghai", "yyyy/MM/dd", "2014/03/05", utcDate(2014, 3, 4, 16)},
        {"Asia/Shanghai", "HH:mm", "12:30", utcDate(2000, 1, 1, 4, 30)},
        {"Asia/Kolkata", "HH:mm", "00:00", utcDate(1999, 12, 31, 18, 30)},
        {"Asia/Shanghai", "MMM dd, yyyy HH:mm", "Mar 05, 2014 12:30", utcDate(2014, 3, 5, 4, 30)},
        {"Asia/Shanghai", "yyyy年MM月dd日", "2014年03月05日", utcDate(2014, 3, 4, 16), "zh_CN"},
        {"Asia/Shanghai", "MMMM", "三月", utcDate(2000, 2, 29, 16), "zh_CN"},
        {"America/New_York", "EEE, dd MMM yyyy HH:mm:ss z", "Sun, 06 Nov 1994 08:49:37 GMT",
         utcDate(1994, 11, 6, 8, 49, 37), "en_US_POSIX"},
        // São Paulo skipped midnight on 20 October 2013: the day begins at 01:00.
        {"America/Sao_Paulo", "yyyy-MM-dd", "2013-10-20", utcDate(2013, 10, 20, 3)},

        // Texts that must not parse.
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "2014-03-09 02:30:00", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03-05x", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03-05 ", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", " 2014-03-05", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014- 03-05", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-3-5", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-3-05", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "20140305", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014/03/05", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-02-30", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-13-01", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03-05 12:00:00", std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x91\xef\xbc\x94-03-05",
         std::nullopt},
        {"Asia/Shanghai", "yyyy-MM-dd", "2014-03-\xff", std::nullopt},
        {"Asia/Kolkata", "yyyy-MM-dd HH:mm:ss", "2014-03-05", std::nullopt},
        {"Asia/Kolkata", "HH:mm", "24:00", std::nullopt},
        {"Asia/Kolkata", "HH:mm", "12:60", std::nullopt},
        {"Asia/Kolkata", "HH:mm", "12:3", std::nullopt},
        {"Asia/Shanghai", "MMM dd, yyyy HH:mm", "March 05, 2014 12:30", std::nullopt},
        {"Asia/Shanghai", "MMM dd, yyyy HH:mm", "Mar 05 2014 12:30", std::nullopt},
        {"Asia/Shanghai", "yyyy年MM月dd日", "2014年03月05", std::nullopt, "zh_CN"},
        {"Asia/Shanghai", "yyyy年MM月dd日", "2014年3月5日", std::nullopt, "zh_CN"},
        {"Asia/Shanghai", "", "2014-03-05", std::nullopt},
        {"Asia/Shanghai", "", "", std::nullopt},
    };
    // Missing fields are filled from 2000-01-01 in the zone: "12:30" in Shanghai is 12:30 local
    // minus 8 hours, 04:30 UTC; "00:00" in Kolkata is 18:30 UTC the day before. A New York time
    // inside the skipped spring hour has no instant and is refused. The doubled fall-back 01:30
    // reads as the earlier instant, 05:30 UTC.
    for (const auto& c : cases) {
        auto subject = formatter(c.pattern, c.zone, c.locale);
        // Parsing must consume the whole text: stray spaces, trailing characters, single-digit
        // fields where the pattern has two, impossible days or months, and an empty pattern all
        // give nullopt.
        EXPECT_EQ(subject.dateFromString(c.text), c.expected)
            << c.zone << " " << c.pattern << " '" << c.text << "'";
    }
}

// The pattern ends in the zone name, so the two fall-back instants that both read 01:30 in New
// York stay distinct after a round trip. An instant before 1970 and a date in 2100, which is not a
// leap year, are covered too.
TEST(DateFormatter, written_dates_read_back_to_the_same_instant)
{
    const Date instants[] = {utcDate(2014, 3, 9, 6, 59, 59),    utcDate(2014, 3, 9, 7),
                             utcDate(2014, 11, 2, 5, 30),       utcDate(2014, 11, 2, 6, 30),
                             utcDate(1969, 12, 31, 23, 59, 59), utcDate(2100, 2, 28, 12)};
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "Asia/Kolkata"}) {
        // Every instant is checked in every zone, so each one crosses a different offset on its
        // way to text and back.
        auto subject = formatter("yyyy-MM-dd HH:mm:ss z", zone);
        for (Date instant : instants)
            EXPECT_EQ(subject.dateFromString(subject.stringFromDate(instant)), instant)
                << zone << " " << subject.stringFromDate(instant);
    }
}

TEST(DateFormatter, reads_only_the_dates_it_can_write_up_to_the_calendars_end)
{
    // The calendar ends at 5828963-12-20 00:00 UTC; a text past that, in the formatter's zone,
    // names no date, as a text that names no day does. Years before 1 cannot be written
    // without an era, so no text reads as one.
    struct Case {
        const char* zone;
        const char* pattern;
        const char* text;
        // True when the text must read as a date; the read date is then also written back.
        bool reads;
        const char* locale = "en_US";
    } cases[] = {
        {"Asia/Shanghai", "yyyy-MM-dd", "5828963-01-01", true},
        {"Asia/Shanghai", "yyyy-MM-dd", "5828963-12-20", true},
        {"Asia/Shanghai", "yyyy-MM-dd", "5828963-12-21", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "5828964-01-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "5857893-06-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "292278994-01-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "0001-01-01", true},
        {"Asia/Shanghai", "yyyy-MM-dd", "0000-01-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "-0001-01-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd", "-5828963-01-01", false},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm", "5828963-12-20 08:00", true},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm", "5828963-12-20 08:01", false},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm:ss", "5828963-12-20 08:00:00", true},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm:ss", "5828963-12-20 08:00:01", false},
        {"Asia/Shanghai", "yyyy年MM月dd日", "5828963年12月20日", true, "zh_CN"},
        {"Asia/Shanghai", "yyyy年MM月dd日", "5828963年12月21日", false, "zh_CN"},
        {"Asia/Shanghai", "dd/MM/yyyy HH:mm", "20/12/5828963 08:00", true},
        {"Asia/Shanghai", "dd/MM/yyyy HH:mm", "20/12/5828963 08:01", false},
        {"Asia/Shanghai", "dd/MM/yyyy HH:mm", "01/01/5828964 00:00", false},
        // Without a year the date is in 2000.
        {"Asia/Shanghai", "MM-dd HH:mm", "12-31 23:59", true},
        {"Asia/Shanghai", "MM-dd HH:mm:ss", "12-31 23:59:59", true},
        // The end moves with the zone.
        {"GMT", "yyyy-MM-dd", "5828963-12-20", true},
        {"GMT", "yyyy-MM-dd", "5828963-12-21", false},
        {"America/New_York", "yyyy-MM-dd", "5828963-12-19", true},
        {"America/New_York", "yyyy-MM-dd", "5828963-12-20", false},
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "5828963-12-19 19:00:00", true},
        {"America/New_York", "yyyy-MM-dd HH:mm:ss", "5828963-12-19 19:00:01", false},
    };
    for (const auto& c : cases) {
        auto subject = formatter(c.pattern, c.zone, c.locale);
        // The last readable local time is the calendar's end shifted by the zone: 00:00 UTC is
        // 08:00 in Shanghai, or 19:00 on the 19th in New York (UTC-5). A date-only text reads as
        // the start of its day, so "5828963-12-20" fails in New York, where that day starts at
        // 05:00 UTC, after the end.
        const std::optional<Date> read = subject.dateFromString(c.text);
        EXPECT_EQ(read.has_value(), c.reads) << c.zone << " " << c.text;
        if (!read)
            continue;
        // What reads, writes back as it was and reads again to the same date.
        const std::string written = subject.stringFromDate(*read);
        EXPECT_EQ(written, c.text) << c.zone;
        // Writing the parsed date must reproduce the text exactly and read back to the same
        // instant, so reading and writing share one range.
        EXPECT_EQ(subject.dateFromString(written), read) << c.zone << " " << c.text;
    }
}

// A date outside the calendar, or one that is not finite, writes as an empty string and adds one
// log line per attempt, naming the seconds value and the pattern in quotes.
TEST(DateFormatter, a_date_it_cannot_write_is_written_as_nothing_with_a_log_line)
{
    ns::testing::LogCapture log;
    // At this instant Shanghai is 08:00 on the same day, the latest that writes without a log
    // line.
    const double calendarEnd = 183882168921600; // 5828963-12-20 00:00 UTC, in seconds
    auto subject = formatter("yyyy-MM-dd HH:mm:ss", "Asia/Shanghai");
    EXPECT_EQ(subject.stringFromDate(Date::fromTimeIntervalSince1970(calendarEnd)),
              "5828963-12-20 08:00:00");
    EXPECT_TRUE(log.lines().empty());

    // named is how the log line writes each value; for example, -calendarEnd * 2 is
    // -367764337843200.
    const struct {
        double seconds;
        const char* named;
    } unwritable[] = {
        {calendarEnd + 1, "183882168921601 s from 1970"},
        {-calendarEnd * 2, "-367764337843200 s from 1970"},
        {std::numeric_limits<double>::infinity(), "inf s from 1970"},
        {std::numeric_limits<double>::quiet_NaN(), "nan s from 1970"},
    };
    for (const auto& date : unwritable) {
        const size_t before = log.lines().size();
        // Both patterns are tried per date, so each date adds exactly two log lines in pattern
        // order. The pattern without a year still refuses, because the date itself cannot be
        // placed on the calendar.
        for (const char* pattern : {"yyyy-MM-dd HH:mm:ss", "MM-dd HH:mm"}) {
            subject.setDateFormat(pattern);
            EXPECT_EQ(subject.stringFromDate(Date::fromTimeIntervalSince1970(date.seconds)), "")
                << date.named;
        }
        const std::vector<std::string> lines = log.lines();
        // Counting from before isolates this date's lines from those logged for earlier dates.
        ASSERT_EQ(lines.size(), before + 2) << date.named;
        EXPECT_NE(lines[before].find(date.named), std::string::npos) << lines[before];
        EXPECT_NE(lines[before].find("\"yyyy-MM-dd HH:mm:ss\""), std::string::npos)
            << lines[before];
        EXPECT_NE(lines[before + 1].find("\"MM-dd HH:mm\""), std::string::npos)
            << lines[before + 1];
    }
}

TEST(DateFormatter, styles_follow_the_locale)
{
    const Date sunday = utcDate(2010, 12, 5, 12);
    struct Case {
        const char* locale;
        DateFormatterStyle dateStyle;
        DateFormatterStyle timeStyle;
        const char* expected;
    } cases[] = {
        {"en_US", DateFormatterStyle::fullStyle, DateFormatterStyle::none,
         "Sunday, December 5, 2010"},
        {"en_US", DateFormatterStyle::longStyle, DateFormatterStyle::none, "December 5, 2010"},
        {"en_US", DateFormatterStyle::mediumStyle, DateFormatterStyle::none, "Dec 5, 2010"},
        {"en_US", DateFormatterStyle::shortStyle, DateFormatterStyle::none, "12/5/10"},
        {"zh_CN", DateFormatterStyle::fullStyle, DateFormatterStyle::none, "2010年12月5日星期日"},
        {"zh_CN", DateFormatterStyle::none, DateFormatterStyle::shortStyle, "12:00"},
        {"en_US", DateFormatterStyle::none, DateFormatterStyle::none, ""},
    };
    for (const auto& c : cases) {
        // The "yyyy" pattern is set first, but the expected texts show the styles in its place;
        // with both styles none the text is empty.
        auto subject = formatter("yyyy", "GMT", c.locale);
        subject.setDateStyle(c.dateStyle);
        subject.setTimeStyle(c.timeStyle);
        EXPECT_EQ(subject.stringFromDate(sunday), c.expected) << c.locale;
    }

    // A style follows a later change of locale; a pattern stays, only its names change.
    auto styled = formatter("", "GMT", "en_US");
    styled.setDateStyle(DateFormatterStyle::fullStyle);
    styled.setLocale(Locale("zh_CN"));
    EXPECT_EQ(styled.stringFromDate(sunday), "2010年12月5日星期日");
    styled.setDateFormat("MMMM");
    EXPECT_EQ(styled.stringFromDate(sunday), "十二月");
    styled.setLocale(Locale("en_US"));
    EXPECT_EQ(styled.dateFormat(), "MMMM");
    EXPECT_EQ(styled.stringFromDate(sunday), "December");
    // A formatter with an empty pattern refuses even an empty text.
    EXPECT_FALSE(formatter("", "GMT").dateFromString(""));
}

TEST(DateFormatter, new_formatter_takes_the_current_locale_and_default_zone)
{
    // The scoped current locale and default zone are in force while the next formatter is
    // constructed, and it picks up both.
    Locale::ScopedCurrent chinese(Locale("zh_CN"));
    TimeZone::ScopedDefault kolkata(*TimeZone::named("Asia/Kolkata"));
    DateFormatter subject;
    EXPECT_EQ(subject.locale().identifier(), "zh_CN");
    EXPECT_EQ(subject.timeZone().name(), "Asia/Kolkata");
    EXPECT_EQ(subject.dateFormat(), "");
    // A new formatter has no pattern, so it writes nothing until setDateFormat is called.
    EXPECT_EQ(subject.stringFromDate(utcDate(2014, 3, 4)), "");
    subject.setDateFormat("MMMM HH:mm");
    // 2014-03-04 00:00 UTC is 05:30 in Kolkata, and the month is named in Chinese.
    EXPECT_EQ(subject.stringFromDate(utcDate(2014, 3, 4)), "三月 05:30");

    // The copy holds its own zone: changing it to GMT moves only the copy's hour to 00:00, and the
    // original still writes 05:30.
    DateFormatter copy = subject;
    copy.setTimeZone(TimeZone::gmt());
    EXPECT_EQ(copy.stringFromDate(utcDate(2014, 3, 4)), "三月 00:00");
    EXPECT_EQ(subject.stringFromDate(utcDate(2014, 3, 4)), "三月 05:30");
}

TEST(DateFormatter, one_formatter_and_one_calendar_serve_several_threads)
{
    // Both objects are const and shared by reference across the threads, so only const methods are
    // used from several threads at once.
    const DateFormatter shared = formatter("yyyy-MM-dd HH:mm:ss", "America/New_York");
    const ns::Calendar calendar(*TimeZone::named("America/New_York"));
    std::vector<Date> instants;
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i) {
        // Steps of 7919 minutes make 64 instants at shifting times of day over almost a year from
        // 2014-03-01, so both New York offset changes fall inside the range.
        instants.push_back(utcDate(2014, 3, 1).addingTimeInterval(i * 7919.0 * 60));
        // The expected texts are written on this thread before any worker starts, so the threads
        // compare against single-threaded results.
        texts.push_back(shared.stringFromDate(instants.back()));
    }

    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counts need no locking and are read only after
    // join.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < instants.size(); ++i) {
                    // The offset of t * 17 starts each thread at a different instant, so the
                    // threads touch different dates at the same moment.
                    size_t k = (i + t * 17) % instants.size();
                    failures[t] += shared.stringFromDate(instants[k]) != texts[k];
                    failures[t] += shared.dateFromString(texts[k]) != instants[k];
                    // The start of the day in the same zone must keep the instant's date and write
                    // its time as 00:00:00, which checks the calendar against the formatter under
                    // concurrent use.
                    Date start = calendar.startOfDayForDate(instants[k]);
                    failures[t] +=
                        shared.stringFromDate(start) != texts[k].substr(0, 10) + " 00:00:00";
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}
