// The analytics store: plain values, counters and the last upload over the user defaults, and the
// house-ad request against the loopback stand-in.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "analytics/TYANSharedUDID.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleHosts.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

ns::Value stored(const char* key)
{
    // Reads through the analytics store, the same way the code under test reads its own values.
    return TrackleConfig::configureWithKey(key);
}

// What another reader of the defaults file finds: every write is flushed at once.
ns::Value onDisk(const char* key)
{
    // A separate UserDefaults on the standard file's path does not share the standard instance's
    // in-memory copy, so it sees only what reached the file.
    ns::UserDefaults reader(ns::UserDefaults::standardUserDefaults()->path());
    return reader.objectForKey(key);
}

TEST(TrackleConfig, writes_are_flushed_and_no_value_removes_a_key)
{
    TrackleConfig::setConfigure("K", "appkey");
    EXPECT_EQ(stored("appkey"), ns::Value("K"));
    EXPECT_EQ(onDisk("appkey"), ns::Value("K"));

    // Neither an absent value nor ns::null changes the stored key: K is still there afterwards.
    TrackleConfig::setConfigure(ns::Value(), "appkey");
    TrackleConfig::setConfigure(ns::null, "appkey");
    EXPECT_EQ(stored("appkey"), ns::Value("K"));
    // An empty, whitespace-only, absent or numeric key is taken by neither setConfigure nor
    // removeConfigureWithKey; the check below confirms nothing landed under the empty key.
    for (const ns::Value& key : {ns::Value(""), ns::Value(" \n"), ns::Value(), ns::Value(3)}) {
        TrackleConfig::setConfigure("ignored", key);
        TrackleConfig::removeConfigureWithKey(key);
    }
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->dictionaryRepresentation().get(""),
              ns::Value());

    // Removal reaches both the store and the file, and a key never written reads as absent rather
    // than as an empty value.
    TrackleConfig::removeConfigureWithKey("appkey");
    EXPECT_TRUE(stored("appkey").isAbsent());
    EXPECT_TRUE(onDisk("appkey").isAbsent());
    EXPECT_TRUE(stored("never written").isAbsent());
}

TEST(TrackleConfig, counters_count_from_nothing)
{
    // A success counts from no stored value to 1; a spent time of 0 ms leaves umLastRequestSpentMS
    // unwritten, and a success leaves the failure counter untouched.
    TrackleConfig::incrementRequest(true, 0);
    EXPECT_EQ(stored("umSuccessfulRequests"), ns::Value(1));
    EXPECT_TRUE(stored("umLastRequestSpentMS").isAbsent()) << "no time under 1 ms";
    EXPECT_TRUE(stored("umFailedRequests").isAbsent());

    // After a failure with 250 ms and a success with 1 ms, successes are 2, failures 1, and the
    // last spent time reads 1.
    TrackleConfig::incrementRequest(false, 250);
    TrackleConfig::incrementRequest(true, 1);
    EXPECT_EQ(stored("umSuccessfulRequests"), ns::Value(2));
    EXPECT_EQ(stored("umFailedRequests"), ns::Value(1));
    EXPECT_EQ(stored("umLastRequestSpentMS"), ns::Value(1));

    TrackleConfig::accumulateCount(5, "umPeriodEvtCount");
    EXPECT_EQ(stored("umPeriodEvtCount"), ns::Value(5));
    // Accumulating adds to whatever is stored: 4995 plus 5 gives 5000, which is flushed to the
    // file, and adding -5001 then gives -1, so the count is not held at zero.
    TrackleConfig::setConfigure(4995, "umPeriodEvtCount");
    TrackleConfig::accumulateCount(5, "umPeriodEvtCount");
    EXPECT_EQ(stored("umPeriodEvtCount"), ns::Value(5000));
    EXPECT_EQ(onDisk("umPeriodEvtCount"), ns::Value(5000));
    TrackleConfig::accumulateCount(-5001, "umPeriodEvtCount");
    EXPECT_EQ(stored("umPeriodEvtCount"), ns::Value(-1));
}

TEST(TrackleConfig, the_last_upload_as_a_day_and_an_instant)
{
    // The day is written in the default time zone's calendar, so the zone is fixed for the test;
    // the instant comes from the same manual clock as seconds since 1970.
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    ns::testing::ManualClock clock(ns::testing::localDate(2015, 6, 1, 23, 30));
    TrackleConfig::setLastPostDate();
    EXPECT_EQ(stored("lastPostDate"), ns::Value("2015-06-01"));
    EXPECT_EQ(stored("lastPostInterval"), ns::Value(clock.now().timeIntervalSince1970()));
}

class HouseAdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every house-ad request in this fixture goes to the local server's port instead of the
        // bundle's host.
        TrackleHosts::setHost(TrackleHosts::Service::HouseAd,
                              "127.0.0.1:" + std::to_string(server.port()));
        TrackleApp::sharedInstance()->setAppid("K");
    }

    // The server is declared first because analytics takes it by reference: members are built in
    // declaration order and destroyed in reverse, so the server outlives the analytics service.
    devserver::Server server;
    devserver::AnalyticsServer analytics{server};
};

