#include "settings/SettingsNavigation.h"

#include "framework/TabbarNavigationController.h"

namespace settings {

void showTabbarAndPop(ui::ViewController& screen, PopTo popTo)
{
    auto navigation = screen.navigationController();
    if (auto tab = std::dynamic_pointer_cast<TabbarNavigationController>(navigation))
        tab->showTabbar();
    if (!navigation)
        return;
    if (popTo == PopTo::Root)
        navigation->popToRootViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

} // namespace settings
