/*
 * Builds and refreshes the table row for one of the user's own voice messages. make constructs the
 * cell and then build, which lays out fixed-frame views once: the bubble, with the speaker icon
 * and duration label inside it, plus the time line, avatar, spinner and failure icon.
 * reusingWithModel then fills the labels from a message and shows the spinner or the failure icon
 * according to its send state. A tap or long press on the bubble goes to the weakly held delegate,
 * together with the message last laid out.
 */
#include "chat/DialogBoxVoiceCell.h"

#include "chat/DialogBoxVoiceCellDelegate.h"
#include "chat/MyDialogObj.h"
#include "foundation/Format.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

constexpr double kBubbleCapHeight = 35;
const ui::Rect kBubbleFrame(180, 26, 100, 38);
// The speaker and duration frames are relative to the bubble, because they are added to it; the
// other frames are relative to the content view.
const ui::Rect kSpeakerFrame(60, 6, 15, 20);
const ui::Rect kDurationFrame(15, 0, 40, 30);
const ui::Rect kAvatarFrame(285, 30, 30, 30);
const ui::Rect kStateFrame(145, 27, 30, 30);
constexpr double kCellWidth = 150;

} // namespace

DialogBoxVoiceCell::DialogBoxVoiceCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : DialogBoxCell(style, std::move(reuseIdentifier)), m_myObj(MyDialogObj::make())
{}

std::shared_ptr<DialogBoxVoiceCell> DialogBoxVoiceCell::make(ui::TableViewCellStyle style,
                                                             std::string reuseIdentifier,
                                                             const ns::Value&)
{
    auto cell = std::make_shared<DialogBoxVoiceCell>(style, std::move(reuseIdentifier));
    // The constructor does not call build, so only a cell made here has its subviews.
    cell->build();
    return cell;
}

void DialogBoxVoiceCell::build()
{
    m_dialogImgView = std::make_shared<ui::ImageView>(bubbleImage(kOwnBubble, kBubbleCapHeight));
    m_dialogImgView->setFrame(kBubbleFrame);
    m_dialogImgView->setUserInteractionEnabled(true);
    contentView()->addSubview(m_dialogImgView);

    m_voiceImgView = std::make_shared<ui::ImageView>(ui::Image::named(kSpeakerImage));
    m_voiceImgView->setFrame(kSpeakerFrame);
    m_dialogImgView->addSubview(m_voiceImgView);
    m_timeLb = std::make_shared<ui::Label>(kDurationFrame);
    m_timeLb->setBackgroundColor(ui::Color::clearColor());
    m_dialogImgView->addSubview(m_timeLb);

    m_currentTimeLb = addTimeLine();
    m_headImgView = addAvatar(kOwnAvatar, kAvatarFrame);
    m_actIndView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    m_actIndView->setFrame(kStateFrame);
    contentView()->addSubview(m_actIndView);
    // A failed voice message is resent through its long press, not through the icon.
    m_sendFailImgView = makeFailureIcon(nullptr);
    contentView()->addSubview(m_sendFailImgView);

    addLongPress(*m_dialogImgView, [this] { HandleLongPressTheFaildMessage(); });
    addTap(*m_dialogImgView, [this] { touchUpVoiceImgView(); });
}

std::string DialogBoxVoiceCell::durationText(const std::string& milliseconds)
{
    // The milliseconds are divided by 1000 and rounded to whole seconds by %0.0f, so "2350"
    // becomes 2.35 and shows as 2''.
    return ns::format("%0.0f''", ns::Value(milliseconds).doubleValue() / 1000);
}

ui::Size DialogBoxVoiceCell::reusingWithModel(const std::shared_ptr<MyDialogObj>& message,
                                              const ns::Value&)
{
    // A null message keeps the previous model, which on first use is the empty one made by the
    // constructor.
    if (message)
        m_myObj = message;
    m_timeLb->setText(durationText(m_myObj->myVoiceTime()));
    m_currentTimeLb->setText(m_myObj->sendTime());
    switch (sendState(*m_myObj)) {
    case SendState::Sent:
        // The failure icon is hidden by giving it an empty frame, not by a hidden flag, so every
        // state must set its frame.
        m_sendFailImgView->setFrame(ui::Rect());
        m_actIndView->stopAnimating();
        break;
    case SendState::Failed:
        m_sendFailImgView->setFrame(kStateFrame);
        m_actIndView->stopAnimating();
        break;
    case SendState::Sending:
        m_actIndView->startAnimating();
        m_sendFailImgView->setFrame(ui::Rect());
        break;
    }
    // The size is the same for every message, whatever its duration or text.
    return ui::Size{kCellWidth, kRowHeight};
}

void DialogBoxVoiceCell::touchUpVoiceImgView()
{
    // If the delegate is gone, the tap does nothing.
    if (auto delegate = m_delegate.lock())
        delegate->clickImageToBeginVoice(m_myObj, m_voiceImgView);
}

void DialogBoxVoiceCell::HandleLongPressTheFaildMessage()
{
    if (auto delegate = m_delegate.lock())
        delegate->longPressThisMessage(m_myObj);
}
