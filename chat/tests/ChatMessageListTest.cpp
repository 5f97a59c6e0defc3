// The conversation's table as a person uses it: a cell kind per message, the long-press menus
// and what their buttons do, the resend question, swiping rows away, and playing voice messages
// (fetched from the server first when they are not on the device) with the turning speaker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "avfoundation/AudioPlayer.h"
#include "avfoundation/WaveFile.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxImgCell.h"
#include "chat/DialogBoxTextCell.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogBoxVoiceCell.h"
#include "chat/DialogPhotoDownloads.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/UIImageDetailViewController.h"
#include "chat/VoiceConverter.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertView.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/TableView.h"

namespace automation = ui::testing;
using chattest::ChatScreenTest;
using chattest::kToken;

namespace {

// The three states one's own message can be in, which own() turns into its two flags.
enum class State { Sending, Sent, Failed };

std::shared_ptr<MyDialogObj> own(const std::string& type, State state, const std::string& text = "")
{
    auto message = MyDialogObj::make();
    message->setMyType(type);
    message->setMyMessage(text);
    message->setSendTime("2015-06-01 10:00:00");
    // Sending leaves both flags false, Sent sets both true, and Failed sets isSendServer true with
    // isSendDidSuccess false. So a failed row is one whose send ended without success.
    message->setIsSendServer(state != State::Sending);
    message->setIsSendDidSuccess(state == State::Sent);
    return message;
}

// A staff row with only its text and a fixed time string, so rows from the other side show among
// one's own.
std::shared_ptr<OtherDialogObj> staffText(const std::string& text)
{
    auto message = OtherDialogObj::make();
    message->setOtherMessage(text);
    message->setMessageTime("1433124000");
    return message;
}

// An AMR file of `seconds` of a tone, as a recording's conversion makes it.
std::string amrOfTone(double seconds)
{
    // 8000 samples a second: 3 seconds gives 24000 frames, and so 48000 bytes of 16-bit samples.
    const auto frames = static_cast<uint32_t>(seconds * 8000);
    std::string samples;
    for (uint32_t i = 0; i < frames; ++i) {
        // A 440 Hz sine at amplitude 8000, inside the int16 range. Each sample is appended low
        // byte first, the little-endian order of WAV PCM data.
        auto sample = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / 8000.0));
        samples += char(sample & 0xFF);
        samples += char((sample >> 8) & 0xFF);
    }
    const std::string documents = ns::Sandbox::documentsDirectory();
    // The header's data size is frames * 2 bytes, for one channel of 16 bits, so it matches the
    // samples appended after it.
    std::string wav = av::WaveFile::header(av::WaveFormat{8000, 1, 16}, frames * 2).toString();
    chattest::writeDocument("tone.wav", wav + samples);
    // The conversion reads and writes files, so the WAV goes to the documents directory first and
    // the AMR is then read back whole.
    VoiceConverter::wavToAmr(documents + "/tone.wav", documents + "/tone.amr");
    return ns::FileManager::defaultManager().contentsAtPath(documents + "/tone.amr")->toString();
}

// A sent voice message that plays from the device without a download. Its length is in
// milliseconds (2.0 s gives "2000") and its file names come from the stamp.
std::shared_ptr<MyDialogObj> ownVoice(const std::string& stamp, double seconds)
{
    auto voice = own("music", State::Sent);
    voice->setMyVoiceTime(std::to_string(int(seconds * 1000)));
    voice->setMyVoiceAmrName(stamp + "Amr");
    voice->setMyVoiceWavName(stamp + "Wav");
    voice->setMyVoicePath(chattest::writeDocument(stamp + "Amr.amr", amrOfTone(seconds)));
    return voice;
}

