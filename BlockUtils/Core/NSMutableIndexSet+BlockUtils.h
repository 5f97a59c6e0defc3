#pragma once

// Block-driven filters and transforms that change a mutable index set in place: each walks the
// set first and changes it afterwards, so a block that raises leaves the set as it was.

#include "BlockUtils/Core/NSIndexSet+BlockUtils.h"
#include "foundation/IndexSet.h"

namespace blockutils {

/// Removes every index that fails; the set stays untouched when none fails.
void bu_performSelect(ns::IndexSet& indexes, const IndexTest& block);
/// Removes every index that passes.
void bu_performReject(ns::IndexSet& indexes, const IndexTest& block);
/// Makes the set hold exactly the mapped indexes (kNotFound results are left out).
void bu_performMap(ns::IndexSet& indexes, const IndexTransform& block);

} // namespace blockutils
