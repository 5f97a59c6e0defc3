#pragma once

// The view tree both screenshot controllers load from their interface files: a full-screen view,
// a dimming background image view filling it, and over that a transparent control that takes
// taps on the background. Main thread only.

#include <memory>

#include "uikit/View.h"

namespace ui {
class Control;
class ImageView;
} // namespace ui

namespace screenshot {

struct Interface {
    ui::ViewRef view;
    std::shared_ptr<ui::ImageView> background;
    std::shared_ptr<ui::Control> backgroundControl;
};

/// A new tree of the main screen's size, every part stretching with the view.
Interface makeInterface();

} // namespace screenshot