class MessageList : public ChatScreenTest {
protected:
    // Shows these messages as the conversation.
    void showList(DialogList list)
    {
        // Setting the array alone does not redraw. reloadData and then waiting for idle lets the
        // cells be laid out before the test reads them.
        chat->setDataSourceArr(std::move(list));
        chat->tableView()->reloadData();
        automation::waitForIdle();
    }
    // The bubble of the visible row.
    ui::ViewRef bubble(int row) const
    {
        // The text, photo and voice cells each have their own dialogImgView, so the cell is tried
        // as each class in turn. Any other row gives null.
        auto cell = cellAt(row);
        if (auto text = std::dynamic_pointer_cast<DialogBoxTextCell>(cell))
            return text->dialogImgView();
        if (auto photo = std::dynamic_pointer_cast<DialogBoxImgCell>(cell))
            return photo->dialogImgView();
        if (auto voice = std::dynamic_pointer_cast<DialogBoxVoiceCell>(cell))
            return voice->dialogImgView();
        return nullptr;
    }
    std::shared_ptr<ui::ImageView> speaker(int row) const
    {
        // Null for a row that is not a voice cell, and shows() then reports false.
        auto voice = std::dynamic_pointer_cast<DialogBoxVoiceCell>(cellAt(row));
        return voice ? voice->voiceImgView() : nullptr;
    }
};

bool shows(const std::shared_ptr<ui::ImageView>& view, const char* image)
{
    // False for a null view, so a missing speaker fails the check instead of dereferencing null.
    return view && view->image() == ui::Image::named(image);
}

} // namespace

TEST_F(MessageList, each_kind_of_message_has_its_cell_and_every_state_shows)
{
    // The second row's photo never answers: it stays loading.
    server.reply("/slow/photo", devserver::Reply::neverAnswer());
    open(true);
    // Every local photo row below shares this one thumbnail file.
    const std::string thumbnail =
        chattest::writeDocument("compressvazera1.png", chattest::photoPNG(200, 150));
    auto photo = [&](State state) {
        auto message = own("image", state);
        message->setMySmallImagePath(thumbnail);
        return message;
    };
    // A server photo whose URL never answers, so its row stays loading while the screen is
    // written.
    auto loading = own("image", State::Sent);
    loading->setMyImageUrl(server.url("/slow/photo?name=slow.png"));
    loading->setMyImageName("slow.png");
    loading->setIsSourceFromServer(true);
    auto voice = [&](State state) {
        auto message = own("music", state);
        message->setMyVoiceTime("4600");
        return message;
    };
    // Text rows in each state, plus an unknown type "custom" next to the staff greeting.
    showList({staffText("您好，请问有什么可以帮您？"), own("text", State::Sending, "发送中的消息"),
              own("text", State::Sent, "已发送 http://help.example"),
              own("text", State::Failed, "发送失败的消息"), own("custom", State::Sent, "新类型")});
    writeScreen("bubbles-text.png");

    showList({photo(State::Sending), loading, photo(State::Failed)});
    // Row 1 is the photo still loading; its height is checked while its download is pending.
    EXPECT_EQ(chat->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).size.height,
              163);
    writeScreen("bubbles-photos.png");
    showList({voice(State::Sending), voice(State::Sent), voice(State::Failed), photo(State::Sent)});
    writeScreen("bubbles-voices.png");

    // Every row's cell, seen or not, is 320 wide and of its kind.
    showList({staffText("x"), own("text", State::Sent, "y"), photo(State::Sent), voice(State::Sent),
              own("custom", State::Sent, "z")});
    // Reuse identifiers by row: the unknown "custom" type falls back to the text cell.
    const char* kinds[] = {"hostTextCell", "textCell", "imgCell", "musicCell", "textCell"};
    for (int row = 0; row < 5; ++row) {
        // The data source is asked directly, so rows off screen are checked too.
        auto cell = chat->cellForRowAtIndexPath(*chat->tableView(), ui::IndexPath::forRow(row, 0));
        EXPECT_EQ(cell->reuseIdentifier(), kinds[row]) << row;
        EXPECT_EQ(cell->frame().size.width, 320) << row;
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None) << row;
    }
}