TEST_F(HouseAdTest, a_usable_answer_gives_its_first_address)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture log;
    // With the server's default reply, flag 1 gives the first address in its ad_urls.
    EXPECT_EQ(TrackleConfig::adURLWithFlag(1), devserver::AnalyticsServer::kDefaultAdAddress);

    auto requests = server.requests("/api/get_ad_url");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    auto contents = analytics.adRequests();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0],
              (std::map<std::string, std::string>{{"ad_request", "1"},
                                                  {"appkey", "K"},
                                                  {"channel", "App Store"},
                                                  {"device_id", TYANSharedUDID::value()},
                                                  {"mc", "02:00:00:00:00:00"},
                                                  {"os_version", "8.0"},
                                                  {"sdk_type", "iOS"},
                                                  {"sdk_version", "3.6.4"},
                                                  {"protocol_version", "1"}}))
        << "no advertising identifier here, so no \"aid\"";

    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 matches only at the start, so these check line prefixes; the request
    // line logs ad_request as the number 1 while the form field carries the text 1.
    EXPECT_EQ(lines[0].rfind("TYLOG: (Request AdService) content={\"ad_request\":1,", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("TYLOG: (Response AdService) {", 0), 0u) << lines[1];
}

TEST_F(HouseAdTest, unusable_answers_give_no_address)
{
    // Each answer breaks one condition of a usable reply: a top-level object with status 0, a
    // count present and nonzero, and ad_urls as a non-empty array; the last two are not JSON at
    // all.
    const char* answers[] = {
        R"({"status":0,"count":0,"ad_urls":["http://a"]})",
        R"({"count":1,"ad_urls":["http://a"]})",
        R"({"status":1,"count":1,"ad_urls":["http://a"]})",
        R"({"status":0,"ad_urls":["http://a"]})",
        R"({"status":0,"count":1,"ad_urls":[]})",
        R"({"status":0,"count":1,"ad_urls":"http://a"})",
        R"([{"status":0,"count":1,"ad_urls":["http://a"]}])",
        "not json",
        "",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        analytics.setAdReply(answer);
        EXPECT_EQ(TrackleConfig::adURLWithFlag(2), "");
    }
    EXPECT_EQ(analytics.adRequests().size(), std::size(answers));
    analytics.setAdReply("");
    EXPECT_TRUE(TrackleConfig::requestAdDataWithFlag(1).isAbsent()) << "an empty answer";
    analytics.setAdReply(R"({"status":0,"count":"2","ad_urls":["http://b"]})");
    // A count given as the text 2 and a flag given as the text 1 are both accepted, and the first
    // address is returned.
    EXPECT_EQ(TrackleConfig::adURLWithFlag(ns::Value("1")), "http://b");
}

TEST_F(HouseAdTest, no_request_below_flag_1_and_nothing_from_an_absent_service)
{
    // Flags 0 and absent give an empty address without any request reaching the server, as the
    // next check shows.
    EXPECT_EQ(TrackleConfig::adURLWithFlag(0), "");
    EXPECT_EQ(TrackleConfig::adURLWithFlag(ns::Value()), "");
    EXPECT_TRUE(server.requests("/api/get_ad_url").empty());

    // The inner server is destroyed at the end of its block, leaving only its port number for the
    // host to point at.
    int port = 0;
    {
        devserver::Server gone;
        port = gone.port();
    }
    TrackleHosts::setHost(TrackleHosts::Service::HouseAd, "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(TrackleConfig::requestAdDataWithFlag(1).isAbsent());
    EXPECT_EQ(TrackleConfig::adURLWithFlag(1), "");
}

TEST(TrackleHosts, hosts_come_from_the_bundle_unless_pointed_elsewhere)
{
    using Service = TrackleHosts::Service;
    EXPECT_EQ(TrackleHosts::host(Service::Log), "alog.trackle.example");
    EXPECT_EQ(TrackleHosts::host(Service::LogFallback), "alog-backup.trackle.example");
    EXPECT_EQ(TrackleHosts::host(Service::OnlineConfig), "oc.trackle.example");
    EXPECT_EQ(TrackleHosts::host(Service::HouseAd), "ad.trackle.example");
    EXPECT_EQ(TrackleHosts::host(Service::ShareCount), "share.trackle.example");
    EXPECT_EQ(TrackleHosts::url(Service::HouseAd, "/api/get_ad_url"),
              "http://ad.trackle.example/api/get_ad_url");

    // setAllHosts points every service at one address, and setHost overrides just one of them.
    TrackleHosts::setAllHosts("127.0.0.1:8080");
    TrackleHosts::setHost(Service::Log, "127.0.0.1:9090");
    EXPECT_EQ(TrackleHosts::host(Service::Log), "127.0.0.1:9090");
    EXPECT_EQ(TrackleHosts::host(Service::ShareCount), "127.0.0.1:8080");
    // Clearing the Log override returns it to the bundle's host, not to the address set by
    // setAllHosts.
    TrackleHosts::setHost(Service::Log, std::nullopt);
    EXPECT_EQ(TrackleHosts::host(Service::Log), "alog.trackle.example");
}

} // namespace
