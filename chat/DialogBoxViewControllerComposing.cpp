// Writing in the chat: the text view that grows with its text and rides on the keyboard, the
// "完成" item that sends the text, the camera item that picks, scales and sends a photo, and voice
// mode, whose talk button records while held and sends the recording as an AMR file.

#include "chat/DialogBoxViewController.h"

#include <cmath>
#include <mutex>
#include <set>

#include "avfoundation/AudioSettings.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxShared.h"
#include "chat/DialogFileManage.h"
#include "chat/DialogFileNames.h"
#include "chat/MyDialogObj.h"
#include "chat/ToolControl.h"
#include "chat/UIImage+fixOrientation.h"
#include "chat/VoiceConverter.h"
#include "core/NSString+Zol.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/StringDrawing.h"
#include "dispatch/Queue.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "foundation/URL.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Button.h"
#include "uikit/GeometryValue.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Keyboard.h"
#include "uikit/Toolbar.h"

using namespace dialogbox;

namespace {

// Every layout change of the tool bar, text view and table in this file animates over this many
// seconds.
constexpr double kLayoutSeconds = 0.3;
// The text height up to which the text view and tool bar grow with the text; a taller text gets
// the fixed 100- and 110-point frames below.
constexpr double kTallestGrowingText = 90;
constexpr double kGrowingFontSize = 18;
constexpr double kTallTextViewHeight = 100;
constexpr double kTallToolBarHeight = 110;
// The keyboards the tool bar knows how to ride on, and how far the table then moves.
constexpr double kKeyboardHeight = 216;
// Only these two keyboard heights move the tool bar; keyBoardWillShown leaves the layout as it is
// for any other height.
constexpr double kKeyboardWithCandidatesHeight = 252;
// With the 216-point keyboard the table's centre rises by 252 points, and with the 252-point one
// by 300.
constexpr double kTableShiftOverKeyboard = 252;
constexpr double kTableShiftOverCandidates = 300;
// The talk button's frame in voice mode, where it takes the text view's place in the tool bar.
const ui::Rect kTalkButtonFrame(80, 5, 235, 34);
constexpr const char* kReleaseTitle = "松开结束";
constexpr double kTalkButtonSeconds = 0.2;
// The width given to ToolControl::adjustSizeWithThisImage for the picked photo before the photo
// leaves the main thread.
constexpr double kSendingPhotoWidth = 320;
constexpr const char* kTipTitle = "温馨提示";

// The tip has no delegate, so no answer of its button comes back to this screen. It is not passed
// to noteQuestion either, so it is not among the questions that close with the chat.
void showTip(const std::string& message, const std::string& button)
{
    std::make_shared<ui::AlertView>(zol::localize(kTipTitle), message,
                                    std::weak_ptr<ui::AlertViewDelegate>(), button)
        ->show();
}

// The photo's files and message, made off the main thread from the scaled picture.
std::shared_ptr<MyDialogObj> preparePhotoMessage(const ui::ImageRef& photo, int64_t seconds)
{
    // Both file names come from the one second claimed by claimPhotoSecond, and the same stamp
    // becomes the message's send-time interval, which ties the message to its files.
    const std::string documents = ToolControl::getDocumentPath();
    const std::string stamp = std::to_string(seconds);
    const std::string photoPath =
        ns::path::appendingPathComponent(documents, dialogfiles::photoFileName(stamp));
    const std::string thumbnailPath =
        ns::path::appendingPathComponent(documents, dialogfiles::thumbnailFileName(stamp));

    // Shrunk in odd steps, each time from the picture itself, until the PNG is below 1 MiB.
    ns::Data data = cg::pngRepresentation(photo);
    // k runs 3, 5, 7 and so on, and each try divides the original's sides by k. A 1200 × 1600
    // photo whose PNG is too big is tried at 400 × 533, then at 240 × 320. A null result stops the
    // loop, and the last PNG made is the one written.
    for (double k = 3; data.length() >= DialogBoxViewController::kLargestPhotoBytes; k += 2) {
        auto smaller = DialogBoxViewController::compressThisImage(photo, k);
        if (!smaller)
            break;
        data = cg::pngRepresentation(smaller);
    }
    ns::writeDataToFile(data, photoPath, ns::DataWritingOptions::Atomic);
    // The thumbnail is scaled from the full photo, not from the shrunk copy, to the size
    // ToolControl::adjustSizeWithThisImage gives for it.
    auto thumbnail = DialogBoxViewController::compressThisImage(
        photo, ToolControl::adjustSizeWithThisImage(*photo));
    ns::Data thumbnailData = cg::pngRepresentation(thumbnail);
    ns::log("smallImgData : %fkb", double(thumbnailData.length()) / 1024);
    ns::writeDataToFile(thumbnailData, thumbnailPath, ns::DataWritingOptions::Atomic);

    // A photo message starts as not yet on the server and not from the server, with only its paths
    // and times set.
    auto message = MyDialogObj::make();
    message->setMyType(MyDialogObj::kImageType);
    message->setSendTime(localTime(ns::Date::fromTimeIntervalSince1970(double(seconds))));
    message->setSendTimeInterval(stamp);
    message->setMyImagePath(photoPath);
    message->setMySmallImagePath(thumbnailPath);
    message->setIsSendServer(false);
    message->setIsSourceFromServer(false);
    return message;
}

} // namespace

