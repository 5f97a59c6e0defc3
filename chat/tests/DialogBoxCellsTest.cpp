// The chat's bubble cells on their own: where bubbles, texts, pictures, spinners and failure
// icons stand for each kind of message and send state, the row heights, what taps and long
// presses report, and the download of a photo still on the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/DialogBoxImgCell.h"
#include "chat/DialogBoxImgCellDelegate.h"
#include "chat/DialogBoxTextCell.h"
#include "chat/DialogBoxTextCellDelegate.h"
#include "chat/DialogBoxVoiceCell.h"
#include "chat/DialogBoxVoiceCellDelegate.h"
#include "chat/DialogPhotoDownloads.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "coregraphics/FixedTextMetrics.h"
#include "devserver/FeedbackServer.h"
#include "devserver/Server.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/TimeZone.h"
#include "support/ChatTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/ProgressView.h"
#include "uikit/Screen.h"
#include "uikit/TextView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// Records what the cells report, as "callback:text[:index]".
class Listener : public DialogBoxImgCellDelegate,
                 public DialogBoxTextCellDelegate,
                 public DialogBoxVoiceCellDelegate {
public:
    // Photo cells report a tap on the bubble with the full image path of the message, so the
    // expected list can tell which message was tapped.
    void clickImgToDetail(const std::shared_ptr<MyDialogObj>& message) override
    {
        calls.push_back("detail:" + message->myImagePath());
    }
    // The photo cell passes its own row index, which it takes from the value given to
    // reusingWithModel. So "resendPhoto:3" means the cell was laid out with index 3.
    void clickImgToReSeed(const std::shared_ptr<MyDialogObj>&, int64_t atIndex) override
    {
        calls.push_back("resendPhoto:" + std::to_string(atIndex));
    }
    // Only the photo cell uses this overload, which carries an index. Text and voice cells use the
    // overload without one, which records the message text.
    void longPressThisMessage(const std::shared_ptr<MyDialogObj>&, int64_t atIndex) override
    {
        calls.push_back("pressPhoto:" + std::to_string(atIndex));
    }
    // A voice message has no text, so its long press is recorded as "press:" with nothing after
    // the colon.
    void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message) override
    {
        calls.push_back("press:" + message->myMessage());
    }
    void clickTextToReSeed(const std::shared_ptr<MyDialogObj>& message) override
    {
        calls.push_back("resend:" + message->myMessage());
    }
    // Records the voice time string exactly as it was set, in milliseconds, not the rounded
    // seconds the cell shows.
    void clickImageToBeginVoice(const std::shared_ptr<MyDialogObj>& message,
                                const std::shared_ptr<ui::ImageView>&) override
    {
        calls.push_back("play:" + message->myVoiceTime());
    }
    // Holds every report in the order it arrived. Tests compare the whole vector, so an extra or
    // missing callback fails them.
    std::vector<std::string> calls;
};

enum class State { Sending, Sent, Failed };

// Maps a State onto two flags. Sending means not yet at the server. Sent means at the server and
// successful. Failed means at the server but not successful. The send time is fixed so the time
// label can be checked.
std::shared_ptr<MyDialogObj> own(const std::string& type, State state)
{
    auto message = MyDialogObj::make();
    message->setMyType(type);
    message->setSendTime("2015-06-01 10:00:00");
    message->setIsSendServer(state != State::Sending);
    message->setIsSendDidSuccess(state == State::Sent);
    return message;
}

class BubbleCells : public ::testing::Test {
protected:
    // Each test starts from a reset toolkit on the short screen with a visible key window, so
    // frames and taps do not depend on an earlier test.
    BubbleCells()
    {
        uitest::resetToolkit();
        ui::Screen::mainScreen()->setSize(ui::Screen::kShortScreenSize);
        window->makeKeyAndVisible();
    }
    // Cancels the shared photo downloads, so a download a test left running does not add to the
    // count that the next test checks.
    ~BubbleCells() override { DialogPhotoDownloads::shared().cancelAll(); }

    // Shows the cell as a 320-wide row of the height in the window.
    void show(const std::shared_ptr<ui::TableViewCell>& cell, double height)
    {
        cell->setFrame(ui::Rect(0, 100, 320, height));
        window->addSubview(cell);
        // Waits until the window is idle, so the cell is laid out before a tap or long press tries
        // to find its views.
        automation::waitForIdle();
    }

