// The program's in-process stand-in answers the feedback chat at the app's server address, on
// the paths of the bundle's "DialogBoxUrlList", keeping the conversation in its database file.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <httplib.h>

#include "app/LocalServer.h"
#include "devserver/BootServer.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"

// The request paths are read from the bundle's own list, so the test posts to the paths the app
// would use.
TEST(LocalServer, answers_the_feedback_chat_on_the_bundle_lists_paths)
{
    auto path = ns::Bundle::mainBundle()->pathForResource("DialogBoxUrlList", "plist");
    ASSERT_TRUE(path);
    auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path);
    ASSERT_TRUE(list && list->isDictionary());
    // Each request path is "/" followed by the string the list holds under the key.
    auto pathOf = [&](const char* key) {
        return "/" + list->asDictionary().get(key).stringValue();
    };

    // Both servers below open this one file, which is what lets the second find the first one's
    // message.
    const std::string database =
        ns::Sandbox::homeDirectory() + "/" + LocalServer::kDatabaseFileName;
    {
        // The inner scope ends this server before `again` opens the same file, so the checks at
        // the end read what reached the file and not what a live server holds in memory.
        LocalServer server(database);
        // The client connects to whatever port the server reports, so the test does not rely on a
        // fixed port.
        httplib::Client client("127.0.0.1", server.server().port());
        const httplib::Params send{
            {"token", "demo"}, {"appType", "Quorvane"}, {"msgType", "text"}, {"content", "你好"}};
        auto sent = client.Post(pathOf("sendMsgUrl"), send);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->body, R"({"status":0})");
        auto count = client.Post(pathOf("getMsgNumUrl"), httplib::Params{{"token", "demo"}});
        ASSERT_TRUE(count);
        // The count stays 0 right after the user's own message, so a message the user sent is not
        // counted as one waiting to be read.
        EXPECT_EQ(count->body, R"({"status":0,"count":0,"newmessages":0})");
    }
    // A later run of the program finds the conversation in the same file.
    LocalServer again(database);
    // Exactly one entry is stored for the token "demo", and the next line checks it is the text
    // that was sent.
    ASSERT_EQ(again.feedbackServer().conversation("demo").size(), 1u);
    EXPECT_EQ(again.feedbackServer().conversation("demo")[0].content, "你好");
}

TEST(LocalServer, a_wrong_clock_is_told_by_both_clock_checks_whatever_time_is_sent)
{
    LocalServer server(ns::Sandbox::homeDirectory() + "/" + LocalServer::kDatabaseFileName);
    httplib::Client client("127.0.0.1", server.server().port());
    // The time sent is the current time in milliseconds, whole seconds times 1000; for example, 2
    // s would be sent as "2000". Because it is always the real time, the wrong answer after
    // setClockWrong cannot come from the timestamp.
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)) * 1000);
    auto check = [&] {
        auto reply = client.Post(std::string(devserver::kCheckTimePath),
                                 httplib::Params{{"time_stamp", now}});
        return reply ? reply->body : std::string("no reply");
    };
    // The boot reply's "check_time" member, as written.
    auto bootClock = [&] {
        auto reply = client.Post(std::string(devserver::kBootRequestPath), httplib::Params{});
        if (!reply)
            return std::string("no reply");
        const std::string member = R"("check_time":)";
        auto at = reply->body.find(member);
        if (at == std::string::npos)
            return reply->body;
        // Takes the member from its name through the first '}' after it. If no '}' follows, find
        // returns npos, npos + 1 wraps to 0, and the huge length makes substr take the rest of the
        // body.
        return reply->body.substr(at, reply->body.find('}', at) + 1 - at);
    };
    EXPECT_EQ(check(), R"({"status":0})");
    EXPECT_EQ(bootClock(), R"("check_time":{"status":0})");

    // After this call both routes answer status 10004 to the same current timestamp, while before
    // it both answered 0.
    server.setClockWrong();
    EXPECT_EQ(check(), R"({"status":10004})");
    EXPECT_EQ(bootClock(), R"("check_time":{"status":10004})");
}