// The rest layout and the keyboard.

void DialogBoxViewController::placeVoiceChangeButton()
{
    // Nothing moves until both the tool bar and the toggle exist. The toggle's top is half of the
    // tool bar's height less 28 points, so a 110-point tool bar puts it at 41.
    if (m_voiceChangeBtn && m_toolBar)
        m_voiceChangeBtn->setFrame(ui::Rect(kVoiceToggleX,
                                            (m_toolBar->frame().size.height - 28) * 0.5,
                                            kVoiceToggleSide, kVoiceToggleSide));
}

// Only the tool bar is checked; the text view, table and gesture view are used as if they exist
// whenever it does.
void DialogBoxViewController::restLayout()
{
    if (!m_toolBar)
        return;
    const double height = screenHeight();
    ui::View::animateWithDuration(kLayoutSeconds, [this, height] {
        m_myTextView->setFrame(ui::Rect(double(m_initial_textView_x), 5, double(m_width_textView),
                                        kTextViewRestHeight));
        m_toolBar->setFrame(ui::Rect(0, height - kToolBarRestOffset, kWidth, kToolBarHeight));
        placeVoiceChangeButton();
        // Centring the table at half its own height puts its top back at 0, undoing the rise that
        // keyBoardWillShown gave it.
        m_tableView->setCenter(ui::Point{160, m_tableView->frame().size.height * 0.5});
        // A zero frame takes the gesture view away so taps reach the table again; while the
        // keyboard is up, it covers everything above the tool bar.
        m_gestureView->setFrame(ui::Rect());
        m_myTextView->resignFirstResponder();
    });
}

// The keyboard's end size is kept even without a tool bar, because textViewDidChange places the
// growing tool bar above that height.
void DialogBoxViewController::keyBoardWillShown(const ns::Notification& notification)
{
    const auto& info = notification.userInfo();
    const ui::Rect end =
        info ? ui::GeometryValue::rectValue((*info)[ui::kKeyboardFrameEndUserInfoKey]) : ui::Rect();
    m_keyBoardSize = end.size;
    if (!m_toolBar)
        return;
    const double height = screenHeight();
    const double keyboard = m_keyBoardSize.height;
    double tableShift = 0;
    // Example: on a 568-point screen with the 216-point keyboard, the tool bar's top goes to 568 −
    // 216 − kToolBarRestOffset, and the table's centre goes to 284 − 252 = 32.
    if (keyboard == kKeyboardHeight)
        tableShift = kTableShiftOverKeyboard;
    else if (keyboard == kKeyboardWithCandidatesHeight)
        tableShift = kTableShiftOverCandidates;
    else
        return;
    ui::View::animateWithDuration(kLayoutSeconds, [this, height, keyboard, tableShift] {
        const double top = height - keyboard - kToolBarRestOffset;
        m_toolBar->setFrame(ui::Rect(0, top, kWidth, kToolBarHeight));
        m_gestureView->setFrame(ui::Rect(0, 0, kWidth, top));
        m_tableView->setCenter(ui::Point{160, height * 0.5 - tableShift});
    });
}

