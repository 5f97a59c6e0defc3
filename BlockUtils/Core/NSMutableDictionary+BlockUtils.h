#pragma once

// Block-driven filters and transforms that change a mutable dictionary in place. The filters
// test the entries concurrently (their blocks must be safe to run in parallel with themselves)
// and remove afterwards on the calling thread; the transform walks on the calling thread and
// replaces the content afterwards. A block that raises leaves the dictionary as it was.

#include "BlockUtils/Core/NSDictionary+BlockUtils.h"
#include "foundation/Value.h"

namespace blockutils {

/// Removes every entry that fails; the tests run concurrently.
void bu_performSelect(ns::Dictionary& dictionary, const EntryTest& block);
/// Removes every entry that passes; the tests run concurrently.
void bu_performReject(ns::Dictionary& dictionary, const EntryTest& block);
/// Replaces each entry's object by its mapped value (the null object for nil), keeping the
/// object itself where the mapped value is equal to it.
void bu_performMap(ns::Dictionary& dictionary, const EntryTransform& block);

} // namespace blockutils
