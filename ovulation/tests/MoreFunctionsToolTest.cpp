/*
 * Tests MoreFunctionsTool and OvulationRecordRequest against a local devserver. PointedServer
 * supplies the server, whose reply each test sets per path, and pointAt sends requests to another
 * URL. Requests go out through postMessageDic or the record helpers. Each request's result
 * dictionary reaches a Results handler, and waitForAnswer makes every test wait for exactly one
 * answer. Other tests check the text helpers for temperatures, dates, times and reminder defaults.
 * The last test points the main bundle at temporary folders to control the list that request paths
 * come from.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/BrimolaToken.h"
#include "core/Utility.h"
#include "devserver/Server.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/TimeZone.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulationRecordRequest.h"
#include "support/ServerTesting.h"
#include "testmain/Testing.h"

using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// These are the paths the devserver answers on. They match the default bundle paths read by the
// last test, and post sends to kFetchPath unless it is given another path.
constexpr const char* kFetchPath = "/ovulation/get_record/";
constexpr const char* kSavePath = "/ovulation/update_record/";

// Loads the stored token, replaces its value and saves it back, so passing nullopt logs out. The
// record tests call this before each group of requests because the fields sent depend on it.
void storeToken(std::optional<std::string> token)
{
    auto stored = BrimolaToken::getFromSystem();
    stored.setValue(std::move(token));
    stored.saveToSystem();
}

// Every result a request's handler was given.
struct Results {
    // Holds one entry per handler call, in call order, so a handler that fires twice shows as two
    // entries.
    std::vector<ns::Dictionary> calls;

    // The lambda holds this, so a Results must stay in place until its request has answered. post
    // and the tests wait before a Results is returned or left.
    MoreFunctionsTool::Handler handler()
    {
        return [this](const ns::Dictionary& result) { calls.push_back(result); };
    }
    std::optional<ns::Error> error() const
    {
        // The last result decides. errorOf reads its error, and an empty calls list gives nullopt
        // because nothing has answered yet.
        return calls.empty() ? std::nullopt : OvulationRecordRequest::errorOf(calls.back());
    }
};

// Waits for the handler; then lets the loop run on, so that a second call would show.
void waitForAnswer(Results& results)
{
    runMainLoopUntil([&] { return !results.calls.empty(); });
    ns::testing::drainMainLoop();
    EXPECT_EQ(results.calls.size(), 1u) << "the handler runs exactly once";
}

// Sends the fields through postMessageDic and returns only after the handler has run once. A
// nullopt path means there is nowhere to send, which the tool reports with kNotSentDomain.
Results post(const ns::Dictionary& fields, std::optional<std::string> path = kFetchPath)
{
    Results results;
    MoreFunctionsTool::postMessageDic(fields, std::move(path), results.handler());
    waitForAnswer(results);
    return results;
}

// Any non-empty form will do, because these tests look at how replies are handled, not at what is
// sent.
ns::Dictionary someFields()
{
    ns::Dictionary fields;
    fields.set("type", "tem");
    return fields;
}

// Makes an empty folder the main bundle and writes a "MoreFunctionsUrl" list into it when given.
void useBundleWithUrlList(std::optional<ns::Dictionary> list)
{
    // Each call gets a new folder name (Bundle1, Bundle2, ...), so a list written by an earlier
    // call cannot linger in the folder now used as the main bundle.
    static int made = 0;
    const std::string bundle = ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(),
                                                                "Bundle" + std::to_string(++made));
    ns::FileManager::defaultManager().createDirectoryAtPath(bundle, true);
    ns::Bundle::setMainBundlePath(bundle);
    if (list) {
        auto data =
            ns::PropertyListSerialization::dataWithPropertyList(*list, ns::PropertyListFormat::XML);
        // An ASSERT here returns from this helper only. The failure is recorded, but the calling
        // test keeps running.
        ASSERT_TRUE(data);
        ASSERT_TRUE(ns::writeDataToFile(
            *data, ns::path::appendingPathComponent(bundle, "MoreFunctionsUrl.plist"),
            ns::DataWritingOptions::Atomic));
    }
}

} // namespace

TEST(MoreFunctionsTool, a_reply_is_a_success_only_when_it_holds_a_non_empty_object_or_array)
{
    PointedServer pointed;
    struct Case {
        Reply reply;
        std::optional<std::string> value; // the success's "value"; none: an error
    };
    // Each body is paired with its expected "value". "36.55" is read from the object. "" stands
    // for an object or array without "value"; the status object and [1] both count as successes.
    // Nothing is expected where the tool must report an error: an empty object or array, plain
    // text, a bare string or number, cut-off JSON and an empty body.
    const Case cases[] = {
        {Reply::json("{\"value\":\"36.55\"}"), "36.55"},
        {Reply::json("{\"status\":0}"), ""},
        {Reply::json("[1]"), ""},
        {Reply::json("{}"), std::nullopt},
        {Reply::json("[]"), std::nullopt},
        {Reply::text("abc"), std::nullopt},
        {Reply::json("\"abc\""), std::nullopt},
        {Reply::json("7"), std::nullopt},
        {Reply::json("{\"value\":"), std::nullopt},
        {Reply::text(""), std::nullopt},
    };
    for (const Case& c : cases) {
        pointed.server().reply(kFetchPath, c.reply);
        Results results = post(someFields());
        ASSERT_EQ(results.calls.size(), 1u) << c.reply.body;
        const ns::Dictionary& result = results.calls.back();
        // Whichever way the request ends, the result holds exactly one entry: either the reply or
        // the error, never both.
        EXPECT_EQ(result.size(), 1u) << "one entry: " << c.reply.body;
        if (c.value) {
            EXPECT_FALSE(results.error()) << c.reply.body;
            const ns::Value reply = OvulationRecordRequest::replyOf(result);
            // An array reply such as [1] has no "value" to compare, so only its kind is checked.
            if (reply.isDictionary())
                EXPECT_EQ(reply.asDictionary().get("value").stringValue(), *c.value);
            else
                EXPECT_TRUE(reply.isArray()) << c.reply.body;
        } else {
            ASSERT_TRUE(results.error()) << c.reply.body;
            // Every rejected body produces the same error: this domain, code 1 and an empty
            // userInfo.
            EXPECT_EQ(results.error()->domain(), "网络错误") << c.reply.body;
            EXPECT_EQ(results.error()->code(), 1) << c.reply.body;
            EXPECT_TRUE(results.error()->userInfo().size() == 0) << "no description of its own";
        }
    }
}

TEST(MoreFunctionsTool, failures_of_the_connection_hand_over_the_library_error)
{
    PointedServer pointed;
    // A 500 status is treated as a connection failure, so the HTTP library's error is handed on
    // instead of the tool's own domain.
    pointed.server().reply(kFetchPath, Reply::text("broken", 500));
    Results refusedStatus = post(someFields());
    ASSERT_TRUE(refusedStatus.error());
    EXPECT_NE(refusedStatus.error()->domain(), "网络错误") << "the HTTP library's own error";

    // A port nothing listens on any more.
    std::string closedURL;
    {
        // The URL is read while the server lives. Leaving the block destroys the server, so its
        // port refuses connections.
        devserver::Server gone;
        closedURL = gone.baseURL();
    }
    pointed.pointAt(closedURL);
    Results refusedConnection = post(someFields());
    ASSERT_TRUE(refusedConnection.error());
    EXPECT_NE(refusedConnection.error()->domain(), "网络错误");

    // Nothing to send to: no path in the list, no server URL.
    Results noPath = post(someFields(), std::nullopt);
    ASSERT_TRUE(noPath.error());
    EXPECT_EQ(noPath.error()->domain(), MoreFunctionsTool::kNotSentDomain);
    // A string that is not a URL is treated like a missing path: nothing is sent and the error
    // carries kNotSentDomain.
    pointed.pointAt("not a url");
    Results noServer = post(someFields());
    ASSERT_TRUE(noServer.error());
    EXPECT_EQ(noServer.error()->domain(), MoreFunctionsTool::kNotSentDomain);
}

TEST(MoreFunctionsTool, record_requests_carry_their_own_fields_only)
{
    // The default zone is set before any date is made, because localDate and recordDate both read
    // it.
    ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
    PointedServer pointed;
    pointed.server().reply(kFetchPath, Reply::json("{\"status\":0}"));
    pointed.server().reply(kSavePath, Reply::json("{\"status\":0}"));
    const ns::Date day = ns::testing::localDate(2015, 3, 7, 23, 30);
    EXPECT_EQ(OvulationRecordRequest::recordDate(day), "2015-03-07");

    // The token is stored before the first two requests and cleared before the last two. The
    // checks below therefore expect index 0 of each path to be the logged-in request and index 1
    // the anonymous one.
    storeToken("demo-token");
    Results fetched;
    OvulationRecordRequest::fetch("neck", day, fetched.handler());
    waitForAnswer(fetched);
    Results saved;
    OvulationRecordRequest::save("hormone", "好孕", day, "I1", saved.handler());
    waitForAnswer(saved);
    storeToken(std::nullopt);
    Results anonymousFetch;
    OvulationRecordRequest::fetch("tem", day, anonymousFetch.handler());
    waitForAnswer(anonymousFetch);
    Results anonymous;
    OvulationRecordRequest::save("tem", "", day, "36.55", anonymous.handler());
    waitForAnswer(anonymous);

    using Fields = devserver::Fields;
    auto fetches = pointed.server().requests(kFetchPath);
    auto saves = pointed.server().requests(kSavePath);
    ASSERT_EQ(fetches.size(), 2u);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(fetches[0].method, "POST");
    // A fetch sends token, type, an empty brands and record_date. A save sends the same keys with
    // its own brand, and adds value.
    EXPECT_EQ(fetches[0].formFields, (Fields{{"token", "demo-token"},
                                             {"type", "neck"},
                                             {"brands", ""},
                                             {"record_date", "2015-03-07"}}))
        << "no common parameters";
    EXPECT_EQ(saves[0].formFields, (Fields{{"token", "demo-token"},
                                           {"type", "hormone"},
                                           {"brands", "好孕"},
                                           {"record_date", "2015-03-07"},
                                           {"value", "I1"}}));
    EXPECT_EQ(fetches[1].method, "POST");
    // Anonymous requests still reach the server and are answered; only their form is empty.
    EXPECT_TRUE(fetches[1].formFields.empty()) << "without a login the fetch carries no fields";
    EXPECT_TRUE(saves[1].formFields.empty()) << "without a login the save carries no fields";
}

TEST(MoreFunctionsTool, temperatures_convert_and_split_as_texts)
{
    // The results fit F = C × 1.8 + 32, printed with eight decimals. For example, 36.5 × 1.8 =
    // 65.7, plus 32 gives 97.7, written "97.70000000". Going back, (98.6 − 32) / 1.8 = 37.
    EXPECT_EQ(MoreFunctionsTool::getF_TemperatureFromC_Temperature("36.5"), "97.70000000");
    EXPECT_EQ(MoreFunctionsTool::getC_TemperatureFromF_Temperature("98.6"), "37.00000000");
    EXPECT_EQ(MoreFunctionsTool::getF_TemperatureFromC_Temperature("42.99"), "109.38200000");

    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // With "." the fraction comes back as two digits, padded or rounded: "97.7" gives "70" and
    // "36.556" gives "56". The other separators split the text as it stands, keeping "03" and the
    // one-digit "8".
    const Case cases[] = {
        {"109.38", ".", {"109", "38"}},
        {"97.7", ".", {"97", "70"}},
        {"37.00000000", ".", {"37", "00"}},
        {"36.556", ".", {"36", "56"}},
        {"2015-03-07", "-", {"2015", "03", "07"}},
        {"8:54", ":", {"8", "54"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoreFunctionsTool::getArrayFromThisSeparateString(c.text, c.separator), c.parts)
            << c.text;
}

TEST(MoreFunctionsTool, dates_and_times_read_and_write_in_the_device_zone)
{
    ns::TimeZone::setDefault(*ns::TimeZone::named("America/New_York"));
    // localDate uses the New York zone set just above, so the arrays and strings below come out on
    // that zone's clock, zero-padded as "07" and "05".
    const ns::Date evening = ns::testing::localDate(2015, 3, 7, 7, 5);
    EXPECT_EQ(MoreFunctionsTool::getDateArrayFromThisDate(evening),
              (std::vector<std::string>{"2015", "03", "07"}));
    EXPECT_EQ(MoreFunctionsTool::getTimeArrayFromThisDate(evening),
              (std::vector<std::string>{"07", "05"}));
    EXPECT_EQ(MoreFunctionsTool::getMMddFromThisDate(evening), "03-07");
    EXPECT_EQ(MoreFunctionsTool::getDateFromThisDateString("2015-03-07"),
              ns::testing::localDate(2015, 3, 7));
    // An impossible day yields no date, rather than one rolled over into the next month.
    EXPECT_FALSE(MoreFunctionsTool::getDateFromThisDateString("2015-02-30"));

    // Both spellings parse to the same time, and formatting pads the hour back to "08".
    for (const char* time : {"08:54", "8:54"}) {
        auto parsed = MoreFunctionsTool::getDateFromThisTimeString(time);
        ASSERT_TRUE(parsed) << time;
        EXPECT_EQ(MoreFunctionsTool::getTimeArrayFromThisDate(*parsed),
                  (std::vector<std::string>{"08", "54"}));
    }
    EXPECT_FALSE(MoreFunctionsTool::getDateFromThisTimeString("8h54"));

    // isRemindTime is true only when the first time is strictly later than the second. The times
    // are compared as numbers, so leading zeros don't matter: 9:00 beats 8:59, while equal times,
    // and 7:59 against 8:00, give false.
    EXPECT_TRUE(MoreFunctionsTool::isRemindTime({"9", "00"}, {"8", "59"}));
    EXPECT_TRUE(MoreFunctionsTool::isRemindTime({"08", "55"}, {"8", "54"}));
    EXPECT_FALSE(MoreFunctionsTool::isRemindTime({"08", "54"}, {"8", "54"}));
    EXPECT_FALSE(MoreFunctionsTool::isRemindTime({"7", "59"}, {"8", "00"}));
}

TEST(MoreFunctionsTool, reminder_times_fall_back_to_their_defaults_until_stored)
{
    struct Case {
        std::string (*getter)();
        const char* key;
        const char* fallback;
    };
    const Case cases[] = {
        {MoreFunctionsTool::getTemperatureRemindTime, "More_Temp_Remind_Time", "8:54"},
        {MoreFunctionsTool::getCervixRemindTime, "More_Cerv_Remind_Time", "9:42"},
        {MoreFunctionsTool::getProgesteroneRemindTime, "More_Prog_Remind_Time", "16:15"},
        {MoreFunctionsTool::getSpitRemindTime, "More_Spit_Remind_Time", "20:24"},
    };
    for (const Case& c : cases) {
        // The fallback must be read before setUD, because once the key holds a value the getter
        // returns that value instead. Each getter has its own key, so the four cases don't affect
        // one another.
        EXPECT_EQ(c.getter(), c.fallback);
        Utility::setUD(c.key, "07:05");
        EXPECT_EQ(c.getter(), "07:05") << c.key;
    }
}

TEST(MoreFunctionsTool, paths_come_from_the_bundle_list_and_are_none_without_it)
{
    // Before useBundleWithUrlList runs, the main bundle's list gives these three paths.
    EXPECT_EQ(MoreFunctionsTool::getLastMessageUrl_WithTest(true), "/ovulation/get_record/");
    EXPECT_EQ(MoreFunctionsTool::getUpdateMessageUrl(), "/ovulation/update_record/");
    EXPECT_EQ(MoreFunctionsTool::getGraphViewUrl(), "/ovulation/get_graph_data/");

    ns::Dictionary partial;
    partial.set("post_message_url", "/elsewhere/");
    useBundleWithUrlList(partial);
    EXPECT_EQ(MoreFunctionsTool::getLastMessageUrl_WithTest(false), "/elsewhere/")
        << "read afresh on every call";
    // The list holds post_message_url alone, so the update path has no entry and comes back empty
    // instead of falling back to a default.
    EXPECT_FALSE(MoreFunctionsTool::getUpdateMessageUrl()) << "a missing key";

    // No plist is written this time, so every path lookup finds no list at all.
    useBundleWithUrlList(std::nullopt);
    EXPECT_FALSE(MoreFunctionsTool::getLastMessageUrl_WithTest(true)) << "a missing list";
    EXPECT_FALSE(MoreFunctionsTool::getGraphViewUrl());
}
