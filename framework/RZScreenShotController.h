#pragma once

// The plain-controller twin of ZolScreenShotController, for content shown over the screen
// behind without the screen base's bar and paper: its view, from the interface file
// "RZScreenShotController", is a full-size dimming background image view under a control that
// reports taps on the background; the controller keeps a content view that its subclass (the
// pop-up panel RZPopUpSubViewController) places over it. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/ViewController.h"

namespace ui {
class Control;
class ImageView;
} // namespace ui

class RZScreenShotController : public ui::ViewController {
    UI_CLASS(RZScreenShotController)

    /// The interface file of the controller's view.
    static constexpr const char* kNibName = "RZScreenShotController";

    /// A controller of the interface file "RZScreenShotController" keeping `contentView`.
    explicit RZScreenShotController(ui::ViewRef contentView);

    const ui::ViewRef& contentView() const { return m_contentView; }
    void setContentView(ui::ViewRef contentView) { m_contentView = std::move(contentView); }
    /// The background of the interface file (held by the view, not by the controller).
    std::shared_ptr<ui::ImageView> backgroundImageView() const
    {
        return m_backgroundImageView.lock();
    }
    void setBackgroundImageView(const std::shared_ptr<ui::ImageView>& view)
    {
        m_backgroundImageView = view;
    }
    /// The background image view's alpha.
    void setBackgroundAlpha(double alpha);

    /// Sent by the interface file's background on a tap; does nothing here.
    virtual void backgroundClicked(ui::Control& sender);
    /// Forgets the background image view.
    void viewDidUnload() override;

private:
    ui::ViewRef m_contentView;
    std::weak_ptr<ui::ImageView> m_backgroundImageView;
};
