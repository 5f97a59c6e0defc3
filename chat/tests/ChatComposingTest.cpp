// Writing in the chat as a person does: the tool bar riding on the keyboard and growing with the
// text, sending a text, picking a photo (scaled and shrunk below 1 MiB), and recording voice
// messages with the talk button, too short, too long and just right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avfoundation/AudioInput.h"
#include "chat/DialogBoxViewController.h"
#include "chat/MyDialogObj.h"
#include "coregraphics/FixedTextMetrics.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "support/ChatTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImagePickerController.h"
#include "uikit/ImageView.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/SystemAutomation.h"
#include "uikit/TableView.h"
#include "uikit/TextView.h"
#include "uikit/Toolbar.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using chattest::ChatScreenTest;

namespace {

using ChatComposing = ChatScreenTest;

// A 24-bit BMP of noise, which no PNG compresses much.
ns::Data noisePhoto(int width, int height)
{
    // Appends a value as four little-endian bytes, the byte order of BMP header fields.
    auto put32 = [](std::string& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // Three bytes a pixel with no row padding; BMP pads rows to four bytes, but 320 × 3 = 960
    // needs none.
    const uint32_t pixels = uint32_t(width) * uint32_t(height) * 3;
    std::string bytes = "BM";
    // File size: the 14-byte file header plus the 40-byte info header, then the pixels.
    put32(bytes, 54 + pixels);
    put32(bytes, 0);
    // Offset of the pixel data, right after the two headers.
    put32(bytes, 54);
    // Size of the info header, which marks it as the 40-byte kind.
    put32(bytes, 40);
    put32(bytes, uint32_t(width));
    // A positive height means rows are stored bottom to top.
    put32(bytes, uint32_t(height));
    // One plane in the low 16 bits and 24 bits a pixel in the high 16, written as one 32-bit
    // field.
    put32(bytes, 1 | (24 << 16));
    // Compression 0, uncompressed pixels.
    put32(bytes, 0);
    put32(bytes, pixels);
    // Resolution in pixels per metre, about 72 per inch, horizontally and vertically.
    put32(bytes, 2835);
    put32(bytes, 2835);
    // No palette, and no colours marked important.
    put32(bytes, 0);
    put32(bytes, 0);
    // A fixed seed makes the noise, and so the PNG's size, the same on every run. Only the top
    // byte of each step is used, since the low bits of this kind of generator repeat quickly.
    uint32_t state = 12345;
    for (uint32_t i = 0; i < pixels; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return ns::Data::fromString(bytes);
}

// A missing or unreadable file gives a zero size, so the caller's width checks fail instead of
// crashing.
ui::Size pngSize(const std::string& path)
{
    auto bytes = ns::FileManager::defaultManager().contentsAtPath(path);
    auto image = bytes ? ui::Image::withData(*bytes) : nullptr;
    return image ? image->size() : ui::Size{};
}

} // namespace

TEST_F(ChatComposing, the_tool_bar_rides_on_the_keyboard_and_grows_with_the_text)
{
    open(true);
    // The camera shows its picture, between the voice toggle and the text view.
    auto camera = automation::findByText("Camera");
    ASSERT_TRUE(camera);
    auto cameraButton = std::dynamic_pointer_cast<ui::Button>(camera);
    ASSERT_TRUE(cameraButton);
    EXPECT_TRUE(cameraButton->currentImage());
    EXPECT_FALSE(cameraButton->currentTitle());
    EXPECT_EQ(camera->superview(), chat->toolBar());
    EXPECT_GE(camera->frame().minX(), chat->voiceChangeBtn()->frame().maxX());
    EXPECT_LE(camera->frame().maxX(), chat->myTextView()->frame().minX());
    struct Keys {
        double height;
        double toolBarTop;
        double tableCentre;
    };
    // At rest the bar sits at 372. For 216 and 252 it rises by exactly the keyboard's height, to
    // 156 and 120, while the table's centre goes to −12 and −60. For 300, bar and table are
    // expected to stay at rest.
    for (const Keys keys : {Keys{216, 480 - 324, 240 - 252}, Keys{252, 480 - 360, 240 - 300},
                            Keys{300, 480 - 108, 372 / 2.0}}) {
        // The height is set before the tap, so the keyboard that appears is this tall.
        ui::Keyboard::shared().setKeysHeight(keys.height);
        ASSERT_TRUE(automation::tap(chat->myTextView()));
        automation::waitForIdle();
        EXPECT_EQ(chat->keyBoardSize().height, keys.height);
        EXPECT_EQ(chat->toolBar()->frame(), ui::Rect(0, keys.toolBarTop, 320, 44)) << keys.height;
        EXPECT_EQ(chat->tableView()->center().y, keys.tableCentre) << keys.height;
        if (keys.height != 300) {
            EXPECT_EQ(chat->gestureView()->frame(), ui::Rect(0, 0, 320, keys.toolBarTop));
            ASSERT_TRUE(automation::tap(chat->gestureView())) << "a tap above puts it away";
            automation::waitForIdle();
        } else {
            // With a 300-point keyboard the test puts the keyboard away by calling hideKeyBoard
            // rather than by tapping the gesture view.
            chat->hideKeyBoard();
            automation::waitForIdle();
        }
        EXPECT_FALSE(ui::Keyboard::shared().isVisible());
        // After each round the bar is back at rest and the gesture view is empty, so every row
        // starts from the same layout.
        EXPECT_EQ(chat->toolBar()->frame(), ui::Rect(0, 480 - 108, 320, 44));
        EXPECT_EQ(chat->gestureView()->frame(), ui::Rect());
    }

    // 9 points a character at 18 points, 22 characters a line of 20 points.
    auto metrics = std::make_unique<cg::testing::FixedTextMetrics>();
    ui::Keyboard::shared().setKeysHeight(216);
    ASSERT_TRUE(automation::tap(chat->myTextView()));
    automation::waitForIdle();
    struct Text {
        int characters;
        double viewHeight;
        double barHeight;
        double barTop;
    };
    // One line (20 points) leaves the bar; 3 lines (60) grow it; 8 lines (160) stop at 100.
    for (const Text text : {Text{20, 34, 44, 480 - 324}, Text{60, 70, 80, 480 - 216 - 144},
                            Text{170, 100, 110, 480 - 216 - 174}}) {
        chat->myTextView()->setText("");
        ASSERT_TRUE(automation::typeText(std::string(size_t(text.characters), 'w')));
        automation::waitForIdle();
        // The view's height is lines × 20 + 10, at least 34 and at most 100: 3 lines give 70, and
        // 8 lines give 170, capped to 100. The bar is 10 taller, and its bottom stays at 200, so
        // its top is 200 minus its height.
        EXPECT_EQ(chat->myTextView()->frame(), ui::Rect(60, 5, 200, text.viewHeight));
        EXPECT_EQ(chat->toolBar()->frame().size.height, text.barHeight);
        EXPECT_EQ(chat->toolBar()->frame().origin.y, text.barTop);
        EXPECT_EQ(chat->gestureView()->frame().size.height, text.barTop);
        // The voice toggle's y follows the bar's height: 8 at 44, 26 at 80, 41 at 110.
        EXPECT_EQ(chat->voiceChangeBtn()->frame(), ui::Rect(5, (text.barHeight - 28) / 2, 30, 30));
    }

    // With the real fonts, for the picture.
    metrics.reset();
    chat->myTextView()->setText("");
    ASSERT_TRUE(automation::typeText("应用升级以后，记录的经期数据都不见了，请问怎样才能找回来？"));
    // No expectation here; the screenshot records how real Chinese text wraps.
    writeScreen("keyboard-long-text.png");
}

TEST_F(ChatComposing, done_sends_the_typed_text_and_nothing_for_an_empty_one)
{
    open(true);
    ASSERT_TRUE(automation::tapText("完成"));
    automation::waitForIdle();
    // Done with nothing typed adds no row and sends no request.
    EXPECT_TRUE(chat->dataSourceArr().empty());
    EXPECT_TRUE(requests(devserver::kFeedbackSendPath).empty());

    ASSERT_TRUE(automation::tap(chat->myTextView()));
    ASSERT_TRUE(automation::typeText("  "));
    ASSERT_TRUE(automation::tapText("完成"));
    automation::waitForIdle();
    ASSERT_TRUE(automation::tap(chat->myTextView()));
    ASSERT_TRUE(automation::typeText("闪退了，怎么办？"));
    ASSERT_TRUE(automation::tapText("完成"));
    // The text view is cleared and the keyboard hidden straight away, before any reply comes.
    EXPECT_EQ(chat->myTextView()->text(), "");
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    ASSERT_EQ(chat->dataSourceArr().size(), 2u);
    EXPECT_EQ(mine(0)->myMessage(), "  ") << "spaces are sent as they are";
    EXPECT_EQ(mine(1)->myMessage(), "闪退了，怎么办？");
    // The fixture's clock fixes the local time the message is stamped with.
    EXPECT_EQ(mine(1)->sendTime(), "2015-06-01 10:00:00");
    // Right after tapping, the message is still in the being-sent state; waitForRequests lets the
    // server answer before success is checked.
    EXPECT_FALSE(mine(1)->isSendServer());
    writeScreen("text-sending.png");
    waitForRequests();
    EXPECT_TRUE(mine(1)->isSendDidSuccess());
    // The two messages go out side by side, so the server may have stored them in either order.
    std::vector<std::string> stored;
    for (const auto& message : feedback->conversation(chattest::kToken))
        stored.push_back(message.content);
    EXPECT_EQ(std::ranges::count(stored, "  "), 1);
    EXPECT_EQ(std::ranges::count(stored, "闪退了，怎么办？"), 1);
    writeScreen("text-sent.png");
}

TEST_F(ChatComposing, a_picked_photo_is_sent_320_wide_and_below_1_MiB)
{
    open(true);
    // With no camera, choosing 拍照 leads to an alert instead of a picker.
    ui::ImagePickerController::setCameraAvailable(false);
    // The tool bar's second item opens the choice between camera and album.
    ASSERT_TRUE(automation::tap(chat->toolBar()->items()[1]->view()));
    ASSERT_TRUE(automation::chooseAlertButton("拍照"));
    automation::waitForIdle();
    EXPECT_EQ(alertText(), "温馨提示|确定");
    EXPECT_EQ(std::dynamic_pointer_cast<ui::AlertView>(automation::visibleAlert())->message(),
              "该设备无法拍照");
    ASSERT_TRUE(automation::chooseAlertButton("确定"));
    automation::waitForIdle();
    EXPECT_FALSE(automation::visibleImagePicker());

    struct Pick {
        ns::Data photo;
        double sentWidth;
        ui::Size thumbnail;
    };
    // A 320 × 1600 photo of noise makes a PNG of about 2 MiB: it goes at a third of its size.
    // A 640 × 960 picture is sent 320 × 480, with a thumbnail of about 66.7 × 100.
    const Pick picks[] = {
        {noisePhoto(320, 1600), 320 / 3.0, ui::Size{20, 100}},
        {ns::Data::fromString(chattest::photoPNG(640, 960)), 320, ui::Size{66.67, 100}},
    };
    // Counts the photos already sent, and so indexes the message each pick adds.
    size_t sent = 0;
    for (const Pick& pick : picks) {
        // The second photo is taken in the second of the first.
        if (sent == 1)
            clock.set(ns::Date::fromTimeIntervalSince1970(
                double(std::stoll(mine(0)->sendTimeInterval())) + 0.5));
        ASSERT_TRUE(automation::tap(chat->toolBar()->items()[1]->view()));
        ASSERT_TRUE(automation::chooseAlertButton("本地相册图片"));
        automation::waitForIdle();
        ASSERT_TRUE(automation::pickImage(pick.photo));
        automation::waitForIdle();
        // The row is added after the picker closes, so the loop runs the main loop until it
        // appears.
        ns::testing::runMainLoopUntil([&] { return chat->dataSourceArr().size() == sent + 1; });
        waitForRequests();
        auto photo = mine(sent++);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->myType(), "image");
        EXPECT_TRUE(photo->isSendDidSuccess());
        // A tolerance of one point absorbs the rounding of 106.7 and 66.67 to whole pixels.
        EXPECT_NEAR(pngSize(photo->myImagePath()).width, pick.sentWidth, 1);
        EXPECT_NEAR(pngSize(photo->mySmallImagePath()).width, pick.thumbnail.width, 1);
        EXPECT_NEAR(pngSize(photo->mySmallImagePath()).height, pick.thumbnail.height, 1);
        // The file the server keeps for the latest message must be under kLargestPhotoBytes.
        auto stored = feedback->file(feedback->conversation(chattest::kToken).back().content);
        ASSERT_TRUE(stored);
        EXPECT_LT(stored->size(), DialogBoxViewController::kLargestPhotoBytes);
    }
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 1u)
        << "back from the picker, the server is not asked again";

