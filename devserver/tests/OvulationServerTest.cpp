#include <gtest/gtest.h>

#include <string>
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
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        return result->body;
    }
    long long status(const std::string& body)
    {
        ns::Value parsed = JsonParser().objectWithString(body);
        return parsed.isDictionary() ? parsed.asDictionary().get("status").integerValue() : -1;
    }

    Server server;
    CycleServer cycles{server, ":memory:"};
    OvulationServer ovulation{server, cycles, ":memory:"};
};

httplib::Params fields(std::string type, std::string date, std::string brands = "",
                       std::string token = std::string(devserver::kDemoToken))
{
    return {{"token", token}, {"type", type}, {"brands", brands}, {"record_date", date}};
}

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
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07")), "{\"status\":0}") << "nothing yet";
    EXPECT_EQ(post(save, withValue(fields("tem", "2015-03-07"), "36.55")), "{\"status\":0}");
    EXPECT_EQ(post(save, withValue(fields("hormone", "2015-03-07", "好孕\"A\""), "I1")),
              "{\"status\":0}");
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07")), "{\"status\":0,\"value\":\"36.55\"}");
    EXPECT_EQ(post(fetch, fields("hormone", "2015-03-07")),
              "{\"brands\":\"好孕\\\"A\\\"\",\"status\":0,\"value\":\"I1\"}")
        << "a strip's brand comes with it";
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-08")), "{\"status\":0}") << "another day";
    EXPECT_EQ(post(fetch, fields("neck", "2015-03-07")), "{\"status\":0}") << "another type";

    cycles.addUser("other");
    EXPECT_EQ(post(fetch, fields("tem", "2015-03-07", "", "other")), "{\"status\":0}")
        << "another user";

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
    httplib::Params noToken = fields("tem", "2015-03-07");
    noToken.erase("token");
    const Case cases[] = {
        {"unknown token", fields("tem", "2015-03-07", "", "nobody"), 1},
        {"no token", noToken, 1},
        {"unknown type", fields("temperature", "2015-03-07"), 10001},
        {"no date", fields("tem", ""), 10001},
        {"not a day", fields("tem", "2015-02-30"), 10001},
        {"short date", fields("tem", "2015-3-7"), 10001},
    };
    for (const Case& c : cases) {
        for (std::string_view path :
             {devserver::kOvulationFetchPath, devserver::kOvulationSavePath}) {
            EXPECT_EQ(status(post(path, withValue(c.fields, "36.55"))), c.status)
                << c.what << " on " << path;
        }
    }
    EXPECT_EQ(status(post(devserver::kOvulationSavePath, fields("tem", "2015-03-07"))), 10001)
        << "a save without a value";
    EXPECT_TRUE(ovulation.records(devserver::kDemoToken).empty());
}
