// The feedback stand-in through plain HTTP posts, as the chat's form requests send them: one
// conversation per token, text, photo and voice sends with their files kept, the history newest
// first, the count of unread staff messages, queued staff answers, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/Sandbox.h"

using devserver::FeedbackMessage;
using devserver::FeedbackServer;
using devserver::Server;

namespace {

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";
const std::string kAMR = std::string("#!AMR\n") + std::string(32, '\x3c');

FeedbackMessage message(bool fromUser, std::string type, std::string content, long long time = 0)
{
    FeedbackMessage made;
    made.fromUser = fromUser;
    made.type = std::move(type);
    made.content = std::move(content);
    made.time = time;
    return made;
}

ns::Value parse(const httplib::Result& result)
{
    if (!result) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    EXPECT_EQ(result->status, 200) << result->body;
    JsonParser parser;
    ns::Value parsed = parser.objectWithString(result->body);
    EXPECT_FALSE(parsed.isAbsent()) << "not JSON: " << result->body;
    return parsed;
}

class FeedbackServerTest : public ::testing::Test {
protected:
    // A URL-encoded form, as a text message and the count and history requests go.
    ns::Value post(const char* path, const httplib::Params& fields)
    {
        return parse(client.Post(feedback.path(path), fields));
    }
    // A multipart form with the file part "content", as a photo or voice message goes.
    ns::Value postFile(const httplib::Params& fields, const std::string& bytes,
                       const std::string& fileName, const std::string& type)
    {
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : fields)
            items.push_back({name, value, "", ""});
        items.push_back({"content", bytes, fileName, type});
        return parse(client.Post(feedback.path(devserver::kFeedbackSendPath), items));
    }
    ns::Value history(const std::string& token)
    {
        return post(devserver::kFeedbackHistoryPath, {{"token", token}, {"language", "en"}});
    }
    ns::Value count(const std::string& token)
    {
        return post(devserver::kFeedbackCountPath,
                    {{"token", token}, {"appType", "Quorvane"}, {"language", "en"}});
    }
    static httplib::Params sendFields(const std::string& token, const std::string& type,
                                      const std::string& createTime)
    {
        return {{"appType", "Quorvane"}, {"token", token},        {"createTime", createTime},
                {"feedbackType", "5"},   {"language", "zh-Hans"}, {"msgType", type}};
    }
    ns::Value sendText(const std::string& token, const std::string& text,
                       const std::string& createTime = "1400000000")
    {
        auto fields = sendFields(token, "text", createTime);
        fields.emplace("content", text);
        return post(devserver::kFeedbackSendPath, fields);
    }

    Server server;
    FeedbackServer feedback{server, ":memory:", "/api"};
    httplib::Client client{"127.0.0.1", server.port()};
};

} // namespace