    ns::testing::ManualClock clock;
    // Epoch 0 becomes 1970-01-01 08:00:00 in this zone, UTC+8, which is what the staff bubble's
    // time label is expected to show.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

} // namespace

TEST_F(BubbleCells, text_bubbles_end_at_270_or_start_at_42_and_grow_with_their_text)
{
    // Fixed metrics make the text sizes exact. With 7 points a character and 20-point lines,
    // "hello" measures 35 × 20.
    cg::testing::FixedTextMetrics metrics; // 7 points a character at 14 points, lines of 20
    struct Case {
        const char* text;
        bool staff;
        ui::Rect bubble;
        double row;
    };
    // Traced for "hello": the text view is 45 × 36 and the bubble is 45 + 25 = 70 wide. An own
    // bubble ends at 270, so it starts at 200; a staff bubble starts at 42. The row is 36 + 39 =
    // 75. With two lines the text view is 56 tall, giving a row of 95 and a 60-tall bubble.
    const Case cases[] = {
        // One line: 5 × 7 = 35 wide; the text view is 10 wider and 16 taller.
        {"hello", false, ui::Rect(200, 30, 70, 40), 75},
        {"hello", true, ui::Rect(42, 30, 70, 40), 75},
        // 30 characters wrap at 205 points: 29 on the first line, two lines in all.
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", false,
         ui::Rect(32, 30, 238, 60), 95},
    };
    for (const Case& c : cases) {
        auto cell = DialogBoxTextCell::make(ui::TableViewCellStyle::Default, "textCell",
                                            c.staff ? "host" : "myself");
        std::shared_ptr<DialogObj> message;
        if (c.staff) {
            auto staff = OtherDialogObj::make();
            staff->setOtherMessage(c.text);
            staff->setMessageTime("0");
            message = staff;
        } else {
            auto mine = own("text", State::Sent);
            mine->setMyMessage(c.text);
            message = mine;
        }
        // The returned value is the row height that the table uses, and it is derived from the
        // text view's height.
        const double row = cell->reusingWithModel(message, c.staff ? "host" : "myself");
        EXPECT_EQ(cell->dialogImgView()->frame(), c.bubble) << c.text << c.staff;
        EXPECT_EQ(row, c.row) << c.text;
        // These two relations hold for every case: the row is 39 taller than the text view and the
        // bubble is 25 wider. The fixed rectangles above follow from them.
        EXPECT_EQ(row, cell->tempTextView()->frame().size.height + 39) << c.text;
        EXPECT_EQ(cell->dialogImgView()->frame().size.width,
                  cell->tempTextView()->frame().size.width + 25)
            << c.text;
        EXPECT_EQ(cell->tempTextView()->text(), c.text);
        EXPECT_FALSE(cell->tempTextView()->isEditable());
        // The avatar stands on the side of the speaker: at x 5 for staff, and for the user at x
        // 285, flush with the 320-wide row less 5.
        EXPECT_EQ(cell->headImgView()->frame(),
                  c.staff ? ui::Rect(5, 35, 30, 30) : ui::Rect(285, 35, 30, 30));
        EXPECT_EQ(cell->currentTimeLb()->text(),
                  c.staff ? "1970-01-01 08:00:00" : "2015-06-01 10:00:00");
    }

    // A URL inside the text must become a link in the read-only text view. The text around it is
    // not part of the link.
    auto linked = own("text", State::Sent);
    linked->setMyMessage("说明见 http://help.example/faq");
    auto cell = DialogBoxTextCell::make(ui::TableViewCellStyle::Default, "textCell", "myself");
    cell->reusingWithModel(linked, "myself");
    ASSERT_EQ(cell->tempTextView()->links().size(), 1u);
    EXPECT_EQ(cell->tempTextView()->links()[0].url, "http://help.example/faq");
}

