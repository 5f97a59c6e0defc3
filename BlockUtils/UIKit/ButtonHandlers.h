#pragma once

// The button handler table that the alert's and the sheet's dynamic delegates keep in their
// handlers(): a block without arguments under the button index, boxed.

#include "runtime/Block.h"

class BDDynamicDelegate;

namespace blockutils {

/// The handler under `index`, or null.
rt::BlockRef buttonHandler(BDDynamicDelegate& delegate, long index);
/// Stores `handler` under `index`, replacing an earlier one; null removes the entry.
void setButtonHandler(BDDynamicDelegate& delegate, const rt::BlockRef& handler, long index);
/// Runs the handler under `index`, if any.
void runButtonHandler(BDDynamicDelegate& delegate, long index);

} // namespace blockutils

#include <string>

namespace blockutils {

/// The main bundle's text for `key` in the default table; the key itself when it has none.
std::string localizedButtonTitle(const std::string& key);

} // namespace blockutils
