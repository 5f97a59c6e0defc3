// Share-count reports against the loopback stand-in: the query and its order, the lone comma of
// two targets without posts, the "data=" body of extra values, escaping, replies of any status,
// failures that still reach the completion, and overlapping reports that each reach their own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleSocialAnalytics.h"
#include "analytics/TrackleSocialWeibo.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/MainThread.h"
#include "foundation/Testing.h"
#include "foundation/URLCache.h"
#include "foundation/URLError.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

using Fields = devserver::Fields;

// What one report's completion was given.
struct Outcome {
    // Counts how many times the completion ran, so the overlapping-reports test can see that each
    // one ran exactly once; later calls would overwrite reply and error, so this count is the only
    // trace of a repeat.
    int calls = 0;
    // Read inside the completion through ns::isMainThread, so it records the thread that delivered
    // the result, not the thread that started the report.
    bool onMainThread = false;
    ns::Value reply;
    std::optional<ns::Error> error;
};

// Wraps a TrackleSocialWeibo in an ns::Value; the defaults leave weibo id, usid and extra values
// unset, so target("sina") is a bare target. Passing std::nullopt as the platform gives a target
// that ends the list at that point.
ns::Value target(std::optional<std::string> platform, std::optional<std::string> weiboId = {},
                 std::optional<std::string> usid = {}, std::optional<ns::Dictionary> param = {})
{
    return ns::Value(TrackleSocialWeibo::initWithPlatformType(
        std::move(platform), std::move(weiboId), std::move(usid), std::move(param)));
}

class SocialAnalyticsTest : public ::testing::Test {
protected:
    // Every test starts with the ShareCount host aimed at this fixture's own server, so each
    // report lands in this fixture's analytics recorder.
    void SetUp() override { pointAt(server.port()); }

    // Static so a test can re-aim the host mid-test, as the failure test does with a port that has
    // been closed.
    static void pointAt(int port)
    {
        TrackleHosts::setHost(TrackleHosts::Service::ShareCount,
                              "127.0.0.1:" + std::to_string(port));
    }

    // Sends a report and waits for its completion.
    std::shared_ptr<Outcome> report(const ns::Array& targets, const ns::Value& topic = {},
                                    const std::string& appKey = "K1")
    {
        // If the wait runs out, the failed EXPECT_TRUE is recorded but the outcome is still
        // returned, so the checks that follow report what actually arrived.
        auto outcome = send(targets, topic, appKey);
        EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return outcome->calls > 0; }));
        return outcome;
    }

    // Returns before the completion runs; the lambda holds its own shared_ptr, so the Outcome
    // stays alive until the completion fires. Each call makes a fresh Outcome, which lets
    // concurrent reports be told apart.
    static std::shared_ptr<Outcome> send(const ns::Array& targets, const ns::Value& topic,
                                         const std::string& appKey)
    {
        auto outcome = std::make_shared<Outcome>();
        TrackleSocialAnalytics::postWeiboCounts(
            targets, appKey, topic,
            [outcome](const ns::Value& reply, const std::optional<ns::Error>& error) {
                ++outcome->calls;
                outcome->onMainThread = ns::isMainThread();
                outcome->reply = reply;
                outcome->error = error;
            });
        return outcome;
    }

    ns::testing::ManualClock clock;
    devserver::Server server;
    // Records each share request the server receives; the tests index shareRequests() in the order
    // their reports were sent.
    devserver::AnalyticsServer analytics{server};
};

TEST_F(SocialAnalyticsTest, one_bare_target_is_a_get_with_the_query_in_order)
{
    auto outcome = report({target("sina")});
    EXPECT_TRUE(outcome->onMainThread);
    // The reply body is parsed as JSON and handed over as a dictionary.
    EXPECT_EQ(outcome->reply, ns::Value(ns::Dictionary{{"status", 0}}));
    EXPECT_FALSE(outcome->error);

    auto requests = analytics.shareRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].appKey, "K1");
    // Fields is an ordered list, so this also checks parameter order. deviceid joins two values
    // with a comma, and idtype names their kinds in the same order. usid is present but empty, and
    // weiboid and topic are absent for a single bare target.
    EXPECT_EQ(requests[0].query,
              (Fields{{"deviceid", TYANUtil::sharedUDIDString() + ",02:00:00:00:00:00"},
                      {"idtype", "sharedudid,mac"},
                      {"platform", "sina"},
                      {"channel", "3"},
                      {"version", "3.6.4"},
                      {"usid", ""},
                      {"date", "1433116800"}}));
    // No target carries extra values, so the request is a GET with no body.
    EXPECT_EQ(requests[0].body, "");
    // The process-wide URL cache is left as it was.
    EXPECT_EQ(ns::URLCache::sharedURLCache()->memoryCapacity(),
              ns::URLCache::kDefaultMemoryCapacity);
}

TEST_F(SocialAnalyticsTest, several_targets_join_their_values_and_send_their_extra_values)
{
    // The first report has two bare targets; the second has one target with a weibo id, a usid and
    // extra values, and one with only a usid.
    report({target("a"), target("b")});
    report({target("sina", "p1", "u1", ns::Dictionary{{"k", "v"}}), target("qq", {}, "u2")});

    auto requests = analytics.shareRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The raw query is searched so that the joining commas are seen exactly as sent; values are
    // joined in target order.
    EXPECT_NE(requests[0].rawQuery.find("&platform=a,b&"), std::string::npos);
    // Each target fills one slot, even when it has nothing to put there, so two empty values leave
    // a lone comma.
    EXPECT_NE(requests[0].rawQuery.find("&usid=,&weiboid=,&date="), std::string::npos)
        << requests[0].rawQuery;
    // Extra values on any one target make the request a POST.
    EXPECT_EQ(requests[1].method, "POST");
    // The body maps each platform to its extra values; qq has none and does not appear.
    EXPECT_EQ(requests[1].body, R"(data={"sina":{"k":"v"}})");
    EXPECT_NE(requests[1].rawQuery.find("&platform=sina,qq&"), std::string::npos);
    // qq has no weibo id, so its slot is left empty after the comma; this keeps slot positions
    // aligned with the platform list.
    EXPECT_NE(requests[1].rawQuery.find("&usid=u1,u2&weiboid=p1,&date="), std::string::npos)
        << requests[1].rawQuery;
}

