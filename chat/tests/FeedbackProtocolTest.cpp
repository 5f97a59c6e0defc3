// The chat's exchange with the feedback server's stand-in: the history turned into the list, the
// send requests' fields and bodies, and what replies, faults and failures do to the messages,
// the alerts and the archive.
#include <gtest/gtest.h>

#include "chat/DialogArchive.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogFileNames.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/TableView.h"

namespace automation = ui::testing;
using chattest::ChatScreenTest;
using chattest::kToken;

namespace {

using FeedbackProtocol = ChatScreenTest;

// Seconds since the epoch used as the server time of history entries. The first history test
// expects it to appear as "2014-05-14 00:53:20" in an own message's sendTime, and unchanged as a
// number string in a staff answer's messageTime.
constexpr long long kMay2014 = 1400000000;

devserver::FeedbackMessage serverMessage(bool fromUser, const std::string& type,
                                         const std::string& content, long long time)
{
    devserver::FeedbackMessage message;
    message.fromUser = fromUser;
    message.type = type;
    message.content = content;
    message.time = time;
    return message;
}

// Makes an own text message with a fixed send time string and leaves the send flags alone, so each
// test sets isSendServer itself when it needs a stored failed or in-flight copy. The last copy
// test relies on this exact send time.
std::shared_ptr<MyDialogObj> ownText(const std::string& text)
{
    auto message = MyDialogObj::make();
    message->setMyType(MyDialogObj::kTextType);
    message->setMyMessage(text);
    message->setSendTime("2015-06-01 10:00:00");
    return message;
}

// Reads a request field by name. A multipart part without a filename is checked first, then the
// form fields. A name found in neither gives the marker "(none)", so a missing field fails the
// comparison with a readable value instead of an empty one.
std::string field(const devserver::LoggedRequest& request, const std::string& name)
{
    for (const auto& part : request.parts) {
        // Parts with a filename are file uploads, not fields, so they are skipped even when their
        // name matches.
        if (part.name == name && !part.filename)
            return part.content;
    }
    return request.formField(name).value_or("(none)");
}

// Form field names come first, then multipart part names, each in request order, so comparing
// against a list checks both which fields are sent and their order.
std::vector<std::string> fieldNames(const devserver::LoggedRequest& request)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : request.formFields)
        names.push_back(name);
    for (const auto& part : request.parts)
        names.push_back(part.name);
    return names;
}

// The stored archive's bytes, to tell whether a write happened.
std::string storedArchive()
{
    // Waits for any queued archive write to finish before reading the defaults. Without this, a
    // write still queued would be missed and a before/after comparison would see stale bytes.
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    auto data = ns::UserDefaults::standardUserDefaults()->dataForKey(DialogArchive::kDefaultsKey);
    // A missing defaults entry reads as the empty string.
    return data ? data->toString() : std::string();
}

} // namespace

