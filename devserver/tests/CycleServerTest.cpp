/*
 * Tests drive a CycleServer over HTTP by posting form fields and parsing the JSON replies, then
 * check the storage directly through periods(), preference(), device() and record(). The
 * CycleServerTest fixture pairs a Server with a CycleServer on an in-memory database, so every
 * test starts with no stored periods or records. Tests that need an injected clock, a database
 * file, several threads or a shortened lifetime build their own pair. post() checks that every
 * answer is HTTP 200 with a JSON object, so the tests themselves compare only status codes, bodies
 * and stored values. Dates travel as yyyy-MM-dd text, and a test_date field stands in for the
 * server's today.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <stdlib.h>

#include "Libs/Json/JsonParser.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"

using devserver::CycleServer;
using devserver::Server;
using devserver::StoredPeriod;
using devserver::StoredPreference;
using std::chrono::sys_days;
using namespace std::chrono_literals;

namespace {

// Builds a sys_days from a civil date, so expectations compare directly with StoredPeriod dates.
// For example, day(2014, 3, 1) is 1 March 2014.
constexpr sys_days day(int year, unsigned month, unsigned dayOfMonth)
{
    return sys_days(std::chrono::year(year) / std::chrono::month(month) /
                    std::chrono::day(dayOfMonth));
}

// The fields the app's upload sends, with the given dates (each end date twice, as the app
// sends it).
httplib::Params uploadFields(std::string token, std::string start, std::string periodEnd,
                             std::string cycleEnd, std::string state = "0")
{
    // state defaults to "0". group_id and edit_time are fixed values that none of these tests
    // vary.
    return {{"token", token},
            {"start_date", start},
            {"period_end_date", periodEnd},
            {"cycle_end_date", cycleEnd},
            {"expect_period_end_date", periodEnd},
            {"expect_cycle_end_date", cycleEnd},
            {"state", state},
            {"group_id", "1394000000"},
            {"edit_time", "2014-03-01 09:30:00"}};
}

// httplib::Params is a multimap, so emplace alone would add a second value under the same name.
// Erasing first makes this a replacement that returns a modified copy.
httplib::Params with(httplib::Params fields, std::string name, std::string value)
{
    fields.erase(name);
    fields.emplace(std::move(name), std::move(value));
    return fields;
}

// Keeps the raw body for exact text comparisons and the parsed object for field lookups. json
// stays empty when the reply was not an object.
struct Answer {
    std::string body;
    ns::Dictionary json;

    long long status() const { return json.get("status").integerValue(); }
};

// Failures are recorded with ADD_FAILURE and a default Answer is returned rather than aborting.
// The calling test therefore keeps running, and its later checks fail visibly.
Answer post(const Server& server, std::string_view path, const httplib::Params& fields)
{
    httplib::Client client("127.0.0.1", server.port());
    auto result = client.Post(std::string(path), fields);
    Answer answer;
    if (!result) {
        ADD_FAILURE() << "no answer from " << path;
        return answer;
    }
    // Refusals such as 10001 or status 1 still arrive as HTTP 200. The outcome is carried in the
    // JSON status field.
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    answer.body = result->body;
    JsonParser parser;
    ns::Value parsed = parser.objectWithString(result->body);
    if (!parsed.isDictionary()) {
        ADD_FAILURE() << "not a JSON object: " << result->body << " (" << parser.error() << ")";
        return answer;
    }
    answer.json = parsed.asDictionary();
    return answer;
}

// A non-integer entry becomes -999 so a wrong type shows as a mismatch rather than a throw. A
// value that is not an array yields an empty vector.
std::vector<long long> integers(const ns::Value& list)
{
    std::vector<long long> values;
    if (const ns::Array* array = list.ifArray()) {
        for (const ns::Value& value : *array)
            values.push_back(value.isInteger() ? value.asInt64() : -999);
    }
    return values;
}

// Same approach for text: a non-string entry becomes a marker text, and a value that is not an
// array gives an empty list.
std::vector<std::string> texts(const ns::Value& list)
{
    std::vector<std::string> values;
    if (const ns::Array* array = list.ifArray()) {
        for (const ns::Value& value : *array)
            values.push_back(value.isString() ? value.asString() : "<not a text>");
    }
    return values;
}

// A std::string copy of the demo token, usable both as a Params value and through c_str() in case
// tables.
const std::string kToken(devserver::kDemoToken);

class CycleServerTest : public ::testing::Test {
protected:
    // Asks for the current cycle as it stands on testDate. The token defaults to the demo user's.
    Answer get(const std::string& testDate, const std::string& token = kToken)
    {
        return post(server, devserver::kGetCurrentCyclePath,
                    {{"token", token}, {"test_date", testDate}});
    }
    Answer uploadNew(const httplib::Params& fields)
    {
        return post(server, devserver::kUploadNewCyclePath, fields);
    }
    Answer uploadCurrent(const httplib::Params& fields)
    {
        return post(server, devserver::kUploadCurrentCyclePath, fields);
    }

    Server server;
    // Each fixture gets its own in-memory database, so nothing stored leaks between tests.
    CycleServer cycles{server, ":memory:"};
};

} // namespace

TEST_F(CycleServerTest, unknown_or_missing_tokens_are_not_logged_in_except_for_a_new_upload)
{
    const httplib::Params upload = with(
        uploadFields("nobody", "2014-03-01", "2014-03-06", "2014-03-29"), "open_udid", "phone-a");
    auto anonymous = upload;
    anonymous.erase("token");
    // With an unknown token or none at all, the read, current-upload and history paths all answer
    // {"status":1} and store nothing.
    for (auto path : {devserver::kGetCurrentCyclePath, devserver::kUploadCurrentCyclePath,
                      devserver::kHistoryPath}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(post(server, path, upload).body, "{\"status\":1}");
        EXPECT_EQ(post(server, path, anonymous).body, "{\"status\":1}");
    }
    EXPECT_TRUE(cycles.periods("nobody").empty());
    EXPECT_FALSE(cycles.preference("nobody"));

    // A new upload without a known token is the device's first cycle, answered as usual.
    struct Case {
        const char* name;
        httplib::Params fields;
        const char* owner;
    };
    const Case cases[] = {
        {"unknown token", upload, "phone-a"},
        {"no token", with(anonymous, "open_udid", "phone-b"), "phone-b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new upload without a known token is stored under deviceOwner(open_udid). Its reply is
        // the normal cycle reply, 21006 on 3 March inside the period that starts on 1 March.
        const Answer answer = uploadNew(with(c.fields, "test_date", "2014-03-03"));
        EXPECT_EQ(answer.status(), 21006);
        EXPECT_EQ(answer.json.get("menstruation")["start_date"].stringValue(), "2014-03-01");
        ASSERT_EQ(cycles.periods(CycleServer::deviceOwner(c.owner)).size(), 1u);
    }
    EXPECT_TRUE(cycles.periods("nobody").empty());
    // The device owner value works as a token, so that device can read back its first cycle.
    EXPECT_EQ(get("2014-03-03", CycleServer::deviceOwner("phone-a")).status(), 21006)
        << "kept for that device";

    // A known token's new upload stays that user's, whatever the device.
    uploadNew(with(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"), "open_udid",
                   "phone-a"));
    // The known token's upload goes to kToken only. The phone-a owner still has just its one
    // earlier period.
    EXPECT_EQ(cycles.periods(kToken).size(), 1u);
    EXPECT_EQ(cycles.periods(CycleServer::deviceOwner("phone-a")).size(), 1u);

    // With neither a token nor a non-empty open_udid there is no owner, so the upload is refused
    // as a bad field.
    const Answer nameless = uploadNew(with(anonymous, "open_udid", ""));
    EXPECT_EQ(nameless.status(), devserver::kCycleStatusBadField) << nameless.body;
}

TEST_F(CycleServerTest, users_without_a_period_have_no_data_and_see_only_their_own)
{
    // The demo token is a known user, but it has no period yet, so the answer is 10002 rather than
    // the not-logged-in status 1.
    EXPECT_EQ(get("2014-03-03").body, "{\"status\":10002}");
    cycles.addUser("second");
    // Adding the same user twice must not throw or create a duplicate. The next lookup still
    // answers 10002.
    cycles.addUser("second");
    EXPECT_EQ(get("2014-03-03", "second").body, "{\"status\":10002}");

    uploadNew(uploadFields("second", "2014-03-01", "2014-03-06", "2014-03-29"));
    EXPECT_EQ(get("2014-03-03", "second").status(), 21006);
    // The second user's upload is not visible to the demo token, which still has no data.
    EXPECT_EQ(get("2014-03-03").status(), 10002);
    EXPECT_EQ(cycles.preference(kToken), StoredPreference{});
}

TEST_F(CycleServerTest, an_uploaded_period_comes_back_with_its_derived_fields)
{
    auto fields = uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29");
    fields.emplace("target", "1");
    fields.emplace("regularity", "0");
    fields.emplace("pregnancy", "1");
    fields.emplace("test_date", "2014-03-03");
    // Derived values: period_length 5 is 1 to 6 March, cycle_length 28 is 1 to 29 March, and
    // current_index 2 is the test date's offset from the start. The picker spans from the start to
    // today, and the four clock segments sum to the cycle length: 5+4+10+9 = 28.
    const std::string expected =
        "{\"status\":21006,"
        "\"menstruation\":{\"start_date\":\"2014-03-01\",\"period_length\":5,"
        "\"cycle_length\":28,\"state\":0,\"cycle_end_date\":\"2014-03-29\","
        "\"expect_cycle_end_date\":\"2014-03-29\",\"expect_period_end_date\":\"2014-03-06\"},"
        "\"current_index\":2,\"picker\":[\"2014-03-01\",\"2014-03-03\"],\"cycle\":[5,4,10,9],"
        "\"preference\":{\"target\":1,\"regularity\":0,\"pregnancy\":1}}";
    EXPECT_EQ(uploadNew(fields).body, expected);

    // The download answers the same, and the app's reader sees numbers and date texts.
    Answer current = get("2014-03-03");
    EXPECT_EQ(current.body, expected);
    ns::Value menstruation = current.json.get("menstruation");
    EXPECT_TRUE(menstruation["period_length"].isInteger());
    EXPECT_EQ(menstruation["cycle_length"].asInt64(), 28);
    EXPECT_EQ(menstruation["start_date"].stringValue(), "2014-03-01");
    EXPECT_EQ(integers(current.json.get("cycle")), (std::vector<long long>{5, 4, 10, 9}));
    EXPECT_EQ(texts(current.json.get("picker")),
              (std::vector<std::string>{"2014-03-01", "2014-03-03"}));

    // StoredPeriod fields are start, period length, cycle length, state, then the cycle end, the
    // expected period end and the expected cycle end, in that order.
    StoredPeriod stored{day(2014, 3, 1), 5, 28, 0, day(2014, 3, 29), day(2014, 3, 6),
                        day(2014, 3, 29)};
    EXPECT_EQ(cycles.periods(kToken), std::vector<StoredPeriod>{stored});
}

TEST_F(CycleServerTest, the_status_index_and_picker_follow_today_and_the_period_end)
{
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29", "0"));
    cycles.addUser("ended");
    uploadNew(uploadFields("ended", "2014-03-01", "2014-03-06", "2014-03-29", "20"));
    // For state 0, days 0–4 are period (21006), day 5 on is 21004, days 25–27 (cycle − 3 onward)
    // are 21008, and from the cycle end on the status is 21002 with index -1. Before the start,
    // the index is -1 and the picker end clamps to the start.
    struct Case {
        const char* token;
        const char* today;
        long long status;
        long long index;
        const char* pickerEnd;
    } cases[] = {
        {kToken.c_str(), "2014-02-27", 21006, -1, "2014-03-01"}, // before the start
        {kToken.c_str(), "2014-03-01", 21006, 0, "2014-03-01"},
        {kToken.c_str(), "2014-03-05", 21006, 4, "2014-03-05"}, // the period's last day
        {kToken.c_str(), "2014-03-06", 21004, 5, "2014-03-06"}, // its expected end, not given
        {kToken.c_str(), "2014-03-25", 21004, 24, "2014-03-25"},
        {kToken.c_str(), "2014-03-26", 21008, 25, "2014-03-26"}, // 3 days before the cycle end
        {kToken.c_str(), "2014-03-28", 21008, 27, "2014-03-28"}, // the cycle's last day
        {kToken.c_str(), "2014-03-29", 21002, -1, "2014-03-29"}, // the expected cycle end
        {kToken.c_str(), "2014-05-01", 21002, -1, "2014-05-01"},
        {"ended", "2014-03-05", 21006, 4, "2014-03-05"},
        {"ended", "2014-03-06", 21005, 5, "2014-03-06"}, // state 20: the end was given
        {"ended", "2014-03-08", 21005, 7, "2014-03-08"}, // the third day from it
        {"ended", "2014-03-09", 21006, 8, "2014-03-09"},
        {"ended", "2014-03-26", 21008, 25, "2014-03-26"},
        {"ended", "2014-03-29", 21002, -1, "2014-03-29"},
    };
    // Every case shows the same segments 5,4,10,9, so the clock depends only on the stored lengths
    // and not on today.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " on " + c.today);
        Answer answer = get(c.today, c.token);
        EXPECT_EQ(answer.status(), c.status) << answer.body;
        EXPECT_EQ(answer.json.get("current_index").integerValue(), c.index);
        EXPECT_EQ(texts(answer.json.get("picker")),
                  (std::vector<std::string>{"2014-03-01", c.pickerEnd}));
        EXPECT_EQ(integers(answer.json.get("cycle")), (std::vector<long long>{5, 4, 10, 9}));
    }
}

TEST_F(CycleServerTest, a_new_upload_appends_and_a_current_upload_replaces_the_latest)
{
    // With no period yet, a current upload stores the first one rather than losing it.
    EXPECT_EQ(
        uploadCurrent(uploadFields(kToken, "2014-02-01", "2014-02-06", "2014-03-01")).status(),
        21002);
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    // The current upload above had no latest period to replace, so it was stored as a new one, and
    // this new upload makes two.
    ASSERT_EQ(cycles.periods(kToken).size(), 2u);

    // The end is given a day late: the latest period changes, the earlier one stays.
    Answer replaced =
        uploadCurrent(with(uploadFields(kToken, "2014-03-01", "2014-03-07", "2014-03-29", "20"),
                           "test_date", "2014-03-08"));
    EXPECT_EQ(replaced.status(), 21005) << "the day after the given end: the end may be adjusted";
    ns::Value menstruation = replaced.json.get("menstruation");
    EXPECT_EQ(menstruation["period_length"].integerValue(), 6);
    EXPECT_EQ(menstruation["state"].integerValue(), 20);
    EXPECT_EQ(integers(replaced.json.get("cycle")), (std::vector<long long>{6, 3, 10, 9}));

    auto periods = cycles.periods(kToken);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].startDate, day(2014, 2, 1));
    EXPECT_EQ(periods[0].periodLength, 5);
    EXPECT_EQ(periods[1].startDate, day(2014, 3, 1));
    EXPECT_EQ(periods[1].periodLength, 6);
    EXPECT_EQ(periods[1].state, 20);
    // Reading back on the same day yields exactly the reply the upload gave.
    EXPECT_EQ(get("2014-03-08").body, replaced.body);

    // The latest is the one that starts last, whatever the order of the uploads.
    uploadNew(uploadFields(kToken, "2014-01-01", "2014-01-06", "2014-02-01"));
    // The January period is inserted in order. This current upload then replaces the latest by
    // start (1 March) rather than the last uploaded, leaving starts of 1 January, 1 February and 2
    // March.
    uploadCurrent(uploadFields(kToken, "2014-03-02", "2014-03-07", "2014-03-30"));
    periods = cycles.periods(kToken);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[0].startDate, day(2014, 1, 1));
    EXPECT_EQ(periods[1].startDate, day(2014, 2, 1));
    EXPECT_EQ(periods[2].startDate, day(2014, 3, 2));
}

TEST_F(CycleServerTest, a_next_start_closes_the_latest_cycle_and_opens_the_next_period)
{
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29", "20"));
    // The next period started on 1 April: the cycle had 31 days.
    Answer answer =
        uploadCurrent(with(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-04-01", "70"),
                           "test_date", "2014-04-02"));
    ns::Value menstruation = answer.json.get("menstruation");
    EXPECT_EQ(menstruation["start_date"].stringValue(), "2014-04-01");
    EXPECT_EQ(menstruation["period_length"].integerValue(), 5);
    EXPECT_EQ(menstruation["cycle_length"].integerValue(), 31);
    EXPECT_EQ(menstruation["state"].integerValue(), 0);
    EXPECT_EQ(answer.json.get("current_index").integerValue(), 1);

    const auto periods = cycles.periods(kToken);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0], (StoredPeriod{day(2014, 3, 1), 5, 31, 70, day(2014, 4, 1),
                                        day(2014, 3, 6), day(2014, 4, 1)}));
    // The opened period's ends follow from its lengths: 1 April + 5 = 6 April and 1 April + 31 = 2
    // May. Its state resets to 0.
    EXPECT_EQ(periods[1], (StoredPeriod{day(2014, 4, 1), 5, 31, 0, day(2014, 5, 2), day(2014, 4, 6),
                                        day(2014, 5, 2)}));
}

TEST_F(CycleServerTest, an_overdue_cycle_closes_on_its_start_and_periods_sent_again_replace)
{
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    // Closed with no length: the end dates are the start itself, only for state 100.
    EXPECT_EQ(
        uploadCurrent(uploadFields(kToken, "2014-03-01", "2014-03-01", "2014-03-01", "0")).status(),
        10001);
    // End dates equal to the start are refused with 10001 for state 0 but accepted for state 100,
    // which stores a cycle length of 0.
    Answer closed =
        uploadCurrent(uploadFields(kToken, "2014-03-01", "2014-03-01", "2014-03-01", "100"));
    EXPECT_EQ(closed.json.get("menstruation")["cycle_length"].integerValue(), 0);

    // The new cycle, then a restored one before it: the latest stays the newest.
    uploadNew(uploadFields(kToken, "2014-05-10", "2014-05-15", "2014-06-07"));
    // A restored period (state 90) that starts before the newest one is stored, but the reply
    // still describes the 10 May period as the latest.
    Answer restored =
        uploadNew(uploadFields(kToken, "2014-04-05", "2014-04-10", "2014-05-10", "90"));
    EXPECT_EQ(restored.json.get("menstruation")["start_date"].stringValue(), "2014-05-10");
    // The old cycle closed again, now with its real length: it replaces the one of that start.
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-04-05", "100"));
    const auto periods = cycles.periods(kToken);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[0], (StoredPeriod{day(2014, 3, 1), 5, 35, 100, day(2014, 4, 5),
                                        day(2014, 3, 6), day(2014, 4, 5)}));
    EXPECT_EQ(periods[1].startDate, day(2014, 4, 5));
    EXPECT_EQ(periods[1].state, 90);
    EXPECT_EQ(periods[2].startDate, day(2014, 5, 10));

    // A restored cycle whose length is not known ends on its start too.
    EXPECT_EQ(uploadNew(uploadFields(kToken, "2014-04-20", "2014-04-25", "2014-04-20", "90"))
                  .json.get("menstruation")["start_date"]
                  .stringValue(),
              "2014-05-10");
    EXPECT_EQ(cycles.periods(kToken).size(), 4u);
}

TEST_F(CycleServerTest, preferences_echo_what_the_uploads_sent)
{
    auto fields = uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29");
    Answer none = uploadNew(fields);
    // With no preference fields ever sent, the reply still carries preference as an empty object
    // rather than omitting it.
    EXPECT_TRUE(none.json.get("preference").isDictionary());
    EXPECT_TRUE(none.json.get("preference").asDictionary().empty());

    fields.emplace("target", "2");
    fields.emplace("regularity", "1");
    fields.emplace("pregnancy", "0");
    uploadCurrent(fields);
    EXPECT_EQ(get("2014-03-03").json.get("preference"),
              ns::Value(ns::Dictionary{{"target", 2}, {"regularity", 1}, {"pregnancy", 0}}));

    // An upload that leaves one out keeps what was sent before.
    fields = with(fields, "regularity", "2");
    fields.erase("target");
    // regularity changes and target is left out. The reply shows target kept at 2, so each field
    // is merged separately instead of the whole set being replaced.
    Answer changed = uploadCurrent(fields);
    EXPECT_EQ(changed.json.get("preference"),
              ns::Value(ns::Dictionary{{"target", 2}, {"regularity", 2}, {"pregnancy", 0}}));
    EXPECT_EQ(cycles.preference(kToken), (StoredPreference{2, 2, 0}));
}

TEST_F(CycleServerTest, a_field_that_does_not_read_is_refused_and_nothing_is_stored)
{
    const auto good = uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29");
    auto withoutStart = good;
    withoutStart.erase("start_date");
    auto withoutPeriodEnd = good;
    withoutPeriodEnd.erase("period_end_date");
    withoutPeriodEnd.erase("expect_period_end_date");
    struct Case {
        httplib::Params fields;
        const char* message;
    } cases[] = {
        {withoutStart, "start_date is missing"},
        {withoutPeriodEnd, "period_end_date is missing"},
        {with(good, "start_date", "2014-3-1"), "start_date is not a yyyy-MM-dd date"},
        {with(good, "cycle_end_date", "2014-02-30"), "cycle_end_date is not a yyyy-MM-dd date"},
        {with(good, "period_end_date", "2014-03-01"), "period_end_date is not after start_date"},
        {with(good, "expect_cycle_end_date", "2014-02-20"),
         "expect_cycle_end_date is not after start_date"},
        {with(good, "state", "ended"), "state is not an integer"},
        {with(good, "target", "1x"), "target is not an integer"},
        {with(good, "test_date", "tomorrow"), "test_date is not a yyyy-MM-dd date"},
    };
    // Every malformed field is refused on both upload paths with 10001, and the message names the
    // field and the rule it broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (auto path : {devserver::kUploadNewCyclePath, devserver::kUploadCurrentCyclePath}) {
            Answer answer = post(server, path, c.fields);
            EXPECT_EQ(answer.status(), 10001);
            EXPECT_EQ(answer.json.get("message").stringValue(), c.message);
        }
    }
    // Nothing is stored for any refused case, preferences included, so validation happens before
    // anything is written.
    EXPECT_TRUE(cycles.periods(kToken).empty());
    EXPECT_EQ(cycles.preference(kToken), StoredPreference{});
    // A test_date that is not a date is refused on the read path too.
    EXPECT_EQ(get("tomorrow").status(), 10001);
}

TEST_F(CycleServerTest, an_end_date_sent_once_serves_for_both)
{
    // Only cycle_end_date and expect_period_end_date remain. The lengths 5 and 28 and the expected
    // cycle end show each sent end date serving for its missing twin.
    auto fields = uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29");
    fields.erase("period_end_date");
    fields.erase("expect_cycle_end_date");
    Answer answer = uploadNew(with(fields, "test_date", "2014-03-02"));
    ns::Value menstruation = answer.json.get("menstruation");
    EXPECT_EQ(menstruation["period_length"].integerValue(), 5);
    EXPECT_EQ(menstruation["cycle_length"].integerValue(), 28);
    EXPECT_EQ(menstruation["expect_cycle_end_date"].stringValue(), "2014-03-29");
}

TEST_F(CycleServerTest, each_open_udid_keeps_one_device_id_and_its_last_position)
{
    const httplib::Params first{{"open_udid", "udid-1"},
                                {"device_type", "iPhone6,2"},
                                {"latitude", "+31.2304000"},
                                {"longitude", "+121.4737000"}};
    // Device ids start at 1001 and count up for each new open_udid.
    Answer answer = post(server, devserver::kGetDeviceIdPath, first);
    EXPECT_EQ(answer.body, R"({"status":0,"device_id":"1001"})");
    EXPECT_EQ(post(server, devserver::kGetDeviceIdPath, {{"open_udid", "udid-2"}}).body,
              R"({"status":0,"device_id":"1002"})");

    // Asking again with the same open_udid returns the same id and overwrites the stored position
    // with the latest values.
    Answer again = post(server, devserver::kGetDeviceIdPath,
                        with(with(first, "latitude", "not_enabled"), "longitude", "not_enabled"));
    EXPECT_EQ(again.json.get("device_id"), ns::Value("1001"));
    EXPECT_EQ(cycles.device("udid-1"),
              (devserver::StoredDevice{"1001", "iPhone6,2", "not_enabled", "not_enabled"}));
    // Fields the request left out are stored as empty optionals, and an unknown open_udid has no
    // device at all.
    EXPECT_EQ(cycles.device("udid-2"),
              (devserver::StoredDevice{"1002", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(cycles.device("udid-3"));

    Answer refused = post(server, devserver::kGetDeviceIdPath, {{"device_type", "iPhone6,2"}});
    EXPECT_EQ(refused.status(), 10001);
    EXPECT_EQ(refused.json.get("message"), ns::Value("open_udid is missing"));
}

TEST_F(CycleServerTest, the_clock_check_allows_a_day_either_way)
{
    // The server compares time_stamp with its own clock in milliseconds. Offsets of 23 and 25
    // hours leave room for the delay between reading now and the server's check.
    long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const long long hour = 3600 * 1000;
    struct Case {
        long long offset;
        long long status;
    } cases[] = {{0, 0}, {23 * hour, 0}, {-23 * hour, 0}, {25 * hour, 10004}, {-25 * hour, 10004}};
    for (const Case& c : cases) {
        Answer answer = post(server, devserver::kCheckTimePath,
                             {{"time_stamp", std::to_string(now + c.offset)}});
        EXPECT_EQ(answer.body, "{\"status\":" + std::to_string(c.status) + "}") << c.offset;
    }
    // A time_stamp that is not a number, and a missing one, are both refused with 10001.
    EXPECT_EQ(post(server, devserver::kCheckTimePath, {{"time_stamp", "soon"}}).status(), 10001);
    EXPECT_EQ(post(server, devserver::kCheckTimePath, {}).status(), 10001);
}

TEST_F(CycleServerTest, uploaded_preferences_come_back_in_the_cycle_reply)
{
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    const httplib::Params preference{
        {"token", kToken}, {"target", "1"}, {"pregnancy", "0"}, {"regularity", "2"}};
    EXPECT_EQ(post(server, devserver::kUploadPreferencePath, preference).body, R"({"status":0})");
    EXPECT_EQ(get("2014-03-03").json.get("preference"),
              ns::Value(ns::Dictionary{{"target", 1}, {"regularity", 2}, {"pregnancy", 0}}));

    // An unknown token is answered with status 1, and a target that is not an integer with 10001.
    // Neither changes the stored preference.
    EXPECT_EQ(
        post(server, devserver::kUploadPreferencePath, with(preference, "token", "nobody")).body,
        R"({"status":1})");
    EXPECT_EQ(
        post(server, devserver::kUploadPreferencePath, with(preference, "target", "one")).status(),
        10001);
    EXPECT_EQ(cycles.preference(kToken), (StoredPreference{1, 2, 0})) << "nothing else stored";
}

// "start/period/cycle/stat" of each row of a history list, newest first.
std::vector<std::string> historyRows(const Answer& answer)
{
    std::vector<std::string> rows;
    // A missing or non-array history_list gives no rows.
    const ns::Value history = answer.json.get("history_list");
    if (const ns::Array* list = history.ifArray()) {
        for (const ns::Value& row : *list)
            rows.push_back(row["start_date"].stringValue() + "/" +
                           std::to_string(row["period_length"].integerValue()) + "/" +
                           std::to_string(row["cycle_length"].integerValue()) + "/" +
                           std::to_string(row["stat"].integerValue()));
    }
    return rows;
}

TEST_F(CycleServerTest, the_history_is_edited_and_earlier_cycles_end_at_the_next_start)
{
    uploadNew(uploadFields(kToken, "2014-01-01", "2014-01-06", "2014-01-29", "20"));
    uploadNew(uploadFields(kToken, "2014-02-01", "2014-02-06", "2014-03-01", "20"));
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    // Every edit carries the demo token and test date 3 March, so the cycle replies all describe
    // the same day.
    auto edit = [&](std::string_view path, httplib::Params fields) {
        fields.emplace("token", kToken);
        fields.emplace("test_date", "2014-03-03");
        return post(server, path, fields);
    };
    Answer history = edit(devserver::kHistoryPath, {});
    EXPECT_EQ(history.status(), 0);
    // Before any edit, every row shows the lengths as uploaded, 5 and 28.
    EXPECT_EQ(
        historyRows(history),
        (std::vector<std::string>{"2014-03-01/5/28/0", "2014-02-01/5/28/20", "2014-01-01/5/28/20"}))
        << "newest first; the stored lengths until an edit";
    EXPECT_EQ(history.json.get("history_list")[0]["expect_cycle_end_date"].stringValue(),
              "2014-03-29");

    // Moving 1 February to 3 February with an end on 10 February gives period 7 and cycle 26 (3
    // February to 1 March). The January cycle now ends at the moved start: 1 January to 3 February
    // is 33 days.
    Answer moved = edit(devserver::kModifyPeriodPath, {{"old_start_date", "2014-02-01"},
                                                       {"new_start_date", "2014-02-03"},
                                                       {"new_period_end_date", "2014-02-10"}});
    EXPECT_EQ(moved.status(), 21006) << "the cycle reply of the latest period";
    EXPECT_EQ(moved.json.get("menstruation")["start_date"].stringValue(), "2014-03-01");
    EXPECT_EQ(historyRows(moved),
              (std::vector<std::string>{"2014-03-01/5/28/0", "2014-02-03/7/26/20",
                                        "2014-01-01/5/33/20"}));

    // The inserted 1 December period ends on 5 December (length 4), and its cycle runs to the next
    // start, 1 January, for 31 days.
    Answer inserted = edit(devserver::kInsertPeriodPath, {{"new_start_date", "2013-12-01"},
                                                          {"new_period_end_date", "2013-12-05"}});
    EXPECT_EQ(historyRows(inserted).back(), "2013-12-01/4/31/20");
    // Deleting 1 January stretches December's cycle to the next start, 3 February: 31 + 33 = 64
    // days.
    Answer deleted = edit(devserver::kDeletePeriodPath, {{"start_date", "2014-01-01"}});
    EXPECT_EQ(historyRows(deleted),
              (std::vector<std::string>{"2014-03-01/5/28/0", "2014-02-03/7/26/20",
                                        "2013-12-01/4/64/20"}));

    // A new latest period keeps its predecessor's cycle; the length goes to the latest only.
    edit(devserver::kInsertPeriodPath,
         {{"new_start_date", "2014-03-29"}, {"new_period_end_date", "2014-04-02"}});
    // The cycle length edit applies to that latest period. Its reply is a cycle reply, not a
    // history, so history_list is absent.
    Answer length = edit(devserver::kModifyCycleLengthPath,
                         {{"start_date", "2014-03-29"}, {"cycle_length", "30"}});
    EXPECT_EQ(length.json.get("menstruation")["cycle_length"].integerValue(), 30);
    EXPECT_FALSE(length.json.contains("history_list"));
    EXPECT_EQ(historyRows(edit(devserver::kHistoryPath, {})).front(), "2014-03-29/4/30/20");
    // Four periods remain: 1 December, 3 February, 1 March and 29 March.
    EXPECT_EQ(cycles.periods(kToken).size(), 4u);
}

TEST_F(CycleServerTest, an_edit_that_cannot_be_done_is_refused_and_changes_nothing)
{
    uploadNew(uploadFields(kToken, "2014-02-01", "2014-02-06", "2014-03-01", "20"));
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    const auto before = cycles.periods(kToken);
    struct Case {
        std::string_view path;
        httplib::Params fields;
        const char* message;
    } cases[] = {
        {devserver::kModifyPeriodPath,
         {{"old_start_date", "2014-02-02"},
          {"new_start_date", "2014-02-03"},
          {"new_period_end_date", "2014-02-08"}},
         "old_start_date names no period"},
        {devserver::kModifyPeriodPath,
         {{"old_start_date", "2014-02-01"},
          {"new_start_date", "2014-02-03"},
          {"new_period_end_date", "2014-02-03"}},
         "new_period_end_date is not after new_start_date"},
        {devserver::kModifyPeriodPath,
         {{"old_start_date", "2014-02-01"},
          {"new_start_date", "2014-03-01"},
          {"new_period_end_date", "2014-03-04"}},
         "new_start_date is another period's start"},
        {devserver::kInsertPeriodPath,
         {{"new_start_date", "2014-02-01"}, {"new_period_end_date", "2014-02-04"}},
         "new_start_date is another period's start"},
        {devserver::kInsertPeriodPath,
         {{"new_start_date", "2014-01-01"}},
         "new_period_end_date is missing"},
        {devserver::kDeletePeriodPath,
         {{"start_date", "2014-03-01"}},
         "the latest period cannot be deleted"},
        {devserver::kDeletePeriodPath,
         {{"start_date", "2014-01-01"}},
         "start_date names no period"},
        {devserver::kModifyCycleLengthPath,
         {{"start_date", "2014-03-01"}, {"cycle_length", "61"}},
         "cycle_length is not between 15 and 60"},
        {devserver::kModifyCycleLengthPath,
         {{"start_date", "2014-03-01"}, {"cycle_length", "14"}},
         "cycle_length is not between 15 and 60"},
        {devserver::kModifyCycleLengthPath,
         {{"start_date", "2014-02-01"}, {"cycle_length", "30"}},
         "start_date is not the latest period's start"},
    };
    // Each Case is copied so the token can be added without changing the table.
    for (Case c : cases) {
        SCOPED_TRACE(c.message);
        c.fields.emplace("token", kToken);
        Answer answer = post(server, c.path, c.fields);
        EXPECT_EQ(answer.status(), 10001);
        EXPECT_EQ(answer.json.get("message").stringValue(), c.message);
    }
    // After all ten refusals the stored periods equal the snapshot, so a refused edit writes
    // nothing.
    EXPECT_EQ(cycles.periods(kToken), before);
    EXPECT_EQ(post(server, devserver::kHistoryPath, {{"token", "nobody"}}).body, "{\"status\":1}");
}

TEST_F(CycleServerTest, daily_records_are_kept_as_sent_and_read_back_by_month_day_and_key)
{
    uploadNew(uploadFields(kToken, "2014-02-20", "2014-02-25", "2014-03-20"));
    auto call = [&](std::string_view path, httplib::Params fields) {
        fields.emplace("token", kToken);
        return post(server, path, fields);
    };
    // A daily record answers a bare {"status":0}.
    EXPECT_EQ(
        call(devserver::kUploadSymptomPath, {{"record_date", "2014-03-02"}, {"has_sex", "2"}}).body,
        "{\"status\":0}");
    call(devserver::kUploadSymptomPath, {{"record_date", "2014-03-03"},
                                         {"has_sex", "5"},
                                         {"temperature", "36.5"},
                                         {"cervical_mucus", "3"}});
    // record_date and symptom_value are paired by position. The April date lies outside the month
    // read below but is still stored.
    call(devserver::kUploadOneSymptomPath, {{"symptom", "acne"},
                                            {"record_date", "2014-03-05,2014-03-01,2014-04-01"},
                                            {"symptom_value", "1,0,1"}});

    Answer month = call(devserver::kIntimacyMonthPath, {{"year", "2014"}, {"month", "3"}});
    const ns::Value data = month.json.get("symptom_data");
    const ns::Array& days = data.asArray();
    // The month list has one entry per day of March, 31 in all, each holding the date and that
    // day's has_sex value or null.
    ASSERT_EQ(days.size(), 31u);
    EXPECT_EQ(days[0], ns::Value(ns::Array{"2014-03-01", ns::null}));
    EXPECT_EQ(days[1], ns::Value(ns::Array{"2014-03-02", 2}));
    EXPECT_EQ(days[2], ns::Value(ns::Array{"2014-03-03", 5})) << "the entry's bit set, as sent";

    Answer acne = call(devserver::kOneSymptomMonthPath,
                       {{"year", "2014"}, {"month", "3"}, {"symptom", "acne"}});
    // Pairs are flattened as date, value and ordered by date: 1 March comes first although it was
    // sent second, and April is left out.
    EXPECT_EQ(acne.json.get("symptom_date"),
              ns::Value(ns::Array{"2014-03-01", 0, "2014-03-05", 1}));
    // The reply first lists the periods that meet the month. The 20 February period's 28-day cycle
    // runs into March.
    EXPECT_EQ(acne.body.substr(0, acne.body.find(",\"symptom_date\"")),
              "{\"status\":0,\"menstruations\":[{\"start_date\":\"2014-02-20\","
              "\"period_length\":5,\"cycle_length\":28}]");
    Answer may = call(devserver::kSymptomStatusMonthPath, {{"year", "2014"}, {"month", "5"}});
    EXPECT_EQ(may.body, "{\"status\":0,\"menstruations\":[]}") << "no period meets May";

    Answer third =
        call(devserver::kSymptomsByDatePath, {{"year", "2014"}, {"month", "3"}, {"date", "3"}});
    // The third's record comes back with temperature as a number and the other fields as sent.
    EXPECT_EQ(third.body, "{\"status\":0,\"symptom\":{\"temperature\":36.5,\"cervical_mucus\":3,"
                          "\"has_sex\":5}}");
    // A day without a record still answers has_sex and cervical_mucus as 0.
    EXPECT_EQ(
        call(devserver::kSymptomsByDatePath, {{"year", "2014"}, {"month", "3"}, {"date", "4"}})
            .body,
        "{\"status\":0,\"symptom\":{\"cervical_mucus\":0,\"has_sex\":0}}");

    // Refused inputs: list lengths that differ, a malformed date inside a list, 30 February, month
    // 13, and 29 February in 2014, which is not a leap year.
    struct Refused {
        std::string_view path;
        httplib::Params fields;
    } refused[] = {
        {devserver::kUploadOneSymptomPath,
         {{"symptom", "acne"}, {"record_date", "2014-03-06,2014-03-07"}, {"symptom_value", "1"}}},
        {devserver::kUploadOneSymptomPath,
         {{"symptom", "acne"}, {"record_date", "2014-03-06,2014-3-7"}, {"symptom_value", "1,1"}}},
        {devserver::kUploadSymptomPath, {{"record_date", "2014-02-30"}, {"has_sex", "1"}}},
        {devserver::kIntimacyMonthPath, {{"year", "2014"}, {"month", "13"}}},
        {devserver::kSymptomsByDatePath, {{"year", "2014"}, {"month", "2"}, {"date", "29"}}},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(call(r.path, r.fields).status(), 10001) << r.path;
    // The first refused list included 6 March, and no record exists for that day.
    EXPECT_FALSE(cycles.record(kToken, day(2014, 3, 6), "acne")) << "a refused list stores nothing";
    EXPECT_EQ(cycles.record(kToken, day(2014, 4, 1), "acne"), "1");
}

TEST(CycleServerClock, segments_follow_the_apps_day_type_rule)
{
    // period, safe, ovulation window, safe: the window runs from cycle − 19 (the period's end
    // in cycles under 19 days) up to cycle − 9, and period days win over it.
    struct Case {
        int period;
        int cycle;
        std::vector<int> segments;
    } cases[] = {
        {5, 28, {5, 4, 10, 9}}, {7, 35, {7, 9, 10, 9}}, {5, 19, {5, 0, 5, 9}},
        {5, 18, {5, 0, 4, 9}},  {5, 14, {5, 0, 0, 9}},  {4, 9, {4, 0, 0, 5}},
        {6, 22, {6, 0, 7, 9}},  {8, 5, {8, 0, 0, 0}},   {5, 0, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + "/" + std::to_string(c.cycle));
        EXPECT_EQ(CycleServer::clockSegments(c.period, c.cycle), c.segments);
    }
}

TEST(CycleServerClock, without_a_test_date_today_is_the_servers)
{
    Server server;
    // The clock function is called from the server's request threads while the test writes today,
    // hence the atomic.
    std::atomic<int> today{0};
    CycleServer cycles(
        server, ":memory:", [&today] { return day(2014, 3, 1) + std::chrono::days(today.load()); });
    auto fields = uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29");
    EXPECT_EQ(post(server, devserver::kUploadNewCyclePath, fields)
                  .json.get("current_index")
                  .integerValue(),
              0);
    // 30 days after 1 March is 31 March, past the 29 March cycle end, so the status is 21002.
    today = 30;
    EXPECT_EQ(post(server, devserver::kGetCurrentCyclePath, {{"token", kToken}}).status(), 21002);
}

TEST(CycleServerDatabase, periods_and_users_outlive_the_server_in_a_database_file)
{
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed in. Its
    // result is null on failure.
    std::string directory = (std::filesystem::temp_directory_path() / "quorvane-cycles-XXXXXX");
    ASSERT_TRUE(::mkdtemp(directory.data()));
    const std::string path = directory + "/cycles.sqlite";
    {
        Server server;
        CycleServer cycles(server, path);
        cycles.addUser("kept");
        post(server, devserver::kUploadNewCyclePath,
             with(uploadFields("kept", "2014-03-01", "2014-03-06", "2014-03-29"), "target", "1"));
    }
    {
        Server server;
        CycleServer cycles(server, path);
        Answer answer = post(server, devserver::kGetCurrentCyclePath,
                             {{"token", "kept"}, {"test_date", "2014-03-02"}});
        EXPECT_EQ(answer.status(), 21006);
        // The target sent in the first session comes back, so preferences persist as well as
        // periods.
        EXPECT_EQ(answer.json.get("preference"), ns::Value(ns::Dictionary{{"target", 1}}));
        EXPECT_EQ(cycles.periods("kept").size(), 1u);
    }
    std::filesystem::remove_all(directory);

    Server server;
    // Opening a database in a folder that does not exist throws std::runtime_error, and its
    // message names the path.
    try {
        CycleServer cycles(server, directory + "/missing/cycles.sqlite");
        ADD_FAILURE() << "a database in a missing folder opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(directory + "/missing/cycles.sqlite"),
                  std::string::npos)
            << error.what();
    }
}

TEST(CycleServerThreads, concurrent_uploads_are_all_stored)
{
    Server server;
    CycleServer cycles(server, ":memory:");
    constexpr int kThreads = 4;
    constexpr int kUploadsEach = 10;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server.port());
            for (int i = 0; i < kUploadsEach; ++i) {
                char start[16];
                // Each upload uses a distinct year, 2000 to 2039, so no upload replaces another
                // and all 40 periods must remain.
                std::snprintf(start, sizeof start, "20%02d-03-01", t * kUploadsEach + i);
                char periodEnd[16];
                std::snprintf(periodEnd, sizeof periodEnd, "20%02d-03-06", t * kUploadsEach + i);
                char cycleEnd[16];
                std::snprintf(cycleEnd, sizeof cycleEnd, "20%02d-03-29", t * kUploadsEach + i);
                auto result = client.Post(std::string(devserver::kUploadNewCyclePath),
                                          uploadFields(kToken, start, periodEnd, cycleEnd));
                // The text "status":2100 matches any 2100x cycle status, so any accepted upload
                // counts whatever day it describes.
                if (result && result->body.find("\"status\":2100") != std::string::npos)
                    ++answered;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), kThreads * kUploadsEach);
    auto periods = cycles.periods(kToken);
    ASSERT_EQ(periods.size(), static_cast<size_t>(kThreads * kUploadsEach));
    // The periods come back ordered by start, from 2000 to 2039.
    EXPECT_EQ(periods.front().startDate, day(2000, 3, 1));
    EXPECT_EQ(periods.back().startDate, day(2039, 3, 1));
}

TEST(CycleServerThreads, a_device_asking_from_several_connections_at_once_gets_one_id)
{
    Server server;
    CycleServer cycles(server, ":memory:");
    constexpr int kThreads = 4;
    std::vector<std::string> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server.port());
            auto result = client.Post(std::string(devserver::kGetDeviceIdPath),
                                      httplib::Params{{"open_udid", "shared-udid"}});
            ids[t] = result ? result->body : "no answer";
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every concurrent request for the same open_udid must receive 1001, so only one id was handed
    // out.
    for (const std::string& id : ids)
        EXPECT_EQ(id, R"({"status":0,"device_id":"1001"})");
}

TEST(CycleServerLifetime, requests_after_the_cycle_server_is_gone_are_refused)
{
    Server server;
    // The Server keeps running after the CycleServer is reset. Its cycle routes must answer 503
    // rather than reach the destroyed object.
    std::optional<CycleServer> cycles(std::in_place, server, ":memory:");
    cycles.reset();
    httplib::Client client("127.0.0.1", server.port());
    auto result = client.Post(std::string(devserver::kGetCurrentCyclePath),
                              httplib::Params{{"token", kToken}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
}

TEST_F(CycleServerTest, the_charts_read_a_periods_records_and_every_length_oldest_first)
{
    uploadNew(uploadFields(kToken, "2014-01-01", "2014-01-06", "2014-01-29", "20"));
    uploadNew(uploadFields(kToken, "2014-02-01", "2014-02-05", "2014-03-01", "20"));
    uploadNew(uploadFields(kToken, "2014-03-01", "2014-03-06", "2014-03-29"));
    auto call = [&](std::string_view path, httplib::Params fields) {
        fields.emplace("token", kToken);
        return post(server, path, fields);
    };
    call(devserver::kUploadSymptomPath,
         {{"record_date", "2014-02-03"}, {"has_sex", "3"}, {"temperature", "36.5"}});
    call(devserver::kUploadOneSymptomPath, {{"symptom", "diarrhoea"},
                                            {"record_date", "2014-02-03,2014-02-10"},
                                            {"symptom_value", "1,1"}});

    struct Case {
        const char* date;
        const char* type;
        int status;
        const char* start;
    } cases[] = {
        {"2014-02-01", "cur", 0, "2014-02-01"}, {"2014-02-20", "cur", 0, "2014-02-01"},
        {"2014-02-01", "pre", 0, "2014-01-01"}, {"2014-02-01", "post", 0, "2014-03-01"},
        {"2014-01-01", "pre", 10003, nullptr},  {"2014-03-01", "post", 10003, nullptr},
        {"2013-12-01", "cur", 10003, nullptr},  {"2014-02-01", "next", 10001, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.type);
        const std::string date = c.date;
        // The date is sent as separate year, month and day fields without leading zeros, which is
        // why stoi strips them.
        Answer answer = call(devserver::kSymptomsByPeriodPath,
                             {{"year", date.substr(0, 4)},
                              {"month", std::to_string(std::stoi(date.substr(5, 2)))},
                              {"date", std::to_string(std::stoi(date.substr(8, 2)))},
                              {"type", c.type}});
        EXPECT_EQ(answer.status(), c.status) << answer.body;
        if (c.start) {
            EXPECT_EQ(answer.json.get("menstruations")[0]["start_date"].stringValue(), c.start);
        }
    }
    Answer february = call(devserver::kSymptomsByPeriodPath,
                           {{"year", "2014"}, {"month", "2"}, {"date", "1"}, {"type", "cur"}});
    const ns::Value symptoms = february.json.get("symptoms");
    // One row per recorded day of the period: the date followed by 30 columns. The checks fix
    // temperature at column 1, intimacy at 2 and diarrhoea at 13, with unrecorded columns null.
    const ns::Array& rows = symptoms.asArray();
    ASSERT_EQ(rows.size(), 2u) << "a row a recorded day";
    ASSERT_EQ(rows[0].asArray().size(), 31u) << "the day, then 30 columns";
    EXPECT_EQ(rows[0][0].stringValue(), "2014-02-03");
    EXPECT_EQ(rows[0][1].doubleValue(), 36.5) << "temperature in column 1";
    EXPECT_EQ(rows[0][2].integerValue(), 3) << "intimacy in column 2";
    EXPECT_EQ(rows[0][13].integerValue(), 1) << "diarrhoea in column 13";
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[1][0].stringValue(), "2014-02-10");

    // Cycle lengths are listed oldest first as uploaded.
    EXPECT_EQ(call(devserver::kHistoryCycleLengthPath, {}).body,
              "{\"status\":0,\"date_and_length\":[[\"2014-01-01\",28],[\"2014-02-01\",28],"
              "[\"2014-03-01\",28]]}");
    // The February period ends on 5 February, so its length is 4.
    EXPECT_EQ(call(devserver::kHistoryPeriodLengthPath, {}).body,
              "{\"status\":0,\"date_and_length\":[[\"2014-01-01\",5],[\"2014-02-01\",4],"
              "[\"2014-03-01\",5]]}");
}
