/*
 * Tests the app's HTTP client singleton against a local test server. Each test builds a
 * PointedServer, tells the server what to answer on one path, posts through the client and runs
 * the main loop until the callbacks arrive. It then checks the form fields, timeouts, retries, log
 * lines and cache behaviour that the server or the callbacks saw. Outcome records every success
 * and failure callback, so a test can count calls and look at each operation, body or error.
 * Values stored through the setting classes (token, push id, device id, log switch) feed the
 * common parameters, so tests set them before posting. Cached posts go through the shared server
 * cache under keys the caller passes in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/BrimolaSetting.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ZolHTTPClient.h"
#include "core/ZolServerCache.h"
#include "foundation/Log.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"
#include "foundation/URLRequest.h"
#include "support/ServerTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"

using core_testing::Environment;
using core_testing::lastRequest;
using core_testing::PointedServer;
using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

// The one path every test posts to; each test sets the server's reply for it before posting.
constexpr const char* kPath = "/menstruation/check_time/";

// What a request's callbacks reported.
struct Outcome {
    // The arguments of one success callback; the cache tests show the operation is null when the
    // answer came from the cache and not from the network.
    struct Success {
        std::shared_ptr<NKHTTPRequestOperation> operation;
        std::string body;
    };
    std::vector<Success> successes;
    std::vector<std::pair<std::shared_ptr<NKHTTPRequestOperation>, ns::Error>> failures;

    NKHTTPClient::SuccessBlock success()
    {
        // The callbacks capture this, so the Outcome must stay alive until the request answers;
        // each test waits on the main loop while its Outcome is still in scope.
        return [this](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                      const ns::Value& reply) {
            // A reply that is not data is recorded as an empty body, so body checks only make
            // sense for raw data replies.
            successes.push_back({operation, reply.ifData() ? reply.ifData()->toString() : ""});
        };
    }
    NKHTTPClient::FailureBlock failure()
    {
        return [this](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                      const ns::Error& error) {
            failures.push_back({operation, error});
        };
    }
    // Tests wait on this total, not on successes alone, so a failure also ends the wait.
    size_t calls() const { return successes.size() + failures.size(); }
};

// An append block that adds nothing, so only the client's common parameters are sent.
const ZolHTTPClient::AppendBlock kNothing = [](ns::Dictionary&) {};

// Posts once and waits for the answer; answers the request the server logged.
devserver::LoggedRequest postAndLog(PointedServer& pointed)
{
    Outcome outcome;
    ZolHTTPClient::instance()->postPath(kPath, kNothing, outcome.success(), outcome.failure());
    // Waiting for either callback means a failed post still returns whatever request the server
    // logged.
    runMainLoopUntil([&] { return outcome.calls() > 0; });
    return lastRequest(pointed.server(), kPath);
}

} // namespace

// The first case leaves the token, push id and device id absent and names an interface that does
// not exist; those fields must then be missing, not empty. The second case sets them all and
// expects each to be sent as stored. The other fields are expected in both cases.
TEST(ZolHTTPClient, common_parameters_are_left_out_when_missing)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    // A fixed language provider makes the language field predictable.
    zol::setCurrentLanguageProvider([] { return std::string("zh-Hans"); });

    struct Case {
        std::optional<std::string> token;
        std::optional<std::string> pushId;
        std::optional<std::string> deviceId;
        const char* interface;
        std::optional<std::string> mac;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "no-such-interface", std::nullopt},
        {"token-1", "a1b2c3", "9001", "lo", "000000000000"},
    };
    for (const Case& c : cases) {
        // Saving nullopt removes the stored value, which is how the first case reaches the absent
        // path.
        BrimolaToken::getFromSystem().setValueAndSave(c.token);
        PushIdSave::getFromSystem().setValueAndSave(c.pushId);
        DeviceServerId::getFromSystem().setValueAndSave(c.deviceId);
        ui::Device::currentDevice()->setPrimaryInterface(c.interface);

        auto request = postAndLog(pointed);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.formField("token"), c.token);
        EXPECT_EQ(request.formField("push_id"), c.pushId);
        EXPECT_EQ(request.formField("device_id"), c.deviceId);
        EXPECT_EQ(request.formField("mac"), c.mac);
        EXPECT_EQ(request.formField("time_zone"), ns::TimeZone::defaultTimeZone().name());
        // value_or("") turns a missing open_udid into length zero, so the check fails instead of
        // throwing.
        EXPECT_EQ(request.formField("open_udid").value_or("").size(), 40u);
        EXPECT_EQ(request.formField("app_type"), "Quorvane");
        EXPECT_EQ(request.formField("version"), "3.2");
        EXPECT_EQ(request.formField("language"), "zh-Hans");
        // Only presence is checked here; the value depends on the machine's zone and is tested in
        // the next test.
        EXPECT_TRUE(request.formField("timezone_offset"));
    }
}

// timezone_offset is the whole hours from GMT, cut toward zero: plus five and a half hours gives
// 5, minus three and a half gives -3, not -4. test_date is the local calendar day at the manual
// clock's instant, so the western zone is one day behind, and production leaves the field out.
TEST(ZolHTTPClient, test_date_only_outside_production_and_the_whole_hours_from_gmt)
{
    // 2015-06-01 00:00 UTC: still 31 May three and a half hours west of Greenwich.
    ns::testing::ManualClock clock;
    struct Case {
        int secondsFromGMT;
        Environment environment;
        std::optional<std::string> testDate;
        const char* offset;
    };
    const Case cases[] = {
        {5 * 3600 + 1800, Environment::Test, "2015-06-01", "5"},
        {-(3 * 3600 + 1800), Environment::Test, "2015-05-31", "-3"},
        {8 * 3600, Environment::Production, std::nullopt, "8"},
        {0, Environment::Test, "2015-06-01", "0"},
    };
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    for (const Case& c : cases) {
        // ScopedDefault puts the previous default zone back at the end of each iteration.
        ns::TimeZone::ScopedDefault zone(*ns::TimeZone::forSecondsFromGMT(c.secondsFromGMT));
        // Pointing at the same base URL again only switches the environment the client sees.
        pointed.pointAt(pointed.server().baseURL(), c.environment);
        auto request = postAndLog(pointed);
        EXPECT_EQ(request.formField("test_date"), c.testDate) << c.secondsFromGMT;
        EXPECT_EQ(request.formField("timezone_offset"), c.offset) << c.secondsFromGMT;
        EXPECT_EQ(request.formField("time_zone"), ns::TimeZone::defaultTimeZone().name());
    }
}

TEST(ZolHTTPClient, the_append_block_adds_and_replaces_and_the_timeout_is_thirty_seconds)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    BrimolaToken::getFromSystem().setValueAndSave("stored-token");

    Outcome outcome;
    // The stored token goes into the common parameters first and the append block runs later, so
    // set replaces it with caller-token; record_date is a field the client does not add itself.
    auto append = [](ns::Dictionary& parameters) {
        parameters.set("token", "caller-token");
        parameters.set("record_date", "2014-03-01");
    };
    ZolHTTPClient::instance()->postPath(kPath, append, outcome.success(), outcome.failure());
    ZolHTTPClient::instance()->postPathWithoutTimeout(kPath, append, outcome.success(),
                                                      outcome.failure());
    // Both posts are in flight at once and only their number is awaited, so the test assumes no
    // order of completion.
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls() == 2; }));
    ASSERT_EQ(outcome.successes.size(), 2u);
    for (const auto& request : pointed.server().requests(kPath)) {
        EXPECT_EQ(request.formField("token"), "caller-token");
        EXPECT_EQ(request.formField("record_date"), "2014-03-01");
    }
    // Either success may be first, but both carry the same reply body.
    EXPECT_EQ(outcome.successes[0].body, "{\"status\":0}");
    std::vector<double> timeouts;
    for (const auto& success : outcome.successes)
        timeouts.push_back(success.operation->request().timeoutInterval());
    // Sorting removes the completion order; the expected vector then lists the client's interval
    // first, so it must be the smaller of the two.
    std::sort(timeouts.begin(), timeouts.end());
    EXPECT_EQ(timeouts, (std::vector<double>{ZolHTTPClient::kTimeoutInterval,
                                             ns::URLRequest::kDefaultTimeoutInterval}));
}

TEST(ZolHTTPClient, requests_are_traced_only_with_the_log_switch_on)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    for (bool enableLog : {true, false}) {
        // Copy the params, change one key and set them back, so the other settings stay as they
        // were.
        auto params = BrimolaSetting::sharedSetting()->params()->copy();
        params.set("enableLog", enableLog);
        BrimolaSetting::sharedSetting()->setParams(params);
        ns::testing::LogCapture log;
        postAndLog(pointed);
        // The trailing space after the path makes the match end exactly at the path, so a longer
        // path with the same prefix does not count.
        std::string service = "service:     " + pointed.server().baseURL() + kPath + " ";
        const std::vector<std::string> lines = log.lines();
        bool traced = std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.find(service) != std::string::npos &&
                   line.find("withParamerters:") != std::string::npos;
        });
        EXPECT_EQ(traced, enableLog);
    }
}

// The last argument of postPath caps the total number of attempts; the failure callback runs once,
// with the last attempt's operation and error.
TEST(ZolHTTPClient, retries_until_an_attempt_succeeds_and_fails_once)
{
    PointedServer pointed;
    // The handler runs on the server side and the test resets the counter later, so the count is
    // shared and atomic.
    auto attempts = std::make_shared<std::atomic<int>>(0);
    // The first attempt gets 500, the second 503, every later one the reply.
    pointed.server().handle(kPath, [attempts](const devserver::LoggedRequest&) {
        int attempt = ++*attempts;
        if (attempt == 1)
            return Reply::text("broken", 500);
        if (attempt == 2)
            return Reply::text("busy", 503);
        return Reply::json("{\"status\":0}");
    });

    Outcome twoFailures;
    // With a cap of 2, attempt 1 gets 500 and attempt 2 gets 503, so the server logs two requests
    // and the failure carries the 503.
    ZolHTTPClient::instance()->postPath(kPath, kNothing, twoFailures.success(),
                                        twoFailures.failure(), 2);
    ASSERT_TRUE(runMainLoopUntil([&] { return twoFailures.calls() > 0; }));
    EXPECT_EQ(pointed.server().requests(kPath).size(), 2u);
    ASSERT_EQ(twoFailures.failures.size(), 1u);
    EXPECT_TRUE(twoFailures.successes.empty());
    EXPECT_TRUE(twoFailures.failures[0].first) << "the last attempt's operation";
    EXPECT_NE(twoFailures.failures[0].second.localizedDescription().find("503"), std::string::npos)
        << twoFailures.failures[0].second.localizedDescription();

    *attempts = 1;
    Outcome secondSucceeds;
    ZolHTTPClient::instance()->postPath(kPath, kNothing, secondSucceeds.success(),
                                        secondSucceeds.failure(), 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return secondSucceeds.calls() > 0; }));
    EXPECT_EQ(pointed.server().requests(kPath).size(), 4u) << "two more attempts, not three";
    EXPECT_EQ(secondSucceeds.successes.size(), 1u);
    EXPECT_TRUE(secondSucceeds.failures.empty());
}

// A cap of zero fails at once, with a null operation and an error whose domain is the empty
// string, and sends nothing.
TEST(ZolHTTPClient, a_retry_count_of_zero_sends_nothing)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    Outcome outcome;
    ZolHTTPClient::instance()->postPath(kPath, kNothing, outcome.success(), outcome.failure(), 0);
    // This is checked before the main loop runs, so the failure must come inside the postPath
    // call.
    ASSERT_EQ(outcome.failures.size(), 1u) << "at once";
    EXPECT_FALSE(outcome.failures[0].first);
    EXPECT_EQ(outcome.failures[0].second.domain(), "");
    // A normal post afterwards proves the server works and that the zero-count call left nothing
    // queued.
    postAndLog(pointed);
    EXPECT_EQ(pointed.server().requests(kPath).size(), 1u) << "only the later post was sent";
}

// A post with a cache key first answers with the stored reply, inside the call and with a null
// operation. The network reply comes next and replaces the stored one.
TEST(ZolHTTPClient, a_cached_post_answers_from_the_cache_then_with_the_fresh_reply)
{
    PointedServer pointed;
    const std::string key = "has_sex_2014_3";
    pointed.server().reply(kPath, Reply::json("{\"status\":0,\"fresh\":1}"));
    // Seeding the cache before posting is what makes the immediate cached answer possible.
    ZolServerCache::sharedCache()->save(ns::Data::fromString("{\"status\":0,\"old\":1}"), key);

    Outcome outcome;
    ZolHTTPClient::instance()->postPath(kPath, key, kNothing, outcome.success(), outcome.failure());
    ASSERT_EQ(outcome.successes.size(), 1u) << "the cached reply comes at once";
    EXPECT_FALSE(outcome.successes[0].operation);
    EXPECT_EQ(outcome.successes[0].body, "{\"status\":0,\"old\":1}");
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls() == 2; }));
    EXPECT_TRUE(outcome.successes[1].operation);
    EXPECT_EQ(outcome.successes[1].body, "{\"status\":0,\"fresh\":1}");
    EXPECT_EQ(ZolServerCache::sharedCache()->retriveByKey(key),
              ns::Value(ns::Data::fromString("{\"status\":0,\"fresh\":1}")));

    // A failing request leaves the cached reply; the caller hears both.
    pointed.server().reply(kPath, Reply::text("down", 502));
    // On a failed request the caller gets the cached success and then the failure, and the cached
    // reply is left as it was.
    Outcome failing;
    ZolHTTPClient::instance()->postPath(kPath, key, kNothing, failing.success(), failing.failure());
    ASSERT_TRUE(runMainLoopUntil([&] { return failing.calls() == 2; }));
    EXPECT_EQ(failing.successes.size(), 1u);
    EXPECT_EQ(failing.failures.size(), 1u);
    EXPECT_EQ(ZolServerCache::sharedCache()->retriveByKey(key),
              ns::Value(ns::Data::fromString("{\"status\":0,\"fresh\":1}")));

    // Nothing cached: one answer.
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    Outcome uncached;
    ZolHTTPClient::instance()->postPath(kPath, "temperature_2014_3", kNothing, uncached.success(),
                                        uncached.failure());
    // With nothing stored under the key, nothing is answered inside the call; only the network
    // reply arrives.
    EXPECT_EQ(uncached.calls(), 0u);
    ASSERT_TRUE(runMainLoopUntil([&] { return uncached.calls() == 1; }));
    EXPECT_EQ(uncached.successes.size(), 1u);
}

// The token changes between sending and answering. The reply still reaches the caller but is not
// saved for the new login.
TEST(ZolHTTPClient, a_reply_for_the_previous_login_is_not_cached)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0,\"account\":\"first\"}"));
    const std::string key = "get_all_user_symptom_status-2014-3";
    BrimolaToken::getFromSystem().setValueAndSave("first-account");

    Outcome outcome;
    ZolHTTPClient::instance()->postPath(kPath, key, kNothing, outcome.success(), outcome.failure());
    // Logged in as someone else before the reply arrives.
    BrimolaToken::getFromSystem().setValueAndSave("second-account");
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls() == 1; }));
    EXPECT_EQ(outcome.successes.size(), 1u) << "the caller still hears the reply";
    EXPECT_TRUE(ZolServerCache::sharedCache()->retriveByKey(key).isAbsent());
    // The key list is also empty because a new token clears the whole cache, as the cache tests
    // show.
    EXPECT_TRUE(ZolServerCache::sharedCache()->cacheIds().empty());
}

// A single-callback post stores its network reply. Once a reply is stored it answers from the
// cache, with a null operation, and sends nothing.
TEST(ZolHTTPClient, a_single_callback_post_sends_nothing_when_a_reply_is_cached)
{
    PointedServer pointed;
    pointed.server().reply(kPath, Reply::json("{\"status\":0}"));
    const std::string key = "cervical_mucus-2014-3";

    Outcome first;
    ZolHTTPClient::instance()->postPathWithSingleCallback(kPath, key, kNothing, first.success(),
                                                          first.failure());
    ASSERT_TRUE(runMainLoopUntil([&] { return first.calls() == 1; }));
    EXPECT_EQ(ZolServerCache::sharedCache()->retriveByKey(key),
              ns::Value(ns::Data::fromString("{\"status\":0}")));

    Outcome second;
    ZolHTTPClient::instance()->postPathWithSingleCallback(kPath, key, kNothing, second.success(),
                                                          second.failure());
    ASSERT_EQ(second.successes.size(), 1u);
    EXPECT_FALSE(second.successes[0].operation);
    // The later plain post acts as a marker: had the second cached post sent, the server would
    // have logged three requests.
    postAndLog(pointed);
    EXPECT_EQ(pointed.server().requests(kPath).size(), 2u) << "the first post and the check";
}

// The client's reachability status starts as Unknown; the test waits until it changes and expects
// WiFi under the test setup.
TEST(ZolHTTPClient, the_app_client_watches_the_server_host)
{
    PointedServer pointed;
    auto client = ZolHTTPClient::instance();
    runMainLoopUntil([&] {
        return client->networkReachabilityStatus() != NKNetworkReachabilityStatus::Unknown;
    });
    EXPECT_EQ(client->networkReachabilityStatus(), NKNetworkReachabilityStatus::ReachableViaWiFi);
}

// An empty server URL makes the post fail with the client's own error domain and the path in the
// description, delivered later on the main loop.
TEST(ZolHTTPClient, no_server_url_fails_the_request)
{
    PointedServer pointed;
    pointed.pointAt("");
    Outcome outcome;
    ZolHTTPClient::instance()->postPath(kPath, kNothing, outcome.success(), outcome.failure());
    EXPECT_EQ(outcome.calls(), 0u) << "the failure comes on the main queue, not inside the call";
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.calls() == 1; }));
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].second.domain(), ZolHTTPClient::kErrorDomain);
    EXPECT_NE(outcome.failures[0].second.localizedDescription().find(kPath), std::string::npos);
}