TEST_F(FeedbackServerTest, sends_land_in_the_tokens_history_newest_first_with_their_files)
{
    EXPECT_EQ(history("alice"), ns::Value(ns::Array{ns::Dictionary{{"status", 0}}, ns::Array()}));

    EXPECT_EQ(sendText("alice", "你好 & 再见+1"), ns::Value(ns::Dictionary{{"status", 0}}));
    ns::Value photo =
        postFile(sendFields("alice", "image", "1400000100"), kPNG, "vazera.png", "image/png");
    EXPECT_EQ(photo["status"], ns::Value(0));
    const std::string photoName = photo["filename"].stringValue();
    EXPECT_TRUE(photoName.ends_with(".png")) << photoName;
    auto voiceFields = sendFields("alice", "music", "1400000200");
    voiceFields.emplace("contentLength", "3200");
    ns::Value voice = postFile(voiceFields, kAMR, "vazeraAmr.amr", "multipart/form-data");
    EXPECT_EQ(voice, ns::Value(ns::Dictionary{{"status", 0}})) << "only a photo gets its name";
    sendText("bob", "another conversation");

    ns::Value reply = history("alice");
    ASSERT_EQ(reply[0], ns::Value(ns::Dictionary{{"status", 0}}));
    ns::Array items = reply[1].asArray();
    ASSERT_EQ(items.size(), 3u);
    const std::string voiceURL = items[0]["msgContent"].stringValue();
    EXPECT_EQ(items[0], ns::Value(ns::Dictionary{{"fromUser", "true"},
                                                 {"msgContent", voiceURL},
                                                 {"msgType", "music"},
                                                 {"msgTime", 1400000200},
                                                 {"voiceLength", "3200"}}));
    EXPECT_EQ(items[1]["msgContent"], ns::Value(feedback.fileURL(photoName)));
    EXPECT_EQ(items[1]["msgTime"], ns::Value(1400000100));
    EXPECT_EQ(items[2]["msgContent"], ns::Value("你好 & 再见+1"));
    EXPECT_EQ(items[2]["msgType"], ns::Value("text"));
    // The chat finds a photo's file by what follows "name=".
    EXPECT_EQ(feedback.fileURL(photoName).substr(feedback.fileURL(photoName).find("name=") + 5),
              photoName);
    EXPECT_EQ(history("bob")[1].asArray().size(), 1u);

    // The files as they were sent, at their addresses; anything else is missing.
    for (auto [url, bytes, type] : {std::tuple{feedback.fileURL(photoName), kPNG, "image/png"},
                                    std::tuple{voiceURL, kAMR, "audio/amr"}}) {
        ASSERT_TRUE(url.starts_with(server.baseURL())) << url;
        auto file = client.Get(url.substr(server.baseURL().size()));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200) << url;
        EXPECT_EQ(file->body, bytes) << url;
        EXPECT_EQ(file->get_header_value("Content-Type"), type);
    }
    for (const char* missing :
         {"/api/fk/file?name=nothing.png", "/api/fk/file", "/api/fk/file?name=../devserver.sqlite"})
        EXPECT_EQ(client.Get(missing)->status, 404) << missing;
}

TEST_F(FeedbackServerTest, staff_messages_are_counted_until_read_and_queued_answers_reply)
{
    EXPECT_EQ(count("alice"),
              ns::Value(ns::Dictionary{{"status", 0}, {"count", 0}, {"newmessages", 0}}));
    feedback.addMessage("alice", message(false, "text", "欢迎"));
    feedback.addMessage("alice", message(false, "text", "有问题请留言"));
    EXPECT_EQ(count("alice")["count"], ns::Value(2));
    EXPECT_EQ(count("alice")["newmessages"], ns::Value(2));
    EXPECT_EQ(count("bob")["count"], ns::Value(0));
    EXPECT_EQ(history("alice")[1].asArray().size(), 2u);
    EXPECT_EQ(count("alice")["count"], ns::Value(0)) << "read by the history download";

    feedback.queueStaffAnswer("alice", "收到，我们会尽快处理");
    EXPECT_EQ(sendText("bob", "not for bob"), ns::Value(ns::Dictionary{{"status", 0}}));
    EXPECT_EQ(sendText("alice", "闪退了", "1400000300"),
              ns::Value(ns::Dictionary{{"status", 0}, {"reply", "收到，我们会尽快处理"}}));
    EXPECT_EQ(sendText("alice", "谢谢", "1400000400"), ns::Value(ns::Dictionary{{"status", 0}}))
        << "an answer goes out once";

    auto messages = feedback.conversation("alice");
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[2].content, "闪退了");
    EXPECT_EQ(messages[2].feedbackType, "5");
    EXPECT_EQ(messages[3].content, "收到，我们会尽快处理");
    EXPECT_FALSE(messages[3].fromUser);
    EXPECT_GE(messages[3].time, 1400000300);
    ns::Value items = history("alice")[1];
    EXPECT_EQ(items[1]["fromUser"], ns::Value("false"));
    EXPECT_EQ(items[1]["msgContent"], ns::Value("收到，我们会尽快处理"));
    EXPECT_EQ(count("alice")["count"], ns::Value(0)) << "an answer sent as a reply was seen";
}