// Nothing is undone here. The rest layout comes from restLayout, through hideKeyBoard,
// finishDialog or photoToDialog.
void DialogBoxViewController::keyBoardWillHide(const ns::Notification&) {}

// The text is measured in the 18-point system font at the text view's width, with an almost
// unbounded height. That height picks one of three layouts, each placed above the keyboard height
// that keyBoardWillShown stored last.
void DialogBoxViewController::textViewDidChange(ui::TextView& textView)
{
    const double needed =
        cg::sizeWithFont(textView.text(), ui::Font::systemFont(kGrowingFontSize),
                         ui::Size{double(m_width_textView), 9999}, cg::LineBreakMode::WordWrap)
            .height;
    const double height = screenHeight();
    const double keyboard = m_keyBoardSize.height;
    // Shorter than the rest height: the frames stay as they are, and only the toggle is
    // re-centred.
    if (needed < kTextViewRestHeight) {
        placeVoiceChangeButton();
        return;
    }
    // Example: 54 points of text over a 216-point keyboard on a 568-point screen give a 64-point
    // text view and a 74-point tool bar whose top is 568 − 216 − 54 − 84 = 214.
    if (needed <= kTallestGrowingText) {
        // The completion holds the screen weakly and re-centres the toggle once the tool bar has
        // its new height.
        std::weak_ptr<DialogBoxViewController> weak = self();
        ui::View::animateWithDuration(
            kLayoutSeconds,
            [this, height, keyboard, needed] {
                const double top = height - keyboard - needed - 84;
                m_myTextView->setFrame(ui::Rect(double(m_initial_textView_x), 5,
                                                double(m_width_textView), needed + 10));
                m_toolBar->setFrame(ui::Rect(0, top, kWidth, needed + 20));
                m_gestureView->setFrame(ui::Rect(0, 0, kWidth, top));
            },
            [weak](bool) {
                if (auto screen = weak.lock())
                    screen->placeVoiceChangeButton();
            });
        return;
    }
    // Above 90 points the frames are fixed and set without animation. 174 is 90 + 84, so the tool
    // bar's top matches the growing layout at its tallest text.
    const double top = height - keyboard - 174;
    m_myTextView->setFrame(
        ui::Rect(double(m_initial_textView_x), 5, double(m_width_textView), kTallTextViewHeight));
    m_toolBar->setFrame(ui::Rect(0, top, kWidth, kTallToolBarHeight));
    m_gestureView->setFrame(ui::Rect(0, 0, kWidth, top));
}

void DialogBoxViewController::hideKeyBoard()
{
    restLayout();
}

// Text messages.

void DialogBoxViewController::finishDialog()
{
    if (!m_myTextView)
        return;
    // The text is read before restLayout and cleared only after the message is made, so the
    // message carries what was typed.
    const std::string text = m_myTextView->text();
    restLayout();
    ReadyToUpLoadingText(text);
    m_myTextView->setText("");
}

void DialogBoxViewController::ReadyToUpLoadingText(const std::string& text)
{
    // The message is built before the emptiness check, yet an empty text adds, inserts and sends
    // nothing.
    auto message = MyDialogObj::make();
    // Index 0 of m_msgTypeArr is the text type.
    message->setMyType(m_msgTypeArr.at(0));
    message->setSendTime(localTime(ns::Date::now()));
    message->setMyMessage(text);
    message->setIsSendServer(false);
    if (text.empty())
        return;
    m_dataSourceArr.push_back(message);
    if (m_tableView) {
        // The new row is inserted at the end instead of the whole table being reloaded, and the
        // list scrolls to it before the upload starts.
        m_tableView->insertRowsAtIndexPaths(
            {ui::IndexPath::forRow(static_cast<int>(m_dataSourceArr.size()) - 1, 0)},
            ui::TableViewRowAnimation::Fade);
        scrollToLastRow(true);
    }
    upLoadingMessageToServer(message);
}

