// The conversation's table: a bubble cell per message, deleting rows, the long-press menus, the
// resend question, the photo viewer, and playing voice messages (fetched from the server before
// their first playing) with the speaker icon turning while they play.

#include "chat/DialogBoxViewController.h"

#include "avfoundation/AudioPlayer.h"
#include "chat/DialogBoxImgCell.h"
#include "chat/DialogBoxShared.h"
#include "chat/DialogBoxTextCell.h"
#include "chat/DialogBoxVoiceCell.h"
#include "chat/DialogFileManage.h"
#include "chat/DialogPhotoDownloads.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/ToolControl.h"
#include "chat/UIImageDetailViewController.h"
#include "core/NSString+Zol.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Timer.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace {

// The reuse identifiers and the markers the cells are made with.
constexpr const char* kTextCell = "textCell";
constexpr const char* kImageCell = "imgCell";
constexpr const char* kMusicCell = "musicCell";
constexpr const char* kHostTextCell = "hostTextCell";
constexpr const char* kOwnMarker = "myself";

constexpr const char* kSpeakerAtRest = "left.png";
constexpr const char* kSpeakerFrameFormat = "left%d.png";
constexpr int kSpeakerFrames = 3;

// The buttons of the long-press menus after the cancel button.
constexpr int kDeleteButton = 1;
constexpr int kSecondButton = 2;
// The tag of the resend question.
constexpr int kResendQuestionTag = 0;

} // namespace

int64_t DialogBoxViewController::indexOf(const DialogObj* record) const
{
    for (size_t i = 0; i < m_dataSourceArr.size(); ++i) {
        if (m_dataSourceArr[i].get() == record)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// The table.

int DialogBoxViewController::numberOfRowsInSection(ui::TableView&, int)
{
    return static_cast<int>(m_dataSourceArr.size());
}

std::shared_ptr<ui::TableViewCell> DialogBoxViewController::cellFor(ui::TableView& tableView,
                                                                    size_t row, double* height)
{
    const auto& record = m_dataSourceArr.at(row);
    auto me = self();
    std::shared_ptr<ui::TableViewCell> cell;
    double rowHeight = 0;
    if (auto mine = std::dynamic_pointer_cast<MyDialogObj>(record)) {
        if (mine->myType() == MyDialogObj::kImageType) {
            auto photo = std::dynamic_pointer_cast<DialogBoxImgCell>(
                tableView.dequeueReusableCellWithIdentifier(kImageCell));
            if (!photo) {
                photo = DialogBoxImgCell::make(ui::TableViewCellStyle::Default, kImageCell);
                photo->set_delegate(std::weak_ptr<DialogBoxImgCellDelegate>(me));
            }
            rowHeight = photo->reusingWithModel(mine, ns::Value(ns::format("%d", int(row)))).height;
            cell = photo;
        } else if (mine->myType() == MyDialogObj::kMusicType) {
            auto voice = std::dynamic_pointer_cast<DialogBoxVoiceCell>(
                tableView.dequeueReusableCellWithIdentifier(kMusicCell));
            if (!voice) {
                voice = DialogBoxVoiceCell::make(ui::TableViewCellStyle::Default, kMusicCell);
                voice->set_delegate(std::weak_ptr<DialogBoxVoiceCellDelegate>(me));
            }
            rowHeight = voice->reusingWithModel(mine).height;
            cell = voice;
        } else {
            // Texts, and own messages of a type this app does not know, which show their text.
            auto text = std::dynamic_pointer_cast<DialogBoxTextCell>(
                tableView.dequeueReusableCellWithIdentifier(kTextCell));
            if (!text) {
                text =
                    DialogBoxTextCell::make(ui::TableViewCellStyle::Default, kTextCell, kOwnMarker);
                text->set_delegate(std::weak_ptr<DialogBoxTextCellDelegate>(me));
            }
            rowHeight = text->reusingWithModel(mine, kOwnMarker);
            cell = text;
        }
    } else {
        auto text = std::dynamic_pointer_cast<DialogBoxTextCell>(
            tableView.dequeueReusableCellWithIdentifier(kHostTextCell));
        if (!text) {
            text = DialogBoxTextCell::make(ui::TableViewCellStyle::Default, kHostTextCell,
                                           DialogBoxTextCell::kHostMarker);
            text->set_delegate(std::weak_ptr<DialogBoxTextCellDelegate>(me));
        }
        rowHeight = text->reusingWithModel(record, DialogBoxTextCell::kHostMarker);
        cell = text;
    }
    cell->setFrame(ui::Rect(0, 0, 320, rowHeight));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());
    if (height)
        *height = rowHeight;
    return cell;
}

std::shared_ptr<ui::TableViewCell>
DialogBoxViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path)
{
    return cellFor(tableView, static_cast<size_t>(path.row), nullptr);
}

