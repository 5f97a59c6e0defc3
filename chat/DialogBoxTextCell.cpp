/*
 * Builds and lays out a chat text bubble cell in one of two forms fixed when the cell is made.
 * Staff cells sit on the left with only an avatar and a time line. Own cells sit on the right and
 * add a spinner, a failure icon and a long press. make picks the form and build adds the views
 * once. Each reusingWithModel call fills in the text, swaps the label for a new read-only text
 * view, sizes the bubble around that view and answers the row height. The failure icon's tap and
 * the long press reach the weakly held delegate with the own message that reusingWithModel last
 * stored.
 */
#include "chat/DialogBoxTextCell.h"

#include "chat/DialogBoxShared.h"
#include "chat/DialogBoxTextCellDelegate.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "core/Utility.h"
#include "coregraphics/StringDrawing.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/TextView.h"

namespace {

constexpr double kBubbleCapHeight = 33;
constexpr double kStaffTextX = 20;
constexpr double kOwnTextX = 10;
constexpr double kTextTop = 6;
// The text view is wider than the measured text: it keeps a padding at its sides.
constexpr double kTextViewExtraWidth = 10;
// Pulls the text view's text towards the bubble's edges.
const ui::EdgeInsets kTextViewContentInset{-8, -4, -8, -8};
// Staff bubbles start here, just right of the staff avatar, which spans x 5 to 35.
constexpr double kStaffBubbleX = 42;
// Own bubbles end at x 270: they start at this less the text view's width.
constexpr double kOwnBubbleRight = 245;
// Rows are the bubble's height plus kRowExtraHeight: the bubble starts 30 points down, under the
// time line, and 5 points are left below it.
constexpr double kBubbleTop = 30;
// The bubble is 25 wider and 4 taller than the text view it holds; e.g. a text view of 150 by 40
// gives a bubble of 175 by 44.
constexpr double kBubbleExtraWidth = 25;
constexpr double kBubbleExtraHeight = 4;
constexpr double kRowExtraHeight = 35;
const ui::Rect kStaffAvatarFrame(5, 35, 30, 30);
const ui::Rect kOwnAvatarFrame(285, 35, 30, 30);
constexpr double kSpinnerSide = 30;
constexpr double kFailureIconSide = 27;
// A staff message's time: its whole seconds since 1970 in the device's time zone.
std::string staffTime(const OtherDialogObj& message)
{
    const int64_t seconds = ns::Value(message.messageTime()).integerValue();
    return dialogbox::localTime(ns::Date::fromTimeIntervalSince1970(double(seconds)));
}

} // namespace

DialogBoxTextCell::DialogBoxTextCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : DialogBoxCell(style, std::move(reuseIdentifier))
{}

std::shared_ptr<DialogBoxTextCell> DialogBoxTextCell::make(ui::TableViewCellStyle style,
                                                           std::string reuseIdentifier,
                                                           std::string_view includeOtherText)
{
    auto cell = std::make_shared<DialogBoxTextCell>(style, std::move(reuseIdentifier));
    // A string_view comparison goes by content, so any text equal to "host" makes a staff cell,
    // whatever its storage.
    cell->build(includeOtherText == kHostMarker);
    return cell;
}

// Runs once per cell, from make. The marker later passed to reusingWithModel must match the flag
// given here, because only own cells get the spinner and the failure icon that reusingWithModel
// lays out for own messages.
void DialogBoxTextCell::build(bool staff)
{
    m_dialogImgView = std::make_shared<ui::ImageView>(
        bubbleImage(staff ? kStaffBubble : kOwnBubble, kBubbleCapHeight));
    contentView()->addSubview(m_dialogImgView);

    m_dialogLb = std::make_shared<ui::Label>();
    // Zero lines lets the label wrap to as many lines as the text needs.
    m_dialogLb->setNumberOfLines(0);
    m_dialogLb->setFont(ui::Font::systemFont(kTextFontSize));
    m_dialogLb->setBackgroundColor(ui::Color::clearColor());
    // The label sits inside the bubble image view, so its frame is in the bubble's coordinates.
    m_dialogImgView->addSubview(m_dialogLb);

    m_currentTimeLb = addTimeLine();
    if (staff) {
        // The avatar starts with an empty frame; reusingWithModel gives it its place.
        m_headImgView = addAvatar(kStaffAvatar, ui::Rect());
        return;
    }
    // Own bubbles take touches so that the long press added below can reach them.
    m_dialogImgView->setUserInteractionEnabled(true);
    m_headImgView = addAvatar(kOwnAvatar, ui::Rect());
    m_actIndView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    contentView()->addSubview(m_actIndView);
    // The callbacks capture the raw cell, which owns the views that hold them.
    m_sendFailImgView = makeFailureIcon([this] { touchUpFailImgView(); });
    contentView()->addSubview(m_sendFailImgView);
    addLongPress(*m_dialogImgView, [this] { HandleLongPressTheFaildMessage(); });
}