// Photo messages.

void DialogBoxViewController::photoToDialog()
{
    // The keyboard and any tall tool bar go first, so the sheet opens over the rest layout.
    restLayout();
    auto sheet = std::make_shared<ui::ActionSheet>(
        zol::localize("请选择图片来源"), std::weak_ptr<ui::ActionSheetDelegate>(self()),
        zol::localize("取消"), std::nullopt,
        std::vector<std::string>{zol::localize("本地相册图片"), zol::localize("拍照")});
    // Tag 0 tells clickedButtonAtIndex that this is the photo source sheet; noteQuestion lets the
    // sheet close with the chat.
    sheet->setTag(0);
    sheet->showInView(*view());
    noteQuestion(sheet);
}

// Button 1 asks for the camera, and any other button except cancel opens the photo library. A
// device without a camera gets a tip and no picker.
void DialogBoxViewController::clickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex)
{
    // The share sheet (tag 1) has nothing behind its buttons.
    if (actionSheet.tag() != 0 || buttonIndex == actionSheet.cancelButtonIndex())
        return;
    auto source = ui::ImagePickerControllerSourceType::PhotoLibrary;
    if (buttonIndex == 1) {
        if (!ui::ImagePickerController::isSourceTypeAvailable(
                ui::ImagePickerControllerSourceType::Camera)) {
            showTip(zol::localize("该设备无法拍照"), zol::localize("确定"));
            return;
        }
        source = ui::ImagePickerControllerSourceType::Camera;
    }
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(source);
    picker->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(self()));
    presentViewController(picker, true);
}

void DialogBoxViewController::didFinishPickingMediaWithInfo(ui::ImagePickerController&,
                                                            const ns::Dictionary& info)
{
    // A missing or zero-sized image sends nothing, but the picker is still dismissed.
    ui::ImageRef picked =
        ui::ImageObject::imageValue(info.get(ui::kImagePickerControllerOriginalImage));
    if (picked && picked->size().width > 0 && picked->size().height > 0) {
        // The photo is turned upright and scaled here, on the main thread. Only its files and
        // message are made on the default global queue, which holds the screen weakly.
        ui::ImageRef upright = fixorientation::fixOrientation(picked);
        ui::ImageRef scaled = compressThisImage(
            upright, ToolControl::adjustSizeWithThisImage(*upright, kSendingPhotoWidth));
        std::weak_ptr<DialogBoxViewController> weak = self();
        dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityDefault),
                        [weak, scaled] { readyToPostThisImage(weak, scaled); });
    }
    // Back from the picker the conversation is not asked for again.
    m_isFirstRequest = true;
    dismissViewControllerAnimated(true);
}

void DialogBoxViewController::imagePickerControllerDidCancel(ui::ImagePickerController&)
{
    m_isFirstRequest = true;
    dismissViewControllerAnimated(true);
}

int64_t DialogBoxViewController::claimPhotoSecond()
{
    // Two photos taken in one second would share their files' names: the later one takes the
    // next second that no photo (on disk, or being prepared) uses.
    static std::mutex mutex;
    // claimed only grows, so a second handed out once is never handed out again in this run.
    // Example: if now is second 1000, a photo file for 1000 exists and 1001 is claimed, then 1002
    // is returned.
    static std::set<int64_t> claimed;
    const std::string documents = ToolControl::getDocumentPath();
    auto& files = ns::FileManager::defaultManager();
    // The lock spans the whole search and the insert, because photos can be prepared on several
    // background threads at once.
    std::lock_guard lock(mutex);
    auto seconds = static_cast<int64_t>(ns::Date::now().timeIntervalSince1970());
    auto taken = [&](int64_t candidate) {
        return claimed.contains(candidate) ||
               files.fileExistsAtPath(ns::path::appendingPathComponent(
                   documents, dialogfiles::photoFileName(std::to_string(candidate))));
    };
    while (taken(seconds))
        ++seconds;
    claimed.insert(seconds);
    return seconds;
}

