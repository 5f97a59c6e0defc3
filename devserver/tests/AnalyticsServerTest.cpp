/*
 * Tests drive an AnalyticsServer attached to a running Server over real HTTP on the loopback
 * address. They post form bodies or deflated JSON bodies and check both the reply and the requests
 * the analytics side recorded. Each test builds its own Server and AnalyticsServer, so the
 * recorded lists start empty. The reply setters change the answer only for requests that follow.
 * Bodies that do not yield a JSON object are answered with 400 and are not recorded, as the counts
 * at the end of each test confirm.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <httplib.h>

#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "support/AnalyticsTestSupport.h"

using devserver::AnalyticsJSONReply;
using devserver::AnalyticsServer;
using devserver::Server;

using devserver::testing::zlibDeflate;

namespace {

// Sends a form-encoded body to the ad URL endpoint on the server's own port. The returned result
// is falsy when no connection or answer came back, which is why each caller asserts on it first.
httplib::Result postForm(const Server& server, const std::string& body)
{
    httplib::Client client("127.0.0.1", server.port());
    return client.Post("/api/get_ad_url", body, "application/x-www-form-urlencoded");
}

TEST(AnalyticsServer, the_house_ad_path_reads_the_content_object_and_answers_its_script)
{
    Server server;
    AnalyticsServer analytics(server);
    // The content field holds a percent-encoded JSON object. The recorded map holds the number 1
    // as the text "1", so recorded values are kept as strings whatever their JSON type.
    auto result = postForm(server, "content=%7B%22ad_request%22%3A1%2C%22appkey%22%3A%22K%22%7D");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, AnalyticsServer::defaultAdReply());
    EXPECT_EQ(result->body,
              "{\"status\":0,\"count\":1,\"ad_urls\":[\"http://ad.trackle.example/house/1.png\"]}");
    ASSERT_EQ(analytics.adRequests().size(), 1u);
    EXPECT_EQ(analytics.adRequests()[0],
              (std::map<std::string, std::string>{{"ad_request", "1"}, {"appkey", "K"}}));

    // setAdReply only affects later answers. An empty object as content still counts as a valid
    // request and gets the scripted reply.
    analytics.setAdReply("{\"status\":1}");
    result = postForm(server, "content=%7B%7D");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "{\"status\":1}");
}

TEST(AnalyticsServer, content_that_is_no_json_object_is_a_bad_request)
{
    Server server;
    AnalyticsServer analytics(server);
    // The four bodies cover an empty body, no content field, a JSON array and truncated JSON. Each
    // must be refused without being recorded.
    for (const char* body : {"", "other=1", "content=%5B1%5D", "content=%7B"}) {
        SCOPED_TRACE(body);
        auto result = postForm(server, body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
    }
    EXPECT_TRUE(analytics.adRequests().empty());
}

// The Content-Encoding header defaults to deflate, which lets a test label deflated bytes as
// identity to check that the server follows the header.
httplib::Result postJSON(const Server& server, const std::string& path, const std::string& body,
                         const char* encoding = "deflate")
{
    httplib::Client client("127.0.0.1", server.port());
    return client.Post(path, {{"Content-Encoding", encoding}}, body, "application/json");
}

TEST(AnalyticsServer, the_configuration_steps_inflate_the_request_and_answer_their_script)
{
    Server server;
    AnalyticsServer analytics(server);
    auto result = postJSON(server, AnalyticsServer::kUpdateTimePath,
                           zlibDeflate(R"({"appkey":"K","app_version":"2.1"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(result->body, R"({"oc_interval":10,"last_config_time":1})");
    EXPECT_EQ(analytics.updateTimeRequests(), (std::vector<std::map<std::string, std::string>>{
                                                  {{"appkey", "K"}, {"app_version", "2.1"}}}));

    // The configuration request is URL-encoded before it is deflated.
    analytics.setConfigUpdateReply({R"({"config_update":"No"})", 500, "text/html"});
    // This body is percent-encoded text that was then deflated, so the server must inflate it,
    // URL-decode it and parse it in that order. The status and content type of the answer come
    // from the scripted reply rather than the defaults.
    result = postJSON(server, AnalyticsServer::kConfigUpdatePath,
                      zlibDeflate("%7B%22ad_request%22%3A1%2C%22type%22%3A%22online_config%22%7D"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(result->body, R"({"config_update":"No"})");
    EXPECT_EQ(analytics.configUpdateRequests(),
              (std::vector<std::map<std::string, std::string>>{
                  {{"ad_request", "1"}, {"type", "online_config"}}}));

    // "{}" sent without deflating fails to inflate, "[1]" is not an object and "{" is not valid
    // JSON. Each of the six body and path pairs must answer 400.
    for (const std::string& body : {std::string("{}"), zlibDeflate("[1]"), zlibDeflate("{")}) {
        for (const char* path :
             {AnalyticsServer::kUpdateTimePath, AnalyticsServer::kConfigUpdatePath}) {
            result = postJSON(server, path, body);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 400) << path;
        }
    }
    // Deflated bytes labelled identity are parsed as raw JSON and rejected, so the server does not
    // guess the encoding.
    result = postJSON(server, AnalyticsServer::kUpdateTimePath, zlibDeflate("{}"), "identity");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << "a deflated body says so";
    // Both counts remain 1, which shows that none of the rejected posts above was recorded.
    EXPECT_EQ(analytics.updateTimeRequests().size(), 1u);
    EXPECT_EQ(analytics.configUpdateRequests().size(), 1u);
}

TEST(AnalyticsServer, share_reports_are_recorded_in_order_and_answered_as_scripted)
{
    Server server;
    AnalyticsServer analytics(server);
    httplib::Client client("127.0.0.1", server.port());
    // The deviceid value is percent-encoded. The recorded rawQuery keeps it encoded, while query
    // holds the decoded text, as the checks below show.
    auto result = client.Get("/share/api/K1/?deviceid=a%2Cb%2C02%3A00&platform=x&date=5");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"status":0})");
    analytics.setShareReply({R"({"error":"no"})", 500});
    result = client.Post("/share/api/K2/?platform=y", "data={\"y\":{\"n\":1}}",
                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body, R"({"error":"no"})");
    // An empty key, a key with no trailing slash and an extra path segment all answer 404. They
    // are not recorded either, since only two share requests are counted below.
    for (const char* path : {"/share/api//", "/share/api/K", "/share/api/K/more/"}) {
        result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404) << path;
    }

    auto requests = analytics.shareRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].appKey, "K1");
    EXPECT_EQ(requests[0].rawQuery, "deviceid=a%2Cb%2C02%3A00&platform=x&date=5");
    EXPECT_EQ(requests[0].query,
              (devserver::Fields{{"deviceid", "a,b,02:00"}, {"platform", "x"}, {"date", "5"}}));
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].form, (devserver::Fields{{"data", R"({"y":{"n":1}})"}}));
}

} // namespace
