#include "framework/ZolScreenShotController.h"

#include "uikit/Control.h"
#include "uikit/ImageView.h"
#include "uikit/Nib.h"
#include "uikit/Screen.h"

namespace {

// How dark the background makes the screen behind at alpha 1.
constexpr double kDimming = 0.4;

// The interface file: a full-screen view, its dimming background image view, and over that a
// transparent control that sends backgroundClicked to the owner.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    const ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    const unsigned fill = ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight;
    auto view = std::make_shared<ui::View>(bounds);
    view->setAutoresizingMask(fill);
    auto background = std::make_shared<ui::ImageView>(bounds);
    background->setAutoresizingMask(fill);
    background->setBackgroundColor(ui::Color::white(0, kDimming));
    view->addSubview(background);
    auto control = std::make_shared<ui::Control>(bounds);
    control->setAutoresizingMask(fill);
    view->addSubview(control);
    if (auto controller = std::dynamic_pointer_cast<ZolScreenShotController>(owner)) {
        controller->setBackgroundImageView(background);
        control->addTarget(controller, &ZolScreenShotController::backgroundClicked,
                           ui::kControlEventTouchUpInside);
        controller->setView(view);
    }
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(ZolScreenShotController::kNibName, buildInterface), true);

} // namespace

ZolScreenShotController::ZolScreenShotController(ui::ViewRef contentView)
    : ZolViewController(std::string(kNibName)), m_contentView(std::move(contentView))
{}

void ZolScreenShotController::setBackgroundAlpha(double alpha)
{
    if (auto background = backgroundImageView())
        background->setAlpha(alpha);
}

void ZolScreenShotController::backgroundClicked(ui::Control&) {}

void ZolScreenShotController::viewDidUnload()
{
    m_backgroundImageView.reset();
    ZolViewController::viewDidUnload();
}
