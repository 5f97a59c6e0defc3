/*
 * Checks MenstruationObject, the record of one cycle. It covers the day type that typeByDate gives
 * each day, the derived period, ovulation and cycle-end dates, the flags read from its state, the
 * default record, and the round trip through persistence() and
 * MenstruationService::getSystemMenEx. Every test runs once per fixture zone and builds its dates
 * as local wall-clock times of that zone. The archive tests share the standard user defaults with
 * the service: persistence() writes under MenstruationObject::kUserDefaultsKey and the service
 * reads from there, so storing must come first. The print test swaps the process-wide log sink and
 * puts the previous one back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "foundation/Calendar.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "testmain/Testing.h"

namespace {

// Seconds in an hour, for offsets within a day.
constexpr double kHour = 3600;

// Every table runs in a zone without daylight saving and in one with it; the cycles of
// New York start on 20 October 2014, so that the change of 2 November lies inside them.
class MenstruationRecord : public ::testing::TestWithParam<const char*> {
protected:
    // As a member, it makes the parameter's zone the default before the test body builds any date,
    // for as long as the fixture lives.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named(GetParam())};

    // A wall-clock time in the default zone, so at(2014, 10, 20) is that zone's midnight.
    static ns::Date at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        return ns::testing::localDate(year, month, day, hour, minute, second);
    }

    static std::string local(std::optional<ns::Date> date)
    {
        // An absent date becomes "none", so a missing date fails with readable text instead of
        // comparing as a date.
        return date ? zol::formatTo(*date, "yyyy-MM-dd HH:mm:ss") : "none";
    }

    // Each argument is optional; std::nullopt leaves that field unset, which the tables use for
    // records without lengths or without a start.
    static std::shared_ptr<MenstruationObject> cycleFrom(std::optional<ns::Date> start,
                                                         MenstruationObject::Number cycle,
                                                         MenstruationObject::Number bloodDuration)
    {
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(start);
        record->setCycle(cycle);
        record->setBloodDuration(bloodDuration);
        return record;
    }
};

INSTANTIATE_TEST_SUITE_P(Zones, MenstruationRecord,
                         ::testing::Values("Asia/Shanghai", "America/New_York"),
                         [](const auto& info) {
                             // Test names may not contain '/', so only the city is kept:
                             // "America/New_York" gives "New_York". A name without '/' stays
                             // whole, because npos + 1 wraps to 0.
                             std::string name = info.param;
                             return name.substr(name.find('/') + 1);
                         });

// "1" repeated n times and so on: the expected day types of a run of days.
std::string runs(std::initializer_list<std::pair<int, char>> segments)
{
    // runs({{2, '1'}, {3, '3'}}) gives "11333".
    std::string types;
    for (auto [count, type] : segments)
        types.append(count, type);
    return types;
}

} // namespace

TEST_P(MenstruationRecord, day_types_by_cycle_and_period_length)
{
    struct Case {
        const char* what;
        MenstruationObject::Number cycle;
        MenstruationObject::Number bloodDuration;
        std::string types; // days -2 to 29 of the cycle
    };
    // Digit 1 covers the period and the two days before the start, 2 the days from
    // ovulationStartDate up to but not including ovulationEndDate, and 3 the rest. Going by the
    // derived-date table, the window ends on day cycle − 9 and begins ten days earlier, or at the
    // period's end when that would lie before the start. So 28 days gives window days 9 to 18 and
    // 18 days gives 5 to 8. Period days win over the window, as with period 12.
    const Case cases[] = {
        {"28 days, period 5", 28, 5, runs({{7, '1'}, {4, '3'}, {10, '2'}, {11, '3'}})},
        {"35 days, period 5", 35, 5, runs({{7, '1'}, {11, '3'}, {10, '2'}, {4, '3'}})},
        {"28 days, period 12 over the window", 28, 12, runs({{14, '1'}, {7, '2'}, {11, '3'}})},
        {"19 days: window from the start", 19, 5, runs({{7, '1'}, {5, '2'}, {20, '3'}})},
        {"18 days: window from the period's end", 18, 5, runs({{7, '1'}, {4, '2'}, {21, '3'}})},
        {"15 days", 15, 5, runs({{7, '1'}, {1, '2'}, {24, '3'}})},
        {"14 days: the window is empty", 14, 5, runs({{7, '1'}, {25, '3'}})},
        {"9 days: window ends at the start", 9, 5, runs({{7, '1'}, {25, '3'}})},
        {"0 days", 0, 5, runs({{7, '1'}, {25, '3'}})},
        {"no period", 28, 0, runs({{2, '1'}, {9, '3'}, {10, '2'}, {11, '3'}})},
        {"no lengths at all", std::nullopt, std::nullopt, runs({{2, '1'}, {30, '3'}})},
    };
    ns::Date start = at(2014, 10, 20);
    for (const Case& c : cases) {
        auto record = cycleFrom(start, c.cycle, c.bloodDuration);
        std::string atMidnight;
        std::string atNoon;
        std::string beforeMidnight;
        // The days run from two before the start to day 29. Each midnight from dateByAddingDay is
        // expected to be a local midnight, also across New York's 2 November change, and the noon
        // and last-second samples rely on that.
        for (int day = -2; day <= 29; ++day) {
            ns::Date midnight = zol::dateByAddingDay(start, day);
            atMidnight += char('0' + record->typeByDate(midnight));
            atNoon += char('0' + record->typeByDate(midnight.addingTimeInterval(12 * kHour)));
            // The last second of the day before: each boundary is a strict comparison.
            beforeMidnight += char('0' + record->typeByDate(midnight.addingTimeInterval(-1)));
        }
        EXPECT_EQ(atMidnight, c.types) << c.what;
        EXPECT_EQ(atNoon, c.types) << c.what;
        // Sample i of beforeMidnight lies one second before day i − 2, so it must carry the type
        // of the day before. Dropping its first sample and the last expected type lines the two
        // strings up.
        EXPECT_EQ(beforeMidnight.substr(1), c.types.substr(0, c.types.size() - 1)) << c.what;
    }
}

TEST_P(MenstruationRecord, derived_dates_are_midnights_of_the_cycle_days)
{
    struct Case {
        MenstruationObject::Number cycle;
        MenstruationObject::Number bloodDuration;
        const char* calculatedEnd;
        const char* bloodEnd;
        const char* ovulationStart;
        const char* ovulationEnd;
    };
    // Each date is the start plus whole days. 28/5 gives the period's end on day 5, the window on
    // days 9 to 19 and the cycle's end on day 28. When cycle − 19 falls before the start, the
    // window begins at the period's end instead: with cycle 9 it begins on 25 October and ends on
    // the 20th, before it begins.
    const Case cases[] = {
        {28, 5, "2014-11-17", "2014-10-25", "2014-10-29", "2014-11-08"},
        {19, 5, "2014-11-08", "2014-10-25", "2014-10-20", "2014-10-30"},
        {18, 5, "2014-11-07", "2014-10-25", "2014-10-25", "2014-10-29"},
        {9, 5, "2014-10-29", "2014-10-25", "2014-10-25", "2014-10-20"},
        {5, 5, "2014-10-25", "2014-10-25", "2014-10-25", "2014-10-16"},
        // With no cycle length the cycle ends with its period.
        {0, 5, "2014-10-25", "2014-10-25", "2014-10-25", "2014-10-11"},
        {std::nullopt, std::nullopt, "2014-10-20", "2014-10-20", "2014-10-20", "2014-10-11"},
    };
    for (const Case& c : cases) {
        auto record = cycleFrom(at(2014, 10, 20), c.cycle, c.bloodDuration);
        std::string what = "cycle " + std::to_string(c.cycle.value_or(-1));
        EXPECT_EQ(local(record->calculatedEndDate()), c.calculatedEnd + std::string(" 00:00:00"))
            << what;
        EXPECT_EQ(local(record->bloodEndDate()), c.bloodEnd + std::string(" 00:00:00")) << what;
        EXPECT_EQ(local(record->ovulationStartDate()), c.ovulationStart + std::string(" 00:00:00"))
            << what;
        EXPECT_EQ(local(record->ovulationEndDate()), c.ovulationEnd + std::string(" 00:00:00"))
            << what;
    }

    // Without a start every derived date is absent, and any day reads as safe.
    auto noStart = cycleFrom(std::nullopt, 28, 5);
    EXPECT_FALSE(noStart->calculatedEndDate());
    EXPECT_FALSE(noStart->bloodEndDate());
    EXPECT_FALSE(noStart->ovulationStartDate());
    EXPECT_FALSE(noStart->ovulationEndDate());
    EXPECT_FALSE(noStart->lastInputDate());
    EXPECT_EQ(noStart->typeByDate(at(2014, 10, 20)), MenstruationObject::kSafeDay);
}

TEST_P(MenstruationRecord, states_that_give_the_period_end)
{
    struct Case {
        MenstruationObject::Number state;
        bool haveUpdateEndDate;
        bool qualifyForAutoEnd;
    };
    // Only 20, 30, 40 and 50 mark the end as entered, and only an unset state, 0 and 10 let the
    // period end by itself. A neighbour such as 21, and values outside these (60, 70, −20), do
    // neither.
    const Case cases[] = {
        {std::nullopt, false, true}, {0, false, true},   {10, false, true},   {20, true, false},
        {30, true, false},           {40, true, false},  {50, true, false},   {21, false, false},
        {60, false, false},          {70, false, false}, {-20, false, false},
    };
    ns::Date start = at(2014, 10, 20);
    for (const Case& c : cases) {
        auto record = cycleFrom(start, 28, 5);
        record->setState(c.state);
        std::string what = "state " + std::to_string(c.state.value_or(-1));
        EXPECT_EQ(record->haveUpdateEndDate(), c.haveUpdateEndDate) << what;
        EXPECT_EQ(record->qualifyForAutoEnd(), c.qualifyForAutoEnd) << what;
        // The last input is the period's end when the end was entered and the start otherwise:
        // state 20 gives 25 October, state 10 gives 20 October.
        EXPECT_EQ(record->lastInputDate(), c.haveUpdateEndDate ? record->bloodEndDate() : start)
            << what;
    }
}

TEST_P(MenstruationRecord, default_record_starts_at_the_present_moment)
{
    // The manual clock fixes the present at 09:30:15, so the default record starts at a time of
    // day other than midnight.
    ns::testing::ManualClock clock(at(2015, 6, 1, 9, 30, 15));
    auto record = MenstruationObject::menstruationObjectWithDefaultValue();

    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(record->startDate(), clock.now());
    ASSERT_TRUE(record->clockData());
    EXPECT_EQ(*record->clockData(), (ns::Array{5, 4, 10, 9}));
    EXPECT_EQ(record->currentIndex(), -1);
    EXPECT_EQ(record->status(), 21000);
    EXPECT_FALSE(record->expectedBloodDuration());
    EXPECT_FALSE(record->state());
    EXPECT_FALSE(record->pickerAvailableBegin());
    EXPECT_FALSE(record->pickerAvailableEnd());
    EXPECT_FALSE(record->expectedCycleEndDate());
    EXPECT_FALSE(record->cycleEndDate());
    EXPECT_FALSE(record->expectedPeriodEndDate());

    // The derived dates keep the time of day the record was made at.
    EXPECT_EQ(local(record->bloodEndDate()), "2015-06-06 09:30:15");
    EXPECT_EQ(local(record->ovulationStartDate()), "2015-06-10 09:30:15");
    EXPECT_EQ(local(record->ovulationEndDate()), "2015-06-20 09:30:15");
    EXPECT_EQ(local(record->calculatedEndDate()), "2015-06-29 09:30:15");
    // So the morning of its first day lies before the start: a period day, as is the day the
    // period ends until that time of day.
    EXPECT_EQ(record->typeByDate(at(2015, 6, 1)), MenstruationObject::kPeriodDay);
    // The period ends at 09:30:15 on 6 June: 9:00 is still inside it and 10:00 is past it.
    EXPECT_EQ(record->typeByDate(at(2015, 6, 6, 9)), MenstruationObject::kPeriodDay);
    EXPECT_EQ(record->typeByDate(at(2015, 6, 6, 10)), MenstruationObject::kSafeDay);

    // Each default record has a clock of its own.
    record->clockData()->push_back(1);
    // If default records shared one array, the push above would show here as five entries.
    EXPECT_EQ(MenstruationObject::menstruationObjectWithDefaultValue()->clockData()->size(), 4u);
}

TEST_P(MenstruationRecord, archive_keeps_all_thirteen_fields_across_a_restart)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setBloodDuration(6);
    record->setCycle(31);
    record->setExpectedBloodDuration(7);
    record->setStartDate(at(2014, 10, 20));
    record->setState(40);
    record->setClockData(ns::Array{6, 6, 10, 9});
    record->setCurrentIndex(12);
    record->setPickerAvailableBegin(at(2014, 10, 5));
    record->setPickerAvailableEnd(at(2014, 11, 1, 23, 59, 30));
    record->setStatus(21007);
    record->setExpectedCycleEndDate(at(2014, 11, 20));
    record->setCycleEndDate(at(2014, 11, 19));
    record->setExpectedPeriodEndDate(at(2014, 10, 26));
    // Writes the archive of all fields under MenstruationObject::kUserDefaultsKey of the standard
    // defaults.
    record->persistence();

    // The store reaches the disk on its own; a reload reads only what is there.
    ns::testing::drainMainLoop();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->reload());

    auto read = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(read);
    // The pointers differ because the service decodes a new record rather than handing back the
    // one that was stored.
    EXPECT_NE(read, record);
    EXPECT_EQ(read->bloodDuration(), 6);
    EXPECT_EQ(read->cycle(), 31);
    EXPECT_EQ(read->expectedBloodDuration(), 7);
    EXPECT_EQ(read->startDate(), at(2014, 10, 20));
    EXPECT_EQ(read->state(), 40);
    ASSERT_TRUE(read->clockData());
    EXPECT_EQ(*read->clockData(), (ns::Array{6, 6, 10, 9}));
    EXPECT_EQ(read->currentIndex(), 12);
    EXPECT_EQ(read->pickerAvailableBegin(), at(2014, 10, 5));
    EXPECT_EQ(read->pickerAvailableEnd(), at(2014, 11, 1, 23, 59, 30));
    EXPECT_EQ(read->status(), 21007);
    EXPECT_EQ(read->expectedCycleEndDate(), at(2014, 11, 20));
    EXPECT_EQ(read->cycleEndDate(), at(2014, 11, 19));
    EXPECT_EQ(read->expectedPeriodEndDate(), at(2014, 10, 26));

    // Each field sits under its own name in the platform's layout; the derived dates are not
    // archived.
    ns::Data archive = defaults->dataForKey(MenstruationObject::kUserDefaultsKey).value();
    auto tree = ns::PropertyListSerialization::propertyListWithData(archive);
    ASSERT_TRUE(tree);
    std::set<std::string> keys;
    // A keyed archive keeps its objects in the "$objects" array, each object a dictionary of field
    // names plus "$class".
    ns::Value objects = (*tree)["$objects"];
    ASSERT_TRUE(objects.isArray());
    for (const ns::Value& object : objects.asArray()) {
        const ns::Dictionary* fields = object.ifDictionary();
        // The record's own dictionary is the one that holds "startDate". The expected set lists
        // the thirteen fields and "$class", so bloodEndDate and the other derived dates must be
        // absent.
        if (fields && fields->contains("startDate"))
            for (const std::string& key : fields->keys())
                keys.insert(key);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"$class", "bloodDuration", "cycle",
                                           "expectedBloodDuration", "startDate", "state",
                                           "clockData", "currentIndex", "pickerAvailableBegin",
                                           "pickerAvailableEnd", "status", "expectedCycleEndDate",
                                           "cycleEndDate", "expectedPeriodEndDate"}));
}

TEST_P(MenstruationRecord, empty_fields_stay_empty_and_zero_stays_zero)
{
    // A record on the stack is stored as well as a shared one.
    MenstruationObject record;
    record.setStartDate(at(2014, 10, 20, 8));
    // Zero and an empty array are values, not absence: they must come back as 0 and [], while
    // fields never set stay empty.
    record.setCycle(0);
    record.setCurrentIndex(0);
    record.setClockData(ns::Array{});
    record.persistence();

    auto read = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->startDate(), at(2014, 10, 20, 8));
    EXPECT_EQ(read->cycle(), 0);
    EXPECT_EQ(read->currentIndex(), 0);
    EXPECT_EQ(read->clockData(), ns::Array{});
    EXPECT_FALSE(read->bloodDuration());
    EXPECT_FALSE(read->expectedBloodDuration());
    EXPECT_FALSE(read->state());
    EXPECT_FALSE(read->status());
    EXPECT_FALSE(read->pickerAvailableBegin());
    EXPECT_FALSE(read->pickerAvailableEnd());
    EXPECT_FALSE(read->expectedCycleEndDate());
    EXPECT_FALSE(read->cycleEndDate());
    EXPECT_FALSE(read->expectedPeriodEndDate());
}

TEST_P(MenstruationRecord, print_logs_the_lengths)
{
    std::vector<std::string> lines;
    // The sink captures lines by reference, so it is put back before the checks; otherwise later
    // logging would write into this test's vector after it is gone.
    ns::LogSink previous = ns::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto record = cycleFrom(at(2014, 10, 20), 28, 5);
    record->print();
    record->setExpectedBloodDuration(6);
    record->setCycle(std::nullopt);
    record->print();
    ns::setLogSink(previous);

    // An unset expected period and an unset cycle both print as 0.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"blood duration:5, cycle: 28, expectedBloodDuration:0",
                                        "blood duration:5, cycle: 0, expectedBloodDuration:6"}));
}
