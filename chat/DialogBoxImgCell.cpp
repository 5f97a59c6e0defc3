/*
 * Lays out one of the user's photo messages each time the table shows it. For a photo on the
 * device, reusingWithModel reads the thumbnail from its local path, sizes the picture and bubble
 * from it, and picks a spinner or failure icon from the message's send flags. For a photo still on
 * the server, it shows a placeholder, registers the cell with DialogPhotoDownloads, and adds a
 * spinner and progress bar. Download callbacks act only while the cell still shows that message,
 * and the end callback lays it out again. Taps and long presses pass the message and the last
 * layout's index to the weak delegate.
 */
#include "chat/DialogBoxImgCell.h"

#include "chat/DialogBoxImgCellDelegate.h"
#include "chat/MyDialogObj.h"
#include "chat/ToolControl.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "framework/UIImage+Zol.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/ProgressView.h"

namespace {

constexpr double kBubbleCapHeight = 33;
const ui::Rect kAvatarFrame(285, 35, 30, 30);
const ui::Rect kPlaceholderFrame(12, 10, 100, 100);
constexpr double kPictureX = 12;
constexpr double kPictureY = 10;
// The bubble's right edge sits 70 points from the row's, around the picture's 30 + 28 margin.
constexpr double kBubbleRightGap = 70;
constexpr double kBubbleTop = 30;
constexpr double kBubbleExtraWidth = 30;
constexpr double kBubbleExtraHeight = 28;
constexpr double kRowExtraHeight = 35;
// The spinner and the failure icon stand left of the picture's bubble.
constexpr double kStateIconRight = 220;
constexpr double kStateIconSide = 30;
constexpr double kProgressWidth = 90;
constexpr double kProgressHeight = 10;

} // namespace

DialogBoxImgCell::DialogBoxImgCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : DialogBoxCell(style, std::move(reuseIdentifier))
{}

std::shared_ptr<DialogBoxImgCell>
DialogBoxImgCell::make(ui::TableViewCellStyle style, std::string reuseIdentifier, const ns::Value&)
{
    auto cell = std::make_shared<DialogBoxImgCell>(style, std::move(reuseIdentifier));
    // build runs only after make_shared, because its tap and long-press helpers need the cell to
    // be shared-owned already.
    cell->build();
    return cell;
}

void DialogBoxImgCell::build()
{
    m_dialogImgView = std::make_shared<ui::ImageView>(bubbleImage(kOwnBubble, kBubbleCapHeight));
    m_dialogImgView->setUserInteractionEnabled(true);
    contentView()->addSubview(m_dialogImgView);
    m_choiceImgView = std::make_shared<ui::ImageView>(ui::Image::named(kPlaceholder));
    m_dialogImgView->addSubview(m_choiceImgView);
    m_currentTimeLb = addTimeLine();
    m_headImgView = addAvatar(kOwnAvatar, kAvatarFrame);
    // The lambdas capture a raw this; they are safe to call only because the recognisers target
    // the cell weakly and fire only while it lives.
    addTap(*m_dialogImgView, [this] { touchUpVoiceImgView(); });
    addLongPress(*m_dialogImgView, [this] { HandleLongPressTheFaildMessage(); });
    m_actIndView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
}

