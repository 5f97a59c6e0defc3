/*
 * Moves the shell's shared tab bar, held by TabbarHandler, into this controller's view before it
 * appears, after taking out a CustomTabBar already found there, and hides or shows that shared bar
 * for any tab.
 */
#include "framework/TabbarNavigationController.h"

#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/UIView+RZ.h"

namespace {

// The bar is centred on the screen's width, whatever the bar's own width.
constexpr double kScreenCentreX = 160;

void setBarHidden(bool hidden)
{
    if (const auto& bar = TabbarHandler::sharedTabbarHandler()->tabbarView())
        bar->setHidden(hidden);
}

} // namespace

void TabbarNavigationController::viewWillAppear(bool animated)
{
    if (auto stale = rz::descendantOrSelfWithClass<CustomTabBar>(*view()))
        stale->removeFromSuperview();
    attachTabbar(TabbarHandler::sharedTabbarHandler()->tabbarView());
    ZolNavigationController::viewWillAppear(animated);
}

void TabbarNavigationController::attachTabbar(const std::shared_ptr<CustomTabBar>& bar)
{
    if (!bar)
        return;
    const ui::ViewRef host = view();
    // Example: a 320 × 49 bar in a view 480 tall gets origin (160 - 160, 480 - 49) = (0, 431).
    rz::setOrigin(*bar, ui::Point{kScreenCentreX - rz::width(*bar) / 2,
                                  host->bounds().size.height - rz::height(*bar)});
    host->addSubview(bar);
}

void TabbarNavigationController::hideTabbar()
{
    setBarHidden(true);
}

void TabbarNavigationController::showTabbar()
{
    setBarHidden(false);
}
