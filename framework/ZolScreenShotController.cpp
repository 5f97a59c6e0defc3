/*
 * Base controller for screens built from the registered screenshot interface. The builder wires
 * the background image view, the background control's tap and the root view into the owning
 * controller.
 */
#include "framework/ZolScreenShotController.h"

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
    // Only an owner of this class gets wired; any other owner receives just the view tree.
    if (auto controller = std::dynamic_pointer_cast<ZolScreenShotController>(owner)) {
        controller->setBackgroundImageView(parts.background);
        parts.backgroundControl->addTarget(controller, &ZolScreenShotController::backgroundClicked,
                                           ui::kControlEventTouchUpInside);
        controller->setView(parts.view);
    }
    return ui::Nib::Objects{parts.view};
}

// Registration runs during static initialisation, before any controller loads kNibName.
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

// The background tap does nothing at this level.
void ZolScreenShotController::backgroundClicked(ui::Control&) {}

void ZolScreenShotController::viewDidUnload()
{
    // The background image view is dropped along with the view, before the base unloads.
    m_backgroundImageView.reset();
    ZolViewController::viewDidUnload();
}