    // Its files take the next second's names.
    EXPECT_EQ(std::stoll(mine(1)->sendTimeInterval()), std::stoll(mine(0)->sendTimeInterval()) + 1);

    // Cancelling asks nothing either.
    ASSERT_TRUE(automation::tap(chat->toolBar()->items()[1]->view()));
    ASSERT_TRUE(automation::chooseAlertButton("本地相册图片"));
    automation::waitForIdle();
    ASSERT_TRUE(automation::cancelImagePicker());
    waitForRequests();
    EXPECT_EQ(requests(devserver::kFeedbackCountPath).size(), 1u);
}

TEST_F(ChatComposing, the_talk_button_records_and_sends_only_recordings_of_1_to_60_seconds)
{
    // The recorder hears a steady tone, which drives the level picture above its lowest image.
    av::AudioInput::setSource(av::AudioInput::tone(440, 0.5));
    open(true);
    ASSERT_TRUE(automation::tap(chat->voiceChangeBtn()));
    automation::waitForIdle();
    // Voice mode shows the talk button across the bar and hides the text view by giving it a zero
    // frame.
    EXPECT_EQ(chat->voiceBtn()->frame(), ui::Rect(80, 5, 235, 34));
    EXPECT_EQ(chat->myTextView()->frame(), ui::Rect());

    struct Hold {
        double seconds;
        std::string alert;
    };
    // Holds of 0.5 s and 61 s fall outside 1 to 60 s. Each is refused with its own alert and its
    // file deleted, so no message is added.
    for (const Hold& hold :
         {Hold{0.5, "您的录制时间过短，请重新录制"}, Hold{61, "您的录制时间过长，请重新录制"}}) {
        ASSERT_TRUE(automation::longPress(chat->voiceBtn(), hold.seconds));
        automation::waitForIdle();
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(automation::visibleAlert());
        ASSERT_TRUE(alert) << hold.seconds;
        EXPECT_EQ(alert->message(), hold.alert);
        EXPECT_EQ(alertText(), "温馨提示|知道了");
        EXPECT_FALSE(
            ns::FileManager::defaultManager().fileExistsAtPath(chat->recorder()->url().path()))
            << "the recording is deleted";
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        automation::waitForIdle();
    }
    EXPECT_TRUE(chat->dataSourceArr().empty());

    // Held for 3.2 s: while held, the level picture shows; then an AMR file goes up.
    ui::TouchDriver finger(window);
    // The talk button's frame in window coordinates, where the touch driver places its touches.
    const ui::Rect talk = chat->voiceBtn()->convertRect(chat->voiceBtn()->bounds(), nullptr);
    // 100 points in, and at half the button's 34-point height, lands well inside the button.
    finger.touchDown(ui::Point{talk.origin.x + 100, talk.origin.y + 17});
    automation::waitForIdle();
    EXPECT_EQ(chat->voiceBtn()->titleLabel()->text(), "松开结束");
    advance(1.6);
    EXPECT_EQ(chat->voiceImgView()->frame(), ui::Rect(92, 143.5, 135, 105));
    EXPECT_NE(chat->voiceImgView()->image(), ui::Image::named("voice1.jpg"))
        << "a loud tone shows a high level";
    writeScreen("recording.png");
    advance(1.6);
    finger.touchUp();
    automation::waitForIdle();
    EXPECT_EQ(chat->voiceBtn()->titleLabel()->text(), "按住说话");
    // Once the finger lifts, the level picture is hidden again by a zero frame.
    EXPECT_EQ(chat->voiceImgView()->frame(), ui::Rect());
    ASSERT_EQ(chat->dataSourceArr().size(), 1u);
    auto voice = mine(0);
    EXPECT_EQ(voice->myType(), "music");
    // Two advances of 1.6 s give a duration of 3200 milliseconds.
    EXPECT_EQ(voice->myVoiceTime(), "3200");
    // Both names start with the same ten characters, followed by Wav or Amr.
    const std::string stamp = voice->myVoiceAmrName().substr(0, 10);
    EXPECT_EQ(voice->myVoiceWavName() + "|" + voice->myVoiceAmrName(),
              stamp + "Wav|" + stamp + "Amr");
    EXPECT_TRUE(voice->myVoicePath().ends_with("/" + stamp + "Amr.amr"));
    auto amr = ns::FileManager::defaultManager().contentsAtPath(voice->myVoicePath());
    ASSERT_TRUE(amr);
    EXPECT_TRUE(amr->toString().starts_with("#!AMR\n"));
    // At 20 ms a frame, 3.2 s is 160 frames of 32 bytes after the 6-byte magic; more than 100 is
    // required.
    EXPECT_GT(amr->length(), 6u + 32 * 100);
    waitForRequests();
    EXPECT_TRUE(voice->isSendDidSuccess());
    // The server keeps the duration exactly as it was sent.
    EXPECT_EQ(feedback->conversation(chattest::kToken).back().voiceLength, "3200");

    // Back to text mode.
    ASSERT_TRUE(automation::tap(chat->voiceChangeBtn()));
    automation::waitForIdle();
    // Back in text mode, the text view returns to its one-line frame and the talk button is
    // hidden.
    EXPECT_EQ(chat->myTextView()->frame(), ui::Rect(60, 5, 200, 34));
    EXPECT_EQ(chat->voiceBtn()->frame(), ui::Rect());
}

