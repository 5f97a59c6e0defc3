/*
 * Tests how server replies are read: which status values count as success or as no data, how
 * `Utility::parseAndSaveMenstruation` merges a cycle reply into the stored `MenstruationObject`,
 * and how `request::parseMenstruation` turns a history list into cycle objects. Helpers parse JSON
 * into dictionaries and convert between dates and yyyy-MM-dd text in the current default time
 * zone. The stored record is read either through the cycle service or straight from its archive.
 * Each date test fixes a default zone with `ScopedDefault`, so dates compare as local midnights.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Libs/Json/NSString+NSString_JsonParsing.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSDictionary+request.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/TimeZone.h"

namespace {

// A top level that is not an object fails the expectation but still yields an empty dictionary, so
// the caller's checks can run.
ns::Dictionary parse(std::string_view json)
{
    ns::Value value = nsstring_jsonparsing::JSONValue(json);
    EXPECT_TRUE(value.isDictionary()) << json;
    return value.isDictionary() ? value.asDictionary() : ns::Dictionary();
}

ns::Date day(const char* text)
{
    // The optional is dereferenced unchecked, so the text must be a valid yyyy-MM-dd date.
    return *zol::toDateWithFormat(text, "yyyy-MM-dd");
}

// Comparing dates as text gives readable failure messages, and an unset date compares equal to
// `nullopt`.
std::optional<std::string> text(const std::optional<ns::Date>& date)
{
    if (!date)
        return std::nullopt;
    return zol::formatTo(*date, "yyyy-MM-dd");
}

// Through the service a record without a start date reads as null, as the test on replies without
// "menstruation" shows.
std::shared_ptr<MenstruationObject> storedRecord()
{
    return MenstruationService::sharedMenstruationService()->getSystemMenEx();
}

// The stored archive itself, also when it has no start date.
std::shared_ptr<MenstruationObject> archivedRecord()
{
    ns::Value stored = Utility::getUD(MenstruationObject::kUserDefaultsKey);
    // Any stored value that is not data, including none at all, gives null instead of an
    // unarchiving attempt.
    if (!stored.isData())
        return nullptr;
    MenstruationObject::registerForCoding();
    return ns::KeyedUnarchiver::unarchivedObjectOfClass<MenstruationObject>(stored.asData());
}

// A stored record whose every field differs from what the replies below carry.
void storePreviousRecord()
{
    // Compared with `kCycleReply`, for example, the cycle is 30 against 28, the index is 9 against
    // 2, and the clock is 4, 7, 10, 9 against 5, 4, 10, 9, so each check shows which side a field
    // came from.
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(day("2014-01-01"));
    record->setBloodDuration(4);
    record->setCycle(30);
    record->setState(20);
    record->setStatus(21006);
    record->setCurrentIndex(9);
    record->setPickerAvailableBegin(day("2014-01-01"));
    record->setPickerAvailableEnd(day("2014-01-10"));
    record->setClockData(ns::Array{4, 7, 10, 9});
    record->setExpectedCycleEndDate(day("2014-01-31"));
    record->setCycleEndDate(day("2014-01-31"));
    record->setExpectedPeriodEndDate(day("2014-01-05"));
    record->persistence();
}

// The placeholder is replaced verbatim, so passing a quoted string makes the status a JSON text
// rather than a number.
constexpr const char* kCycleReply = R"({"status":%STATUS%,
    "menstruation":{"start_date":"2014-03-01","period_length":5,"cycle_length":28,"state":0,
                    "cycle_end_date":"2014-03-29","expect_cycle_end_date":"2014-03-29",
                    "expect_period_end_date":"2014-03-06"},
    "current_index":2,"picker":["2014-03-01","2014-03-03"],"cycle":[5,4,10,9]})";

ns::Dictionary cycleReply(const char* status)
{
    std::string json = kCycleReply;
    // 8 is the length of "%STATUS%"; only the first occurrence is replaced, and `find` must find
    // it.
    json.replace(json.find("%STATUS%"), 8, status);
    return parse(json);
}

} // namespace

TEST(RequestRules, success_and_no_data_by_status)
{
    struct Case {
        const char* json;
        bool succeed;
        bool noData;
    };
    // In these cases success is 0, a text without digits (which reads 0), or 21000 and above,
    // while 20999 fails; 10002 means no data whether it is a number or a text. A missing, null or
    // array status is neither success nor no data.
    const Case cases[] = {
        {R"({"status":0})", true, false},
        {R"({"status":21000})", true, false},
        {R"({"status":20999})", false, false},
        {R"({"status":"21005"})", true, false},
        {R"({"status":"abc"})", true, false}, // a text without digits reads 0
        {R"({"status":10002})", false, true},
        {R"({"status":"10002"})", false, true},
        {R"({"status":1})", false, false},
        {R"({"status":-5})", false, false},
        {R"({"message":"no status"})", false, false},
        {R"({"status":null})", false, false},
        {R"({"status":[21000]})", false, false},
    };
    for (const Case& c : cases) {
        ns::Dictionary reply = parse(c.json);
        EXPECT_EQ(request::requestSucceed(reply), c.succeed) << c.json;
        EXPECT_EQ(request::noData(reply), c.noData) << c.json;
        // The same reply wrapped in a Value must give the same answer as the bare dictionary.
        EXPECT_EQ(request::requestSucceed(ns::Value(reply)), c.succeed) << c.json;
    }
    // A body that did not parse gives no reply object: neither case.
    EXPECT_FALSE(request::requestSucceed(ns::Value()));
    EXPECT_FALSE(request::noData(ns::Value()));
    // A top-level array is not a reply, even when its only element would succeed.
    EXPECT_FALSE(request::requestSucceed(ns::Value(ns::Array{ns::Dictionary{{"status", 0}}})));
}

TEST(RequestRules, a_cycle_reply_replaces_the_whole_record)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    storePreviousRecord();
    // With status 21006, every field a reply carries overwrites the stored one.
    Utility::parseAndSaveMenstruation(cycleReply("21006"));

    auto record = storedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(text(record->startDate()), "2014-03-01");
    // The start date is the midnight of 2014-03-01 in the Shanghai zone, not in UTC.
    EXPECT_EQ(record->startDate(), zol::dateWithYear(2014, 3, 1)) << "the local midnight";
    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->cycle(), 28);
    EXPECT_EQ(record->state(), 0);
    EXPECT_EQ(record->status(), 21006);
    EXPECT_EQ(text(record->cycleEndDate()), "2014-03-29");
    EXPECT_EQ(text(record->expectedCycleEndDate()), "2014-03-29");
    EXPECT_EQ(text(record->expectedPeriodEndDate()), "2014-03-06");
    EXPECT_EQ(record->currentIndex(), 2);
    EXPECT_EQ(text(record->pickerAvailableBegin()), "2014-03-01");
    EXPECT_EQ(text(record->pickerAvailableEnd()), "2014-03-03");
    EXPECT_EQ(record->clockData(), (ns::Array{5, 4, 10, 9}));
    EXPECT_EQ(record->expectedBloodDuration(), std::nullopt) << "never written by a reply";
}

TEST(RequestRules, an_overdue_reply_keeps_index_picker_and_clock)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("America/New_York"));
    storePreviousRecord();
    // With status 21002 the dates, lengths and status are replaced, but the stored index, picker
    // and clock are kept, as the last three checks show.
    Utility::parseAndSaveMenstruation(cycleReply("21002"));

    auto record = storedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(text(record->startDate()), "2014-03-01");
    EXPECT_EQ(record->bloodDuration(), 5);
    EXPECT_EQ(record->status(), 21002);
    EXPECT_EQ(text(record->expectedCycleEndDate()), "2014-03-29");
    EXPECT_EQ(record->currentIndex(), 9);
    EXPECT_EQ(text(record->pickerAvailableBegin()), "2014-01-01");
    EXPECT_EQ(text(record->pickerAvailableEnd()), "2014-01-10");
    EXPECT_EQ(record->clockData(), (ns::Array{4, 7, 10, 9}));
}

TEST(RequestRules, an_overdue_reply_gives_a_record_without_them_its_index_picker_and_clock)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    // No record stored yet, and one made of a questionnaire's answers alone.
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the answers' record" : "no record");
        // Saving an empty Value clears any stored record before each round.
        Utility::setUD(MenstruationObject::kUserDefaultsKey, ns::Value());
        if (answers) {
            auto record = std::make_shared<MenstruationObject>();
            record->setStartDate(day("2014-01-01"));
            record->setCycle(30);
            record->persistence();
        }
        // When there is no stored record, or the stored one lacks an index, picker and clock, a
        // 21002 reply fills those three from the reply.
        Utility::parseAndSaveMenstruation(cycleReply("21002"));
        auto record = storedRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status(), 21002);
        EXPECT_EQ(record->currentIndex(), 2);
        EXPECT_EQ(text(record->pickerAvailableBegin()), "2014-03-01");
        EXPECT_EQ(text(record->pickerAvailableEnd()), "2014-03-03");
        EXPECT_EQ(record->clockData(), (ns::Array{5, 4, 10, 9}));
    }
}

TEST(RequestRules, a_reply_without_menstruation_clears_its_fields)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    storePreviousRecord();
    // Without "menstruation", its dates are unset and its numbers read 0, while "current_index" is
    // still taken from the reply.
    Utility::parseAndSaveMenstruation(parse(R"({"status":21006,"current_index":1})"));

    EXPECT_FALSE(storedRecord()) << "without a start date the cycle service sees no record";
    auto record = archivedRecord();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->startDate());
    EXPECT_FALSE(record->cycleEndDate());
    EXPECT_FALSE(record->expectedCycleEndDate());
    EXPECT_FALSE(record->expectedPeriodEndDate());
    EXPECT_EQ(record->bloodDuration(), 0);
    EXPECT_EQ(record->cycle(), 0);
    EXPECT_EQ(record->state(), 0);
    EXPECT_EQ(record->currentIndex(), 1);
    EXPECT_FALSE(record->pickerAvailableBegin()) << "no picker: both dates unset";
    EXPECT_FALSE(record->pickerAvailableEnd());
    EXPECT_EQ(record->clockData(), ns::Array()) << "no cycle: an empty clock";
}

TEST(RequestRules, a_short_or_mistyped_picker_or_clock_keeps_what_was_stored)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    struct Case {
        const char* json;
        ns::Array clock;
    };
    // A picker needs two date texts; anything else keeps the stored picker. A text or null "cycle"
    // keeps the stored clock, and an array replaces it, but a missing "cycle" empties it.
    const Case cases[] = {
        {R"({"status":21006,"menstruation":{"start_date":"2014-03-01"},"picker":["2014-03-01"],
            "cycle":"5,4,10,9"})",
         ns::Array{4, 7, 10, 9}},
        {R"({"status":21006,"menstruation":{"start_date":"2014-03-01"},"picker":"2014-03-01",
            "cycle":null})",
         ns::Array{4, 7, 10, 9}},
        {R"({"status":21006,"menstruation":{"start_date":"2014-03-01"},"picker":[1,2],
            "cycle":[6,3,10,9]})",
         ns::Array{6, 3, 10, 9}},
        {R"({"status":21006,"menstruation":{"start_date":"2014-03-01"},"picker":[]})", ns::Array()},
    };
    for (const Case& c : cases) {
        storePreviousRecord();
        Utility::parseAndSaveMenstruation(parse(c.json));
        auto record = storedRecord();
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(text(record->startDate()), "2014-03-01") << c.json;
        EXPECT_EQ(text(record->pickerAvailableBegin()), "2014-01-01") << c.json;
        EXPECT_EQ(text(record->pickerAvailableEnd()), "2014-01-10") << c.json;
        EXPECT_EQ(record->clockData(), c.clock) << c.json;
    }

    // A "menstruation" that is not an object leaves its fields as they were.
    storePreviousRecord();
    // The status is still updated even though the cycle fields are left alone.
    Utility::parseAndSaveMenstruation(parse(R"({"status":21007,"menstruation":"gone"})"));
    auto record = storedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(text(record->startDate()), "2014-01-01");
    EXPECT_EQ(record->cycle(), 30);
    EXPECT_EQ(record->status(), 21007);
}

TEST(RequestRules, a_first_reply_fills_a_new_record)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Europe/Berlin"));
    // This test expects that no record is stored when it starts.
    ASSERT_FALSE(storedRecord());
    // The escaped quotes make the status a JSON text, which is read by its digits.
    Utility::parseAndSaveMenstruation(cycleReply("\"21004\""));
    auto record = storedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status(), 21004) << "a text status is read by its digits";
    EXPECT_EQ(record->currentIndex(), 2);
    EXPECT_EQ(record->clockData(), (ns::Array{5, 4, 10, 9}));
}

TEST(RequestRules, history_replies_become_cycles_in_order)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    // The entry that is not an object is skipped, and the remaining entries keep their order.
    auto cycles = request::parseMenstruation(parse(R"({"status":0,"menstruations":[
        {"start_date":"2014-03-27","cycle_length":28,"period_length":5},
        "not an object",
        {"start_date":"2014-02-27","cycle_length":"28","period_length":6,"state":20}]})"));
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(text(cycles[0]->startDate()), "2014-03-27");
    EXPECT_EQ(cycles[0]->cycle(), 28);
    EXPECT_EQ(cycles[0]->bloodDuration(), 5);
    EXPECT_EQ(text(cycles[1]->startDate()), "2014-02-27");
    EXPECT_EQ(cycles[1]->bloodDuration(), 6);
    // Only the start date, cycle length and period length are read from each entry, so the state
    // and status stay unset.
    EXPECT_EQ(cycles[1]->state(), std::nullopt) << "only three fields are read";
    EXPECT_EQ(cycles[1]->status(), std::nullopt);

    // A reply with no "menstruations" list, or with an object in its place, gives no cycles.
    EXPECT_TRUE(request::parseMenstruation(parse(R"({"status":0})")).empty());
    EXPECT_TRUE(request::parseMenstruation(parse(R"({"menstruations":{}})")).empty());
}
