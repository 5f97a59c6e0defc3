/*
 * Registers a builder for each interface name. The builder makes one container view, as wide as
 * the screen and the bars' height short of it, and hands it to an owner that is a view controller.
 */
#include "news/NewsInterfaces.h"

#include "uikit/Nib.h"
#include "uikit/Screen.h"
#include "uikit/View.h"
#include "uikit/ViewController.h"

namespace newsinterfaces {

bool registerContainer(const std::string& name)
{
    ui::Nib::registerBuilder(name, [](const std::shared_ptr<ns::Object>& owner) {
        const ui::Size screen = ui::Screen::mainScreen()->bounds().size;
        auto view =
            std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - kBarsHeight));
        view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
        // An owner that is not a view controller gets nothing set, and the view is still returned
        // as the file's only object.
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(owner))
            controller->setView(view);
        return ui::Nib::Objects{view};
    });
    return true;
}

} // namespace newsinterfaces