void DialogBoxViewController::readyToPostThisImage(std::weak_ptr<DialogBoxViewController> screen,
                                                   const ui::ImageRef& image)
{
    if (!image)
        return;
    // This runs off the main thread: the files are written before the message reaches the main run
    // loop.
    auto message = preparePhotoMessage(image, claimPhotoSecond());
    ns::RunLoop::main()->perform([screen, message] {
        auto chat = screen.lock();
        if (!chat) {
            // The chat closed while the photo was made: it joins the stored conversation, where
            // the next chat finds it failed, to be sent again.
            DialogList stored = DialogArchive::restore().value_or(DialogList());
            stored.push_back(message);
            DialogArchive::shared().save(stored);
            return;
        }
        // m_sendImageMsgIndex becomes the new photo's row, which is the last one.
        chat->m_dataSourceArr.push_back(message);
        chat->m_sendImageMsgIndex = static_cast<int64_t>(chat->m_dataSourceArr.size()) - 1;
        chat->reloadAndScrollToBottom();
        chat->upLoadingMessageToServer(message);
    });
}

ui::ImageRef DialogBoxViewController::compressThisImage(const ui::ImageRef& image,
                                                        double withSizeOfScale)
{
    // Each side is divided by the factor. A non-positive factor or a null image gives null, which
    // ends the shrinking loop in preparePhotoMessage.
    if (!image || withSizeOfScale <= 0)
        return nullptr;
    const ui::Size size = image->size();
    return compressThisImage(image,
                             ui::Size{size.width / withSizeOfScale, size.height / withSizeOfScale});
}

ui::ImageRef DialogBoxViewController::compressThisImage(const ui::ImageRef& image,
                                                        ui::Size withThisSize)
{
    if (!image)
        return nullptr;
    return zol::imageByScalingToSize(*image, withThisSize);
}

// Voice messages.

void DialogBoxViewController::recordMyVoice()
{
    // The talk button joins the tool bar the first time this runs and stays there; outside voice
    // mode a zero frame hides it.
    if (!m_toolBar)
        return;
    if (!m_voiceBtn->superview())
        m_toolBar->addSubview(m_voiceBtn);
    const double height = screenHeight();
    std::weak_ptr<DialogBoxViewController> weak = self();
    ui::View::animateWithDuration(
        kLayoutSeconds,
        [this, height] {
            m_voiceChangeBtn->setImage(ui::Image::named(kVoiceToggleImage),
                                       ui::kControlStateNormal);
            m_voiceChangeBtn->setImage(ui::Image::named(kVoiceTogglePressedImage),
                                       ui::kControlStateHighlighted);
            m_toolBar->setFrame(ui::Rect(0, height - kToolBarRestOffset, kWidth, kToolBarHeight));
            // The branch follows the flag as it is on entry, and the flag flips only in the
            // completion. If it is true on entry, the talk button shows and the text view and
            // keyboard go; if false, the text view returns to its rest frame.
            if (m_isRecorderVioce) {
                m_voiceBtn->setFrame(kTalkButtonFrame);
                m_myTextView->setFrame(ui::Rect());
                m_tableView->setCenter(ui::Point{160, m_tableView->frame().size.height * 0.5});
                m_myTextView->resignFirstResponder();
            } else {
                m_myTextView->setFrame(kTextViewRestFrame);
                m_voiceBtn->setFrame(ui::Rect());
            }
        },
        [weak](bool) {
            auto screen = weak.lock();
            if (!screen)
                return;
            screen->placeVoiceChangeButton();
            screen->m_isRecorderVioce = !screen->m_isRecorderVioce;
        });
}