TEST_F(FeedbackProtocol, the_history_becomes_the_list_oldest_first)
{
    const std::string photoBytes = chattest::photoPNG(200, 100);
    feedback->addMessage(kToken, serverMessage(true, "text", "a: 应用闪退了", kMay2014));
    feedback->addMessage(kToken,
                         serverMessage(false, "text", "b: 请更新到最新版本", kMay2014 + 60));
    // The voice entry is stored with a file body, and the returned copy replaces the local one
    // because its content holds the server's file name, used with fileURL below.
    auto voice = serverMessage(true, "music", "", kMay2014 + 120);
    voice.voiceLength = "3200";
    voice = feedback->addMessage(kToken, voice, std::string("#!AMR\n\x3c", 7));
    auto kept =
        feedback->addMessage(kToken, serverMessage(true, "image", "", kMay2014 + 180), photoBytes);
    auto remote =
        feedback->addMessage(kToken, serverMessage(true, "image", "", kMay2014 + 240), photoBytes);
    // The first photo was uploaded from this device: its files carry the server's name.
    const std::string keptPath = chattest::writeDocument(kept.content, photoBytes);
    // The thumbnail sits under the stored name with the prefix "compress", the same prefix the
    // send tests give local thumbnails.
    const std::string keptThumbnail =
        chattest::writeDocument("compress" + kept.content, photoBytes);

    // Opening the chat downloads the history shown below and archives the resulting list.
    open();
    // Five stored entries give five rows, in the order they were added, which here is also
    // ascending time.
    ASSERT_EQ(chat->dataSourceArr().size(), 5u);
    auto first = mine(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->myMessage(), "a: 应用闪退了");
    EXPECT_EQ(first->myType(), "text");
    EXPECT_EQ(first->sendTime(), "2014-05-14 00:53:20") << "Shanghai time of msgTime";
    EXPECT_TRUE(first->isSendServer() && first->isSendDidSuccess());

    auto answer = staff(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->otherMessage(), "b: 请更新到最新版本");
    EXPECT_EQ(answer->messageType(), "text");
    // Staff answers keep the server's seconds as a string, while own messages get the formatted
    // local time checked above.
    EXPECT_EQ(answer->messageTime(), "1400000060");

    auto music = mine(2);
    ASSERT_TRUE(music);
    EXPECT_EQ(music->myVoiceUrl(), feedback->fileURL(voice.content));
    EXPECT_EQ(music->myVoiceTime(), "3200");
    // Voice file names are built from the entry's seconds, here 1400000120 (kMay2014 + 120), with
    // the suffixes Wav and Amr.
    EXPECT_EQ(music->myVoiceWavName(), "1400000120Wav");
    EXPECT_EQ(music->myVoiceAmrName(), "1400000120Amr");
    // A history voice counts as sent and successful, yet stays marked as coming from the server,
    // unlike the photo below whose file is already on the device.
    EXPECT_TRUE(music->isSendServer() && music->isSendDidSuccess() && music->isSourceFromServer());

    auto found = mine(3);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->myImageUrl(), feedback->fileURL(kept.content));
    // The photo found on the device keeps its local paths and is not marked as coming from the
    // server, so it needs no download.
    EXPECT_EQ(found->myImagePath(), keptPath) << "found by the name after \"name=\"";
    EXPECT_EQ(found->mySmallImagePath(), keptThumbnail);
    EXPECT_FALSE(found->isSourceFromServer());

    // A photo not on the device is named for its download, which its row starts.
    auto onServer = mine(4);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->myImageName(), remote.content);
    // The row's download clears isSourceFromServer when it finishes; waiting on that flag avoids a
    // fixed delay before checking the path.
    ns::testing::runMainLoopUntil([&] { return !onServer->isSourceFromServer(); });
    EXPECT_EQ(onServer->myImagePath(), ns::Sandbox::documentsDirectory() + "/" + remote.content);

    // The list is archived as it now is.
    auto restored = DialogArchive::restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->size(), 5u);
}

TEST_F(FeedbackProtocol, an_empty_history_empties_the_list_and_the_archive)
{
    auto sent = ownText("早先的消息");
    sent->setIsSendServer(true);
    sent->setIsSendDidSuccess(true);
    // Seeds the archive with one sent message, so the test can tell that the empty history
    // overwrote it.
    DialogArchive::shared().save({sent});
    ASSERT_FALSE(storedArchive().empty());

    open();
    EXPECT_TRUE(chat->dataSourceArr().empty());
    EXPECT_EQ(chat->tableView()->numberOfRowsInSection(0), 0);
    // The archive still holds bytes: an empty list is written rather than the entry being removed,
    // and restore treats that empty list as nothing to restore.
    EXPECT_NE(storedArchive(), "");
    EXPECT_FALSE(DialogArchive::restore()) << "an archived empty list";
}

