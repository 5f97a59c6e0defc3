/*
 * Builds a new screenshot view tree on each call. It holds a full-screen container, a dimming
 * image view over it and a control. Each part is sized to the main screen and stretches with the
 * container.
 */
#include "framework/ScreenShotInterface.h"

#include "uikit/Control.h"
#include "uikit/ImageView.h"
#include "uikit/Screen.h"

namespace screenshot {

namespace {

// How dark the background makes the screen behind at alpha 1.
constexpr double kDimming = 0.4;

} // namespace

Interface makeInterface()
{
    const ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    const unsigned fill = ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight;
    Interface parts;
    parts.view = std::make_shared<ui::View>(bounds);
    parts.view->setAutoresizingMask(fill);
    parts.background = std::make_shared<ui::ImageView>(bounds);
    parts.background->setAutoresizingMask(fill);
    parts.background->setBackgroundColor(ui::Color::white(0, kDimming));
    parts.view->addSubview(parts.background);
    // This is added after the background so that it lies on top and takes the taps on it.
    parts.backgroundControl = std::make_shared<ui::Control>(bounds);
    parts.backgroundControl->setAutoresizingMask(fill);
    parts.view->addSubview(parts.backgroundControl);
    return parts;
}

} // namespace screenshot