std::optional<double> DialogBoxViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& path)
{
    // The row is as high as its cell laid out for it.
    return cellFor(tableView, static_cast<size_t>(path.row), nullptr)->frame().size.height;
}

void DialogBoxViewController::commitEditingStyle(ui::TableView& tableView,
                                                 ui::TableViewCellEditingStyle style,
                                                 const ui::IndexPath& path)
{
    if (style != ui::TableViewCellEditingStyle::Delete || path.row < 0 ||
        static_cast<size_t>(path.row) >= m_dataSourceArr.size())
        return;
    m_dataSourceArr.erase(m_dataSourceArr.begin() + path.row);
    tableView.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    saveInformationToDocuments();
}

// What the cells report.

void DialogBoxViewController::longPressThisMessage(const std::shared_ptr<MyDialogObj>& message)
{
    showMenuFor(message);
}

void DialogBoxViewController::longPressThisMessage(const std::shared_ptr<MyDialogObj>& message,
                                                   int64_t atIndex)
{
    m_sendImageMsgIndex = atIndex;
    showMenuFor(message);
}

void DialogBoxViewController::showMenuFor(const std::shared_ptr<MyDialogObj>& message)
{
    if (!message)
        return;
    m_longPressObj = message;
    std::shared_ptr<ui::AlertView> menu;
    if (message->isSendDidSuccess())
        menu = m_sendSuccessAlertView;
    else if (message->isSourceFromServer())
        menu = m_getFailAlertView;
    else
        menu = m_sendFaildAlertView;
    if (menu) {
        menu->show();
        noteQuestion(menu);
    }
}

void DialogBoxViewController::clickTextToReSeed(const std::shared_ptr<MyDialogObj>& message)
{
    askToResend(message);
}

void DialogBoxViewController::clickImgToReSeed(const std::shared_ptr<MyDialogObj>& message,
                                               int64_t atIndex)
{
    m_sendImageMsgIndex = atIndex;
    askToResend(message);
}

void DialogBoxViewController::askToResend(const std::shared_ptr<MyDialogObj>& message)
{
    if (!message || message->isSendDidSuccess())
        return;
    // One question at a time: a second tap must not stack another, whose answer would send the
    // message again (or, for another message, send the first one's).
    if (m_resendQuestion && m_resendQuestion->isVisible())
        return;
    m_resendQuestion = std::make_shared<ui::AlertView>(
        "", zol::localize("确认要重发消息"), std::weak_ptr<ui::AlertViewDelegate>(self()),
        zol::localize("取消"), std::vector<std::string>{zol::localize("确定")});
    m_resendQuestion->setTag(kResendQuestionTag);
    m_resendQuestion->show();
    noteQuestion(m_resendQuestion);
    m_sendFaildObj = message;
}