TEST_F(BubbleCells, own_texts_show_their_send_state_and_report_presses)
{
    cg::testing::FixedTextMetrics metrics;
    auto cell = DialogBoxTextCell::make(ui::TableViewCellStyle::Default, "textCell", "myself");
    cell->set_delegate(listener);
    struct Case {
        State state;
        bool spinning;
        ui::Rect icon;
    };
    // The bubble is 70 × 40 at x 200: the spinner and the icon stand left of it.
    for (const Case& c :
         {Case{State::Sending, true, ui::Rect()}, Case{State::Sent, false, ui::Rect()},
          Case{State::Failed, false, ui::Rect(175, 33.5, 27, 27)}}) {
        // The same cell is reused for all three states. The spinner and the icon must therefore be
        // reset on each call, not only set.
        auto message = own("text", c.state);
        message->setMyMessage("hello");
        cell->reusingWithModel(message, "myself");
        EXPECT_EQ(cell->actIndView()->isAnimating(), c.spinning);
        // The spinner keeps the same frame in every state; only whether it animates changes.
        EXPECT_EQ(cell->actIndView()->frame(), ui::Rect(175, 30, 30, 30));
        // An empty rectangle means the failure icon is hidden by having no size.
        EXPECT_EQ(cell->sendFailImgView()->frame(), c.icon);
    }
    show(cell, 75);
    // The last message laid out is the failed one, so the icon is visible and the tap asks for a
    // resend.
    ASSERT_TRUE(automation::tap(cell->sendFailImgView()));
    ASSERT_TRUE(automation::longPress(cell->dialogImgView(), 1.2));
    // Exactly one "press:" is expected from a 1.2-second hold, so the cell must not report the
    // long press again while the finger stays down.
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"resend:hello", "press:hello"}))
        << "one long press, one menu";

    // A staff bubble reports nothing.
    auto staffCell =
        DialogBoxTextCell::make(ui::TableViewCellStyle::Default, "hostTextCell", "host");
    staffCell->set_delegate(listener);
    auto staff = OtherDialogObj::make();
    staff->setOtherMessage("您好");
    staffCell->reusingWithModel(staff, "host");
    // The own cell is removed first so the long press below cannot land on it.
    cell->removeFromSuperview();
    show(staffCell, 75);
    ASSERT_TRUE(automation::longPress(staffCell->dialogImgView(), 1.2));
    // The count is still the two calls from the own cell, so the staff cell reported nothing.
    EXPECT_EQ(listener->calls.size(), 2u);
}

TEST_F(BubbleCells, photo_bubbles_fit_the_thumbnail_and_show_the_send_state)
{
    // A 200 × 100 picture is written to the documents directory and used as the thumbnail.
    const std::string thumbnail =
        chattest::writeDocument("compressvazera1.png", chattest::photoPNG(200, 100));
    auto cell = DialogBoxImgCell::make(ui::TableViewCellStyle::Default, "imgCell");
    cell->set_delegate(listener);
    struct Case {
        State state;
        bool spinning;
        bool icon;
    };
    for (const Case& c : {Case{State::Sending, true, false}, Case{State::Sent, false, false},
                          Case{State::Failed, false, true}}) {
        auto message = own("image", c.state);
        message->setMySmallImagePath(thumbnail);
        message->setMyImagePath("photo-of-" + std::to_string(int(c.state)));
        // The index is passed as the string "3" and read back as the integer 3.
        const ui::Size size = cell->reusingWithModel(message, ns::Value("3"));
        // A thumbnail is scaled to 100 wide, so 200 × 100 becomes 100 × 50. The row is the
        // thumbnail height plus 63: 50 + 63 = 113.
        EXPECT_EQ(size.height, 113);
        EXPECT_EQ(cell->choiceImgView()->frame(), ui::Rect(12, 10, 100, 50));
        // The bubble is 30 wider and 28 taller than the thumbnail: 100 + 30 = 130 and 50 + 28 =
        // 78.
        EXPECT_EQ(cell->dialogImgView()->frame(), ui::Rect(150, 30, 130, 78));
        EXPECT_EQ(cell->actIndView()->isAnimating(), c.spinning);
        if (c.spinning) {
            // The spinner and the failure icon share one spot, 23 below half the thumbnail height:
            // 50 / 2 + 23 = 48.
            EXPECT_EQ(cell->actIndView()->frame(), ui::Rect(120, 48, 30, 30));
        }
        // Unlike the text cell, the photo cell has a failure icon only while the message has
        // failed. Otherwise the icon is null.
        ASSERT_EQ(cell->sendFailImgView() != nullptr, c.icon);
        if (c.icon) {
            EXPECT_EQ(cell->sendFailImgView()->frame(), ui::Rect(120, 48, 30, 30));
        }
        EXPECT_EQ(cell->indexPath(), 3);
    }
    show(cell, 113);
    ASSERT_TRUE(automation::tap(cell->sendFailImgView()));
    // The last message has State::Failed, whose enum value is 2, so the detail report carries
    // "photo-of-2".
    ASSERT_TRUE(automation::tap(cell->dialogImgView()));
    ASSERT_TRUE(automation::longPress(cell->dialogImgView(), 1.2));
    EXPECT_EQ(listener->calls,
              (std::vector<std::string>{"resendPhoto:3", "detail:photo-of-2", "pressPhoto:3"}));

    // A thumbnail that cannot be read: a 100 × 100 area, and the message counts as not sent.
    auto lost = own("image", State::Sent);
    lost->setMySmallImagePath(ns::Sandbox::documentsDirectory() + "/gone.png");
    // An unreadable thumbnail falls back to 100 × 100, so the row is 100 + 63 = 163.
    EXPECT_EQ(cell->reusingWithModel(lost, ns::Value(0)).height, 163);
    EXPECT_EQ(cell->choiceImgView()->frame(), ui::Rect(12, 10, 100, 100));
    // Laying out the cell writes back to the model: a missing thumbnail marks the message as not
    // sent.
    EXPECT_FALSE(lost->isSendDidSuccess());
    ASSERT_TRUE(cell->sendFailImgView());
    // With a 100-tall thumbnail the icon moves down to 100 / 2 + 23 = 73.
    EXPECT_EQ(cell->sendFailImgView()->frame(), ui::Rect(120, 73, 30, 30));
}