void DialogBoxViewController::voiceBtnDown()
{
    ui::View::animateWithDuration(kTalkButtonSeconds, [this] {
        m_voiceBtn->setTitle(std::string(kReleaseTitle), ui::kControlStateNormal);
        m_voiceBtn->setBackgroundColor(ui::Color::greenColor());
    });
    m_beginTime = ns::Date::now();
    // The recording's file name is its start second, for example "1000Wav" for second 1000;
    // voiceBtnUp builds the same name from m_beginTime.
    const auto seconds = static_cast<long long>(m_beginTime->timeIntervalSince1970());
    setAudioRecorderParameterWithWavName(ns::format("%lldWav", seconds));
    // A recorder is made afresh for each press, and recording starts only if it was made and
    // prepares.
    if (m_recorder && m_recorder->prepareToRecord())
        m_recorder->record();
    const double height = screenHeight();
    // The 135 × 105 level picture sits near the horizontal centre, 44 points above the screen's
    // middle.
    m_voiceImgView->setFrame(ui::Rect(92, (height - 105) * 0.5 - 44, 135, 105));
    m_voiceImgView->setImage(ui::Image::named("voice1.jpg"));
    // Any earlier meter timer stops first so that only one refreshes the picture; the new timer
    // holds the screen weakly.
    if (m_timer)
        m_timer->invalidate();
    std::weak_ptr<DialogBoxViewController> weak = self();
    m_timer = ns::Timer::scheduledTimerWithTimeInterval(kMeterInterval, ns::Timer::Repeats::Yes,
                                                        [weak](ns::Timer&) {
                                                            if (auto screen = weak.lock())
                                                                screen->timeToRefreshVoice();
                                                        });
}

void DialogBoxViewController::setAudioRecorderParameterWithWavName(const std::string& name)
{
    // 8 kHz, mono, 16-bit linear PCM, written as a WAV file in the documents folder under the
    // given name.
    ns::Dictionary settings{
        {av::kFormatIDKey, ns::Value(av::kAudioFormatLinearPCM)},
        {av::kSampleRateKey, ns::Value(8000.0)},
        {av::kNumberOfChannelsKey, ns::Value(1)},
        {av::kLinearPCMBitDepthKey, ns::Value(16)},
        {av::kEncoderAudioQualityKey, ns::Value(av::kAudioQualityMedium)},
    };
    m_voicePath = ns::path::appendingPathComponent(ToolControl::getDocumentPath(), name + ".wav");
    m_recorder = av::AudioRecorder::make(ns::URL::fileURLWithPath(m_voicePath), settings);
    if (m_recorder) {
        m_recorder->setMeteringEnabled(true);
        m_recorder->setDelegate(std::weak_ptr<av::AudioRecorderDelegate>(self()));
    }
    // The level picture view is replaced on each recording, and the old one is taken off the
    // screen.
    if (m_voiceImgView)
        m_voiceImgView->removeFromSuperview();
    m_voiceImgView = std::make_shared<ui::ImageView>(ui::Rect());
    m_voiceImgView->layer()->setCornerRadius(10);
    m_voiceImgView->setClipsToBounds(true);
    view()->addSubview(m_voiceImgView);
}

std::optional<std::string> DialogBoxViewController::levelImageForPeakPower(float decibels)
{
    // Decibels become a linear amplitude, 10^(dB / 20), times 5. −6 dB gives about 0.50 × 5 ≈
    // 2.51, which falls in the band above 2.0 up to 2.7, so "voice4.jpg". 0 dB gives 5, above
    // every band, so the picture stays.
    return levelImageForLevel(std::pow(10.0, 0.05 * double(decibels)) * 5);
}

std::optional<std::string> DialogBoxViewController::levelImageForLevel(double level)
{
    // Levels above 0 but not above 0.6 match no band and leave the picture as it is.
    if (level <= 0)
        return "voice1.jpg";
    // The bands' bounds are 0.6 + 0.7 × i as doubles: 1.3, 2.7 and 4.8 come out a hair below
    // themselves, so those levels fall into the band above (4.8 into none).
    for (int i = 0; i <= 5; ++i) {
        if (level > 0.6 + 0.7 * i && level <= 0.6 + 0.7 * (i + 1))
            return ns::format("voice%d.jpg", i + 2);
    }
    return std::nullopt;
}