double DialogBoxTextCell::reusingWithModel(const std::shared_ptr<DialogObj>& message,
                                           std::string_view includeOtherText)
{
    // The marker, not the message's type, picks the layout; a message whose type does not match
    // the marker is shown with an empty text.
    const bool staff = includeOtherText == kHostMarker;
    auto staffMessage = std::dynamic_pointer_cast<OtherDialogObj>(message);
    auto ownMessage = std::dynamic_pointer_cast<MyDialogObj>(message);
    // Only own cells store the message, for the delegate calls; staff cells never set m_myObj.
    if (!staff)
        m_myObj = ownMessage;
    std::string text;
    if (staff && staffMessage)
        text = staffMessage->otherMessage();
    else if (!staff && ownMessage)
        text = ownMessage->myMessage();

    const double x = staff ? kStaffTextX : kOwnTextX;
    // The text is measured at most kTextWidth wide with an effectively unbounded height, so the
    // height follows the number of wrapped lines.
    ui::Size size = cg::sizeWithFont(text, ui::Font::systemFont(kTextFontSize),
                                     ui::Size{kTextWidth, 9999}, m_dialogLb->lineBreakMode());
    m_dialogLb->setFrame(ui::Rect(x, kTextTop, size.width, size.height));
    m_dialogLb->setText(text);
    // The label only carries the measured frame and text. The text view built from it is what
    // shows, and that view's measured size sizes the bubble.
    replaceLabelWithTextView();
    const ui::Size textSize = m_tempTextView->frame().size;

    // Own bubble example: a text view 150 wide gives x 245 - 150 = 95 and width 175, so the bubble
    // ends at 270; staff bubbles always start at x 42.
    if (staff)
        m_dialogImgView->setFrame(ui::Rect(kStaffBubbleX, kBubbleTop,
                                           textSize.width + kBubbleExtraWidth,
                                           textSize.height + kBubbleExtraHeight));
    else
        m_dialogImgView->setFrame(ui::Rect(kOwnBubbleRight - textSize.width, kBubbleTop,
                                           textSize.width + kBubbleExtraWidth,
                                           textSize.height + kBubbleExtraHeight));
    const ui::Size bubble = m_dialogImgView->frame().size;

    if (staff)
        m_currentTimeLb->setText(staffMessage ? staffTime(*staffMessage) : std::string());
    else
        m_currentTimeLb->setText(ownMessage ? ownMessage->sendTime() : std::string());
    m_headImgView->setFrame(staff ? kStaffAvatarFrame : kOwnAvatarFrame);

    if (!staff) {
        // The spinner sits at the bubble's left edge; e.g. a bubble 175 by 44 puts it at x 70 and
        // y (44 + 20) / 2 = 32.
        m_actIndView->setFrame(ui::Rect(kOwnBubbleRight - bubble.width, (bubble.height + 20) / 2,
                                        kSpinnerSide, kSpinnerSide));
        // A missing own message counts as sent: no spinner and no failure icon.
        switch (ownMessage ? sendState(*ownMessage) : SendState::Sent) {
        case SendState::Sending:
            m_actIndView->startAnimating();
            // An empty frame hides the failure icon without taking it out of the view tree.
            m_sendFailImgView->setFrame(ui::Rect());
            break;
        case SendState::Sent:
            m_sendFailImgView->setFrame(ui::Rect());
            m_actIndView->stopAnimating();
            break;
        case SendState::Failed:
            // Example: a bubble 175 by 44 puts the icon at x 70 and y (44 + 27) / 2 = 35.5, 27
            // points square.
            m_sendFailImgView->setFrame(ui::Rect(kOwnBubbleRight - bubble.width,
                                                 (bubble.height + kFailureIconSide) / 2,
                                                 kFailureIconSide, kFailureIconSide));
            m_actIndView->stopAnimating();
            break;
        }
    }
    // Example: a 44-point bubble gives a row of 79.
    return bubble.height + kRowExtraHeight;
}

void DialogBoxTextCell::replaceLabelWithTextView()
{
    // Every layout builds a new text view, so the previous one is taken out first; otherwise they
    // would stack up in the bubble.
    if (m_tempTextView)
        m_tempTextView->removeFromSuperview();
    auto textView = std::make_shared<ui::TextView>(m_dialogLb->frame());
    textView->setFont(m_dialogLb->font());
    textView->setText(m_dialogLb->text());
    textView->setEditable(false);
    textView->setBackgroundColor(ui::Color::clearColor());
    textView->setDataDetectorTypes(ui::DataDetectorTypes::Link);
    textView->setUserInteractionEnabled(true);
    ui::Rect frame = textView->frame();
    // The width is set before the height is measured, since the height depends on the width the
    // text wraps in.
    frame.size.width += kTextViewExtraWidth;
    textView->setFrame(frame);
    // The height comes from the text view itself and can differ from the label's measured height.
    frame.size.height = Utility::measureHeightOfUITextView(textView.get());
    textView->setFrame(frame);
    textView->setContentInset(kTextViewContentInset);
    // The label leaves the bubble but stays in m_dialogLb; later layouts still set its frame and
    // text and copy them from it.
    m_dialogLb->removeFromSuperview();
    m_dialogImgView->addSubview(textView);
    // Turned on here as well, so staff bubbles, which build leaves without interaction, still pass
    // taps on to the detected links.
    m_dialogImgView->setUserInteractionEnabled(true);
    m_tempTextView = std::move(textView);
}

void DialogBoxTextCell::touchUpFailImgView()
{
    // Nothing happens without a live delegate or a stored own message, as in staff cells.
    if (auto delegate = m_delegate.lock(); delegate && m_myObj)
        delegate->clickTextToReSeed(m_myObj);
}

void DialogBoxTextCell::HandleLongPressTheFaildMessage()
{
    if (auto delegate = m_delegate.lock(); delegate && m_myObj)
        delegate->longPressThisMessage(m_myObj);
}