TEST_F(MessageList, long_presses_offer_what_fits_the_message_and_act_on_it)
{
    open(true);
    auto sentPhoto = own("image", State::Sent);
    sentPhoto->setMySmallImagePath(
        chattest::writeDocument("compressvazera2.png", chattest::photoPNG(100, 100)));
    auto failedText = own("text", State::Failed, "请重发");
    auto missingPhoto = own("image", State::Failed);
    missingPhoto->setIsSourceFromServer(true);
    missingPhoto->setMyImageUrl(feedback->fileURL("missing.png"));
    auto doomed = own("text", State::Sent, "删掉我");
    showList({sentPhoto, failedText, missingPhoto, doomed});

    struct Case {
        int row;
        std::string menu;
    };
    // Each menu is read as alertText gives it: title and buttons joined by "|". The failed text
    // adds a resend button, the failed server photo adds a receive-again button, and the sent
    // photo has only cancel and delete.
    for (const Case& c : {Case{0, "反馈|取消|删除"}, Case{1, "反馈|取消|删除|重新发送"},
                          Case{2, "反馈|取消|删除|重新接受"}}) {
        ASSERT_TRUE(automation::longPress(bubble(c.row), 1.2)) << c.row;
        automation::waitForIdle();
        EXPECT_EQ(alertText(), c.menu) << c.row;
        if (c.row == 1)
            writeScreen("long-press-menu.png");
        ASSERT_TRUE(automation::chooseAlertButton("取消"));
        automation::waitForIdle();
    }

    // "重新发送" sends that very message.
    ASSERT_TRUE(automation::longPress(bubble(1), 1.2));
    ASSERT_TRUE(automation::chooseAlertButton("重新发送"));
    // Resending clears isSendServer at once; only after the request ends does the server's success
    // set isSendDidSuccess.
    EXPECT_FALSE(failedText->isSendServer());
    waitForRequests();
    EXPECT_TRUE(failedText->isSendDidSuccess());
    // The last request to the send path carries the message's text in its "content" form field.
    EXPECT_EQ(requests(devserver::kFeedbackSendPath).back().formField("content"), "请重发");

    // "删除" removes the row and writes the archive.
    ASSERT_TRUE(automation::longPress(bubble(3), 1.2));
    ASSERT_TRUE(automation::chooseAlertButton("删除"));
    automation::waitForIdle();
    // Four rows less the deleted one.
    ASSERT_EQ(chat->dataSourceArr().size(), 3u);
    // The archive is written in the background. It is restored only once writing has stopped, or
    // it could still hold the old list.
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    auto archived = DialogArchive::restore();
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->size(), 3u);
}

TEST_F(MessageList, a_failure_icon_asks_before_resending_and_rows_swipe_away)
{
    open(true);
    auto failed = own("text", State::Failed, "网络断了");
    showList({staffText("欢迎"), failed});
    // Row 1 is the failed text; row 0 is the staff greeting.
    auto cell = std::dynamic_pointer_cast<DialogBoxTextCell>(cellAt(1));
    ASSERT_TRUE(automation::tap(cell->sendFailImgView()));
    automation::waitForIdle();
    auto question = std::dynamic_pointer_cast<ui::AlertView>(automation::visibleAlert());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), "确认要重发消息");
    // The question has an empty title, so alertText starts with "|".
    EXPECT_EQ(alertText(), "|取消|确定");
    ASSERT_TRUE(automation::chooseAlertButton("确定"));
    waitForRequests();
    EXPECT_TRUE(failed->isSendDidSuccess());

    // A sent message asks nothing; a staff message swipes away like any row.
    chat->clickTextToReSeed(failed);
    automation::waitForIdle();
    EXPECT_FALSE(automation::visibleAlert());
    // Row 0 is the staff message, deleted through the table's swipe confirmation.
    chat->tableView()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    automation::waitForIdle();
    auto confirmed = automation::tap(cellAt(0)->deleteConfirmationButton());
    ASSERT_TRUE(confirmed) << confirmed.message();
    automation::waitForIdle();
    ASSERT_EQ(chat->dataSourceArr().size(), 1u);
    // Only the resent message is left, as the same object.
    EXPECT_EQ(mine(0), failed);
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
    EXPECT_EQ(DialogArchive::restore()->size(), 1u);
}

