#pragma once

// Block-driven filters and transforms that change a mutable set in place: each walks the set
// first and replaces its content afterwards in one step, so a block that raises leaves the set
// as it was.

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/Set.h"

namespace blockutils {

/// Keeps only the members that pass.
void bu_performSelect(ns::Set& set, const Test& block);
/// Keeps only the members that fail.
void bu_performReject(ns::Set& set, const Test& block);
/// Replaces the content with the mapped members; nil results are dropped.
void bu_performMap(ns::Set& set, const Transform& block);

} // namespace blockutils
