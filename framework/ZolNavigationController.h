#pragma once

// The navigation controller of the app's screen stacks, and the base of each tab's controller:
// rotation questions go to the screen on top, the controller's view always covers the key
// window when it is about to show, and a push can slide a picture of the new screen in from the
// left before the screen itself comes on. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/NavigationController.h"

class ZolNavigationController : public ui::NavigationController {
    UI_CLASS(ZolNavigationController)

    using ui::NavigationController::NavigationController;

    /// How long the left slide of pushViewControllerWithLeftAnimation takes.
    static constexpr double kLeftSlideDuration = 0.3;

    /// What the top screen answers (the platform's answer while the stack is empty).
    unsigned long long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    /// Gives the view the key window's bounds.
    void viewWillAppear(bool animated) override;

    /// Slides a picture of the controller's view in from the left, 64 points down, and only
    /// when the slide has ended pushes the controller, without the push's own animation.
    void pushViewControllerWithLeftAnimation(std::shared_ptr<ui::ViewController> controller);
};
