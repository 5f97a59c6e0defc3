// The feedback chat's own messages across what ends a chat or the app while they are sent: each
// is stored when it is made and whenever its state changes; a kill leaves it failed (to be sent
// again, once) after the restart; a chat closed by the app going to the background lets its
// uploads go on, and their replies still reach the archive; a double tap on a failure icon asks
// once and sends once.
#include <gtest/gtest.h>

#include "chat/DialogArchive.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogOutbox.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "foundation/UserDefaults.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ImageView.h"
#include "uikit/NavigationController.h"
#include "uikit/Toolbar.h"

namespace automation = ui::testing;
using chattest::kToken;

namespace {

class ChatOutbox : public chattest::ChatSendingTest {
protected:
    // The send path reads the request and never answers.
    void silenceSends()
    {
        server.reply(feedback->path(devserver::kFeedbackSendPath), devserver::Reply::neverAnswer());
    }
    // The stand-in answers every path again (with an empty conversation).
    void answerAgain()
    {
        feedback = std::make_unique<devserver::FeedbackServer>(server, ":memory:");
    }

    // The questions a failed text's row and the tool bar put up.
    void longPress(const std::shared_ptr<MyDialogObj>& message)
    {
        chat->longPressThisMessage(message);
        automation::waitForIdle();
    }
    void choosePhoto()
    {
        ASSERT_TRUE(automation::tap(chat->toolBar()->items()[1]->view()));
        automation::waitForIdle();
    }

    // Asks to send a failed message again as its bubble offers it, twice in a row: the icon for
    // a text or a photo, the long-press menu for a voice message (its icon takes no taps).
    void askTwiceToResend(Kind kind, const std::shared_ptr<MyDialogObj>& message)
    {
        if (kind != Kind::Voice) {
            // Twice in a row, as a quick double tap does.
            tapFailureIcon(message, 2);
            EXPECT_EQ(alertText(), "|取消|确定") << "one question";
            ASSERT_TRUE(automation::chooseAlertButton("确定"));
        } else {
            chat->longPressThisMessage(message);
            ASSERT_TRUE(automation::chooseAlertButton("重新发送"));
            automation::waitForIdle();
            // Asked again at once: on its way (or sent, when the reply came first), it goes
            // nowhere.
            chat->longPressThisMessage(message);
            auto menu = automation::visibleAlert();
            ASSERT_TRUE(menu);
            ASSERT_TRUE(automation::chooseAlertButton(
                menu->indexOfButtonWithTitle("重新发送") >= 0 ? "重新发送" : "取消"));
        }
        automation::waitForIdle();
    }
};

} // namespace

TEST_F(ChatOutbox, a_message_being_sent_when_the_app_is_killed_is_failed_after_the_restart)
{
    for (Kind kind : {Kind::Text, Kind::Voice, Kind::Photo}) {
        SCOPED_TRACE(nameOf(kind));
        silenceSends();
        open(true);
        auto message = send(kind);
        ASSERT_TRUE(message);
        EXPECT_FALSE(message->isSendServer()) << "on its way";
        EXPECT_EQ(states(stored()), "s ") << "stored as soon as it was made";

        killAndReopen();
        answerAgain();
        server.clearLog();
        ASSERT_EQ(chat->dataSourceArr().size(), 1u);
        auto restored = mine(0);
        EXPECT_EQ(restored->myType(), message->myType());
        EXPECT_EQ(states(chat->dataSourceArr()), "f ") << "nothing sends it any more";
        EXPECT_EQ(states(stored()), "f ");
        writeScreen(std::string("outbox-killed-") + nameOf(kind) + ".png");

        // Resent once, though it was asked for twice.
        askTwiceToResend(kind, restored);
        EXPECT_FALSE(automation::visibleAlert()) << "no second question under the first";
        waitForRequests();
        EXPECT_EQ(requests(devserver::kFeedbackSendPath).size(), 1u);
        EXPECT_EQ(feedback->conversation(kToken).size(), 1u) << "the server holds it once";
        EXPECT_EQ(states(chat->dataSourceArr()), "+ ");
        EXPECT_EQ(states(stored()), "+ ");

        // The next kind starts from an empty device.
        closeChat();
        forgetConversation();
        answerAgain();
        server.clearLog();
    }
}

TEST_F(ChatOutbox, a_message_stored_being_sent_by_a_later_success_is_failed_after_a_kill)
{
    // The first text's request hangs; the second one is answered.
    server.handle(feedback->path(devserver::kFeedbackSendPath),
                  [](const devserver::LoggedRequest& request) {
                      return request.formField("content") == "第一条"
                                 ? devserver::Reply::neverAnswer()
                                 : devserver::Reply::json(R"({"status":0})");
                  });
    open(true);
    send(Kind::Text, "第一条");
    auto second = send(Kind::Text, "第二条");
    ns::testing::runMainLoopUntil([&] { return second->isSendServer(); });
    EXPECT_EQ(states(stored()), "s + ");

    // As restored (the history, which holds neither, does not come).
    server.reply(feedback->path(devserver::kFeedbackCountPath), devserver::Reply::neverAnswer());
    killAndReopen(false);
    EXPECT_EQ(states(chat->dataSourceArr()), "f + ") << "it does not spin for ever";
    EXPECT_EQ(mine(0)->myMessage(), "第一条");
    EXPECT_EQ(states(stored()), "f + ");
}

