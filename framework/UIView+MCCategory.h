#pragma once

// Two view conveniences of the month calendar: putting a view behind its siblings and making a
// frame whole-numbered. Main thread only, as every view.

#include "uikit/View.h"

namespace mccategory {

/// Inserts `subview` as the view's first (rearmost) subview.
void addSubviewToBack(ui::View& view, const ui::ViewRef& subview);
/// Replaces the frame's x, y, width and height by their whole-number parts (toward zero).
void roundOffFrame(ui::View& view);

} // namespace mccategory
