/*
 * Checks that the latest-version path answers {"version": "not_found"} until
 * UpdateServer::setLatestVersion is called, then answers with the set version, and that once the
 * UpdateServer is destroyed the Server still running answers that path with 503.
 */
#include <gtest/gtest.h>

#include <string>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "devserver/Server.h"
#include "devserver/UpdateServer.h"

namespace {

TEST(UpdateServer, the_version_check_names_not_found_until_a_version_is_set)
{
    devserver::Server server;
    // Held in a unique_ptr so that it can be destroyed while `server` keeps listening.
    auto updates = std::make_unique<devserver::UpdateServer>(server);
    httplib::Client client("127.0.0.1", server.port());
    auto version = [&client] {
        auto result = client.Post(std::string(devserver::kLatestVersionPath), "token=t",
                                  "application/x-www-form-urlencoded");
        EXPECT_TRUE(result && result->status == 200);
        JsonParser parser;
        // A failed request yields an empty Value, so the comparison fails instead of dereferencing
        // a null result.
        return result ? parser.objectWithString(result->body) : ns::Value();
    };
    EXPECT_EQ(version(), ns::Value(ns::Dictionary{{"version", "not_found"}}));
    updates->setLatestVersion("2.10");
    EXPECT_EQ(version(), ns::Value(ns::Dictionary{{"version", "2.10"}}));

    // With the UpdateServer gone, the path answers 503 even to an empty text body.
    updates.reset();
    auto gone = client.Post(std::string(devserver::kLatestVersionPath), "", "text/plain");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 503);
}

} // namespace
