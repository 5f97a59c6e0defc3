/*
 * Opens and closes a pop-up panel by animating a snapshot of its content view. Each opening or
 * closing bumps m_animation and hands the popup helpers a check that stays true only until a later
 * one starts, so the steps of a replaced animation stop. close ends in the delegate's
 * closeAnimationFinished.
 */
#include "framework/ZolPopUpSubViewController.h"

#include "core/Utility.h"
#include "framework/PopUpAnimation.h"
#include "framework/UIView+RZ.h"
#include "uikit/ImageView.h"

namespace {

// The panel sits this far above the view's middle; the snapshot starts further up still.
constexpr double kPanelLift = 44;
constexpr double kSnapshotLift = 64;

} // namespace

void ZolPopUpSubViewController::viewDidLoad()
{
    ZolScreenShotController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::clearColor());
    // The view takes Utility::viewHeight as its height, and the panel is centred against it.
    rz::setHeight(*view(), Utility::viewHeight());
    // The screen behind shows through: no paper on a pop-up.
    if (const auto& paper = background())
        paper->removeFromSuperview();
}

void ZolPopUpSubViewController::viewWillAppear(bool animated)
{
    ZolScreenShotController::viewWillAppear(animated);
    const ui::ViewRef host = view();
    const ui::ViewRef content = contentView();
    const double width = rz::width(*host);
    const double height = rz::height(*host);
    ui::Rect panel;
    if (content) {
        const ui::Size size = content->frame().size;
        // Centred, then lifted: a 320 × 480 host and 280 × 200 content give (20, 96, 280, 200).
        panel = ui::Rect((width - size.width) / 2, (height - size.height) / 2 - kPanelLift,
                         size.width, size.height);
        content->setFrame(panel);
    }

    const ui::Rect box(width / 2 - popup::kBoxSize.width / 2,
                       height / 2 - popup::kBoxSize.height / 2 - kSnapshotLift,
                       popup::kBoxSize.width, popup::kBoxSize.height);
    // Without content, the snapshot is an empty image view and the panel stays a zero rect.
    m_contentScreenshotImageView =
        content ? popup::makeSnapshot(*content, box) : std::make_shared<ui::ImageView>(box);
    const std::shared_ptr<ui::ImageView> snapshot = m_contentScreenshotImageView;
    host->addSubview(snapshot);

    // The blocks hold the pop-up until the opening has run, as the platform's blocks do.
    auto self = std::static_pointer_cast<ZolPopUpSubViewController>(sharedController());
    // Only the latest animation passes current(), so a close started meanwhile stops the settle
    // step.
    const uint64_t opening = ++m_animation;
    auto current = [self, opening] { return self->m_animation == opening; };
    // Negative insets grow the panel by kSwellGrowth in total, half on each side.
    const ui::Rect overshoot =
        panel.inset(-popup::kSwellGrowth.width / 2, -popup::kSwellGrowth.height / 2);
    ui::View::animateWithDuration(
        kGrowDuration, 0, ui::kViewAnimationOptionCurveEaseOut,
        [snapshot, overshoot] { snapshot->setFrame(overshoot); },
        [host, content, snapshot, current](bool) {
            if (current())
                popup::settleAndReveal(host, content, snapshot, kSettleDuration, current);
        });
}

void ZolPopUpSubViewController::close()
{
    const ui::ViewRef host = view();
    // A close with no earlier opening still needs an image view for the helper to animate.
    if (!m_contentScreenshotImageView)
        m_contentScreenshotImageView = std::make_shared<ui::ImageView>();
    auto self = std::static_pointer_cast<ZolPopUpSubViewController>(sharedController());
    // Bumping the counter stops any opening step still pending.
    const uint64_t closing = ++m_animation;
    const ui::Point middle{rz::width(*host) / 2, rz::height(*host) / 2};
    popup::close(
        host, contentView(), m_contentScreenshotImageView, middle, kSwellDuration, kShrinkDuration,
        [self, closing] { return self->m_animation == closing; },
        [self] {
            if (auto delegate = self->delegate())
                delegate->closeAnimationFinished();
        });
}

void ZolPopUpSubViewController::viewWillDisappear(bool animated)
{
    ZolScreenShotController::viewWillDisappear(animated);
    if (auto delegate = this->delegate())
        delegate->willDidUnLoad();
}
