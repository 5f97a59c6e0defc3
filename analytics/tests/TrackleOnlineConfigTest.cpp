// The online configuration against the loopback stand-in: the two steps and what they store,
// the throttle, the stored configuration time, the deferral until the app key, failed replies,
// and the house-ad address a configuration fetch may go on to request.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "analytics/TYANUtil.h"
#include "analytics/Trackle.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleOnlineConfig.h"
#include "analytics/TrackleSession.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/MainThread.h"
#include "foundation/Testing.h"
#include "testmain/LogCapture.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"

namespace {

using devserver::AnalyticsJSONReply;
using Members = std::map<std::string, std::string>;

// Each test gets a fresh local server. SetUp sends both online-configuration and house-ad requests
// to it and sets the app key K.
class OnlineConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both services point at the same port, and the server tells them apart by path.
        for (auto service : {TrackleHosts::Service::OnlineConfig, TrackleHosts::Service::HouseAd})
            TrackleHosts::setHost(service, "127.0.0.1:" + std::to_string(server.port()));
        TrackleApp::sharedInstance()->setAppid("K");
    }

    // Asks for an update and waits for its notification, which must come on the main thread.
    ns::Notification update()
    {
        ns::testing::NotificationSpy spy(TrackleOnlineConfig::kDidFinishNotification);
        Trackle::updateOnlineConfig();
        EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() > 0; }));
        auto records = spy.records();
        // When no notification came in time, a placeholder named "none" is returned so the test
        // can go on to its other checks. The EXPECT above has already failed.
        if (records.empty())
            return ns::Notification("none");
        // The spy records the thread each notification was posted on, and this compares it with
        // the thread that built the fixture.
        EXPECT_EQ(records.at(0).thread, mainThreadId);
        return records.at(0).notification;
    }

    size_t requestsTo(const char* path) const { return server.requests(path).size(); }

    // Taken when the fixture is constructed, on the thread that runs the test and its main loop.
    const std::thread::id mainThreadId = std::this_thread::get_id();
    devserver::Server server;
    // analytics is built from server, so it must stay declared after it, because members are
    // constructed in declaration order.
    devserver::AnalyticsServer analytics{server};
};

TEST_F(OnlineConfigTest, a_newer_configuration_is_fetched_stored_and_announced)
{
    // The stored 100 is older than the reply's 101, so the second step runs.
    TrackleConfig::setConfigure(100, "last_config_time");
    analytics.setUpdateTimeReply({R"({"oc_interval":3,"last_config_time":101})"});
    // oc_interval 4 in this reply replaces the 3 of the first reply.
    analytics.setConfigUpdateReply(
        {R"({"config_update":"Yes","last_config_time":101,"online_params":{"color":"red","n":3},)"
         R"("report_policy":5,"report_interval":30,"ad_request":1,"oc_interval":4})"});

    ns::Notification notification = update();

    auto client = TrackleOnlineConfig::sharedInstance();
    EXPECT_EQ(notification.object(), client);
    ns::Dictionary params{{"color", "red"}, {"n", 3}};
    EXPECT_EQ(notification.userInfo(), params);
    EXPECT_EQ(Trackle::getConfigParams(), params);
    // A number among the parameters is returned as text, and a missing key gives nullopt.
    EXPECT_EQ(Trackle::getConfigParams("n"), "3");
    EXPECT_EQ(Trackle::getConfigParams("size"), std::nullopt);

    for (const char* path : {"/v2/get_update_time", "/v2/check_config_update"}) {
        auto requests = server.requests(path);
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[0].header("Content-Encoding"), "deflate");
    }
    // The first step sends only the app key and the app version.
    EXPECT_EQ(analytics.updateTimeRequests().at(0),
              (Members{{"appkey", "K"}, {"app_version", TYANUtil::appVersionString()}}));
    Members config = analytics.configUpdateRequests().at(0);
    // The stored time is sent, not the 101 that was just received.
    EXPECT_EQ(config["last_config_time"], "100");
    EXPECT_EQ(config.count("report_policy"), 0u) << "none was stored";
    EXPECT_EQ(config["type"], "online_config");
    // The request carries 1 even though no ad_request is stored.
    EXPECT_EQ(config["ad_request"], "1");
    EXPECT_EQ(config["appkey"], "K");
    EXPECT_EQ(config["channel"], "App Store");
    EXPECT_EQ(config["sdk_type"], "iOS");
    EXPECT_EQ(config["sdk_version"], "3.6.4");
    EXPECT_EQ(config["device_id"], TYANUtil::sharedUDIDString());
    EXPECT_EQ(config.size(), 11u);

    // The reply's policy 5 is no policy: 1 is stored; 30 s is below the floor: 90 s in force.
    EXPECT_EQ(TrackleConfig::configureWithKey("report_policy"), ns::Value(1));
    EXPECT_EQ(TrackleConfig::configureWithKey("trackle_report_interval"), ns::Value(30.0));
    EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), 90);
    // Both the time and the interval come from the second reply, with 4 replacing the first
    // reply's 3.
    EXPECT_EQ(TrackleConfig::configureWithKey("last_config_time").integerValue(), 101);
    EXPECT_EQ(TrackleConfig::configureWithKey("oc_interval").integerValue(), 4);
    // The request time is stored, and it throttles the next update within the interval.
    EXPECT_FALSE(TrackleConfig::configureWithKey("last_oc_reqest_ts").isAbsent());
    // An update never goes on to the house ad.
    EXPECT_TRUE(analytics.adRequests().empty());
    EXPECT_EQ(client->adURL(), "");

    // The next configuration request carries the stored policy back.
    TrackleConfig::removeConfigureWithKey("last_oc_reqest_ts");
    // 102 is newer than the stored 101, so a second configuration request follows.
    analytics.setUpdateTimeReply({R"({"last_config_time":102})"});
    update();
    ASSERT_EQ(analytics.configUpdateRequests().size(), 2u);
    EXPECT_EQ(analytics.configUpdateRequests()[1].at("report_policy"), "1");
}