TEST_F(MessageList, voice_messages_play_with_a_turning_speaker_and_stop_on_a_second_tap)
{
    open(true);
    // The stamps name each message's files; the two lengths tell the players apart by duration.
    auto first = ownVoice("1433120000", 3.0);
    auto second = ownVoice("1433120100", 2.0);
    showList({first, second});

    // The first row is also the one "last started": the first tap plays it all the same.
    ASSERT_TRUE(automation::tap(bubble(0)));
    ASSERT_TRUE(chat->avPlay() && chat->avPlay()->isPlaying());
    EXPECT_NEAR(chat->avPlay()->duration(), 3.0, 0.05);
    // Every half second the speaker steps through three frames and wraps around: after 2 seconds
    // it shows left1 again.
    for (const char* frame : {"left1.png", "left2.png", "left3.png", "left1.png"}) {
        advance(0.5);
        EXPECT_TRUE(shows(speaker(0), frame)) << frame;
    }
    ASSERT_TRUE(automation::tap(bubble(0)));
    EXPECT_FALSE(chat->avPlay()->isPlaying()) << "a second tap stops it";
    // Stopping puts the speaker back to its resting image.
    EXPECT_TRUE(shows(speaker(0), "left.png"));

    // Another message stops the first and plays; at its end the speaker rests.
    ASSERT_TRUE(automation::tap(bubble(0)));
    advance(0.5);
    ASSERT_TRUE(automation::tap(bubble(1)));
    // Starting the second message stops the first, and the first's speaker rests at once.
    EXPECT_TRUE(shows(speaker(0), "left.png"));
    EXPECT_NEAR(chat->avPlay()->duration(), 2.0, 0.05);
    advance(0.5);
    EXPECT_TRUE(shows(speaker(1), "left1.png"));
    // 0.5 + 3 seconds is past the 2-second length, so playback has ended and the speaker rests.
    advance(3);
    EXPECT_TRUE(shows(speaker(1), "left.png"));
    // voiceIndex keeps the row last started, even after its playback ended.
    EXPECT_EQ(chat->voiceIndex(), 1);
}

TEST_F(MessageList, a_server_voice_message_is_fetched_before_it_plays_or_fails_without_its_file)
{
    devserver::FeedbackMessage found;
    found.type = "music";
    found.time = 1433110000;
    found.voiceLength = "2000";
    // The returned copy is kept because its content names the stored file, which is compared with
    // the download below.
    found = feedback->addMessage(kToken, found, amrOfTone(2.0));
    devserver::FeedbackMessage lost;
    lost.type = "music";
    lost.time = 1433110100;
    lost.content = "missing.amr";
    // This one names a file that was never added, so fetching it fails.
    feedback->addMessage(kToken, lost);
    open(true);
    // Both server messages are listed as one's own: the playable one first, the missing one
    // second.
    ASSERT_EQ(chat->dataSourceArr().size(), 2u);
    auto playable = mine(0);
    auto missing = mine(1);

    ASSERT_TRUE(automation::tap(bubble(0)));
    // The download is saved under the message time plus "Amr.amr", the naming ownVoice also uses.
    const std::string path = ns::Sandbox::documentsDirectory() + "/1433110000Amr.amr";
    EXPECT_EQ(playable->myVoicePath(), path);
    EXPECT_EQ(ns::FileManager::defaultManager().contentsAtPath(path)->toString(),
              *feedback->file(found.content));
    // Once fetched, the message counts as local and received.
    EXPECT_FALSE(playable->isSourceFromServer());
    EXPECT_TRUE(playable->isSendDidSuccess());
    ASSERT_TRUE(chat->avPlay() && chat->avPlay()->isPlaying());
    // A second tap stops it, so the next tap starts from silence.
    ASSERT_TRUE(automation::tap(bubble(0)));

    ASSERT_TRUE(automation::tap(bubble(1)));
    // The failed fetch leaves the message failed and still from the server, and no playback
    // starts.
    EXPECT_FALSE(missing->isSendDidSuccess());
    EXPECT_TRUE(missing->isSourceFromServer());
    EXPECT_FALSE(chat->avPlay()->isPlaying()) << "nothing plays";
    automation::waitForIdle();
    ASSERT_TRUE(automation::longPress(bubble(1), 1.2));
    EXPECT_EQ(alertText(), "反馈|取消|删除|重新接受");
    // Asking again only reloads: the voice stays failed until a tap fetches it.
    ASSERT_TRUE(automation::chooseAlertButton("重新接受"));
    // The menu's reload does not fetch, so both flags stay as the failed tap left them.
    automation::waitForIdle();
    EXPECT_FALSE(missing->isSendDidSuccess());
    EXPECT_TRUE(missing->isSourceFromServer());
}

