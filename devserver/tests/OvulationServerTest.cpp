/*
 * Tests OvulationServer's fetch, save and chart endpoints through form POSTs to a local Server.
 * The fixture builds a Server, then a CycleServer and an OvulationServer on in-memory databases,
 * both registered on that Server. OvulationServer is given the CycleServer, which supplies the
 * known tokens (addUser) and period starts (addPeriod) the tests rely on. post returns the raw
 * JSON text, so tests compare exact bytes, including escaping and key order, while status parses
 * out only the "status" field. Records are kept per token, type and day, and the chart returns
 * those that fall in one cycle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "devserver/CycleServer.h"
#include "devserver/OvulationServer.h"
#include "devserver/Server.h"

using devserver::CycleServer;
using devserver::OvulationRecord;
using devserver::OvulationServer;
using devserver::Server;

namespace {

// Builds a calendar day for the tests' periods. The date parts are not checked here.
constexpr std::chrono::sys_days day(int year, unsigned month, unsigned dayOfMonth)
{
    return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) /
                                 std::chrono::day(dayOfMonth));
}

class OvulationServerTest : public ::testing::Test {
protected:
    // What the server answered, as its JSON text with the keys in the order sent.
    std::string post(std::string_view path, const httplib::Params& fields)
    {
        httplib::Client client("127.0.0.1", server.port());
        auto result = client.Post(std::string(path), fields);
        if (!result) {
            ADD_FAILURE() << "no answer from " << path;
            return {};
        }
        EXPECT_EQ(result->status, 200) << result->body;
        // The Content-Type must be exactly "application/json", with no charset parameter.
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        // On a failed connection post returns an empty string, which status() turns into -1.
        return result->body;
    }
    long long status(const std::string& body)
    {
        ns::Value parsed = JsonParser().objectWithString(body);
        // -1 stands for a body that is not a JSON object, so it never equals a status the server
        // sends (0, 1, 10001 or 10002 here).
        return parsed.isDictionary() ? parsed.asDictionary().get("status").integerValue() : -1;
    }

    Server server;
    CycleServer cycles{server, ":memory:"};
    // Declaration order builds server first, then cycles, so both exist before ovulation registers
    // and takes cycles.
    OvulationServer ovulation{server, cycles, ":memory:"};
};

// Defaults to kDemoToken, which the saves below are accepted under. brands is always sent, empty
// unless given.
httplib::Params fields(std::string type, std::string date, std::string brands = "",
                       std::string token = std::string(devserver::kDemoToken))
{
    return {{"token", token}, {"type", type}, {"brands", brands}, {"record_date", date}};
}

// Year, month and day go as separate strings, zero-padded as the server expects them.
httplib::Params chartFields(std::string year, std::string month, std::string date, std::string type)
{
    return {{"token", std::string(devserver::kDemoToken)},
            {"year", year},
            {"month", month},
            {"date", date},
            {"type", type}};
}

// Takes the params by value and returns a copy with a "value" field added.
httplib::Params withValue(httplib::Params params, std::string value)
{
    params.emplace("value", std::move(value));
    return params;
}

} // namespace

TEST_F(OvulationServerTest, a_save_comes_back_from_the_fetch_of_that_user_type_and_day)
{
    const std::string fetch(devserver::kOvulationFetchPath);
    const std::string save(devserver::kOvulationSavePath);
    // Before any save, fetch answers only the status, with no "value" key.
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07")), "{\"status\":0}") << "nothing yet";
    EXPECT_EQ(post(save, withValue(fields("tem", "2015-03-07"), "36.55")), "{\"status\":0}");
    // The brand string contains double quotes, which the fetch must send back JSON-escaped.
    EXPECT_EQ(post(save, withValue(fields("hormone", "2015-03-07", "好孕\"A\""), "I1")),
              "{\"status\":0}");
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07")), "{\"status\":0,\"value\":\"36.55\"}");
    EXPECT_EQ(post(fetch, fields("hormone", "2015-03-07")),
              "{\"brands\":\"好孕\\\"A\\\"\",\"status\":0,\"value\":\"I1\"}")
        << "a strip's brand comes with it";
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-08")), "{\"status\":0}") << "another day";
    EXPECT_EQ(post(fetch, fields("neck", "2015-03-07")), "{\"status\":0}") << "another type";

    // addUser makes "other" a known token, so the fetch is answered with no record rather than
    // refused with status 1.
    cycles.addUser("other");
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07", "", "other")), "{\"status\":0}")
        << "another user";

    // Values are stored as text verbatim: "37.00000000" is not normalized to a number.
    EXPECT_EQ(post(save, withValue(fields("tem", "2015-03-07"), "37.00000000")), "{\"status\":0}");
    EXPECT_EQ(ovulation.records(devserver::kDemoToken),
              (std::vector<OvulationRecord>{{"hormone", "2015-03-07", "I1", "好孕\"A\""},
                                            {"tem", "2015-03-07", "37.00000000", ""}}))
        << "a second save replaces the day's value";
}

TEST_F(OvulationServerTest, refuses_unknown_users_and_fields_that_do_not_read)
{
    struct Case {
        const char* what;
        httplib::Params fields;
        long long status;
    };
    // Built from the default fields with the token removed, so only its absence differs from a
    // good request.
    httplib::Params noToken = fields("tem", "2015-03-07");
    noToken.erase("token");
    // Status 1 refuses the token; 10001 refuses a field. "2015-02-30" is no real day, and
    // "2015-3-7" lacks zero padding.
    const Case cases[] = {
        {"unknown token", fields("tem", "2015-03-07", "", "nobody"), 1},
        {"no token", noToken, 1},
        {"unknown type", fields("temperature", "2015-03-07"), 10001},
        {"no date", fields("tem", ""), 10001},
        {"not a day", fields("tem", "2015-02-30"), 10001},
        {"short date", fields("tem", "2015-3-7"), 10001},
    };
    // Every case is tried on both fetch and save. A value is added so that save fails only for the
    // case's own reason.
    for (const Case& c : cases) {
        for (std::string_view path :
             {devserver::kOvulationFetchPath, devserver::kOvulationSavePath}) {
            EXPECT_EQ(status(post(path, withValue(c.fields, "36.55"))), c.status)
                << c.what << " on " << path;
        }
    }
    EXPECT_EQ(status(post(devserver::kOvulationSavePath, fields("tem", "2015-03-07"))), 10001)
        << "a save without a value";
    // None of the refused saves left a record behind.
    EXPECT_TRUE(ovulation.records(devserver::kDemoToken).empty());
}

TEST_F(OvulationServerTest, the_chart_answers_a_cycle_and_its_records_and_steps_to_its_neighbours)
{
    // Two cycles: the first with period length 5 and cycle length 28, the second starting on the
    // first's 29th day.
    cycles.addPeriod(devserver::kDemoToken, day(2015, 3, 1), 5, 28);
    cycles.addPeriod(devserver::kDemoToken, day(2015, 3, 29), 5, 30);
    // Records are stored directly with store, bypassing HTTP. The tem record before the first
    // period belongs to neither cycle.
    for (auto [type, day, value] :
         {std::tuple{"tem", "2015-03-02", "36.55"}, std::tuple{"neck", "2015-03-02", "Dry"},
          std::tuple{"saliva", "2015-03-05", "leaf"}, std::tuple{"hormone", "2015-03-28", "P1"},
          std::tuple{"tem", "2015-03-29", "36.20"}, std::tuple{"tem", "2015-02-28", "36.10"}})
        ovulation.store(devserver::kDemoToken, {type, day, value, ""});

    const std::string path(devserver::kOvulationChartPath);
    // Each symptoms row is a day followed by six columns. Here tem is the first column, neck the
    // second, hormone the third and saliva the sixth; columns with no record are null. Rows are in
    // day order and include only days inside the cycle: the record before the first period and the
    // one on the second period's start are left out.
    const std::string march = "{\"menstruation\":{\"cycle_length\":28,\"period_length\":5,"
                              "\"start_date\":\"2015-03-01\"},\"status\":0,\"symptoms\":"
                              "[[\"2015-03-02\",\"36.55\",\"Dry\",null,null,null],"
                              "[\"2015-03-05\",null,null,null,null,\"leaf\"],"
                              "[\"2015-03-28\",null,null,\"P1\",null,null]]}";
    // "cur" finds the cycle containing the date, whether it is the start day or a later day. "pre"
    // from the second period's start steps back to the first cycle.
    EXPECT_EQ(post(path, chartFields("2015", "03", "01", "cur")), march) << "starting on the day";
    EXPECT_EQ(post(path, chartFields("2015", "03", "15", "cur")), march) << "the latest before";
    EXPECT_EQ(post(path, chartFields("2015", "03", "29", "pre")), march);
    // "post" from the first cycle steps to the second, whose rows include the temperature on its
    // own start day.
    const std::string april = post(path, chartFields("2015", "03", "01", "post"));
    EXPECT_NE(april.find("\"start_date\":\"2015-03-29\""), std::string::npos) << april;
    EXPECT_NE(april.find("[[\"2015-03-29\",\"36.20\",null,null,null,null]]"), std::string::npos)
        << april;

    struct Case {
        httplib::Params fields;
        long long status;
    };
    // 10002 means there is no cycle that way: "pre" from the first, "post" from the last, and
    // "cur" before any period. 10001 means an unreadable field: a day that does not exist, or an
    // unknown type.
    const Case refusals[] = {
        {chartFields("2015", "03", "01", "pre"), 10002},
        {chartFields("2015", "03", "29", "post"), 10002},
        {chartFields("2015", "02", "28", "cur"), 10002},
        {chartFields("2015", "02", "30", "cur"), 10001},
        {chartFields("2015", "03", "01", "next"), 10001},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(status(post(path, c.fields)), c.status)
            << c.fields.find("type")->second << " " << c.fields.find("date")->second;
}