TEST_F(OnlineConfigTest, the_stored_configuration_time_decides_whether_to_fetch)
{
    analytics.setConfigUpdateReply({R"({"config_update":"No"})"});
    struct Case {
        ns::Value stored;
        int reply;
        bool fetches;
    };
    // Only an equal number skips the fetch. The text "100" does not match the reply's 100, and
    // nothing stored also fetches.
    const Case cases[] = {
        {ns::Value(), 100, true},
        {ns::Value(100), 100, false},
        {ns::Value(100), 101, true},
        {ns::Value("100"), 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description() + " / " + std::to_string(c.reply));
        // Clearing the request time keeps the throttle out of each case.
        TrackleConfig::removeConfigureWithKey("last_oc_reqest_ts");
        TrackleConfig::removeConfigureWithKey("last_config_time");
        TrackleConfig::setConfigure(c.stored, "last_config_time");
        analytics.setUpdateTimeReply({"{\"last_config_time\":" + std::to_string(c.reply) + "}"});
        size_t before = requestsTo("/v2/check_config_update");
        update();
        // Counted as a difference because the server keeps the requests of earlier cases.
        EXPECT_EQ(requestsTo("/v2/check_config_update") - before, c.fetches ? 1u : 0u);
    }
}

TEST_F(OnlineConfigTest, within_the_interval_an_update_only_posts_the_notification)
{
    ns::testing::ManualClock clock;
    analytics.setUpdateTimeReply({R"({"last_config_time":1})"});
    TrackleConfig::setConfigure(1, "last_config_time");
    update();
    // The stored request time is the clock's current time in seconds.
    EXPECT_EQ(TrackleConfig::configureWithKey("last_oc_reqest_ts").doubleValue(),
              clock.now().timeIntervalSince1970());
    struct Step {
        double advance;
        size_t requests;
    };
    // Ten minutes by default; then the reply says one.
    for (auto [advance, requests] : {Step{599, 1}, Step{1, 2}}) {
        clock.advance(advance);
        update();
        EXPECT_EQ(requestsTo("/v2/get_update_time"), requests) << advance;
    }
    // oc_interval counts minutes, so 1 shortens the wait to 60 s. It takes effect once the request
    // made after 600 s stores it.
    analytics.setUpdateTimeReply({R"({"oc_interval":1,"last_config_time":1})"});
    clock.advance(600);
    update();
    // 59 s after that third request nothing is sent. At 60 s the fourth request goes out.
    for (auto [advance, requests] : {Step{59, 3}, Step{1, 4}}) {
        clock.advance(advance);
        update();
        EXPECT_EQ(requestsTo("/v2/get_update_time"), requests) << advance;
    }
    // The stored time and the replied time are both 1, so the second step never runs.
    EXPECT_EQ(requestsTo("/v2/check_config_update"), 0u);
}

TEST_F(OnlineConfigTest, an_update_asked_for_before_the_app_key_runs_once_it_arrives)
{
    // Asking once and asking twice end the same way: repeated asks before the key arrives collapse
    // into one deferred request.
    for (int asks : {1, 2}) {
        SCOPED_TRACE(asks);
        // Clearing both the app id and the stored key leaves updates with no key.
        TrackleApp::sharedInstance()->setAppid(std::nullopt);
        TrackleConfig::removeConfigureWithKey("appkey");
        TrackleConfig::removeConfigureWithKey("last_oc_reqest_ts");
        size_t before = requestsTo("/v2/get_update_time");
        auto client = TrackleOnlineConfig::sharedInstance();
        for (int i = 0; i < asks; ++i)
            client->updateOnlineConfig();
        // The ask is remembered in the job flag instead of being sent.
        EXPECT_TRUE(client->updateOnlineConfigJobFlag());
        EXPECT_EQ(requestsTo("/v2/get_update_time"), before);

        ns::testing::NotificationSpy spy(TrackleOnlineConfig::kDidFinishNotification);
        // Starting with a key runs the deferred update, clears the flag and sends exactly one
        // request.
        TrackleSession::startWithAppkey("K", 1, ns::Value());
        EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() > 0; }));
        EXPECT_FALSE(client->updateOnlineConfigJobFlag());
        EXPECT_EQ(requestsTo("/v2/get_update_time") - before, 1u);
    }
}