TEST_F(BubbleCells, a_photo_on_the_server_is_fetched_once_and_kept_only_when_it_is_a_picture)
{
    devserver::Server server;
    devserver::FeedbackServer feedback(server, ":memory:");
    devserver::FeedbackMessage stored;
    stored.type = "image";
    // The stored message gets back its server-side content name, which is used to build the file
    // URL of the photo.
    stored = feedback.addMessage(chattest::kToken, stored, chattest::photoPNG(200, 100));
    // This path answers 200 with HTML, so a download can succeed at the HTTP level while not
    // delivering a picture.
    server.reply("/fk/page", devserver::Reply::text("<html>not a picture</html>"));

    struct Case {
        const char* what;
        std::string url;
        bool kept;
    };
    const Case cases[] = {
        {"the photo", feedback.fileURL(stored.content), true},
        {"a 404", feedback.fileURL("missing.png"), false},
        {"an error page", server.url("/fk/page?name=page.png"), false},
    };
    auto& files = ns::FileManager::defaultManager();
    const std::string documents = ns::Sandbox::documentsDirectory();
    for (const Case& c : cases) {
        auto message = own("image", State::Sent);
        message->setMyImageUrl(c.url);
        // The image name is the text after "name=" in the URL. The cell uses it as the local file
        // name.
        message->setMyImageName(c.url.substr(c.url.find("name=") + 5));
        message->setIsSourceFromServer(true);
        // Two cells lay out the same message to check that the second one does not start another
        // download.
        auto cell = DialogBoxImgCell::make(ui::TableViewCellStyle::Default, "imgCell");
        auto second = DialogBoxImgCell::make(ui::TableViewCellStyle::Default, "imgCell");
        // While the photo is still on the server, the cell shows a 100 × 100 placeholder, so the
        // row is 163.
        EXPECT_EQ(cell->reusingWithModel(message, ns::Value(0)).height, 163) << c.what;
        second->reusingWithModel(message, ns::Value(0));
        EXPECT_EQ(cell->choiceImgView()->frame(), ui::Rect(12, 10, 100, 100));
        // The spinner sits inside the placeholder rather than beside the bubble, in the white
        // style.
        EXPECT_EQ(cell->actIndView()->superview(), cell->choiceImgView());
        EXPECT_EQ(cell->actIndView()->activityIndicatorViewStyle(),
                  ui::ActivityIndicatorViewStyle::White);
        ASSERT_TRUE(cell->progress());
        EXPECT_EQ(cell->progress()->frame(), ui::Rect(5, 70, 90, 10));
        EXPECT_EQ(DialogPhotoDownloads::shared().count(), 1u) << "one download a message";

        // Runs the main loop until the shared download list is empty, which happens once the
        // download has finished or failed.
        ns::testing::runMainLoopUntil([] { return DialogPhotoDownloads::shared().count() == 0; });
        // A kept picture flips the message to sent and local. A 404 or an HTML body leaves both
        // flags as they were and writes no file.
        EXPECT_EQ(message->isSendDidSuccess(), c.kept) << c.what;
        EXPECT_EQ(!message->isSourceFromServer(), c.kept) << c.what;
        EXPECT_EQ(files.fileExistsAtPath(documents + "/" + message->myImageName()), c.kept);
        // A failure keeps the placeholder with its turning spinner and its bar, as it shows
        // that the photo is still to come (a long press asks again); a picture replaces them.
        EXPECT_EQ(cell->progress() != nullptr, !c.kept) << c.what;
        EXPECT_EQ(cell->actIndView()->isAnimating(), !c.kept) << c.what;
        if (!c.kept) {
            EXPECT_EQ(cell->choiceImgView()->frame(), ui::Rect(12, 10, 100, 100));
            EXPECT_EQ(cell->actIndView()->superview(), cell->choiceImgView());
            // Laid out again (a reload), it still shows them, and starts no new download.
            cell->reusingWithModel(message, ns::Value(0));
            EXPECT_TRUE(cell->progress());
            EXPECT_TRUE(cell->actIndView()->isAnimating());
            EXPECT_EQ(DialogPhotoDownloads::shared().count(), 0u) << c.what;
        }
        if (c.kept) {
            // A kept photo gets a thumbnail path of "compress" prefixed to its image name in the
            // documents directory.
            EXPECT_EQ(message->mySmallImagePath(),
                      documents + "/compress" + message->myImageName());
            EXPECT_EQ(cell->choiceImgView()->frame(), ui::Rect(12, 10, 100, 50))
                << "the cell shows the fetched photo";
        }
    }
    // The file path was hit twice, once for the photo and once for the 404, despite two cells
    // each. The error page lives on another path.
    EXPECT_EQ(server.requests(feedback.path(devserver::kFeedbackFilePath)).size(), 2u);
}