void DialogBoxViewController::timeToRefreshVoice()
{
    if (!m_recorder || !m_voiceImgView)
        return;
    // The meters are updated before each reading of the peak power.
    m_recorder->updateMeters();
    if (auto image = levelImageForPeakPower(m_recorder->peakPowerForChannel(0)))
        m_voiceImgView->setImage(ui::Image::named(*image));
}

void DialogBoxViewController::voiceBtnUp()
{
    m_voiceBtn->setTitle(std::string(kTalkTitle), ui::kControlStateNormal);
    m_voiceBtn->setBackgroundColor(ui::Color::whiteColor());
    m_endTime = ns::Date::now();
    // Without a start time the end time stands in, which gives a zero duration. The names use the
    // start's whole second, so they match the file that voiceBtnDown created.
    const ns::Date begin = m_beginTime.value_or(*m_endTime);
    const auto seconds = static_cast<long long>(begin.timeIntervalSince1970());
    const std::string wavName = ns::format("%lldWav", seconds);
    const std::string amrName = ns::format("%lldAmr", seconds);
    // The duration is wall-clock milliseconds (2.5 seconds gives "2500"), while the limits below
    // are checked against the recorder's own time.
    const std::string duration = ns::format(
        "%0.0f", (m_endTime->timeIntervalSince1970() - begin.timeIntervalSince1970()) * 1000);

    // The recording is stopped (its file complete) before it is measured against the limits
    // and converted.
    const double recorded = m_recorder ? m_recorder->currentTime() : 0;
    if (m_recorder)
        m_recorder->stop();
    if (m_timer)
        m_timer->invalidate();
    if (m_voiceImgView)
        m_voiceImgView->setFrame(ui::Rect());

    // Both bounds are accepted, so exactly 1 or 60 seconds is sent. A shorter or longer recording
    // has its file deleted and gets a tip.
    if (recorded < kShortestRecording || recorded > kLongestRecording) {
        if (m_recorder)
            m_recorder->deleteRecording();
        showTip(recorded < kShortestRecording ? "您的录制时间过短，请重新录制"
                                              : "您的录制时间过长，请重新录制",
                "知道了");
        return;
    }
    wavNameChangeToAmr(wavName, amrName);
    // The message's voice path is the AMR copy; both file names are stored with it.
    m_voicePath = DialogFileManage().getPathByFileName(amrName, "amr");

    auto message = MyDialogObj::make();
    // Index 2 of m_msgTypeArr is the voice type.
    message->setMyType(m_msgTypeArr.at(2));
    message->setSendTime(localTime(ns::Date::now()));
    message->setMyVoicePath(m_voicePath);
    message->setMyVoiceTime(duration);
    message->setMyVoiceWavName(wavName);
    message->setMyVoiceAmrName(amrName);
    message->setIsSendServer(false);
    message->setIsSendDidSuccess(false);
    m_dataSourceArr.push_back(message);
    reloadAndScrollToBottom();
    upLoadingMessageToServer(message);
}

void DialogBoxViewController::wavNameChangeToAmr(const std::string& wavName,
                                                 const std::string& amrName)
{
    DialogFileManage files;
    // Both paths come from DialogFileManage by name and extension; the AMR file's size is logged
    // in whole KiB.
    const std::string amrPath = files.getPathByFileName(amrName, "amr");
    VoiceConverter::wavToAmr(files.getPathByFileName(wavName, "wav"), amrPath);
    ns::log("Amr size: %dkb", static_cast<int>(files.getFileSizeFromPath(amrPath) / 1024));
}

void DialogBoxViewController::amrNameChangeToWav(const std::string& amrName,
                                                 const std::string& wavName)
{
    DialogFileManage files;
    convertAmrFile(files.getPathByFileName(amrName, "amr"),
                   files.getPathByFileName(wavName, "wav"));
}

// Makes the WAV file from the AMR file and logs the WAV's size in whole KiB.
void DialogBoxViewController::convertAmrFile(const std::string& amrPath, const std::string& wavPath)
{
    VoiceConverter::amrToWav(amrPath, wavPath);
    ns::log("Wav size: %dkb",
            static_cast<int>(DialogFileManage().getFileSizeFromPath(wavPath) / 1024));
}