ui::Size DialogBoxImgCell::reusingWithModel(const std::shared_ptr<MyDialogObj>& message,
                                            const ns::Value& includeOtherImage)
{
    // Each server layout makes a new bar, so the old one is removed first. Otherwise a reused cell
    // showing a local photo would keep a stale bar.
    if (m_progress) {
        m_progress->removeFromSuperview();
        m_progress.reset();
    }
    m_indexPath = includeOtherImage.integerValue();
    m_myObj = message;
    // A null message gives a zero size and leaves the views as the previous layout set them.
    if (!m_myObj)
        return ui::Size{0, 0};
    if (m_myObj->isSourceFromServer())
        return layoutServerPhoto();

    // A missing file or unreadable data leaves the thumbnail null. adjustImageSize then falls back
    // to 100 × 100 and marks the message unsuccessful.
    auto bytes = ns::FileManager::defaultManager().contentsAtPath(m_myObj->mySmallImagePath());
    ui::ImageRef thumbnail = bytes ? ui::Image::withData(*bytes) : nullptr;
    const ui::Size size = adjustImageSize(thumbnail);
    m_choiceImgView->setFrame(ui::Rect(kPictureX, kPictureY, size.width, size.height));
    m_choiceImgView->setImage(thumbnail ? thumbnail : ui::Image::named(kPlaceholder));
    // Example: a thumbnail sized 100 × 75 gives a bubble at x 320 − 100 − 70 = 150, y 30, sized
    // 130 × 103, and a row 103 + 35 = 138 high.
    m_dialogImgView->setFrame(ui::Rect(kRowWidth - size.width - kBubbleRightGap, kBubbleTop,
                                       size.width + kBubbleExtraWidth,
                                       size.height + kBubbleExtraHeight));
    m_currentTimeLb->setText(m_myObj->sendTime());
    const double bubbleHeight = m_dialogImgView->frame().size.height;
    // The same example puts the spinner or icon at x 220 − 100 = 120, y (103 + 18) / 2 = 60.5,
    // sized 30 × 30.
    const ui::Rect stateFrame(kStateIconRight - size.width, (bubbleHeight + 18) / 2, kStateIconSide,
                              kStateIconSide);
    // A missing thumbnail already showed the icon at an empty frame. Failed moves it to
    // stateFrame, while Sending and Sent remove it.
    switch (sendState(*m_myObj)) {
    case SendState::Sent:
        m_actIndView->stopAnimating();
        dropFailureIcon();
        break;
    case SendState::Sending:
        m_actIndView->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::Gray);
        m_actIndView->setFrame(stateFrame);
        contentView()->addSubview(m_actIndView);
        m_actIndView->startAnimating();
        dropFailureIcon();
        break;
    case SendState::Failed:
        showFailureIcon(stateFrame);
        m_actIndView->stopAnimating();
        break;
    }
    return ui::Size{m_dialogImgView->frame().size.width, bubbleHeight + kRowExtraHeight};
}

ui::Size DialogBoxImgCell::layoutServerPhoto()
{
    // The placeholder is 100 × 100, so the bubble lands at x 150, sized 130 × 128, and the row is
    // 163 high.
    m_choiceImgView->setFrame(kPlaceholderFrame);
    m_choiceImgView->setImage(ui::Image::named(kPlaceholder));
    const ui::Size picture = kPlaceholderFrame.size;
    m_dialogImgView->setFrame(ui::Rect(kRowWidth - picture.width - kBubbleRightGap, kBubbleTop,
                                       picture.width + kBubbleExtraWidth,
                                       picture.height + kBubbleExtraHeight));
    m_currentTimeLb->setText(m_myObj->sendTime());
    m_headImgView->setFrame(kAvatarFrame);
    const ui::Size bubble = m_dialogImgView->frame().size;

    // A download that ended without a picture marked the message failed: the registry starts
    // none for it until the user asks for the photo again (a long press), and the placeholder
    // keeps its spinner and its bar where the download left them meanwhile.
    auto& downloads = DialogPhotoDownloads::shared();
    // The cell is passed to the registry only as a weak listener, so a released cell is not kept
    // alive by a download.
    auto me = std::dynamic_pointer_cast<DialogBoxImgCell>(shared_from_this());
    downloads.fetch(m_myObj, std::weak_ptr<DialogPhotoDownloads::Listener>(me));

    m_actIndView->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::White);
    const ui::Size spinner = m_actIndView->frame().size;
    // The spinner and bar are subviews of the picture, so their coordinates are the picture's: the
    // spinner's centre is (50, 50).
    m_actIndView->setCenter(ui::Point{picture.width / 2, picture.height / 2});
    m_choiceImgView->addSubview(m_actIndView);
    m_actIndView->startAnimating();

    m_progress = std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::Default);
    // The bar starts at the fraction the registry reports for this message, so a reused cell does
    // not restart at zero.
    m_progress->setProgress(downloads.progressShown(*m_myObj));
    // The bar sits at x (100 − 90) / 2 = 5. With a spinner 20 high, its y is (100 − 20) / 2 + 30 =
    // 70.
    m_progress->setFrame(ui::Rect((picture.width - kProgressWidth) / 2,
                                  (picture.height - spinner.height) / 2 + 30, kProgressWidth,
                                  kProgressHeight));
    m_choiceImgView->addSubview(m_progress);
    return ui::Size{bubble.width, bubble.height + kRowExtraHeight};
}

