/*
 * Builds the controller's view for the interface file "RZScreenShotController" by registering a
 * builder when the program starts. When the file is loaded with an RZScreenShotController as
 * owner, the builder gives it the background image view, sends the background control's taps to
 * backgroundClicked and sets the view.
 */
#include "framework/RZScreenShotController.h"

#include <string>

#include "framework/ScreenShotInterface.h"
#include "uikit/Control.h"
#include "uikit/ImageView.h"
#include "uikit/Nib.h"

namespace {

// The interface file: the screenshot tree, its background control sending backgroundClicked to
// the owner.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    screenshot::Interface parts = screenshot::makeInterface();
    // Any other owner gets the bare tree, with nothing wired.
    if (auto controller = std::dynamic_pointer_cast<RZScreenShotController>(owner)) {
        controller->setBackgroundImageView(parts.background);
        parts.backgroundControl->addTarget(controller, &RZScreenShotController::backgroundClicked,
                                           ui::kControlEventTouchUpInside);
        controller->setView(parts.view);
    }
    return ui::Nib::Objects{parts.view};
}

// The comma expression runs the registration during static initialization; the flag itself is
// never read.
[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(RZScreenShotController::kNibName, buildInterface), true);

} // namespace

RZScreenShotController::RZScreenShotController(ui::ViewRef contentView)
    : ui::ViewController(std::string(kNibName)), m_contentView(std::move(contentView))
{}

void RZScreenShotController::setBackgroundAlpha(double alpha)
{
    if (auto background = backgroundImageView())
        background->setAlpha(alpha);
}

void RZScreenShotController::backgroundClicked(ui::Control&) {}

void RZScreenShotController::viewDidUnload()
{
    // The pointer is weak, so resetting it only forgets the view, which the view tree owns.
    m_backgroundImageView.reset();
    ui::ViewController::viewDidUnload();
}
