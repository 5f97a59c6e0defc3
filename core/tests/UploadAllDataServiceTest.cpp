/*
 * Checks the chained legacy upload of UploadAllDataService against the local test server: one
 * request per legacy table, then one for the settings, each sent only after the previous reply
 * succeeds. The LegacyUpload fixture marks the network reachable and scripts success replies. It
 * installs a Recorder as delegate of the shared service and runs the main loop until the delegate
 * answers with "done" or an error. Tests cover the JSON text sent for each table, the defaults for
 * an empty store, a chain stopped at a refused step, one retry after a transport failure, no
 * network and overlapping starts. They also cover the done mark in user defaults and the separate
 * per-period upload of edited periods.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/OneValueSettings.h"
#include "core/UploadAllDataService.h"
#include "core/Utility.h"
#include "support/LegacyDatabase.h"
#include "support/ServerTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/Testing.h"

using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

using S = UploadAllDataService;

// The chain sends these paths in exactly this order, and the tests compare the logged paths with
// this list or with a prefix of it.
const std::vector<std::string> kSixPaths = {S::kMenstruationPath, S::kUserInputPath,
                                            S::kLengthChartPath,  S::kPeriodChartPath,
                                            S::kSexTimePath,      S::kSettingsPath};

// What the application delegate does with the upload: starts it on activation while it is due,
// and records it as done when told the chain finished.
constexpr const char* kUploadedKey = "all_data_uploaded";
// activate() starts the chain only while kUploadedKey is absent and this key is present.
constexpr const char* kUpgradeKey = "is_upgrade";

// Records each delegate callback as a string in calls, in order, and keeps the last error, so a
// test can assert the exact sequence of outcomes.
class Recorder : public UploadAllDataServiceDelegate {
public:
    void uploadService(UploadAllDataService* service,
                       const std::optional<ns::Error>& error) override
    {
        // The tests expect plain "error", so the service calls back with a null service pointer;
        // "error with service" would mean it passed itself.
        calls.push_back(service ? "error with service" : "error");
        this->error = error;
    }
    void allDataUploaded() override
    {
        calls.push_back("done");
        // The done mark is written only here, so it appears only after allDataUploaded, which the
        // cut-upload test depends on.
        Utility::setUD(kUploadedKey, ns::Value(1));
    }

    bool answered() const { return !calls.empty(); }

    std::vector<std::string> calls;
    std::optional<ns::Error> error;
};

class LegacyUpload : public ::testing::Test {
protected:
    // Every test starts with the network reachable; the no-network test turns it off itself.
    LegacyUpload() { sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable); }

    // Every request of the upload succeeds (until a test scripts another reply).
    void acceptEverything()
    {
        // Tests script their exceptions after this call, and those replies take the place of the
        // success for that path.
        for (const std::string& path : kSixPaths)
            server().reply(path, Reply::json(R"({"status":0})"));
    }

    // Starts the chain as the application delegate does on activation.
    void activate()
    {
        // Returns early unless the upload is due: not yet marked uploaded, and marked as an
        // upgrade.
        if (!Utility::getUD(kUploadedKey).isAbsent() || Utility::getUD(kUpgradeKey).isAbsent())
            return;
        S::sharedService()->setC(recorder);
        S::sharedService()->uploadDataIfNecessary();
    }

    // Starts the chain and waits for its end.
    void upload()
    {
        // Only the calls are cleared, so a second upload in one test sees its own outcome; the
        // server log is left to the test.
        recorder->calls.clear();
        S::sharedService()->setC(recorder);
        S::sharedService()->uploadDataIfNecessary();
        // Waits only until the first callback, whether it is done or an error.
        runMainLoopUntil([&] { return recorder->answered(); });
    }

    std::vector<std::string> paths()
    {
        std::vector<std::string> result;
        // Paths come back in the order the server logged the requests.
        for (const devserver::LoggedRequest& request : server().requests())
            result.push_back(request.path);
        return result;
    }

    devserver::Server& server() { return pointed.server(); }

    PointedServer pointed;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Menstruation ids 7 and 3 are inserted out of order, and the periodChart row appears twice. The
// expected JSON therefore shows rows ordered by id (3 before 7) and a single periodChart element.
const char* const kLegacyRows = R"sql(
    INSERT INTO menstruation VALUES (7, '2013-03-05', 28, 5);
    INSERT INTO menstruation VALUES (3, '2013-01-30', 34, 4);
    INSERT INTO UserInput VALUES (0, '2013-03-05 08:01:02', 'startDateInputKey', '2013-03-05');
    INSERT INTO lengthChart (startDate, length) VALUES ('2013/01/30', 34);
    INSERT INTO periodChart (startDate, period) VALUES ('2013/03/05', 5);
    INSERT INTO periodChart (startDate, period) VALUES ('2013/03/05', 5);
    INSERT INTO sexTime VALUES (2013, 3, 1, -1);
)sql";

} // namespace

TEST_F(LegacyUpload, six_requests_in_order_each_with_its_rows_as_json_text)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(kLegacyRows));
    // The array {8, 20, 2, true} shows up in the sixth request as startTime 8, endTime 20,
    // interval 2 and is_activated YES.
    Utility::setUD("TowelNotificationSetting", ns::Array{8, 20, 2, true});
    acceptEverything();
    // A slow first reply: a step sent before the previous reply would arrive out of order.
    server().reply(S::kMenstruationPath, [] {
        Reply reply = Reply::json(R"({"status":0})");
        // With the first reply held back 30 ms, a chain that sent its next step without waiting
        // would log another path before the menstruation path and fail the order check.
        reply.delay = std::chrono::milliseconds(30);
        return reply;
    }());
    legacytest::LogCapture log;
    upload();

    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    ASSERT_EQ(paths(), kSixPaths);
    const std::vector<devserver::LoggedRequest> requests = server().requests();
    struct Case {
        const char* parameter;
        const char* json;
    };
    // Every value is sent as a JSON string, ids and numbers included ("3", "34"), and sexTime
    // keeps its -1 id.
    const Case cases[] = {
        {"menstruation_dict",
         R"([{"menstruation_id":"3","startDate":"2013-01-30","length":"34","period":"4"},)"
         R"({"menstruation_id":"7","startDate":"2013-03-05","length":"28","period":"5"}])"},
        {"user_input_dict", R"([{"editTime":"2013-03-05 08:01:02","type":"startDateInputKey",)"
                            R"("updateDate":"2013-03-05"}])"},
        {"length_chart_dict", R"([{"startDate":"2013/01/30","length":"34"}])"},
        {"period_chart_dict", R"([{"startDate":"2013/03/05","period":"5"}])"},
        {"sex_time_dict", R"([{"year":"2013","month":"3","day":"1","menstruation_id":"-1"}])"},
    };
    // Only the first five steps carry table JSON; index 5 is the settings request, checked after
    // the loop.
    for (size_t step = 0; step < std::size(cases); ++step) {
        SCOPED_TRACE(requests[step].path);
        EXPECT_EQ(requests[step].formField(cases[step].parameter), cases[step].json);
        // formField returns an optional, so this checks that the common parameter is present on
        // each step.
        EXPECT_TRUE(requests[step].formField("open_udid")) << "the common parameters go too";
    }
    EXPECT_EQ(requests[5].formField("startTime"), "8");
    EXPECT_EQ(requests[5].formField("endTime"), "20");
    EXPECT_EQ(requests[5].formField("interval"), "2");
    EXPECT_EQ(requests[5].formField("is_activated"), "YES");
    // The raw text of the reply must appear in the captured log.
    EXPECT_TRUE(log.contains(R"({"status":0})")) << "the first reply is logged, switch or not";
}

TEST_F(LegacyUpload, an_empty_store_sends_empty_arrays_and_the_setting_defaults)
{
    // An empty script opens the legacy tables with no rows.
    ASSERT_TRUE(legacytest::openLegacyDatabase(""));
    acceptEverything();
    upload();

    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    ASSERT_EQ(paths(), kSixPaths);
    const std::vector<devserver::LoggedRequest> requests = server().requests();
    const char* const parameters[] = {"menstruation_dict", "user_input_dict", "length_chart_dict",
                                      "period_chart_dict", "sex_time_dict"};
    for (size_t step = 0; step < std::size(parameters); ++step)
        EXPECT_EQ(requests[step].formField(parameters[step]), "[]") << requests[step].path;
    // With no stored towel setting, the sixth request sends 9, 18, 3 and NO.
    EXPECT_EQ(requests[5].formField("startTime"), "9");
    EXPECT_EQ(requests[5].formField("endTime"), "18");
    EXPECT_EQ(requests[5].formField("interval"), "3");
    EXPECT_EQ(requests[5].formField("is_activated"), "NO");
}

TEST_F(LegacyUpload, a_reply_without_success_stops_the_chain_at_its_step)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(kLegacyRows));
    struct Case {
        size_t step;
        const char* body;
    };
    // Each case refuses a different step with a nonzero status, non-JSON text or a missing status.
    // The logged paths must stop at the refused step: step 2 gives three paths and step 0 gives
    // one.
    const Case cases[] = {
        {2, R"({"status":1})"},
        {0, "not json"},
        {5, R"({"status":10002})"},
        {3, R"({"message":"no status"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kSixPaths[c.step]);
        // The log is cleared per case, and acceptEverything undoes the refusal scripted by the
        // previous case.
        server().clearLog();
        acceptEverything();
        server().reply(kSixPaths[c.step], Reply::json(c.body));
        upload();
        EXPECT_EQ(paths(),
                  std::vector<std::string>(kSixPaths.begin(), kSixPaths.begin() + c.step + 1));
        EXPECT_EQ(recorder->calls, std::vector<std::string>{"error"});
        // A refusing reply is reported without an error object, unlike the transport failure
        // tested below.
        EXPECT_FALSE(recorder->error) << "the server answered: no transport error";
    }
}

TEST_F(LegacyUpload, a_transport_failure_gets_a_second_attempt_then_is_reported)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(""));
    acceptEverything();
    // An HTTP 500 on the second step is tried twice, then reported with an error object, and no
    // later step is sent.
    server().reply(S::kUserInputPath, Reply::text("broken", 500));
    upload();
    EXPECT_EQ(paths(), (std::vector<std::string>{S::kMenstruationPath, S::kUserInputPath,
                                                 S::kUserInputPath}));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"error"});
    EXPECT_TRUE(recorder->error);

    // One failed attempt is not a failure: the second carries the chain on.
    server().clearLog();
    // The handler answers 503 to the first sex-time request and success afterwards, so the retry
    // carries the chain to its end.
    auto attempts = std::make_shared<std::atomic<int>>(0);
    server().handle(S::kSexTimePath, [attempts](const devserver::LoggedRequest&) {
        return ++*attempts == 1 ? Reply::text("busy", 503) : Reply::json(R"({"status":0})");
    });
    server().reply(S::kUserInputPath, Reply::json(R"({"status":0})"));
    upload();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    EXPECT_EQ(server().requests(S::kSexTimePath).size(), 2u);
    // Six steps plus the one retried sex-time request give seven requests.
    EXPECT_EQ(server().requestCount(), 7u);
}

TEST_F(LegacyUpload, without_network_nothing_is_sent_or_reported)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(""));
    acceptEverything();
    // Zero flags report every target unreachable.
    sc::NetworkConditions::setFlagsForAllTargets(0);
    S::sharedService()->setC(recorder);
    S::sharedService()->uploadDataIfNecessary();
    ns::testing::drainMainLoop();
    // Running the pending work produced no callback at all: no error and no done.
    EXPECT_TRUE(recorder->calls.empty());

    // The next start, with the network back, sends the one chain only: the first sent nothing.
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    upload();
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    // Exactly one set of six paths shows the offline start queued nothing to be sent later.
    EXPECT_EQ(paths(), kSixPaths);
}

TEST_F(LegacyUpload, a_start_while_a_chain_runs_does_nothing)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(kLegacyRows));
    acceptEverything();
    S::sharedService()->setC(recorder);
    S::sharedService()->uploadDataIfNecessary();
    // The second start comes at once and the third after at least three requests. Both are
    // ignored, since every path is logged exactly once and only one "done" is heard.
    S::sharedService()->uploadDataIfNecessary();
    runMainLoopUntil([&] { return server().requestCount() >= 3; });
    S::sharedService()->uploadDataIfNecessary();
    runMainLoopUntil([&] { return recorder->answered(); });
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    EXPECT_EQ(paths(), kSixPaths) << "every legacy row once";

    // Once the chain is over, a start runs again.
    server().clearLog();
    upload();
    EXPECT_EQ(paths(), kSixPaths);
}

TEST_F(LegacyUpload, the_done_mark_is_set_only_after_the_last_step_so_a_cut_upload_runs_again)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(kLegacyRows));
    // Marks an upgrade so activate() goes ahead.
    Utility::setUD(kUpgradeKey, ns::Value(1));
    acceptEverything();
    // The last step is refused, so the chain ends with an error after all six requests.
    server().reply(S::kSettingsPath, Reply::json(R"({"status":1})"));

    activate();
    runMainLoopUntil([&] { return recorder->answered(); });
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"error"});
    // The delegate sets the done mark only on allDataUploaded, so a refused last step leaves it
    // absent and the next activation starts over.
    EXPECT_TRUE(Utility::getUD(kUploadedKey).isAbsent()) << "cut at the last step";
    EXPECT_EQ(paths(), kSixPaths);

    // The next activation sends everything again, from the first step.
    server().clearLog();
    recorder->calls.clear();
    server().reply(S::kSettingsPath, Reply::json(R"({"status":0})"));
    activate();
    runMainLoopUntil([&] { return recorder->answered(); });
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"done"});
    EXPECT_EQ(paths(), kSixPaths);
    EXPECT_EQ(Utility::getUD(kUploadedKey), ns::Value(1));
}

TEST_F(LegacyUpload, edited_periods_are_sent_one_request_each_and_accepted_ones_unlisted)
{
    ASSERT_TRUE(legacytest::openLegacyDatabase(kLegacyRows));
    // Edited period ids 7, 3 and 99 are stored; uploadUpdateMenstruation sends one request per id
    // that has a legacy row.
    ModifiedMenstruations modified;
    modified.setValue(ns::Array{7, 3, 99});
    modified.saveToSystem();
    // The server accepts period 7 and refuses period 3; period 99 has no row to send.
    server().handle(S::kReplaceMenstruationPath, [](const devserver::LoggedRequest& request) {
        return Reply::json(request.formField("menstruation_id") == "7" ? R"({"status":0})"
                                                                       : R"({"status":1})");
    });
    S::sharedService()->setC(recorder);
    S::sharedService()->uploadUpdateMenstruation();
    // Waits for both the callback and the stored list dropping the accepted id 7. Refused 3 and
    // rowless 99 stay listed as {3, 99}.
    runMainLoopUntil([&] {
        return recorder->answered() &&
               ModifiedMenstruations::getFromSystem().value() == ns::Array{3, 99};
    });
    // One refused period makes the outcome "error" with no error object.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"error"});
    EXPECT_FALSE(recorder->error);
    const std::vector<devserver::LoggedRequest> sent = server().requests();
    ASSERT_EQ(sent.size(), 2u);
    // The test does not rely on the order of the two requests, so it picks the request for period
    // 7 by its id.
    const auto& period7 = sent[0].formField("menstruation_id") == "7" ? sent[0] : sent[1];
    EXPECT_EQ(period7.formField("startDate"), "2013-03-05");
    EXPECT_EQ(period7.formField("length"), "28");
    EXPECT_EQ(period7.formField("period"), "5");

    UploadMenId mark;
    mark.setValue(4);
    mark.saveToSystem();
    // S::clear empties the stored list of edited periods and removes the UploadMenId key.
    S::clear();
    EXPECT_FALSE(ModifiedMenstruations::getFromSystem().value());
    EXPECT_TRUE(Utility::getUD(UploadMenId::kClassName).isAbsent());
}
