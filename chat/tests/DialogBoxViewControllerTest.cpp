// The chat screen's loading: the feedback server's endpoints from the opener or the bundle list
// (and that the list's paths are the ones the stand-in answers), the language, and the
// conversation restored from its archive and written back.
#include <gtest/gtest.h>

#include <string>

#include <httplib.h>

#include "Libs/Json/JsonParser.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxViewController.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/UserDefaults.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"

namespace {

// Empty arguments leave the host and token for the bundle list to fill in when the view loads.
std::shared_ptr<DialogBoxViewController> loaded(std::string host = "", std::string token = "")
{
    auto chat = std::make_shared<DialogBoxViewController>();
    chat->setFeedbackHostUrl(std::move(host));
    chat->setFeedbackUserToken(std::move(token));
    // The endpoints, language and archive are read during the view load, so every getter checked
    // below needs this call first.
    chat->loadViewIfNeeded();
    return chat;
}

std::shared_ptr<OtherDialogObj> staffMessage(const std::string& text)
{
    auto message = OtherDialogObj::make();
    message->setOtherMessage(text);
    return message;
}

class ChatScreenLoading : public ::testing::Test {
protected:
    ChatScreenLoading()
    {
        uitest::resetToolkit();
        // Pins the preferred languages so that currentLanguage reads the first entry, zh-Hans.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{"zh-Hans", "en"},
                                                            "AppleLanguages");
    }
};

} // namespace

TEST_F(ChatScreenLoading, endpoints_the_opener_left_empty_come_from_the_bundle_list)
{
    auto chat = loaded();
    EXPECT_EQ(chat->feedbackHostUrl(), "http://127.0.0.1:8080/");
    // The send address is the host with "fk/send_message/" appended, so it changes with whichever
    // host is in use.
    EXPECT_EQ(chat->httpRequestUrl(), "http://127.0.0.1:8080/fk/send_message/");
    EXPECT_EQ(chat->feedbackAppType(), "Quorvane");
    EXPECT_EQ(chat->feedbackUserToken(), "") << "no shared conversation for logged-out users";
    EXPECT_EQ(chat->urlDic().get("getMsgNumUrl"), ns::Value("fk/get_user_message_number/"));
    EXPECT_EQ(chat->urlDic().get("getMsgUrl"), ns::Value("fk/get_message_list/"));
    EXPECT_EQ(chat->currentLanguage(), "zh-Hans");
    EXPECT_EQ(chat->msgTypeArr(), (std::vector<std::string>{"text", "image", "music"}));
    EXPECT_FALSE(chat->feedbackType());

    // What the opener gave stays; the send address follows the opener's host.
    auto opened = loaded("http://example.test/", "user-token");
    EXPECT_EQ(opened->feedbackHostUrl(), "http://example.test/");
    EXPECT_EQ(opened->httpRequestUrl(), "http://example.test/fk/send_message/");
    EXPECT_EQ(opened->feedbackUserToken(), "user-token");
}

TEST_F(ChatScreenLoading, the_bundle_lists_paths_are_the_ones_the_stand_in_answers)
{
    devserver::Server server;
    devserver::FeedbackServer feedback(server, ":memory:");
    // Queued for this token, the answer is returned as the reply to the next message sent.
    feedback.queueStaffAnswer("user-token", "您好");
    auto chat = loaded(feedback.baseURL(), "user-token");
    const std::string host = chat->feedbackHostUrl();
    // The host may carry a path after the server's base URL. The requests below therefore join the
    // bundle list's relative paths to it.
    ASSERT_TRUE(host.starts_with(server.baseURL()));

    httplib::Client client("127.0.0.1", server.port());
    auto post = [&](const std::string& url, httplib::Params fields) {
        // The client is bound to the server's host and port, so only the path part of the full URL
        // is sent.
        auto result = client.Post(url.substr(server.baseURL().size()), fields);
        EXPECT_TRUE(result && result->status == 200) << url;
        JsonParser parser;
        // A failed request yields an empty value, so the field comparisons below fail instead of
        // reading a missing body.
        return result ? parser.objectWithString(result->body) : ns::Value();
    };
    // The token, app type and language all come from the loaded controller, so these checks cover
    // what the screen would send.
    httplib::Params common{{"token", chat->feedbackUserToken()},
                           {"appType", chat->feedbackAppType()},
                           {"language", chat->currentLanguage()}};
    // Status 0 is what the server answers for a token that it accepts.
    EXPECT_EQ(post(host + chat->urlDic().get("getMsgNumUrl").stringValue(), common)["status"],
              ns::Value(0));
    auto sendFields = common;
    sendFields.emplace("msgType", "text");
    sendFields.emplace("content", "应用闪退了");
    // Sending a message returns the queued staff answer as its reply.
    EXPECT_EQ(post(chat->httpRequestUrl(), sendFields)["reply"], ns::Value("您好"));
    auto history = post(host + chat->urlDic().get("getMsgUrl").stringValue(), common);
    // The sent text is read back from the message list, which shows the send path and the list
    // path reach the same store.
    EXPECT_EQ(history[1][1]["msgContent"], ns::Value("应用闪退了"));
}

TEST_F(ChatScreenLoading, the_conversation_is_restored_at_load_and_written_back)
{
    EXPECT_TRUE(loaded()->dataSourceArr().empty()) << "no archive: an empty list";

    auto mine = MyDialogObj::make();
    mine->setMyType(MyDialogObj::kTextType);
    mine->setMyMessage("第一条");
    // Saving is asynchronous. The loop below waits until writing has finished, so the next load
    // reads the archive.
    DialogArchive::shared().save({mine, staffMessage("欢迎")});
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });

    auto chat = loaded();
    ASSERT_EQ(chat->dataSourceArr().size(), 2u);
    // Restored entries keep their concrete types, so the first one casts back to MyDialogObj.
    auto first = std::dynamic_pointer_cast<MyDialogObj>(chat->dataSourceArr()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->myMessage(), "第一条");

    chat->dataSourceArr().push_back(staffMessage("还有问题吗"));
    // Writes the list as it stands, including the message pushed directly into dataSourceArr.
    chat->saveInformationToDocuments();
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    auto reopened = loaded();
    // A fresh controller reads all three entries back, so saving replaced the archive rather than
    // keeping the earlier two.
    ASSERT_EQ(reopened->dataSourceArr().size(), 3u);
    auto last = std::dynamic_pointer_cast<OtherDialogObj>(reopened->dataSourceArr()[2]);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->otherMessage(), "还有问题吗");
}
