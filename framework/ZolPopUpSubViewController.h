#pragma once

// The pop-up panel: a transparent, full-height controller view that holds its content view (a
// dialog) 44 points above its middle. Opening, a snapshot of the content grows out of a 20 × 30
// box into a frame slightly larger than the content (0.45 s), settles on the content's frame
// (0.1 s), and only then gives way to the live content; closing, the snapshot takes the
// content's place, swells around the view's middle (0.1 s) and shrinks back into the box
// (0.15 s), and the delegate hears closeAnimationFinished. A close while the opening still runs
// stops the opening: the content does not come back. Owners add the pop-up's view to their
// own, call close from the panel's buttons and take the view away in closeAnimationFinished.
// Main thread only.

#include <cstdint>
#include <memory>

#include "framework/ZolPopUpSubViewControllerDelegate.h"
#include "framework/ZolScreenShotController.h"

class ZolPopUpSubViewController : public ZolScreenShotController {
    UI_CLASS(ZolPopUpSubViewController)

    static constexpr double kGrowDuration = 0.45;
    static constexpr double kSettleDuration = 0.1;
    static constexpr double kSwellDuration = 0.1;
    static constexpr double kShrinkDuration = 0.15;

    /// A pop-up of the content view (initWithContentView).
    using ZolScreenShotController::ZolScreenShotController;

    /// The screen base's set-up, then a clear view of Utility::viewHeight without the paper.
    void viewDidLoad() override;
    /// Places the content and runs the opening.
    void viewWillAppear(bool animated) override;
    /// Tells the delegate willDidUnLoad.
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override {}
    /// Runs the closing, ending in the delegate's closeAnimationFinished.
    void close();

    const std::shared_ptr<ui::ImageView>& contentScreenshotImageView() const
    {
        return m_contentScreenshotImageView;
    }
    void setContentScreenshotImageView(std::shared_ptr<ui::ImageView> view)
    {
        m_contentScreenshotImageView = std::move(view);
    }
    std::shared_ptr<ZolPopUpSubViewControllerDelegate> delegate() const
    {
        return m_delegate.lock();
    }
    void setDelegate(std::weak_ptr<ZolPopUpSubViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    std::shared_ptr<ui::ImageView> m_contentScreenshotImageView;
    std::weak_ptr<ZolPopUpSubViewControllerDelegate> m_delegate;
    // Counts openings and closings: a step of an animation that a later one replaced stops.
    uint64_t m_animation = 0;
};