TEST_F(SocialAnalyticsTest, every_value_is_escaped_and_the_commas_between_them_stay)
{
    // The values contain '&', '=', '/', a comma, a space and non-ASCII text, and a topic is given
    // as well.
    report({target("a&b=c", "p/1"), target("x y", "p,2", "新")}, "新 话题&x=1");
    auto requests = analytics.shareRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& raw = requests[0].rawQuery;
    // Each value is percent-escaped by itself and then joined, so the joining comma stays literal
    // while a comma inside a value (p,2) becomes %2C.
    EXPECT_NE(raw.find("&platform=a%26b%3Dc,x%20y&"), std::string::npos) << raw;
    // Non-ASCII text is escaped byte by byte in its UTF-8 form.
    EXPECT_NE(raw.find("&usid=,%E6%96%B0&weiboid=p%2F1,p%2C2&"), std::string::npos) << raw;
    EXPECT_NE(raw.find("&topic=%E6%96%B0%20%E8%AF%9D%E9%A2%98%26x%3D1&"), std::string::npos) << raw;
    Fields query = requests[0].query;
    // Nine fields are the seven of a bare report plus weiboid and topic; escaped '&' and '='
    // inside values do not split into extra parameters.
    EXPECT_EQ(query.size(), 9u) << "nothing in the values added a parameter";
    // The decoded topic sits at index 7, just before date.
    EXPECT_EQ(query[7], (std::pair<std::string, std::string>{"topic", "新 话题&x=1"}));
}

TEST_F(SocialAnalyticsTest, any_reply_and_any_failure_reach_the_completion_on_the_main_queue)
{
    // A 500 status with a JSON body still reaches the completion as a parsed reply with no error,
    // so the HTTP status is not turned into an error.
    analytics.setShareReply({R"({"error":"busy"})", 500});
    auto outcome = report({target("sina")});
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(outcome->reply, ns::Value(ns::Dictionary{{"error", "busy"}}));
    EXPECT_FALSE(outcome->error);

    // A body that does not parse as JSON gives a nil reply, still with no error.
    analytics.setShareReply({"not json"});
    outcome = report({target("sina")});
    EXPECT_TRUE(outcome->reply.isNil());
    EXPECT_FALSE(outcome->error);

    // An app key that makes no URL, then a service that cannot be reached.
    outcome = report({target("sina")}, {}, "K 1");
    // A space in the app key leaves the request URL unbuildable; this shows up in the completion
    // as kBadURL instead of the report being dropped.
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), ns::URLErrorCode::kBadURL);
    int closedPort = 0;
    {
        // The server is destroyed at the end of this scope, so its port is closed by the time the
        // host is aimed at it.
        devserver::Server gone;
        closedPort = gone.port();
    }
    pointAt(closedPort);
    outcome = report({target("sina")});
    EXPECT_TRUE(outcome->onMainThread);
    // A connection failure gives a nil reply together with an error in the URL error domain.
    EXPECT_TRUE(outcome->reply.isNil());
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), ns::kURLErrorDomain);
}

TEST_F(SocialAnalyticsTest, overlapping_reports_each_reach_their_own_completion)
{
    auto first = send({target("a")}, {}, "K1");
    auto second = send({target("b")}, {}, "K1");
    // A null completion is accepted, and the request is still sent; it counts towards the three
    // requests waited for below.
    TrackleSocialAnalytics::postWeiboCounts(ns::Array{target("c")}, "K1", {}, nullptr);
    EXPECT_TRUE(ns::testing::runMainLoopUntil([&] {
        return first->calls > 0 && second->calls > 0 && analytics.shareRequests().size() == 3;
    }));
    // Draining after the wait lets any late or duplicate delivery happen before the counts are
    // checked.
    ns::testing::drainMainLoop();
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
}

TEST_F(SocialAnalyticsTest, reports_without_targets_or_key_send_nothing)
{
    // Collects log lines for as long as it is alive, so both refusals below are captured in call
    // order.
    ns::testing::LogCapture log;
    // Neither call sends anything or runs its completion; each one only logs one line.
    auto none = send({}, {}, "K1");
    auto noKey = send({target("sina")}, {}, "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"TrackleSocialAnalytics: 请提供分享平台名称",
                                                     "TrackleSocialAnalytics: appKey 不能为空"}));

    // An unreadable first target leaves nothing to report; a later one cuts the list there.
    auto unreadable = report({ns::Value("sina"), target("qq")});
    ASSERT_TRUE(unreadable->error);
    EXPECT_EQ(unreadable->error->domain(), TrackleSocialAnalytics::kErrorDomain);
    // The target with no platform cuts the list there, so only qq is sent and wx is dropped.
    report({target("qq"), target(std::nullopt), target("wx")});

    ns::testing::drainMainLoop();
    // Even after the queue is drained, the two refused reports never call back.
    EXPECT_EQ(none->calls + noKey->calls, 0);
    auto requests = analytics.shareRequests();
    // The single request comes from the cut list; the unreadable report sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.at(2), (std::pair<std::string, std::string>{"platform", "qq"}));
}

} // namespace