void DialogBoxViewController::clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex())
        return;
    if (&alertView == m_sendSuccessAlertView.get()) {
        deleteMessage(m_longPressObj);
    } else if (&alertView == m_sendFaildAlertView.get()) {
        if (buttonIndex == kDeleteButton)
            deleteMessage(m_longPressObj);
        else if (buttonIndex == kSecondButton)
            resendMessage(m_longPressObj);
    } else if (&alertView == m_getFailAlertView.get()) {
        if (buttonIndex == kDeleteButton) {
            deleteMessage(m_longPressObj);
        } else if (buttonIndex == kSecondButton && m_tableView) {
            // The cells try the server's media again: a photo's cell starts one new download,
            // and only a picture received makes the message count as received. A voice
            // message is fetched when it is tapped.
            if (m_longPressObj && m_longPressObj->isSourceFromServer() &&
                m_longPressObj->myType() == MyDialogObj::kImageType)
                DialogPhotoDownloads::shared().askAgain(m_longPressObj);
            m_tableView->reloadData();
        }
    } else if (alertView.tag() == kResendQuestionTag) {
        resendMessage(m_sendFaildObj);
    }
}

void DialogBoxViewController::deleteMessage(const std::shared_ptr<MyDialogObj>& message)
{
    if (!message)
        return;
    std::erase(m_dataSourceArr, std::static_pointer_cast<DialogObj>(message));
    if (m_tableView)
        m_tableView->reloadData();
    saveInformationToDocuments();
}

void DialogBoxViewController::resendMessage(const std::shared_ptr<MyDialogObj>& message)
{
    // Only a message that still failed, and is still listed, goes again: one sent meanwhile, on
    // its way already, or deleted must not reach the server twice.
    if (!message || !message->isSendServer() || message->isSendDidSuccess() ||
        indexOf(message.get()) < 0)
        return;
    message->setIsSendServer(false);
    upLoadingMessageToServer(message);
}

void DialogBoxViewController::clickImgToDetail(const std::shared_ptr<MyDialogObj>& message)
{
    auto navigation = navigationController();
    if (!message || !navigation)
        return;
    auto viewer = std::make_shared<UIImageDetailViewController>();
    viewer->setMyImgObj(message);
    viewer->setTitleColor(m_titleColor);
    // Its back item is the chat's: the chat's back action pops the viewer while it shows.
    viewer->navigationItem()->setLeftBarButtonItem(m_backBarButtonItem);
    m_isComingFromDetailImage = true;
    m_isFirstRequest = true;
    navigation->pushViewController(viewer, true);
}

// Voice messages.

void DialogBoxViewController::clickImageToBeginVoice(
    const std::shared_ptr<MyDialogObj>& message,
    const std::shared_ptr<ui::ImageView>& andChangeVoiceImg)
{
    if (!message)
        return;
    if (message->isSourceFromServer()) {
        checkThisUrlFileIsExistFromObj(message);
        if (message->isSourceFromServer()) {
            // Not on the server: the row shows the failure, nothing plays.
            if (m_tableView)
                m_tableView->reloadData();
            return;
        }
    }
    // The playing copy is made from the message's own AMR file each time; that is the file a
    // server voice message was downloaded to.
    DialogFileManage files;
    const std::string amrPath = message->myVoicePath().empty()
                                    ? files.getPathByFileName(message->myVoiceAmrName(), "amr")
                                    : message->myVoicePath();
    const std::string wavPath = files.getPathByFileName(message->myVoiceWavName(), "wav");
    convertAmrFile(amrPath, wavPath);

    auto previousIcon = m_playVoiceView;
    m_voiceTimePiece = 0;
    m_playVoiceView = andChangeVoiceImg;
    const int64_t index = indexOf(message.get());
    auto play = [this, &wavPath] {
        m_avPlay = av::AudioPlayer::make(ns::URL::fileURLWithPath(wavPath));
        if (m_avPlay)
            m_avPlay->play();
    };
    if (index != m_voiceIndex) {
        if (m_voiceTime)
            m_voiceTime->invalidate();
        m_voiceTimePiece = 0;
        if (m_avPlay)
            m_avPlay->stop();
        // The icon of the message that played before comes to rest as well.
        if (previousIcon && previousIcon != m_playVoiceView)
            previousIcon->setImage(ui::Image::named(kSpeakerAtRest));
        if (m_playVoiceView)
            m_playVoiceView->setImage(ui::Image::named(kSpeakerAtRest));
        startSpeakerAnimation();
        play();
        m_voiceIndex = index;
        return;
    }
    m_voiceTimePiece = 0;
    startSpeakerAnimation();
    if (m_avPlay && m_avPlay->isPlaying()) {
        m_avPlay->stop();
        if (m_playVoiceView)
            m_playVoiceView->setImage(ui::Image::named(kSpeakerAtRest));
        m_voiceTime->invalidate();
        m_voiceTimePiece = 0;
        return;
    }
    play();
}

