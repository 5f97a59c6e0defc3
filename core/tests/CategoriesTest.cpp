/*
 * Tests the date, number and string helpers. The date cases run under a fixture that sets a
 * daylight-saving time zone and an English locale for each test and restores both afterwards. The
 * date cases turn on calendar days rather than 24-hour spans, on the days when the clocks change,
 * and on overflowing fields such as the 31st of a month. Manual clocks fix "today" where a helper
 * reads the time. The string cases cover version order, whitespace, e-mail, MD5, and localization
 * from the provider or the preferred languages.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/NSDate+Zol.h"
#include "core/NSNumber+Zol.h"
#include "core/NSString+Zol.h"
#include "foundation/Calendar.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "testmain/Testing.h"

namespace {

// New York: both daylight-saving changes of 2024 (10 March, 3 November) are in the tables.
class DateCategories : public ::testing::Test {
protected:
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("America/New_York")};
    ns::Locale::ScopedCurrent locale{ns::Locale("en_US")};

    // A wall-clock time in the fixture's default zone, or in a zone scoped inside the test.
    static ns::Date at(int year, int month, int day, int hour = 0, int minute = 0)
    {
        return ns::testing::localDate(year, month, day, hour, minute);
    }
};

} // namespace

TEST_F(DateCategories, days_between_counts_calendar_days)
{
    struct Case {
        const char* what;
        ns::Date from;
        std::optional<ns::Date> to;
        int days;
    };
    // Days are counted between calendar dates, not by elapsed time. "across spring" spans 23 h 40
    // min (0.5 h on the 9th, 23 h on the 10th, 10 min on the 11th) yet counts 2. A missing date
    // counts 0.
    const Case cases[] = {
        {"23:59 to 00:01", at(2024, 5, 1, 23, 59), at(2024, 5, 2, 0, 1), 1},
        {"itself", at(2024, 5, 1, 12), at(2024, 5, 1, 12), 0},
        {"same day", at(2024, 5, 1, 0, 0), at(2024, 5, 1, 23, 59), 0},
        {"no other date", at(2024, 5, 1), std::nullopt, 0},
        {"earlier day", at(2024, 5, 3, 1), at(2024, 5, 1, 23), -2},
        {"23-hour day", at(2024, 3, 10), at(2024, 3, 11), 1},
        {"across spring", at(2024, 3, 9, 23, 30), at(2024, 3, 11, 0, 10), 2},
        {"back across spring", at(2024, 3, 11, 0, 10), at(2024, 3, 9, 23, 30), -2},
        {"25-hour day", at(2024, 11, 3), at(2024, 11, 4), 1},
        {"across autumn", at(2024, 11, 2, 0, 30), at(2024, 11, 4, 23, 30), 2},
        {"a leap year", at(2024, 1, 1, 8), at(2025, 1, 1, 7), 366},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zol::daysBetweenDate_Zol(c.from, c.to), c.days) << c.what;
}

TEST_F(DateCategories, adding_days_keeps_the_time_of_day_across_clock_changes)
{
    // 9 March midnight to 11 March midnight is 47 hours, not 48.
    EXPECT_EQ(zol::dateByAddingDay(at(2024, 3, 9), 2), at(2024, 3, 11));
    EXPECT_EQ(zol::dateByAddingDay(at(2024, 3, 10), 1), at(2024, 3, 11));
    // Going back one day from 4 November midnight reaches 3 November midnight, 25 hours earlier.
    EXPECT_EQ(zol::dateByAddingDay(at(2024, 11, 4), -1), at(2024, 11, 3));
    EXPECT_EQ(zol::dateByAddingDay(at(2024, 11, 2, 18, 30), 3), at(2024, 11, 5, 18, 30));
    EXPECT_EQ(zol::dateByAddingDay(at(2024, 5, 1), 0), at(2024, 5, 1));

    // Without daylight saving a calendar day is exactly 86,400 seconds.
    ns::TimeZone::ScopedDefault shanghai(*ns::TimeZone::named("Asia/Shanghai"));
    ns::Date start = at(2024, 3, 9, 7, 15);
    // The cases include spans across the year end and a leap day in either direction.
    for (int days : {-400, -1, 1, 2, 365})
        EXPECT_EQ(zol::dateByAddingDay(start, days), start.addingTimeInterval(days * 86400.0));
}

TEST_F(DateCategories, midnights_and_month_boundaries)
{
    struct Case {
        const char* what;
        ns::Date result;
        ns::Date expected;
    };
    // An end of day is 23:59. An overflowing day carries into the next month: 31 February 2023 is
    // 3 days past 28 February, giving 3 March. Day 0 is the last day of the previous month.
    const Case cases[] = {
        {"midnight", zol::midnightOfDate(at(2024, 3, 10, 15, 20)), at(2024, 3, 10)},
        {"start of day", zol::startOfDay(at(2024, 11, 3, 23, 59)), at(2024, 11, 3)},
        {"end of day", zol::endOfDay(at(2024, 11, 3, 1, 30)), at(2024, 11, 3, 23, 59)},
        {"first of month", zol::firstDayInMonth(at(2024, 3, 31, 22)), at(2024, 3, 1)},
        {"first of current", zol::firstDayOfCurrentMonth(at(2024, 2, 29, 5)), at(2024, 2, 1)},
        {"last of April", zol::lastDayInMonth(at(2023, 4, 1, 9)), at(2023, 4, 30)},
        {"last of leap Feb", zol::lastDayInMonth(at(2024, 2, 10)), at(2024, 2, 29)},
        {"last of October", zol::lastDayOfCurrentMonth(at(2024, 10, 15, 12)), at(2024, 10, 31)},
        {"last of March", zol::lastDayOfCurrentMonth(at(2024, 3, 5)), at(2024, 3, 31)},
        {"previous of 31 March", zol::firstDayOfPreviousMonth(at(2023, 3, 31, 13)), at(2023, 2, 1)},
        {"previous of January", zol::firstDayOfPreviousMonth(at(2024, 1, 15)), at(2023, 12, 1)},
        {"next of 31 January", zol::firstDayOfNextMonth(at(2024, 1, 31, 23)), at(2024, 2, 1)},
        {"next of December", zol::firstDayOfNextMonth(at(2023, 12, 15)), at(2024, 1, 1)},
        {"carried day", *zol::dateWithYear(2023, 2, 31), at(2023, 3, 3)},
        {"day 0", *zol::dateWithYear(2024, 3, 0), at(2024, 2, 29)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected)
            << c.what << ": " << zol::formatTo(c.result, "yyyy-MM-dd HH:mm");
}

TEST_F(DateCategories, days_in_a_month_whatever_today_is)
{
    // The 31st of a month is where a "today plus fields" shortcut would go wrong.
    ns::testing::ManualClock clock(at(2023, 1, 31, 12));
    struct Case {
        int year, month, days;
    };
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30},
                          {1900, 2, 28}, {2000, 2, 29}, {2023, 12, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(zol::dayNumInYear(c.year, c.month), c.days) << c.year << "-" << c.month;
        // The 15th is used, so the day passed in never overflows.
        EXPECT_EQ(zol::dayNumOfMonthIn(*zol::dateWithYear(c.year, c.month, 15)), c.days);
    }
}

TEST_F(DateCategories, fields_today_and_comparisons)
{
    ns::Date date = at(2024, 3, 10, 1, 30);
    EXPECT_EQ(zol::yearValue(date), 2024);
    EXPECT_EQ(zol::monthValue(date), 3);
    EXPECT_EQ(zol::dayValue(date), 10);
    EXPECT_EQ(zol::hourValue(date), 1);
    EXPECT_EQ(zol::minuteValue(date), 30);
    // 2 o'clock does not exist that night, so the next hour after 1:30 is 3.
    EXPECT_EQ(zol::nextHourValue(date), 3) << "the clocks skip 2 o'clock";
    EXPECT_EQ(zol::nextHourValue(at(2024, 5, 1, 23, 30)), 0);

    // The clock is set to the evening before the autumn change, so the next midnight starts the
    // 25-hour day.
    ns::testing::ManualClock clock(at(2024, 11, 2, 21));
    EXPECT_TRUE(zol::isToday(at(2024, 11, 2)));
    EXPECT_TRUE(zol::isToday(at(2024, 11, 2, 23, 59)));
    EXPECT_FALSE(zol::isToday(at(2024, 11, 3)));
    EXPECT_FALSE(zol::isToday(at(2023, 11, 2, 21)));
    EXPECT_EQ(zol::todayMidnight(), at(2024, 11, 2));
    EXPECT_EQ(zol::tomorrowMidnight(), at(2024, 11, 3));
    // A midnight past the year end rolls into 1 January of the next year.
    clock.set(at(2024, 12, 31, 22));
    EXPECT_EQ(zol::tomorrowMidnight(), at(2025, 1, 1));

    ns::Date morning = at(2024, 5, 1, 8);
    ns::Date evening = at(2024, 5, 1, 20);
    // Compares instants, not days.
    EXPECT_FALSE(zol::isSameTimeWith(morning, evening)) << "same day, different instants";
    EXPECT_TRUE(zol::isSameTimeWith(morning, at(2024, 5, 1, 8)));
    EXPECT_TRUE(zol::isEarlierThan(morning, evening));
    EXPECT_FALSE(zol::isEarlierThan(morning, morning));
    EXPECT_TRUE(zol::isLaterThan(evening, morning));
    EXPECT_TRUE(zol::isLaterOrEqual(morning, morning));
    EXPECT_FALSE(zol::isLaterOrEqual(morning, evening));
}

TEST_F(DateCategories, midnight_of_a_date_logs_its_fields)
{
    std::vector<std::string> lines;
    // The sink is swapped in only around the one call and restored afterwards, so other tests keep
    // their logging.
    auto previous = ns::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    zol::midnightOfDate(at(2024, 3, 9, 13));
    ns::setLogSink(previous);
    // The fields appear unpadded, separated by a comma and a space.
    EXPECT_EQ(lines, std::vector<std::string>{"2024, 3, 9"});
}

TEST_F(DateCategories, formatting_and_parsing)
{
    EXPECT_EQ(zol::formatTo(at(2024, 3, 10, 15, 5), "yyyy-MM-dd"), "2024-03-10");
    EXPECT_EQ(zol::formatTo(at(2024, 3, 10, 15, 5), "MMM dd, yyyy HH:mm"), "Mar 10, 2024 15:05");
    // The expected value shows 15:05 written as 03:05, with no AM or PM.
    EXPECT_EQ(zol::debug(at(2024, 3, 10, 15, 5)), "2024/03/10 03:05");

    struct Case {
        const char* text;
        const char* format;
        std::optional<ns::Date> expected;
    };
    // Parsing is strict: a day or month that does not exist is refused, not carried over.
    const Case cases[] = {
        {"2024-03-10", "yyyy-MM-dd", at(2024, 3, 10)},
        {"2024-11-03", "yyyy-MM-dd", at(2024, 11, 3)},
        {"2024-02-29", "yyyy-MM-dd", at(2024, 2, 29)},
        {"2023-02-29", "yyyy-MM-dd", std::nullopt},
        {"2024-13-01", "yyyy-MM-dd", std::nullopt},
        {"not a date", "yyyy-MM-dd", std::nullopt},
        {"", "yyyy-MM-dd", std::nullopt},
        {"2024-03-10 08:30", "yyyy-MM-dd HH:mm", at(2024, 3, 10, 8, 30)},
        {"2024年03月10日", "yyyy年MM月dd日", at(2024, 3, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zol::toDateWithFormat(c.text, c.format), c.expected) << '"' << c.text << '"';

    ns::Date day = at(2024, 11, 3);
    // The date survives a round trip through the text on the 25-hour day.
    EXPECT_EQ(zol::toDateWithFormat(zol::formatTo(day, "yyyy-MM-dd"), "yyyy-MM-dd"), day);
}

TEST(NumberCategories, temperature_scales_in_single_precision)
{
    // The result is a floating-point value; single precision is why a 1e-4 tolerance is used.
    ns::Value fahrenheit = zol::celsiusToFahrenheit(37);
    EXPECT_TRUE(fahrenheit.isFloatingPoint());
    EXPECT_NEAR(fahrenheit.doubleValue(), 98.6, 1e-4);
    EXPECT_NEAR(zol::fahrenheitToCelsius(98.6).doubleValue(), 37.0, 1e-4);
    // The input can be text holding a number.
    EXPECT_NEAR(zol::fahrenheitToCelsius(ns::Value("212")).doubleValue(), 100.0, 1e-4);
}

TEST(StringCategories, version_comparison_is_numeric)
{
    struct Case {
        const char* text;
        const char* other;
        bool older;
        bool newer;
    };
    // Components are compared as numbers, so 2.10 is newer than 2.9. A missing component counts as
    // lower, so 2.0 is older than 2.0.1.
    const Case cases[] = {
        {"2.10", "2.9", false, true}, {"2.9", "2.10", true, false}, {"2.0", "2.0.1", true, false},
        {"10.1", "9.9", false, true}, {"3.2", "3.2", false, false}, {"1.9.9", "2.0", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zol::isOlderVersionThan(c.text, c.other), c.older) << c.text << " " << c.other;
        EXPECT_EQ(zol::isNewerVersionThan(c.text, c.other), c.newer) << c.text << " " << c.other;
    }
}

TEST(StringCategories, present_empty_and_trim)
{
    struct Case {
        std::optional<std::string> text;
        bool present;
        bool empty;
    };
    // Spaces, tabs and the ideographic space count as blank, but a lone newline counts as present
    // and not empty. A missing text is neither present nor empty.
    const Case cases[] = {
        {std::nullopt, false, false}, {"", false, true},       {"  ", false, true},
        {"\t \t", false, true},       {"\u3000", false, true}, {"\n", true, false},
        {" a ", true, false},         {"月经", true, false},
    };
    for (const Case& c : cases) {
        std::string shown = c.text ? '"' + *c.text + '"' : "none";
        EXPECT_EQ(zol::present(c.text), c.present) << shown;
        EXPECT_EQ(zol::emptyOrWhitespace(c.text), c.empty) << shown;
    }
    EXPECT_EQ(zol::trim(" \t a b \r\n"), "a b");
    // trim, unlike the checks above, removes newlines.
    EXPECT_EQ(zol::trim("\n\n"), "");
}

TEST(StringCategories, email_test_matches_the_whole_text)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Top-level domains of 2 and 4 letters pass, while 1 and 6 letters fail. A trailing newline, a
    // leading space or a non-ASCII local part makes the whole text fail.
    const Case cases[] = {
        {"a@b.cn", true},
        {"first.last+tag@mail.example.com", true},
        {"x_y%z@host-1.info", true},
        {"a@b.museum", false},
        {"a@b.c", false},
        {"a@b.com\n", false},
        {" a@b.com", false},
        {"a b@c.com", false},
        {"@b.com", false},
        {"a@b", false},
        {"", false},
        {"用户@b.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zol::validateEmail(c.text), c.valid) << '"' << c.text << '"';
}

TEST(StringCategories, md5_is_lower_case_hex_of_the_utf8_bytes)
{
    EXPECT_EQ(zol::toMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(zol::toMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(zol::toMD5("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(zol::toMD5("密码"), "a8105204604a0b11e916f3879aae3b0b");
    // Hashing stops at the first zero byte, so the embedded NUL and everything after it are
    // ignored.
    EXPECT_EQ(zol::toMD5(std::string_view("abc\0def", 7)), zol::toMD5("abc"))
        << "read up to the first zero byte";
}

TEST(StringCategories, localize_looks_in_the_current_languages_table)
{
    struct Case {
        const char* language;
        const char* text;
        const char* expected;
    };
    // A language without a table, including an empty one, falls back to the English table. A text
    // missing from the table is returned unchanged.
    const Case cases[] = {
        {"en", "知道了", "Got it"},
        {"zh-Hans", "知道了", "知道了"},
        {"zh-Hant", "注意", "注意"},
        {"en", "表里没有的文字", "表里没有的文字"},
        {"zh-Hans", "表里没有的文字", "表里没有的文字"},
        {"fr", "注意", "Notice"},
        {"", "注意", "Notice"},
    };
    for (const Case& c : cases) {
        std::string language = c.language;
        zol::setCurrentLanguageProvider([language] { return language; });
        EXPECT_EQ(zol::localize(c.text), c.expected) << c.language << " " << c.text;
    }
}

TEST(StringCategories, before_the_app_says_the_preferred_language_is_used)
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Array{"zh-Hans-CN", "en"}, "AppleLanguages");
    // With no provider installed, the first preferred language is used with its region dropped, so
    // "zh-Hans-CN" gives "zh-Hans".
    EXPECT_EQ(zol::currentLanguage(), "zh-Hans");
    EXPECT_EQ(zol::localize("知道了"), "知道了");
    defaults->setObject(ns::Array{"en-GB"}, "AppleLanguages");
    EXPECT_EQ(zol::localize("知道了"), "Got it");

    auto previous = zol::setCurrentLanguageProvider([] { return std::string("zh-Hant"); });
    // The setter returns the provider it replaces, which here is none.
    EXPECT_FALSE(previous) << "none installed";
    EXPECT_EQ(zol::currentLanguage(), "zh-Hant");
    // An empty provider removes the override; the first preferred language is then "en-GB", which
    // gives "en".
    zol::setCurrentLanguageProvider({});
    EXPECT_EQ(zol::currentLanguage(), "en");
}