TEST_F(ChatOutbox, a_chat_closed_while_it_sends_keeps_the_message_and_its_late_reply)
{
    struct Case {
        const char* what;
        devserver::Reply reply;
        bool sent;
    };
    const Case cases[] = {
        {"answered", devserver::Reply::json(R"({"status":0,"reply":"收到，马上处理"})"), true},
        {"refused", devserver::Reply::json(R"({"status":3})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetConversation();
        chattest::HeldReply held(server, feedback->path(devserver::kFeedbackSendPath), c.reply);
        open(true);
        send(Kind::Text, c.what);
        closeChat();
        EXPECT_EQ(DialogOutbox::shared().count(), 1u) << "its upload goes on";

        // Reopened (from the push mark) while it is still on its way: listed, on its way.
        open(true);
        ASSERT_EQ(chat->dataSourceArr().size(), 1u);
        EXPECT_EQ(states(chat->dataSourceArr()), "s ");
        EXPECT_EQ(chat->runningRequestCount(), 1u) << "the reopened chat awaits the reply";

        // Closed again; the reply comes while no chat is open.
        closeChat();
        held.release();
        ns::testing::runMainLoopUntil([] { return DialogOutbox::shared().count() == 0; });
        EXPECT_EQ(states(stored()), c.sent ? "+ staff " : "f ");
        EXPECT_FALSE(automation::visibleAlert()) << "no alert without the chat";

        open(true, false);
        EXPECT_EQ(states(chat->dataSourceArr()), c.sent ? "+ staff " : "f ");
        waitForAnswer();
        closeChat();
    }

    // A request that times out while the chat is closed leaves the message failed.
    forgetConversation();
    silenceSends();
    open(true);
    send(Kind::Text, "超时");
    closeChat();
    ns::testing::runMainLoopUntil([&] {
        advance(DialogBoxViewController::kSendTimeout + 1);
        return DialogOutbox::shared().count() == 0;
    });
    EXPECT_EQ(states(stored()), "f ");
}

TEST_F(ChatOutbox, a_double_tap_on_a_failure_icon_asks_once_and_sends_once)
{
    server.reply(feedback->path(devserver::kFeedbackSendPath),
                 devserver::Reply::json(R"({"status":3})"));
    open(true);
    std::shared_ptr<MyDialogObj> sent[2];
    for (auto& message : sent) {
        message = send(Kind::Text, "第一条");
        waitForRequests();
        ASSERT_TRUE(automation::chooseAlertButton("确定")) << "the server fault's alert";
        automation::waitForIdle();
    }
    auto [first, second] = sent;
    ASSERT_EQ(states(chat->dataSourceArr()), "f f ");
    server.clearLog();
    chattest::HeldReply held(server, feedback->path(devserver::kFeedbackSendPath),
                             devserver::Reply::json(R"({"status":0})"));

    // Another message's icon while the question is up asks nothing either.
    tapFailureIcon(first, 2);
    chat->clickTextToReSeed(second);
    EXPECT_EQ(alertText(), "|取消|确定");
    ASSERT_TRUE(automation::chooseAlertButton("确定"));
    automation::waitForIdle();
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_EQ(states(chat->dataSourceArr()), "s f ") << "the asked one goes, and shows it";
    EXPECT_EQ(states(stored()), "s f ");

    // While it is on its way, the menu's resend does nothing, nor does a late answer.
    chat->longPressThisMessage(first);
    ASSERT_TRUE(automation::chooseAlertButton("重新发送"));
    held.release();
    waitForRequests();
    EXPECT_EQ(server.requests(feedback->path(devserver::kFeedbackSendPath)).size(), 1u);
    EXPECT_EQ(states(chat->dataSourceArr()), "+ f ");
}

TEST_F(ChatOutbox, a_question_or_menu_left_up_closes_with_its_chat)
{
    server.reply(feedback->path(devserver::kFeedbackSendPath),
                 devserver::Reply::json(R"({"status":3})"));
    struct Case {
        const char* what;
        enum { ResendQuestion, Menu, PhotoSource } ask;
        const char* shown;
    };
    const Case cases[] = {
        {"the resend question", Case::ResendQuestion, "|取消|确定"},
        {"the long-press menu", Case::Menu, "反馈|取消|删除|重新发送"},
        {"the photo source sheet", Case::PhotoSource, "请选择图片来源|本地相册图片|拍照|取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(true);
        auto message = send(Kind::Text, c.what);
        waitForRequests();
        ASSERT_TRUE(automation::chooseAlertButton("确定")) << "the server fault's alert";
        automation::waitForIdle();
        const size_t sends = requests(devserver::kFeedbackSendPath).size();
        if (c.ask == Case::ResendQuestion)
            tapFailureIcon(message);
        else if (c.ask == Case::Menu)
            longPress(message);
        else
            choosePhoto();
        EXPECT_EQ(alertText(), c.shown);

        // The app goes to the background, which closes the chat: nothing of it stays up.
        closeChat();
        EXPECT_FALSE(automation::visibleAlert()) << alertText();
        EXPECT_EQ(requests(devserver::kFeedbackSendPath).size(), sends);
        EXPECT_EQ(states(stored()).substr(0, 2), "f ") << "still failed, to be sent again";
        forgetConversation();
    }
}
