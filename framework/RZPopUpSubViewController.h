#pragma once

// The pop-up panel on a plain controller: a transparent view over the whole screen that holds
// its content view (a dialog, the pop-up view KXPopBaseView) at `offset` plus 68 points (scaled
// with the screen's width) from the top. Opening, a snapshot of the content grows out of a
// 20 × 30 box onto the content's frame (0.45 s, then 0.1 s) before the live content takes its
// place; closing, it swells around the view's middle and shrinks back into the box, and the
// delegate hears closeAnimationFinished. A tap anywhere outside the content, or the content's
// own close control (ContainerDelegate), only asks the delegate (onCloseButtonClicked): the
// pop-up never closes itself. Main thread only.

#include <cstdint>
#include <memory>

#include "framework/ContainerDelegate.h"
#include "framework/RZPopUpSubViewControllerDelegate.h"
#include "framework/RZScreenShotController.h"

class RZPopUpSubViewController : public RZScreenShotController, public ContainerDelegate {
    UI_CLASS(RZPopUpSubViewController)

    static constexpr double kGrowDuration = 0.45;
    static constexpr double kSettleDuration = 0.1;
    static constexpr double kSwellDuration = 0.1;
    static constexpr double kShrinkDuration = 0.15;

    /// A pop-up of the content view (initWithContentView).
    using RZScreenShotController::RZScreenShotController;

    /// A clear view over the whole screen with a transparent button under the content that
    /// sends onClose.
    void viewDidLoad() override;
    /// Takes the default offset when none is set, places the content and runs the opening.
    void viewWillAppear(bool animated) override;
    /// Tells the delegate willDidUnLoad.
    void viewWillDisappear(bool animated) override;
    /// Runs the closing, ending in the delegate's closeAnimationFinished.
    void close();
    /// Tells the delegate onCloseButtonClicked.
    void onClose();
    /// onClose.
    void onCloseClicked() override;

    /// The panel area's distance from the top of the screen; 0 until set or shown.
    int32_t offset() const { return m_offset; }
    void setOffset(int32_t offset) { m_offset = offset; }
    const std::shared_ptr<ui::ImageView>& contentScreenshotImageView() const
    {
        return m_contentScreenshotImageView;
    }
    void setContentScreenshotImageView(std::shared_ptr<ui::ImageView> view)
    {
        m_contentScreenshotImageView = std::move(view);
    }
    std::shared_ptr<RZPopUpSubViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RZPopUpSubViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    int32_t m_offset = 0;
    std::shared_ptr<ui::ImageView> m_contentScreenshotImageView;
    std::weak_ptr<RZPopUpSubViewControllerDelegate> m_delegate;
    // Counts openings and closings: a step of an animation that a later one replaced stops.
    uint64_t m_animation = 0;
};
