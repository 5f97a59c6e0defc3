#pragma once

// The navigation controller of one tab of the tab shell. Each time its view is about to show it
// takes the shell's one tab bar to its own bottom. Screens pushed inside a tab hide and show that
// bar around the screens that cover it. Main thread only.

#include <memory>

#include "framework/ZolNavigationController.h"

class CustomTabBar;

class TabbarNavigationController : public ZolNavigationController {
    UI_CLASS(TabbarNavigationController)

    using ZolNavigationController::ZolNavigationController;

    /// Puts the shell's current bar at its bottom (in place of a bar left there), then covers
    /// the key window as every navigation controller of the app does.
    void viewWillAppear(bool animated) override;

    /// Hide or show the shell's bar, whichever tab they are sent to.
    void hideTabbar();
    void showTabbar();

    /// Adds the bar to the view, centred on the 320-point screen and on the view's bottom edge.
    void attachTabbar(const std::shared_ptr<CustomTabBar>& bar);
};
