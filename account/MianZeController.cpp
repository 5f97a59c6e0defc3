/*
 * Shows a disclaimer page: the interface builder gives the screen a view filled by a web view, and
 * viewDidLoad loads a bundled HTML file into it, then sets the title and the back button. Leaving,
 * by the back button or by close, pops the screen with animation.
 */
#include "account/MianZeController.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "uikit/NavigationController.h"
#include "uikit/Nib.h"
#include "uikit/WebView.h"

namespace {

// The interface file: the page's view filled by its web view.
ui::Nib::Objects buildDisclaimer(const std::shared_ptr<ns::Object>& owner)
{
    const ui::Rect bounds(0, 0, 320, Utility::viewHeight());
    auto view = std::make_shared<ui::View>(bounds);
    view->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    auto web = std::make_shared<ui::WebView>(bounds);
    web->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view->addSubview(web);
    if (auto page = std::dynamic_pointer_cast<MianZeController>(owner)) {
        page->setWebview(web);
        page->setView(view);
    }
    return ui::Nib::Objects{view};
}

// Registration runs during static initialization, so the builder exists under kNibName before the
// first page loads its interface.
[[maybe_unused]] const bool g_nibRegistered =
    (ui::Nib::registerBuilder(MianZeController::kNibName, buildDisclaimer), true);

} // namespace

MianZeController::MianZeController() : MianZeController(std::string(kNibName)) {}

MianZeController::MianZeController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

void MianZeController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // A language may name a page of its own.
    const auto path =
        ns::Bundle::mainBundle()->pathForResource(zol::localize("mianze"), zol::localize("html"));
    std::string html;
    if (path) {
        // A missing resource or unreadable contents leave html empty, and the web view loads an
        // empty page.
        if (auto contents = ns::FileManager::defaultManager().contentsAtPath(*path))
            html = contents->toString();
    }
    if (auto web = webview())
        web->loadHTMLString(html, std::nullopt);
    setNavigationTitle(zol::localize("免责声明"));
    setupBackBarButtonItem();
    ns::log("screenshot -once MianzeController.png");
}

void MianZeController::backToPreScreen()
{
    // Back goes through close, so both ways of leaving pop the same way.
    close();
}

void MianZeController::close()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