TEST_F(FeedbackProtocol, sends_carry_their_fields_in_order)
{
    open();
    ASSERT_TRUE(automation::tapText("发现程序错误"));
    // The voice file's exact bytes; the upload's last part must carry them unchanged. The explicit
    // length keeps every byte of the literal.
    const std::string amr("#!AMR\n\x3c\x01\x02", 9);
    // A space and an ampersand in the text check the form encoding: the body must hold them as %20
    // and %26.
    auto text = ownText("应用 闪退&重启");
    auto voice = MyDialogObj::make();
    voice->setMyType(MyDialogObj::kMusicType);
    // The local file name carries a stamp, but the upload's file name does not (vazeraAmr.amr
    // below).
    voice->setMyVoicePath(chattest::writeDocument("1433124000Amr.amr", amr));
    voice->setMyVoiceTime("3200");
    auto photo = MyDialogObj::make();
    photo->setMyType(MyDialogObj::kImageType);
    photo->setMyImagePath(
        chattest::writeDocument("vazera1433124000.png", chattest::photoPNG(32, 16)));
    photo->setMySmallImagePath(
        chattest::writeDocument("compressvazera1433124000.png", chattest::photoPNG(32, 16)));
    // Each message is listed before it is sent, and each request is awaited before the next
    // starts, so the logged sends come in the same order as this list.
    for (const auto& message : {text, voice, photo}) {
        chat->dataSourceArr().push_back(message);
        chat->upLoadingMessageToServer(message);
        waitForRequests();
    }

    const auto sends = requests(devserver::kFeedbackSendPath);
    ASSERT_EQ(sends.size(), 3u);
    // Every send begins with these five fields in this order; the lambda appends the fields that
    // depend on the message type.
    const std::vector<std::string> common{"appType", "token", "createTime", "feedbackType",
                                          "language"};
    auto with = [&](std::vector<std::string> more) {
        auto names = common;
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    EXPECT_EQ(fieldNames(sends[0]), with({"msgType", "content"}));
    // The text send is a URL-encoded form; the voice and photo sends below are multipart, which is
    // why field() checks parts as well.
    EXPECT_EQ(sends[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_NE(sends[0].body.find("content=%E5%BA%94%E7%94%A8%20%E9%97%AA%E9%80%80%26"),
              std::string::npos)
        << sends[0].body;
    for (const auto& send : sends) {
        EXPECT_EQ(field(send, "appType"), "Quorvane");
        EXPECT_EQ(field(send, "token"), kToken);
        EXPECT_EQ(field(send, "createTime"), "1433124000");
        EXPECT_EQ(field(send, "feedbackType"), "2");
        EXPECT_EQ(field(send, "language"), "zh-Hans");
    }
    // A voice send adds contentLength, which equals the message's voice time, ahead of msgType and
    // content.
    EXPECT_EQ(fieldNames(sends[1]), with({"contentLength", "msgType", "content"}));
    EXPECT_EQ(field(sends[1], "contentLength"), "3200");
    EXPECT_EQ(field(sends[1], "msgType"), "music");
    // ASSERT because the next lines read the same last part; the uploaded file is always the last
    // part.
    ASSERT_EQ(sends[1].parts.back().filename, "vazeraAmr.amr");
    EXPECT_EQ(sends[1].parts.back().contentType, "multipart/form-data");
    EXPECT_EQ(sends[1].parts.back().content, amr);
    EXPECT_EQ(fieldNames(sends[2]), with({"msgType", "content"}));
    EXPECT_EQ(field(sends[2], "msgType"), "image");
    ASSERT_EQ(sends[2].parts.back().filename, "vazera.png");
    EXPECT_EQ(sends[2].parts.back().contentType, "image/png");

    for (const auto& message : {text, voice, photo})
        EXPECT_TRUE(message->isSendServer() && message->isSendDidSuccess()) << message->myType();
}

TEST_F(FeedbackProtocol, a_sent_photo_takes_the_servers_name_and_an_answer_follows_it)
{
    open(true);
    feedback->queueStaffAnswer(kToken, "收到，我们会尽快处理");
    const std::string bytes = chattest::photoPNG(64, 32);
    auto photo = MyDialogObj::make();
    photo->setMyType(MyDialogObj::kImageType);
    // The staff answer's messageTime below equals this interval.
    photo->setSendTimeInterval("1433124000");
    photo->setMyImagePath(chattest::writeDocument("vazera1433124000.png", bytes));
    photo->setMySmallImagePath(chattest::writeDocument("compressvazera1433124000.png", bytes));
    chat->dataSourceArr().push_back(photo);
    chat->upLoadingMessageToServer(photo);
    waitForRequests();

    ASSERT_EQ(chat->dataSourceArr().size(), 2u);
    EXPECT_EQ(chat->dataSourceArr()[0], photo);
    ASSERT_TRUE(staff(1)) << "the answer comes after the message it answers";
    EXPECT_EQ(staff(1)->otherMessage(), "收到，我们会尽快处理");
    EXPECT_EQ(staff(1)->messageTime(), "1433124000");
    EXPECT_TRUE(photo->isSendServer() && photo->isSendDidSuccess());

    const auto stored = feedback->conversation(kToken).at(0).content;
    const std::string documents = ns::Sandbox::documentsDirectory();
    EXPECT_EQ(photo->myImagePath(), documents + "/" + stored);
    EXPECT_EQ(photo->mySmallImagePath(), documents + "/compress" + stored);
    EXPECT_FALSE(photo->isSourceFromServer());
    auto& files = ns::FileManager::defaultManager();
    // The file under the old stamp name must be gone, so the local photo is moved to the server's
    // name rather than copied.
    EXPECT_FALSE(files.fileExistsAtPath(documents + "/vazera1433124000.png"));
    EXPECT_TRUE(files.fileExistsAtPath(photo->myImagePath()));
}

TEST_F(FeedbackProtocol, faults_and_failures_mark_the_message_failed_and_keep_it)
{
    open(true);
    // Each case is a send reply, how long to advance the clock, and the alert text expected from
    // alertText, with title and message joined by a bar.
    struct Case {
        const char* what;
        devserver::Reply reply;
        double waitSeconds;
        std::string alert;
    };
    // A reply that never arrives; only the request's own time-out ends it.
    auto timedOut = devserver::Reply::neverAnswer();
    const Case cases[] = {
        {"status 3", devserver::Reply::json(R"({"status":3})"), 0, "服务器故障，请稍后再试|确定"},
        {"error page", devserver::Reply::text("<html><body>Bad Gateway</body></html>", 502), 0,
         "服务器故障，请稍后再试|确定"},
        {"HTML with 200", devserver::Reply::text("<html>maintenance</html>"), 0,
         "服务器故障，请稍后再试|确定"},
        {"time-out", timedOut, DialogBoxViewController::kSendTimeout + 1,
         "Error|The request timed out"},
    };
    std::vector<std::shared_ptr<MyDialogObj>> failed;
    for (const Case& c : cases) {
        // Each case installs its reply on the send path before its message is sent.
        server.reply(feedback->path(devserver::kFeedbackSendPath), c.reply);
        auto message = ownText(c.what);
        chat->dataSourceArr().push_back(message);
        // The archive bytes before the send, so the test can see that the failure writes the
        // archive again.
        const std::string before = storedArchive();
        chat->upLoadingMessageToServer(message);
        if (c.waitSeconds > 0) {
            // The request's clock runs on until it gives up.
            ns::testing::runMainLoopUntil([&] {
                // Advancing the clock inside the wait lets the time-out fire without real waiting;
                // isSendServer turning true marks the failure.
                advance(c.waitSeconds);
                return message->isSendServer();
            });
        }
        waitForRequests();
        EXPECT_TRUE(message->isSendServer()) << c.what;
        EXPECT_FALSE(message->isSendDidSuccess()) << c.what;
        EXPECT_EQ(alertText(), c.alert) << c.what;
        EXPECT_NE(storedArchive(), before) << c.what << ": archived as failed";
        // Dismisses the alert, so the next case reads its own alert rather than this one.
        ASSERT_TRUE(automation::chooseAlertButton(0)) << c.what;
        automation::waitForIdle();
        failed.push_back(message);
    }

    // Each is there, failed, wherever the list comes from next.
    std::vector<std::string> failedTexts{"status 3", "error page", "HTML with 200", "time-out"};
    // Collects, in list order, the own messages that are marked sent but unsuccessful, and
    // compares them with the texts expected so far.
    auto expectFailedMessages = [&](const DialogList& list, const char* where) {
        std::vector<std::string> texts;
        for (const auto& record : list) {
            auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
            if (mine && mine->isSendServer() && !mine->isSendDidSuccess())
                texts.push_back(mine->myMessage());
        }
        EXPECT_EQ(texts, failedTexts) << where;
    };
    // Called only for its wait on pending writes, so restore reads the final archive.
    storedArchive();
    auto restarted = DialogArchive::restore();
    ASSERT_TRUE(restarted);
    expectFailedMessages(*restarted, "the stored archive a restart reads");

    // Reopened at once, while the last write may still be queued.
    chat->dataSourceArr().push_back(ownText("待写入"));
    // Saving queues a write, and the chat is left and reopened at once; the reopened list must be
    // the queued one, not what was stored earlier.
    chat->saveInformationToDocuments();
    navigation->popToRootViewControllerAnimated(false);
    open(true, false);
    EXPECT_EQ(std::dynamic_pointer_cast<MyDialogObj>(chat->dataSourceArr().back())->myMessage(),
              "待写入")
        << "the queued write is the conversation a reopened chat shows";
    // Stored while being sent, with nothing sending it: it failed.
    failedTexts.push_back("待写入");
    waitForAnswer();
    expectFailedMessages(chat->dataSourceArr(), "after the history download");

    // A history reply without the history leaves the list as it is.
    server.reply(feedback->path(devserver::kFeedbackHistoryPath), devserver::Reply::json("[]"));
    const size_t listed = chat->dataSourceArr().size();
    // The notification makes the chat download the history again, and this time the reply is an
    // empty array.
    ns::NotificationCenter::defaultCenter().post(DialogBoxViewController::kRemoteNotification);
    waitForRequests();
    EXPECT_EQ(chat->dataSourceArr().size(), listed);
    expectFailedMessages(chat->dataSourceArr(), "after an odd history reply");
    // The archive must also still hold the failed messages after the odd reply.
    expectFailedMessages(*DialogArchive::restore(), "archived after the odd reply");

    // Resending one sends it.
    server.reply(feedback->path(devserver::kFeedbackSendPath),
                 devserver::Reply::json(R"({"status":0})"));
    // The first row is a fallback; the loop replaces it with the "error page" message.
    auto again = chat->dataSourceArr().front();
    for (const auto& record : chat->dataSourceArr()) {
        if (auto mine = std::dynamic_pointer_cast<MyDialogObj>(record);
            mine && mine->myMessage() == "error page")
            again = mine;
    }
    chat->clickTextToReSeed(std::dynamic_pointer_cast<MyDialogObj>(again));
    // Resending asks for confirmation before it sends.
    ASSERT_TRUE(automation::chooseAlertButton("确定"));
    waitForRequests();
    EXPECT_TRUE(std::dynamic_pointer_cast<MyDialogObj>(again)->isSendDidSuccess());
    // The last logged send carries the resent text, so the existing message was sent again.
    EXPECT_EQ(requests(devserver::kFeedbackSendPath).back().formField("content"), "error page");
}

TEST_F(FeedbackProtocol, unsent_messages_survive_a_history_download_and_replies_find_their_own)
{
    open(true);
    // A failed message, then one whose reply waits.
    auto failed = ownText("没发出去的");
    // Marked sent but not successful, which is how a failed message is stored.
    failed->setIsSendServer(true);
    chat->dataSourceArr().push_back(failed);
    // Holds the send reply until release(), so the waiting message is still in flight while the
    // history downloads.
    chattest::HeldReply reply(server, feedback->path(devserver::kFeedbackSendPath),
                              devserver::Reply::json(R"({"status":0})"));
    auto waiting = ownText("发送中");
    chat->dataSourceArr().push_back(waiting);
    chat->upLoadingMessageToServer(waiting);

    feedback->addMessage(kToken, serverMessage(false, "text", "客服留言", kMay2014));
    ns::NotificationCenter::defaultCenter().post(DialogBoxViewController::kRemoteNotification);
    // Waiting until only the held send is running means the history download has finished.
    ns::testing::runMainLoopUntil([this] { return chat->runningRequestCount() == 1; });
    // The history's staff message comes first, and both local unsent messages are kept after it.
    ASSERT_EQ(chat->dataSourceArr().size(), 3u);
    EXPECT_EQ(staff(0)->otherMessage(), "客服留言");
    EXPECT_EQ(mine(1), failed);
    EXPECT_EQ(mine(2), waiting);

    // The waiting message's row is deleted before its reply: the reply marks no other message.
    chat->commitEditingStyle(*chat->tableView(), ui::TableViewCellEditingStyle::Delete,
                             ui::IndexPath::forRow(2, 0));
    auto later = ownText("后来的");
    chat->dataSourceArr().push_back(later);
    // Releasing after a new message has taken the deleted row's index checks that the reply is
    // matched to its own message, not to a position.
    reply.release();
    waitForRequests();
    EXPECT_FALSE(later->isSendServer());
    EXPECT_FALSE(failed->isSendDidSuccess());
    EXPECT_FALSE(waiting->isSendServer()) << "a message no longer listed is left alone";
}

TEST_F(FeedbackProtocol, a_copy_the_history_holds_is_listed_once_as_the_history_lists_it)
{
    // A copy sent at kMay2014 whose answer never came, and what the server holds.
    struct Case {
        const char* what;
        const char* type;
        const char* content;
        bool fromUser;
        long long time;
        bool sameMessage;
    };
    // sameMessage says whether the server entry counts as the archived copy: a user's entry of the
    // same type in the copy's upload second, with the same text or voice length. A photo matches
    // on type and second alone.
    const Case cases[] = {
        {"the same text, the same second", "text", "还在吗", true, kMay2014, true},
        {"the same text a second later", "text", "还在吗", true, kMay2014 + 1, false},
        {"other words", "text", "不在", true, kMay2014, false},
        {"the same words from the staff", "text", "还在吗", false, kMay2014, false},
        {"a voice message of the same length", "music", "3200", true, kMay2014, true},
        {"a voice message of another length", "music", "4100", true, kMay2014, false},
        {"a photo of that second", "image", "", true, kMay2014, true},
        {"a text where a photo was sent", "text", "", true, kMay2014, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feedback = std::make_unique<devserver::FeedbackServer>(server, ":memory:");
        auto stored = serverMessage(c.fromUser, c.type, c.content, c.time);
        std::optional<std::string> file;
        // Voice entries keep their length in voiceLength and carry a small file body; photos carry
        // a PNG.
        if (std::string(c.type) == "music") {
            stored.voiceLength = c.content;
            file = std::string("#!AMR\n\x3c", 7);
        } else if (std::string(c.type) == "image") {
            file = chattest::photoPNG(20, 10);
        }
        feedback->addMessage(kToken, stored, file);

        // The copy: being sent when the app was killed, or failed at a time-out.
        auto copy = ownText("还在吗");
        // The copy's type follows the case description: voice cases make a voice copy, photo cases
        // a photo copy, and the rest stay text.
        if (std::string(c.what).find("voice") != std::string::npos) {
            copy->setMyType(MyDialogObj::kMusicType);
            copy->setMyVoiceTime("3200");
        } else if (std::string(c.what).find("photo") != std::string::npos) {
            copy->setMyType(MyDialogObj::kImageType);
            // The photo copy's own stamp is three seconds early, so only its upload times can
            // match kMay2014.
            copy->setSendTimeInterval(std::to_string(kMay2014 - 3));
        }
        // Two upload attempts; the later one, at kMay2014, is the second that the server entries
        // are compared with. The case one second later shows that the match must fall in that
        // exact second.
        copy->addCreateTime(kMay2014 - 30);
        copy->addCreateTime(kMay2014);
        copy->setIsSendServer(true);
        DialogArchive::shared().save({copy});

        open(true);
        const auto& list = chat->dataSourceArr();
        ASSERT_EQ(list.size(), c.sameMessage ? 1u : 2u);
        auto first = std::dynamic_pointer_cast<MyDialogObj>(list.front());
        auto last = std::dynamic_pointer_cast<MyDialogObj>(list.back());
        if (c.sameMessage) {
            ASSERT_TRUE(first);
            EXPECT_TRUE(first->isSendServer() && first->isSendDidSuccess());
            // The surviving row is the history's, recognised by a file URL or by upload times that
            // differ from the copy's.
            EXPECT_FALSE(first->myImageUrl().empty() && first->myVoiceUrl().empty() &&
                         first->createTimes() == copy->createTimes())
                << "the history's row";
        } else {
            ASSERT_TRUE(last);
            // When the entries differ, the copy is kept after the history's row, still
            // unsuccessful.
            EXPECT_EQ(last->createTimes(), copy->createTimes()) << "the copy stays after it";
            EXPECT_FALSE(last->isSendDidSuccess());
        }
        auto archived = DialogArchive::restore();
        ASSERT_TRUE(archived);
        EXPECT_EQ(archived->size(), list.size()) << "the copy left the archive with the list";
        navigation->popToRootViewControllerAnimated(false);
        chat.reset();
        automation::waitForIdle();
    }

    // A copy stored before its uploads' times were kept counts as made in its own second.
    feedback = std::make_unique<devserver::FeedbackServer>(server, ":memory:");
    // The server entry's seconds equal the local time that ownText writes as sendTime, so a copy
    // with no upload times is matched on its send time.
    const auto made = ns::testing::localDate(2015, 6, 1, 10, 0, 0);
    feedback->addMessage(
        kToken, serverMessage(true, "text", "旧的", (long long)made.timeIntervalSince1970()));
    auto older = ownText("旧的");
    older->setIsSendServer(true);
    DialogArchive::shared().save({older});
    open(true);
    ASSERT_EQ(chat->dataSourceArr().size(), 1u);
    EXPECT_TRUE(mine(0)->isSendDidSuccess());
}

TEST(DialogFileNames, names_from_the_server_stay_inside_documents)
{
    struct Case {
        const char* given;
        std::optional<std::string> safe;
        std::optional<std::string> inAddress;
    };
    // Each case gives both expected results. The safe name is the last part after a slash and is
    // refused when empty or "..". The photo name is read after "name=" and is refused when empty
    // or ".". For ".../file?name=../../Library/Preferences/x.plist" both give "x.plist", so the
    // name cannot reach outside Documents.
    const Case cases[] = {
        {"photo7.png", "photo7.png", std::nullopt},
        {"http://h/fk/file?name=photo7.png", "file?name=photo7.png", "photo7.png"},
        {"http://h/fk/file?name=../../Library/Preferences/x.plist", "x.plist", "x.plist"},
        {"a/b/", std::nullopt, std::nullopt},
        {"..", std::nullopt, std::nullopt},
        {"http://h/file?name=.", "file?name=.", std::nullopt},
        {"http://h/file?name=", "file?name=", std::nullopt},
        {"http://h/file?name=a.png&name=b.png", "file?name=a.png&name=b.png", "a.png&"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialogfiles::safeFileName(c.given), c.safe) << c.given;
        EXPECT_EQ(dialogfiles::photoNameInAddress(c.given), c.inAddress) << c.given;
    }
}

TEST_F(FeedbackProtocol, a_photo_is_moved_only_to_a_plain_name_in_documents)
{
    open(true);
    struct Case {
        const char* filename;
        std::string photoName;
    };
    // A server name with directories is cut to its last part. A name of ".." or an empty name is
    // refused, and the photo keeps its local stamp name.
    const Case cases[] = {
        {"../../Library/evil.png", "evil.png"},
        {"..", "vazera1433124002.png"},
        {"", "vazera1433124003.png"},
    };
    // Each case gets its own stamp (1433124001, then 1433124002, then 1433124003), so the files of
    // different cases never collide and the fallback names above line up with them.
    int second = 1;
    for (const Case& c : cases) {
        // The reply's filename field is the name the photo is moved to.
        server.reply(feedback->path(devserver::kFeedbackSendPath),
                     devserver::Reply::json(std::string(R"({"status":0,"filename":")") +
                                            c.filename + "\"}"));
        const std::string stamp = std::to_string(1433124000 + second++);
        const std::string bytes = chattest::photoPNG(20, 10);
        auto photo = MyDialogObj::make();
        photo->setMyType(MyDialogObj::kImageType);
        photo->setSendTimeInterval(stamp);
        photo->setMyImagePath(chattest::writeDocument("vazera" + stamp + ".png", bytes));
        photo->setMySmallImagePath(
            chattest::writeDocument("compressvazera" + stamp + ".png", bytes));
        chat->dataSourceArr().push_back(photo);
        chat->upLoadingMessageToServer(photo);
        waitForRequests();
        EXPECT_EQ(photo->myImagePath(), ns::Sandbox::documentsDirectory() + "/" + c.photoName)
            << c.filename;
        EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(photo->myImagePath()));
        EXPECT_TRUE(photo->isSendDidSuccess());
    }
}
