#include <gtest/gtest.h>

#include <map>
#include <string>

#include <httplib.h>

#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"

using devserver::AnalyticsServer;
using devserver::Server;

namespace {

httplib::Result postForm(const Server& server, const std::string& body)
{
    httplib::Client client("127.0.0.1", server.port());
    return client.Post("/api/get_ad_url", body, "application/x-www-form-urlencoded");
}

TEST(AnalyticsServer, the_house_ad_path_reads_the_content_object_and_answers_its_script)
{
    Server server;
    AnalyticsServer analytics(server);
    auto result = postForm(server, "content=%7B%22ad_request%22%3A1%2C%22appkey%22%3A%22K%22%7D");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, AnalyticsServer::defaultAdReply());
    EXPECT_EQ(result->body,
              "{\"status\":0,\"count\":1,\"ad_urls\":[\"http://ad.trackle.example/house/1.png\"]}");
    ASSERT_EQ(analytics.adRequests().size(), 1u);
    EXPECT_EQ(analytics.adRequests()[0],
              (std::map<std::string, std::string>{{"ad_request", "1"}, {"appkey", "K"}}));

    analytics.setAdReply("{\"status\":1}");
    result = postForm(server, "content=%7B%7D");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "{\"status\":1}");
}

TEST(AnalyticsServer, content_that_is_no_json_object_is_a_bad_request)
{
    Server server;
    AnalyticsServer analytics(server);
    for (const char* body : {"", "other=1", "content=%5B1%5D", "content=%7B"}) {
        SCOPED_TRACE(body);
        auto result = postForm(server, body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
    }
    EXPECT_TRUE(analytics.adRequests().empty());
}

} // namespace