TEST(RecordingLevel, each_level_shows_the_picture_of_its_band)
{
    struct Case {
        double level;
        std::optional<std::string> picture;
    };
    // The bounds are 0.6 + 0.7 × i in doubles: 1.3, 2.7 and 4.8 lie a hair above the bounds
    // 0.6 + 0.7, 0.6 + 0.7 × 3 and 0.6 + 0.7 × 6, so they belong to the band above them.
    const Case cases[] = {
        {0, "voice1.jpg"},    {0.6, std::nullopt}, {0.61, "voice2.jpg"}, {1.29, "voice2.jpg"},
        {1.3, "voice3.jpg"},  {2.0, "voice3.jpg"}, {2.69, "voice4.jpg"}, {2.7, "voice5.jpg"},
        {3.4, "voice5.jpg"},  {4.1, "voice6.jpg"}, {4.79, "voice7.jpg"}, {4.8, std::nullopt},
        {4.81, std::nullopt}, {5, std::nullopt},
    };
    // Exactly 0.6, and anything from 4.8 up, is expected to have no picture; 0 gets voice1.jpg.
    for (const Case& c : cases)
        EXPECT_EQ(DialogBoxViewController::levelImageForLevel(c.level), c.picture) << c.level;
    // From the recorder's decibels: silence (no power at all) and full power.
    EXPECT_EQ(
        DialogBoxViewController::levelImageForPeakPower(-std::numeric_limits<float>::infinity()),
        "voice1.jpg");
    // −6 dB of peak power falls in voice4.jpg's band.
    EXPECT_EQ(DialogBoxViewController::levelImageForPeakPower(-6.0f), "voice4.jpg");
    // Full power, 0 dB, lies past the top band and gets no picture.
    EXPECT_EQ(DialogBoxViewController::levelImageForPeakPower(0), std::nullopt);
}
