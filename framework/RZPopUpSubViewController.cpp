/*
 * Runs the pop-up's life. viewDidLoad spreads a clear view with a full-screen close button under
 * the content. viewWillAppear places the content and animates a snapshot from a small box onto it,
 * and close animates the snapshot back and tells the delegate. Each opening and each closing
 * increments m_animation, and the later steps of each animation compare against it. A close begun
 * mid-opening therefore stops the opening's remaining steps.
 */
#include "framework/RZPopUpSubViewController.h"

#include "core/Utility.h"
#include "framework/PopUpAnimation.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Screen.h"

namespace {

// The offset under the bars: the navigation bar alone before system version 7, with the status
// bar from then on.
constexpr int32_t kOldSystemOffset = 44;
constexpr int32_t kOffset = 64;
constexpr int kFirstSystemUnderStatusBar = 7;
// The gap below the offset on a 320-point-wide screen; it grows with the screen's width.
constexpr double kGap = 68;
constexpr double kNarrowScreenWidth = 320;

double screenWidth()
{
    return ui::Screen::mainScreen()->bounds().size.width;
}

} // namespace

void RZPopUpSubViewController::viewDidLoad()
{
    RZScreenShotController::viewDidLoad();
    const ui::ViewRef host = view();
    host->setBackgroundColor(ui::Color::clearColor());
    rz::setHeight(*host, Utility::viewHeight());
    host->setFrame(ui::Screen::mainScreen()->bounds());
    // The button spans the host's frame with the content over it, so only taps outside the content
    // reach it.
    auto closer = std::make_shared<ui::Button>(host->frame());
    closer->setBackgroundColor(ui::Color::clearColor());
    closer->addTarget(std::static_pointer_cast<RZPopUpSubViewController>(sharedController()),
                      &RZPopUpSubViewController::onClose, ui::kControlEventTouchUpInside);
    host->addSubview(closer);
}

void RZPopUpSubViewController::viewWillAppear(bool animated)
{
    RZScreenShotController::viewWillAppear(animated);
    // Zero means unset: an offset the caller sets before showing is kept.
    if (m_offset == 0)
        m_offset =
            Utility::systemMajorVersion() < kFirstSystemUnderStatusBar ? kOldSystemOffset : kOffset;
    const double width = screenWidth();
    // Truncated to whole points: on a 375-wide screen, 375 / 320 * 68 = 79.6875, which gives 79.
    const double gap = static_cast<int32_t>(width / kNarrowScreenWidth * kGap);
    const ui::ViewRef host = view();
    const ui::ViewRef content = contentView();
    // Without content the size is zero, so the panel is an empty rectangle at the horizontal
    // middle.
    const ui::Size size = content ? content->frame().size : ui::Size{};
    // Centred horizontally: width 375, content 300 × 200, offset 64 and gap 79 give origin (37.5,
    // 143).
    const ui::Rect panel((width - size.width) / 2, m_offset + gap, size.width, size.height);
    if (content)
        content->setFrame(panel);

    // The box starts at the horizontal middle, gap plus half the content's width down: 79 + 150 =
    // 229 for the example above.
    const ui::Rect box(width / 2, gap + size.width / 2, popup::kBoxSize.width,
                       popup::kBoxSize.height);
    // Without content, a blank image view of the box is animated instead.
    m_contentScreenshotImageView =
        content ? popup::makeSnapshot(*content, box) : std::make_shared<ui::ImageView>(box);
    const std::shared_ptr<ui::ImageView> snapshot = m_contentScreenshotImageView;
    host->addSubview(snapshot);

    // The blocks hold the pop-up until the opening has run, as the platform's blocks do.
    auto self = std::static_pointer_cast<RZPopUpSubViewController>(sharedController());
    // Each opening takes a new number; current() stays true only until another opening or a
    // closing begins.
    const uint64_t opening = ++m_animation;
    auto current = [self, opening] { return self->m_animation == opening; };
    ui::View::animateWithDuration(
        kGrowDuration, 0, ui::kViewAnimationOptionCurveEaseOut,
        [content, snapshot, panel] {
            if (content)
                content->setFrame(panel);
            snapshot->setFrame(panel);
        },
        [host, content, snapshot, current](bool) {
            // Settling runs only if this opening is still the latest, and it gets current so that
            // its own later steps can stop as well.
            if (current())
                popup::settleAndReveal(host, content, snapshot, kSettleDuration, current);
        });
}

void RZPopUpSubViewController::close()
{
    const ui::ViewRef host = view();
    // A close before any opening animates a frameless image view, so popup::close always gets one.
    if (!m_contentScreenshotImageView)
        m_contentScreenshotImageView = std::make_shared<ui::ImageView>();
    auto self = std::static_pointer_cast<RZPopUpSubViewController>(sharedController());
    // Shares the counter with the openings, so starting a close cancels an opening's pending
    // steps.
    const uint64_t closing = ++m_animation;
    const ui::Point middle{screenWidth() / 2, rz::height(*host) / 2};
    popup::close(
        host, contentView(), m_contentScreenshotImageView, middle, kSwellDuration, kShrinkDuration,
        [self, closing] { return self->m_animation == closing; },
        [self] {
            if (auto delegate = self->delegate())
                delegate->closeAnimationFinished();
        });
}

void RZPopUpSubViewController::onClose()
{
    // Only the delegate is asked; no closing animation starts here.
    if (auto delegate = this->delegate())
        delegate->onCloseButtonClicked();
}

void RZPopUpSubViewController::onCloseClicked()
{
    // The content's own close control takes the same path as a tap outside the content.
    onClose();
}

void RZPopUpSubViewController::viewWillDisappear(bool animated)
{
    RZScreenShotController::viewWillDisappear(animated);
    // The delegate hears of this on every disappearance, whether or not close ran.
    if (auto delegate = this->delegate())
        delegate->willDidUnLoad();
}