TEST(FeedbackServer, dates_answers_and_undated_messages_by_its_clock)
{
    // A clock of 2015, as a run of the app sets: nothing it dates comes from the machine's.
    constexpr long long kJune2015 = 1434331800;
    Server server;
    FeedbackServer feedback(server, ":memory:", "/", [] { return kJune2015; });
    httplib::Client client("127.0.0.1", server.port());
    feedback.queueStaffAnswer("alice", "收到");
    const httplib::Params send{
        {"token", "alice"}, {"createTime", "soon"}, {"msgType", "text"}, {"content", "在吗"}};
    EXPECT_EQ(parse(client.Post(feedback.path(devserver::kFeedbackSendPath), send))["reply"],
              ns::Value("收到"));
    feedback.addMessage("alice", message(false, "text", "欢迎"));
    auto messages = feedback.conversation("alice");
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& stored : messages)
        EXPECT_EQ(stored.time, kJune2015) << stored.content;
}

TEST_F(FeedbackServerTest, refuses_sends_without_a_token_or_with_a_wrong_field_and_keeps_nothing)
{
    for (const char* path : {devserver::kFeedbackCountPath, devserver::kFeedbackHistoryPath,
                             devserver::kFeedbackSendPath}) {
        ns::Value refused = post(path, {{"token", ""}, {"msgType", "text"}, {"content", "x"}});
        EXPECT_EQ(refused, ns::Value(ns::Dictionary{{"status", devserver::kFeedbackStatusBadField},
                                                    {"message", "token is missing"}}))
            << path;
    }

    struct Case {
        const char* type;
        const char* file;
        const char* message;
    };
    for (const Case& c : {Case{"", nullptr, "msgType is none of text, image, music"},
                          Case{"video", nullptr, "msgType is none of text, image, music"},
                          Case{"text", nullptr, "content is missing"},
                          Case{"image", nullptr, "the content file is missing"},
                          Case{"image", "GIF89a", "the content file is not a PNG image"},
                          Case{"music", "RIFF....WAVE", "the content file is not an AMR file"}}) {
        ns::Value refused =
            c.file ? postFile(sendFields("alice", c.type, "1"), c.file, "x", "image/png")
                   : post(devserver::kFeedbackSendPath, sendFields("alice", c.type, "1"));
        EXPECT_EQ(refused["status"], ns::Value(devserver::kFeedbackStatusBadField)) << c.message;
        EXPECT_EQ(refused["message"], ns::Value(c.message));
    }
    EXPECT_TRUE(feedback.conversation("alice").empty());
    EXPECT_TRUE(feedback.conversation("").empty());
}

TEST(FeedbackServer, keeps_conversations_and_files_across_restarts)
{
    Server server;
    std::string file = ns::Sandbox::documentsDirectory() + "/feedback-server.sqlite";
    std::string photoName;
    {
        FeedbackServer first(server, file);
        auto photo = first.addMessage("alice", message(true, "image", "", 1400000000), kPNG);
        photoName = photo.content;
        first.queueStaffAnswer("alice", "稍等");
    }
    FeedbackServer reopened(server, file);
    ASSERT_EQ(reopened.conversation("alice").size(), 1u);
    EXPECT_EQ(reopened.conversation("alice")[0].time, 1400000000);
    EXPECT_EQ(reopened.file(photoName), kPNG);
    httplib::Client client("127.0.0.1", server.port());
    httplib::Params fields{{"token", "alice"}, {"msgType", "text"}, {"content", "还在吗"}};
    EXPECT_EQ(parse(client.Post(reopened.path(devserver::kFeedbackSendPath), fields))["reply"],
              ns::Value("稍等"));
}
