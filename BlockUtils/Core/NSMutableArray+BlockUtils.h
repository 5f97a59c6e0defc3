#pragma once

// Block-driven filters and transforms that change a mutable array in place. Each one walks the
// array first and changes it only afterwards, in one step, so a block that raises leaves the
// array as it was; an immutable array raises NSInvalidArgumentException at that step.

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/Value.h"

namespace blockutils {

/// Removes every element that fails; the array stays untouched when none fails.
void bu_performSelect(ns::Array& array, const Test& block);
/// Removes every element that passes.
void bu_performReject(ns::Array& array, const Test& block);
/// Replaces each element by its mapped value (the null object for nil), keeping the element
/// itself where the mapped value is equal to it.
void bu_performMap(ns::Array& array, const Transform& block);

} // namespace blockutils