TEST_F(MessageList, asking_again_for_a_server_photo_fetches_it_once_and_only_a_picture_receives_it)
{
    open(true);
    const std::string photoPath = "/fk/photo";
    // The first answer is a 404, so the photo starts out failed.
    server.reply(photoPath, devserver::Reply::text("gone", 404));
    auto photo = own("image", State::Failed);
    photo->setIsSourceFromServer(true);
    photo->setMyImageUrl(server.url(photoPath + "?name=later.png"));
    photo->setMyImageName("later.png");
    showList({photo});
    const auto fetches = [&] { return server.requests(photoPath).size(); };
    // Showing a failed photo must not start a download by itself.
    EXPECT_EQ(fetches(), 0u) << "a failed photo is not tried again at every layout";

    struct Case {
        const char* what;
        devserver::Reply reply;
        bool received;
    };
    // A 404, a body that is not an image, and a PNG: only the PNG counts as received.
    const Case cases[] = {
        {"still missing", devserver::Reply::text("gone", 404), false},
        {"no picture", devserver::Reply::text("<html>busy</html>"), false},
        {"the picture", devserver::Reply::text(chattest::photoPNG(120, 80)), true},
    };
    size_t before = fetches();
    for (const Case& c : cases) {
        server.reply(photoPath, c.reply);
        ASSERT_TRUE(automation::longPress(bubble(0), 1.2)) << c.what;
        ASSERT_TRUE(automation::chooseAlertButton("重新接受")) << c.what;
        // The flags change only when the reply arrives, not when the button is chosen.
        EXPECT_FALSE(photo->isSendDidSuccess()) << c.what << ": no flag changes before the reply";
        // Waits until no photo download is outstanding before reading the result.
        ns::testing::runMainLoopUntil([] { return DialogPhotoDownloads::shared().count() == 0; });
        automation::waitForIdle();
        EXPECT_EQ(fetches(), before + 1) << c.what << ": one download a request";
        EXPECT_EQ(photo->isSendDidSuccess(), c.received) << c.what;
        EXPECT_EQ(photo->isSourceFromServer(), !c.received) << c.what;
        // A reload after each reply checks that layout does not retry the photo.
        chat->tableView()->reloadData();
        automation::waitForIdle();
        EXPECT_EQ(fetches(), before + 1) << c.what << ": a reload alone asks nothing";
        // Moving the baseline makes each case count only its own fetch.
        before = fetches();
    }
    writeScreen("photo-asked-again.png");
}

TEST_F(MessageList, a_photo_tap_opens_the_viewer_with_the_chats_back_item)
{
    open(true);
    auto photo = own("image", State::Sent);
    const std::string bytes = chattest::photoPNG(300, 200);
    // The full image and the thumbnail come from the same bytes, so the viewer has a picture to
    // show.
    photo->setMyImagePath(chattest::writeDocument("vazera3.png", bytes));
    photo->setMySmallImagePath(chattest::writeDocument("compressvazera3.png", bytes));
    showList({photo});
    ASSERT_TRUE(automation::tap(bubble(0)));
    automation::waitForIdle();
    auto viewer =
        std::dynamic_pointer_cast<UIImageDetailViewController>(automation::visibleViewController());
    ASSERT_TRUE(viewer);
    // The viewer holds the very message object that was tapped.
    EXPECT_EQ(viewer->myImgObj(), photo);
    ASSERT_TRUE(viewer->imgView()->image());
    writeScreen("photo-viewer-from-chat.png");
    // The back button comes from the screen that opened the chat; it returns from the viewer to
    // the chat.
    ASSERT_TRUE(automation::tap(opener->backButton));
    automation::waitForIdle();
    EXPECT_EQ(automation::visibleViewController(), chat);
    // The count path was requested just once, so coming back from the viewer does not ask for it
    // again.
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 1u);
}