void DialogBoxViewController::startSpeakerAnimation()
{
    if (m_voiceTime)
        m_voiceTime->invalidate();
    std::weak_ptr<DialogBoxViewController> weak = self();
    m_voiceTime = ns::Timer::scheduledTimerWithTimeInterval(
        kSpeakerInterval, ns::Timer::Repeats::Yes, [weak](ns::Timer&) {
            if (auto screen = weak.lock())
                screen->AnimationOfVoiceImage();
        });
}

void DialogBoxViewController::AnimationOfVoiceImage()
{
    if (m_avPlay && m_avPlay->isPlaying()) {
        if (m_playVoiceView)
            m_playVoiceView->setImage(
                ui::Image::named(ns::format(kSpeakerFrameFormat, int(m_voiceTimePiece) + 1)));
        m_voiceTimePiece = m_voiceTimePiece < kSpeakerFrames - 1 ? m_voiceTimePiece + 1 : 0;
        return;
    }
    if (m_voiceTime)
        m_voiceTime->invalidate();
    if (m_playVoiceView)
        m_playVoiceView->setImage(ui::Image::named(kSpeakerAtRest));
}

void DialogBoxViewController::checkThisUrlFileIsExistFromObj(
    const std::shared_ptr<MyDialogObj>& message)
{
    auto url = ns::URL::URLWithString(message->myVoiceUrl());
    auto fetched = [&]() -> std::optional<ns::Data> {
        if (!url)
            return std::nullopt;
        std::shared_ptr<const ns::URLResponse> response;
        std::optional<ns::Error> error;
        ns::URLConnection::sendSynchronousRequest(
            ns::URLRequest(*url, ns::URLRequestCachePolicy::UseProtocolCachePolicy,
                           kVoiceCheckTimeout),
            &response, &error);
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        // Only a file the server says it has is kept: an error page is no voice message.
        if (error || !http || http->statusCode() < 200 || http->statusCode() > 299)
            return std::nullopt;
        // The file itself, read again; the main thread waits, but never for long.
        response.reset();
        error.reset();
        auto bytes = ns::URLConnection::sendSynchronousRequest(
            ns::URLRequest(*url, ns::URLRequestCachePolicy::UseProtocolCachePolicy,
                           kVoiceReadTimeout),
            &response, &error);
        http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        if (error || !http || http->statusCode() < 200 || http->statusCode() > 299)
            return std::nullopt;
        return bytes;
    }();
    if (!fetched) {
        message->setIsSendDidSuccess(false);
        return;
    }
    auto sent = dialogbox::dateFromLocalTime(message->sendTime());
    const auto seconds = static_cast<long long>(sent ? sent->timeIntervalSince1970() : 0);
    const std::string path = ns::format("%@/%lldAmr.amr", ToolControl::getDocumentPath(), seconds);
    if (!ns::writeDataToFile(*fetched, path, ns::DataWritingOptions::Atomic)) {
        message->setIsSendDidSuccess(false);
        return;
    }
    message->setMyVoicePath(path);
    message->setIsSendDidSuccess(true);
    message->setIsSourceFromServer(false);
}
