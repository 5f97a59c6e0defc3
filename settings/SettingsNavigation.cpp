/*
 * Pairs the tab bar's visibility with pushes and pops. The bar is hidden before a push and shown
 * before a pop, and only when the screen's stack is a TabbarNavigationController.
 */
#include "settings/SettingsNavigation.h"

#include "foundation/Log.h"
#include "framework/TabbarNavigationController.h"

namespace settings {

void showTabbarAndPop(ui::ViewController& screen, PopTo popTo)
{
    auto navigation = screen.navigationController();
    // This runs before the null check; a null stack casts to null, so nothing happens here.
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    if (!navigation)
        return;
    if (popTo == PopTo::Root)
        navigation->popToRootViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

bool hideTabbarAndPush(ui::ViewController& screen,
                       const std::shared_ptr<ui::ViewController>& pushed)
{
    auto navigation = screen.navigationController();
    // Checked before hiding the bar, so a failed open leaves the tab bar as it was.
    if (!pushed || !navigation) {
        ns::log("settings: no screen to open");
        return false;
    }
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->hideTabbar();
    navigation->pushViewController(pushed, true);
    return true;
}

} // namespace settings