TEST_F(OnlineConfigTest, a_failed_update_time_reply_stores_nothing_and_still_announces)
{
    TrackleConfig::setConfigure(ns::Dictionary{{"kept", "yes"}}, "online_params");
    // Each of these counts as failed: a 500 status, two content types other than application/json,
    // and an empty body.
    const AnalyticsJSONReply replies[] = {
        {R"({"oc_interval":1,"last_config_time":9})", 500},
        {R"({"oc_interval":1,"last_config_time":9})", 200, "text/json"},
        {R"({"oc_interval":1,"last_config_time":9})", 200, "application/jsonp"},
        {"", 200},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.contentType + " " + std::to_string(reply.status));
        analytics.setUpdateTimeReply(reply);
        ns::Notification notification = update();
        // A failed update still posts the notification, carrying the stored parameters unchanged.
        EXPECT_EQ(notification.userInfo(), (ns::Dictionary{{"kept", "yes"}}));
    }
    // A service that cannot be reached.
    int closedPort = 0;
    {
        devserver::Server gone;
        closedPort = gone.port();
    }
    TrackleHosts::setHost(TrackleHosts::Service::OnlineConfig,
                          "127.0.0.1:" + std::to_string(closedPort));
    update();

    // Each of the four replies was requested once. The unreachable host adds no request to this
    // server.
    EXPECT_EQ(requestsTo("/v2/get_update_time"), std::size(replies));
    EXPECT_EQ(requestsTo("/v2/check_config_update"), 0u);
    // Nothing from these failures is stored, not even the request time, so they leave the next
    // update unthrottled.
    for (const char* key : {"last_oc_reqest_ts", "oc_interval", "last_config_time"})
        EXPECT_TRUE(TrackleConfig::configureWithKey(key).isAbsent()) << key;
}

TEST_F(OnlineConfigTest, fetching_an_ad_address_goes_through_the_configuration)
{
    struct Case {
        const char* adReply;
        ns::Value storedAdRequest;
        const char* adURL;
        bool asksForAd;
        bool logsException;
    };
    // An empty address list and a reply that is not an object both log an exception. Status 1
    // returns nothing without a log line. A stored ad_request of 0 skips the house-ad request
    // entirely.
    const Case cases[] = {
        {R"({"status":0,"count":1,"ad_urls":["http://ad/1"]})", ns::Value(), "http://ad/1", true,
         false},
        {R"({"status":0,"count":1,"ad_urls":[]})", ns::Value(), "", true, true},
        {R"([1])", ns::Value(), "", true, true},
        {R"({"status":1,"count":1,"ad_urls":["http://ad/1"]})", ns::Value(2), "", true, false},
        {R"({"status":0,"count":1,"ad_urls":["http://ad/1"]})", ns::Value(0), "", false, false},
    };
    // The configuration stays unchanged, so the ad_request stored for each case is what goes out.
    analytics.setConfigUpdateReply({R"({"config_update":"No"})"});
    // Shared logging puts the "TYLOG: " lines checked below into the log.
    TrackleApp::setSharedLogEnabled(true);
    auto client = TrackleOnlineConfig::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adReply);
        TrackleConfig::removeConfigureWithKey("ad_request");
        TrackleConfig::setConfigure(c.storedAdRequest, "ad_request");
        analytics.setAdReply(c.adReply);
        // Presetting a value shows that an empty result replaces it instead of leaving it in
        // place.
        client->setAdURL("stale");
        size_t before = analytics.adRequests().size();
        ns::testing::LogCapture log;
        EXPECT_EQ(client->fetchAdURLFromServer(), c.adURL);
        EXPECT_EQ(analytics.adRequests().size() - before, c.asksForAd ? 1u : 0u);
        auto lines = log.lines();
        bool exception = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("TYLOG: Exception occurred: ", 0) == 0;
        });
        EXPECT_EQ(exception, c.logsException);
    }
    // An absent ad_request is sent as 1, and the fourth case's stored 2 is sent as 2.
    EXPECT_EQ(analytics.adRequests().at(0).at("ad_request"), "1");
    EXPECT_EQ(analytics.adRequests().at(3).at("ad_request"), "2");

    TrackleApp::sharedInstance()->setAppid(std::nullopt);
    TrackleConfig::removeConfigureWithKey("appkey");
    ns::testing::LogCapture log;
    // Without any app key the fetch returns empty and logs exactly one line, asking for the call
    // to come after startWithAppkey.
    EXPECT_EQ(client->fetchAdURLFromServer(), "");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "TYLOG: 请在 [Trackle startWithAppkey:] 之后调用 [Trackle getAdURL]"});
}

} // namespace