ui::Size DialogBoxImgCell::adjustImageSize(const ui::ImageRef& image)
{
    // A zero-sized image counts as missing, the same as null.
    if (image && image->size().width > 0 && image->size().height > 0)
        return ToolControl::adjustSizeWithThisImage(*image);
    m_choiceImgView->setFrame(kPlaceholderFrame);
    if (!m_sendFailImgView || !m_sendFailImgView->superview())
        showFailureIcon(ui::Rect());
    // This writes to the message itself. Once the message has been handed to the server, sendState
    // then reports it Failed.
    if (m_myObj)
        m_myObj->setIsSendDidSuccess(false);
    return kPlaceholderFrame.size;
}

ui::ImageRef DialogBoxImgCell::compressThisImage(const ui::ImageRef& image, double)
{
    // A missing or zero-sized image gives null and is not scaled.
    if (!image || image->size().width <= 0 || image->size().height <= 0)
        return nullptr;
    return zol::imageByScalingToSize(*image, ToolControl::adjustSizeWithThisImage(*image));
}

void DialogBoxImgCell::showFailureIcon(const ui::Rect& frame)
{
    // The icon is reused while it is still in a view. Once it has been removed, a new one is made.
    if (!m_sendFailImgView || !m_sendFailImgView->superview()) {
        m_sendFailImgView = makeFailureIcon([this] { touchUpFailImgView(); });
        contentView()->addSubview(m_sendFailImgView);
    }
    m_sendFailImgView->setFrame(frame);
}

void DialogBoxImgCell::dropFailureIcon()
{
    if (m_sendFailImgView) {
        m_sendFailImgView->removeFromSuperview();
        m_sendFailImgView.reset();
    }
}

void DialogBoxImgCell::photoDownloadProgressed(const MyDialogObj& message, float fraction)
{
    // The cell may have been reused for another message since the download began, so the pointer
    // comparison drops stale updates.
    if (m_progress && m_myObj.get() == &message)
        m_progress->setProgress(fraction);
}

void DialogBoxImgCell::photoDownloadEnded(const MyDialogObj& message)
{
    if (m_myObj.get() != &message)
        return;
    // A failed download leaves the placeholder, its spinner and its bar; a picture replaces them.
    if (!m_myObj->isSourceFromServer())
        m_actIndView->stopAnimating();
    // The layout runs again with the last layout's index. That removes the bar, and a photo that
    // is now on the device shows its thumbnail.
    reusingWithModel(m_myObj, ns::Value(m_indexPath));
}

void DialogBoxImgCell::touchUpVoiceImgView()
{
    // Nothing happens once the delegate is gone or before a message has been laid out; the same
    // holds for the two handlers below.
    if (auto delegate = m_delegate.lock(); delegate && m_myObj)
        delegate->clickImgToDetail(m_myObj);
}

void DialogBoxImgCell::touchUpFailImgView()
{
    if (auto delegate = m_delegate.lock(); delegate && m_myObj)
        delegate->clickImgToReSeed(m_myObj, m_indexPath);
}

void DialogBoxImgCell::HandleLongPressTheFaildMessage()
{
    if (auto delegate = m_delegate.lock(); delegate && m_myObj)
        delegate->longPressThisMessage(m_myObj, m_indexPath);
}
