#pragma once

// Block-driven filters and transforms that change a mutable ordered set in place: each walks the
// set first and changes it afterwards in one step, so a block that raises leaves the set as it
// was.

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/OrderedSet.h"

namespace blockutils {

/// Removes every member that fails; the set stays untouched when none fails.
void bu_performSelect(ns::OrderedSet& set, const Test& block);
/// Removes every member that passes.
void bu_performReject(ns::OrderedSet& set, const Test& block);
/// Puts each member's mapped value (the null object for nil) at its index where it is not equal
/// to the member, in one replacement; the other members stay themselves. A mapped value that is
/// a member at another index leaves that position as it was (a value is in the set once).
void bu_performMap(ns::OrderedSet& set, const Transform& block);

} // namespace blockutils
