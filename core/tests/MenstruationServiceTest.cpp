/*
 * Checks MenstruationService. dataForYear turns a list of cycle records into a month map from day
 * number to day type, forcastMenstruation appends forecast cycles to a list, getSystemMenEx
 * decodes the record stored under MenstruationObject::kUserDefaultsKey, and removeData clears the
 * SystemMenstruationDict entry. The parameterized tests run in Shanghai and in New York time and
 * build their dates as local times. Records reach the store through persistence() or
 * Utility::setUD and come back through the shared service, so every test stores before it reads.
 * In the maps, type 1 covers the period days, 2 the ovulation window and 3 the remaining days of a
 * cycle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Calendar.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/TimeZone.h"
#include "testmain/Testing.h"

namespace ns {
// Failures show month maps as text.
void PrintTo(const Dictionary& dictionary, std::ostream* out)
{
    *out << Value(dictionary).description();
}
} // namespace ns

namespace {

// Dereferences the shared instance, which the thread test expects to be the same object on every
// thread.
MenstruationService& service()
{
    return *MenstruationService::sharedMenstruationService();
}

// Month maps and stored records in a zone without daylight saving and in one with it.
class CycleService : public ::testing::TestWithParam<const char*> {
protected:
    // As a member, it sets the parameter's zone as the default before the test body builds any
    // date.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named(GetParam())};

    static ns::Date at(int year, int month, int day, int hour = 0)
    {
        return ns::testing::localDate(year, month, day, hour);
    }

    // Unlike the record tests, both lengths are always set here, though they may be zero, negative
    // or huge.
    static std::shared_ptr<MenstruationObject> cycleFrom(ns::Date start, int64_t cycle,
                                                         int64_t bloodDuration)
    {
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(start);
        record->setCycle(cycle);
        record->setBloodDuration(bloodDuration);
        return record;
    }
};

INSTANTIATE_TEST_SUITE_P(Zones, CycleService,
                         ::testing::Values("Asia/Shanghai", "America/New_York"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(name.find('/') + 1);
                         });

// Days firstDay to lastDay, both included, all of one type.
struct DayRun {
    int firstDay;
    int lastDay;
    int type;
};

// The month map that gives each day of the runs its type.
ns::Dictionary monthMap(std::initializer_list<DayRun> runs)
{
    // Keys are unpadded day numbers as text and values are unsigned, the kind that dataForYear's
    // own values are checked to have. monthMap({{5, 6, 2}}) gives {"5": 2, "6": 2}.
    ns::Dictionary map;
    for (const DayRun& run : runs)
        for (int day = run.firstDay; day <= run.lastDay; ++day)
            map.set(std::to_string(day), ns::Value(static_cast<uint64_t>(run.type)));
    return map;
}

// Stands in for an archive written by something else under the record's class name.
class Impostor : public ns::Object, public ns::Coding {
public:
    explicit Impostor(ns::Value startDate) : m_startDate(std::move(startDate)) {}
    // It shares the record's class name, so the decoder can't tell the two apart by class. Its
    // fields carry the wrong kinds: cycle as text, clockData as a dictionary, status as a Boolean,
    // state as 20.7, bloodDuration as an array and cycleEndDate as text.
    std::string className() const override { return MenstruationObject::kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeObject(m_startDate, "startDate");
        coder.encodeObject("28", "cycle");
        coder.encodeObject(ns::Dictionary{{"0", 5}}, "clockData");
        coder.encodeObject(true, "status");
        coder.encodeObject(20.7, "state");
        coder.encodeObject(ns::Array{5}, "bloodDuration");
        coder.encodeObject("2014-10-20", "cycleEndDate");
    }
    // The archive is never decoded as an Impostor, so reading back has nothing to do.
    void initWithCoder(ns::KeyedUnarchiver&) override {}

private:
    ns::Value m_startDate;
};

ns::Data archiveOf(const ns::Value& root)
{
    return ns::KeyedArchiver::archivedDataWithRootObject(root);
}

} // namespace

TEST_P(CycleService, month_maps_of_one_cycle_and_its_forecast)
{
    // A 28-day cycle from 27 March has its period to 31 March and its window from 5 to 14 April
    // (days 9 to 18). It stays type 3 through 23 April, the day before a 28-day successor would
    // start.
    MenArray cycles{cycleFrom(at(2014, 3, 27), 28, 5)};
    struct Case {
        int year;
        int month;
        ns::Dictionary expected;
    };
    const Case oneCycle[] = {
        {2014, 4, monthMap({{1, 4, 3}, {5, 14, 2}, {15, 23, 3}})},
        {2014, 3, monthMap({{27, 31, 1}})},
        {2014, 2, ns::Dictionary()},
        {2014, 5, ns::Dictionary()},
    };
    for (const Case& c : oneCycle)
        EXPECT_EQ(service().dataForYear(c.year, c.month, cycles), c.expected)
            << "one cycle, " << c.year << "-" << c.month;

    // The forecast adds two cycles with the same lengths, each starting where the previous one
    // ends: 27 March + 28 days = 24 April, and + 28 = 22 May.
    service().forcastMenstruation(cycles);
    ASSERT_EQ(cycles.size(), 3u);
    const ns::Date starts[] = {at(2014, 3, 27), at(2014, 4, 24), at(2014, 5, 22)};
    for (size_t i = 0; i < cycles.size(); ++i) {
        EXPECT_EQ(cycles[i]->startDate(), starts[i]) << i;
        EXPECT_EQ(cycles[i]->cycle(), 28) << i;
        EXPECT_EQ(cycles[i]->bloodDuration(), 5) << i;
    }

    const Case forecast[] = {
        {2014, 4, monthMap({{1, 4, 3}, {5, 14, 2}, {15, 23, 3}, {24, 28, 1}, {29, 30, 3}})},
        {2014, 3, monthMap({{27, 31, 1}})},
        {2014, 5,
         monthMap({{1, 2, 3}, {3, 12, 2}, {13, 21, 3}, {22, 26, 1}, {27, 30, 3}, {31, 31, 2}})},
        {2014, 6, monthMap({{1, 9, 2}, {10, 18, 3}})},
        {2014, 7, ns::Dictionary()},
        // The cycles end before the month of another year begins.
        {2015, 4, ns::Dictionary()},
    };
    // The added cycles fill the rest of April and run into June. The third cycle's window reaches
    // 9 June (22 May + 18 days), and its type 3 days end on 18 June.
    for (const Case& c : forecast) {
        ns::Dictionary map = service().dataForYear(c.year, c.month, cycles);
        EXPECT_EQ(map, c.expected) << "forecast, " << c.year << "-" << c.month;
        // Each value's kind is checked apart from the map equality: it must be an unsigned
        // integer.
        for (const auto& [day, type] : map)
            EXPECT_EQ(type.kind(), ns::Value::Kind::UInt) << day;
    }
}

TEST_P(CycleService, month_maps_of_unusual_lists)
{
    struct Case {
        const char* what;
        MenArray cycles;
        int year;
        int month;
        ns::Dictionary expected;
    };
    // Five 7-day cycles a week apart from 1 April, each with a 2-day period and too short for a
    // window.
    auto shortCycles = [&] {
        MenArray cycles;
        for (int i = 0; i < 5; ++i)
            cycles.push_back(cycleFrom(at(2014, 4, 1 + 7 * i), 7, 2));
        return cycles;
    };
    // With short cycles only those of 1, 8 and 15 April are drawn, and 22 to 30 April stay absent.
    // With the period longer than the cycle, all five period days are drawn though the cycle lasts
    // three.
    const Case cases[] = {
        {"empty list", {}, 2014, 4, ns::Dictionary()},
        // Lengths no cycle has come only from a broken record: its days are left out.
        {"cycle 0", {cycleFrom(at(2014, 3, 29), 0, 5)}, 2014, 3, ns::Dictionary()},
        {"negative cycle", {cycleFrom(at(2014, 3, 29), -3, 5)}, 2014, 3, ns::Dictionary()},
        {"cycle of 100000 days",
         {cycleFrom(at(2014, 3, 29), 100000, 5)},
         2014,
         3,
         ns::Dictionary()},
        {"period of 100000 days",
         {cycleFrom(at(2014, 3, 29), 28, 100000)},
         2014,
         3,
         ns::Dictionary()},
        {"a broken cycle before a sound one",
         {cycleFrom(at(2014, 3, 29), 0, 5), cycleFrom(at(2014, 4, 20), 28, 5)},
         2014,
         4,
         monthMap({{20, 24, 1}, {25, 28, 3}, {29, 30, 2}})},
        {"cycle 1", {cycleFrom(at(2014, 4, 10), 1, 1)}, 2014, 4, monthMap({{10, 10, 1}})},
        {"period longer than the cycle",
         {cycleFrom(at(2014, 4, 10), 3, 5)},
         2014,
         4,
         monthMap({{10, 14, 1}})},
        {"at most three cycles a month", shortCycles(), 2014, 4,
         monthMap({{1, 2, 1}, {3, 7, 3}, {8, 9, 1}, {10, 14, 3}, {15, 16, 1}, {17, 21, 3}})},
        // The cycle ending as April begins counts as the first of three.
        {"a cycle ends as the month begins",
         {cycleFrom(at(2014, 3, 18), 14, 3), cycleFrom(at(2014, 4, 1), 14, 3),
          cycleFrom(at(2014, 4, 15), 14, 3), cycleFrom(at(2014, 4, 29), 14, 3)},
         2014,
         4,
         monthMap({{1, 3, 1}, {4, 5, 2}, {6, 14, 3}, {15, 17, 1}, {18, 19, 2}, {20, 28, 3}})},
        // A cycle ending as May begins is followed by the next, whose days overwrite its own.
        {"a cycle ends as the next month begins",
         {cycleFrom(at(2014, 4, 1), 30, 5), cycleFrom(at(2014, 4, 20), 28, 5)},
         2014,
         4,
         monthMap({{1, 5, 1}, {6, 11, 3}, {12, 19, 2}, {20, 24, 1}, {25, 28, 3}, {29, 30, 2}})},
        {"a cycle without a start is passed over",
         {std::make_shared<MenstruationObject>(), cycleFrom(at(2014, 4, 20), 28, 5)},
         2014,
         4,
         monthMap({{20, 24, 1}, {25, 28, 3}, {29, 30, 2}})},
        // Only the month number counts: April of the next year overwrites this year's April.
        {"a cycle of a whole year",
         {cycleFrom(at(2014, 4, 15), 365, 5)},
         2014,
         4,
         monthMap({{1, 5, 2}, {6, 14, 3}, {15, 19, 1}, {20, 30, 3}})},
        {"December runs to January",
         {cycleFrom(at(2014, 12, 20), 28, 5)},
         2014,
         12,
         monthMap({{20, 24, 1}, {25, 28, 3}, {29, 31, 2}})},
        {"into January",
         {cycleFrom(at(2014, 12, 20), 28, 5)},
         2015,
         1,
         monthMap({{1, 7, 2}, {8, 16, 3}})},
    };
    // In the whole-year case the window, days 346 to 355, falls on 27 March to 5 April 2015, and
    // type 3 runs to day 364, 14 April 2015. These fill April days 1 to 14, while days 15 to 30
    // come from 2014.
    for (const Case& c : cases)
        EXPECT_EQ(service().dataForYear(c.year, c.month, c.cycles), c.expected) << c.what;
}

TEST_P(CycleService, month_map_across_a_clock_change_has_each_day_once)
{
    // New York turns its clocks back on 2 November 2014: the days keep their midnights.
    MenArray cycles{cycleFrom(at(2014, 10, 20), 28, 5)};
    // 2 November lasts 25 hours in New York. Still, the window days from 29 October to 7 November
    // each appear once, and 8 to 16 November are type 3.
    EXPECT_EQ(service().dataForYear(2014, 10, cycles),
              monthMap({{20, 24, 1}, {25, 28, 3}, {29, 31, 2}}));
    EXPECT_EQ(service().dataForYear(2014, 11, cycles), monthMap({{1, 7, 2}, {8, 16, 3}}));

    // And forward on 8 March 2015.
    MenArray spring{cycleFrom(at(2015, 2, 20), 28, 5)};
    // 8 March lasts 23 hours. 20 February + 9 days is 1 March, and the window runs to 10 March.
    EXPECT_EQ(service().dataForYear(2015, 3, spring), monthMap({{1, 10, 2}, {11, 19, 3}}));
}

TEST_P(CycleService, forecast_repeats_only_the_lengths)
{
    MenArray empty;
    service().forcastMenstruation(empty);
    EXPECT_TRUE(empty.empty());

    // A cycle of a length no cycle has gets no forecast after it.
    for (int64_t length : {int64_t{0}, int64_t{-1}, int64_t{366}, int64_t{100000}}) {
        MenArray broken{cycleFrom(at(2014, 10, 20), length, 5)};
        service().forcastMenstruation(broken);
        EXPECT_EQ(broken.size(), 1u) << length;
    }

    // A default record also carries a clock, status 21000 and index −1. Setting a state and a 9:00
    // start shows which fields the forecast records take over.
    auto current = MenstruationObject::menstruationObjectWithDefaultValue();
    current->setStartDate(at(2014, 10, 20, 9));
    current->setCycle(30);
    current->setState(20);
    MenArray cycles{current};
    service().forcastMenstruation(cycles);
    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_EQ(cycles[0], current);
    // Each start is the previous one plus 30 days at the same hour: 20 October + 30 = 19 November,
    // and + 30 = 19 December.
    EXPECT_EQ(cycles[1]->startDate(), at(2014, 11, 19, 9));
    EXPECT_EQ(cycles[2]->startDate(), at(2014, 12, 19, 9));
    for (size_t i = 1; i < 3; ++i) {
        // Only the two lengths pass into the forecast records; state, status, clock and index stay
        // empty.
        EXPECT_EQ(cycles[i]->cycle(), 30);
        EXPECT_EQ(cycles[i]->bloodDuration(), 5);
        EXPECT_FALSE(cycles[i]->state());
        EXPECT_FALSE(cycles[i]->status());
        EXPECT_FALSE(cycles[i]->clockData());
        EXPECT_FALSE(cycles[i]->currentIndex());
    }
}

// Not parameterized, since the log line doesn't depend on the zone; it runs once.
TEST(CycleServiceLog, month_map_logs_the_list_length)
{
    std::vector<std::string> lines;
    // The sink is restored right after the call because its lambda refers to this test's vector.
    ns::LogSink previous = ns::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    ns::Dictionary map = service().dataForYear(2014, 4, {});
    ns::setLogSink(previous);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(lines, std::vector<std::string>{"menstruation array length 0"});
}

TEST_P(CycleService, stored_record_is_a_fresh_copy_each_time)
{
    // Nothing is stored at this point, so the service returns no record.
    EXPECT_FALSE(service().getSystemMenEx());

    auto stored = MenstruationObject::menstruationObjectWithDefaultValue();
    stored->persistence();
    auto first = service().getSystemMenEx();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->startDate(), stored->startDate());
    first->setCycle(35);
    first->clockData()->push_back(1);
    // The second read is decoded afresh from the store, so it lacks the first copy's changes:
    // cycle 35 and a fifth clock entry.
    auto second = service().getSystemMenEx();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->cycle(), 28);
    EXPECT_EQ(second->clockData()->size(), 4u);

    // Storing the changed copy replaces the stored record, and the next read sees cycle 35.
    first->persistence();
    EXPECT_EQ(service().getSystemMenEx()->cycle(), 35);
}

TEST_P(CycleService, a_stored_record_without_a_start_is_no_record)
{
    auto record = cycleFrom(at(2014, 10, 20), 28, 5);
    record->setStartDate(std::nullopt);
    record->setStatus(21000);
    record->persistence();
    // The archive is written even without a start, yet reading it gives no record.
    EXPECT_TRUE(Utility::getUD(MenstruationObject::kUserDefaultsKey).isData());
    EXPECT_FALSE(service().getSystemMenEx());
}

TEST_P(CycleService, garbage_under_the_key_is_no_record)
{
    ns::Data archive = archiveOf(cycleFrom(at(2014, 10, 20), 28, 5));
    const char bytes[] = "bplist00 but not really";
    struct Case {
        const char* what;
        ns::Value stored;
    };
    // Each case fails to be a stored record in a different way: not data at all, not an archive, a
    // cut archive, an archive of something else, or the record's class with a text start.
    const Case cases[] = {
        {"a text", "system_men"},
        {"a number", 42},
        {"a dictionary", ns::Dictionary{{"startDate", at(2014, 10, 20)}}},
        {"empty data", ns::Data()},
        {"bytes", ns::Data(bytes, sizeof bytes - 1)},
        {"half an archive", ns::Data(archive.bytes(), archive.length() / 2)},
        {"a property list",
         *ns::PropertyListSerialization::dataWithPropertyList(
             ns::Dictionary{{"startDate", at(2014, 10, 20)}}, ns::PropertyListFormat::Binary)},
        {"an archive of nothing", archiveOf(ns::Value())},
        {"an archive of a dictionary", archiveOf(ns::Dictionary{{"startDate", at(2014, 10, 20)}})},
        {"a start date that is text", archiveOf(std::make_shared<Impostor>("2014-10-20"))},
    };
    for (const Case& c : cases) {
        Utility::setUD(MenstruationObject::kUserDefaultsKey, c.stored);
        // Each value replaces the previous one under the same key, so the cases don't affect each
        // other.
        EXPECT_FALSE(service().getSystemMenEx()) << c.what;
    }

    // A readable start keeps the record; fields of another kind read as empty.
    Utility::setUD(MenstruationObject::kUserDefaultsKey,
                   archiveOf(std::make_shared<Impostor>(at(2014, 10, 20))));
    // With a date as its start the impostor decodes. Every field of the wrong kind reads as empty
    // except state, whose 20.7 comes back as 20.
    auto record = service().getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->startDate(), at(2014, 10, 20));
    EXPECT_FALSE(record->cycle());
    EXPECT_FALSE(record->clockData());
    EXPECT_FALSE(record->status());
    EXPECT_FALSE(record->bloodDuration());
    EXPECT_FALSE(record->cycleEndDate());
    EXPECT_EQ(record->state(), 20);
}

TEST(CycleServiceStore, remove_data_leaves_the_record)
{
    // Both a SystemMenstruationDict value and a record are stored, so removeData's effect on each
    // of them can be seen.
    SystemMenstruationDict dict = SystemMenstruationDict::getFromSystem();
    dict.setValue(ns::Dictionary{{"cycle", 28}});
    dict.saveToSystem();
    MenstruationObject::menstruationObjectWithDefaultValue()->persistence();

    service().removeData();
    // The dict's key is gone from the defaults and a fresh read has no value, while the record
    // under its own key survives.
    EXPECT_TRUE(Utility::getUD(SystemMenstruationDict::kClassName).isAbsent());
    EXPECT_FALSE(SystemMenstruationDict::getFromSystem().value());
    EXPECT_TRUE(service().getSystemMenEx());
}

TEST(CycleServiceStore, shared_service_and_stored_record_from_many_threads)
{
    MenstruationObject::menstruationObjectWithDefaultValue()->persistence();
    constexpr int kThreads = 4;
    // One slot per thread: each thread writes only its own slot, and the main thread reads the
    // slots after the joins, so no slot is shared while the threads run.
    std::vector<const MenstruationService*> services(kThreads);
    std::vector<int> records(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            services[i] = MenstruationService::sharedMenstruationService().get();
            for (int round = 0; round < 20; ++round)
                records[i] += services[i]->getSystemMenEx() ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        // Every thread got the same service, and each of the 80 reads found the stored record.
        EXPECT_EQ(services[i], &service());
        EXPECT_EQ(records[i], 20);
    }
}