TEST_F(BubbleCells, voice_bubbles_show_whole_seconds_in_rows_of_70)
{
    auto cell = DialogBoxVoiceCell::make(ui::TableViewCellStyle::Default, "musicCell");
    cell->set_delegate(listener);
    struct Case {
        const char* milliseconds;
        const char* shown;
        State state;
    };
    // Milliseconds are rounded to whole seconds: 4600 shows as 5 and 1200 as 1. Nothing is capped,
    // so 61000 shows as 61.
    for (const Case& c : {Case{"4600", "5''", State::Failed}, Case{"1200", "1''", State::Sent},
                          Case{"61000", "61''", State::Sending}}) {
        auto message = own("music", c.state);
        message->setMyVoiceTime(c.milliseconds);
        const ui::Size size = cell->reusingWithModel(message);
        // The size does not depend on the duration or the state; every voice row is 150 × 70.
        EXPECT_EQ(size, (ui::Size{150, 70}));
        EXPECT_EQ(cell->timeLb()->text(), c.shown);
        EXPECT_EQ(cell->dialogImgView()->frame(), ui::Rect(180, 26, 100, 38));
        // The failure icon stands left of the bubble, which starts at x 180. The icon is 30 wide
        // at x 145.
        EXPECT_EQ(cell->sendFailImgView()->frame(),
                  c.state == State::Failed ? ui::Rect(145, 27, 30, 30) : ui::Rect());
        EXPECT_EQ(cell->actIndView()->isAnimating(), c.state == State::Sending);
    }
    auto failed = own("music", State::Failed);
    failed->setMyVoiceTime("4600");
    cell->reusingWithModel(failed);
    show(cell, 70);
    // The result is not asserted, because the voice cell's failure icon reports no resend.
    automation::tap(cell->sendFailImgView());
    EXPECT_TRUE(listener->calls.empty()) << "a voice message is resent through its long press";
    ASSERT_TRUE(automation::tap(cell->dialogImgView()));
    ASSERT_TRUE(automation::longPress(cell->dialogImgView(), 1.2));
    // The tap plays the voice and the long press opens the menu, in that order.
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"play:4600", "press:"}));
}
