#pragma once

// Bar items with the tighter margin of the newer systems: from system version 7 on, a fixed
// space of -10 points stands before the item and pulls it towards the bar's edge. Main thread
// only.

#include <memory>

namespace ui {
class BarButtonItem;
class NavigationItem;
} // namespace ui

namespace additions {

/// System version 7.0 or later: the left items become the -10 spacer, then the item; earlier:
/// the item alone.
void addLeftBarButtonItem(ui::NavigationItem& navigationItem,
                          std::shared_ptr<ui::BarButtonItem> item);
/// The same for the right items (the spacer first, at the edge).
void addRightBarButtonItem(ui::NavigationItem& navigationItem,
                           std::shared_ptr<ui::BarButtonItem> item);

} // namespace additions
