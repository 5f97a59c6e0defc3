// The feedback chat's own messages across what ends a chat or the app while they are sent: each
// is stored when it is made and whenever its state changes; a kill leaves it failed (to be sent
// again, once) after the restart; a chat closed by the app going to the background lets its
// uploads go on, and their replies still reach the archive; a double tap on a failure icon asks
// once and sends once.
#include <gtest/gtest.h>

#include <algorithm>

#include "avfoundation/AudioInput.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxImgCell.h"
#include "chat/DialogBoxTextCell.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogOutbox.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "foundation/Data.h"
#include "foundation/UserDefaults.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/NavigationController.h"
#include "uikit/SystemAutomation.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextView.h"
#include "uikit/Toolbar.h"

namespace automation = ui::testing;
using chattest::kToken;

namespace {

enum class Kind { Text, Voice, Photo };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Voice: return "voice";
    case Kind::Photo: return "photo";
    }
    return "";
}

// The own messages of a list that are failed, being sent and sent, as "f", "s" and "+".
std::string states(const DialogList& list)
{
    std::string text;
    for (const auto& record : list) {
        auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
        if (!mine)
            text += "staff ";
        else if (!mine->isSendServer())
            text += "s ";
        else
            text += mine->isSendDidSuccess() ? "+ " : "f ";
    }
    return text;
}

class ChatOutbox : public chattest::ChatScreenTest {
protected:
    ChatOutbox() { av::AudioInput::setSource(av::AudioInput::tone(440, 0.5)); }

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

    // Sends a message of the kind as a person does; answers it once it is listed.
    std::shared_ptr<MyDialogObj> send(Kind kind, const std::string& text = "还在吗？")
    {
        const size_t before = chat->dataSourceArr().size();
        switch (kind) {
        case Kind::Text:
            EXPECT_TRUE(automation::tap(chat->myTextView()));
            EXPECT_TRUE(automation::typeText(text));
            EXPECT_TRUE(automation::tapText("完成"));
            break;
        case Kind::Voice:
            EXPECT_TRUE(automation::tap(chat->voiceChangeBtn()));
            automation::waitForIdle();
            EXPECT_TRUE(automation::longPress(chat->voiceBtn(), 2.2));
            automation::waitForIdle();
            EXPECT_TRUE(automation::tap(chat->voiceChangeBtn()));
            break;
        case Kind::Photo:
            EXPECT_TRUE(automation::tap(chat->toolBar()->items()[1]->view()));
            EXPECT_TRUE(automation::chooseAlertButton("本地相册图片"));
            automation::waitForIdle();
            EXPECT_TRUE(automation::pickImage(ns::Data::fromString(chattest::photoPNG(200, 150))));
            break;
        }
        ns::testing::runMainLoopUntil([&] { return chat->dataSourceArr().size() == before + 1; });
        automation::waitForIdle();
        return mine(before);
    }

    // The archive as a next run reads it, once what was queued is written.
    static DialogList stored()
    {
        ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
        return DialogArchive::restore().value_or(DialogList());
    }

    // A device with no stored conversation (once what was queued is written).
    static void forgetConversation()
    {
        stored();
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(DialogArchive::kDefaultsKey);
    }

    // The app is killed once the screen showed what it did (the archive written by then), and
    // started again on the same data: nothing of the old process runs on, its uploads included.
    void killAndReopen(bool waitForHistory = true)
    {
        stored();
        DialogOutbox::shared().forgetAll();
        chat.reset();
        navigation->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
        ASSERT_TRUE(ns::UserDefaults::standardUserDefaults()->reload());
        open(true, waitForHistory);
    }

    // The app goes to the background: its stacks are popped, which closes the chat.
    void closeChat()
    {
        chat.reset();
        navigation->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
    }

    // The row's failure icon of an own text or photo, or null.
    std::shared_ptr<ui::ImageView> failureIcon(const std::shared_ptr<MyDialogObj>& message)
    {
        const auto& list = chat->dataSourceArr();
        const int row =
            static_cast<int>(std::find(list.begin(), list.end(), message) - list.begin());
        auto cell = cellAt(row);
        if (auto text = std::dynamic_pointer_cast<DialogBoxTextCell>(cell))
            return text->sendFailImgView();
        if (auto photo = std::dynamic_pointer_cast<DialogBoxImgCell>(cell))
            return photo->sendFailImgView();
        return nullptr;
    }

    // Taps the failure icon of the message's row twice in a row, as a quick double tap does.
    void doubleTapFailureIcon(const std::shared_ptr<MyDialogObj>& message)
    {
        auto icon = failureIcon(message);
        ASSERT_TRUE(icon && icon->superview() && !icon->frame().isEmpty())
            << "the row shows its failure icon";
        const ui::Rect bounds = icon->bounds();
        ASSERT_TRUE(automation::tapAt(icon, ui::Point{bounds.midX(), bounds.midY()}, 2));
        automation::waitForIdle();
    }

    // Asks to send a failed message again as its bubble offers it, twice in a row: the icon for
    // a text or a photo, the long-press menu for a voice message (its icon takes no taps).
    void askTwiceToResend(Kind kind, const std::shared_ptr<MyDialogObj>& message)
    {
        if (kind != Kind::Voice) {
            doubleTapFailureIcon(message);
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
    doubleTapFailureIcon(first);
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
