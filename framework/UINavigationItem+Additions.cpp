/*
 * Places one bar button item on the left or right side of a navigation item. systemSevenOrLater
 * parses the device's version string as a number on every call. At 7.0 or above, that side is
 * given a two-item list: a fixed spacer of kSpacerWidth first, then the item. Below 7.0, the
 * single-item setter receives the item alone.
 */
#include "framework/UINavigationItem+Additions.h"

#include "foundation/Value.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Device.h"
#include "uikit/NavigationItem.h"

namespace additions {

namespace {

constexpr double kSpacerWidth = -10;

// The version read as a number ("7.1" is 7.1), as these two operations compare it.
bool systemSevenOrLater()
{
    return ns::Value(ui::Device::currentDevice()->systemVersion()).doubleValue() >= 7.0;
}

} // namespace

void addLeftBarButtonItem(ui::NavigationItem& navigationItem,
                          std::shared_ptr<ui::BarButtonItem> item)
{
    if (systemSevenOrLater())
        navigationItem.setLeftBarButtonItems({ui::BarButtonItem::fixedSpace(kSpacerWidth), item});
    else
        navigationItem.setLeftBarButtonItem(std::move(item));
}

void addRightBarButtonItem(ui::NavigationItem& navigationItem,
                           std::shared_ptr<ui::BarButtonItem> item)
{
    if (systemSevenOrLater())
        navigationItem.setRightBarButtonItems({ui::BarButtonItem::fixedSpace(kSpacerWidth), item});
    else
        navigationItem.setRightBarButtonItem(std::move(item));
}

} // namespace additions
