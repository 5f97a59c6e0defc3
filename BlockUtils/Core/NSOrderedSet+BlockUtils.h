#pragma once

// Block-driven operations on ordered sets: visit (serially or concurrently), find, filter,
// transform, fold, quantify and compare pairwise with another ordered collection, as the array
// forms do, in index order. Every operation checks its block first; apart from bu_apply each
// calls it on the calling thread. A block that changes the ordered set meets the platform's
// mutation-during-enumeration error.

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/OrderedSet.h"

namespace blockutils {

/// Calls `block` with each member in index order.
void bu_each(const ns::OrderedSet& set, const Visitor& block);
/// Calls `block` with each member concurrently; returns after every call.
void bu_apply(const ns::OrderedSet& set, const Visitor& block);
/// The first member in index order that passes; absent when none does.
ns::Value bu_match(const ns::OrderedSet& set, const Test& block);
/// A new ordered set of the members that pass, in their order; mutable exactly when the
/// receiver is, and empty (never nil) when none passes.
ns::OrderedSet bu_select(const ns::OrderedSet& set, const Test& block);
/// A new ordered set of the members that fail, as bu_select makes it.
ns::OrderedSet bu_reject(const ns::OrderedSet& set, const Test& block);
/// A new mutable ordered set of the mapped members (the null object for nil); a result equal to
/// an earlier one stays at the earlier one's position.
ns::OrderedSet bu_map(const ns::OrderedSet& set, const Transform& block);
/// The running value folded over the members from `initial` (which may be absent).
ns::Value bu_reduce(const ns::OrderedSet& set, const ns::Value& initial, const Reducer& block);
/// Whether some member passes (through bu_match).
bool bu_any(const ns::OrderedSet& set, const Test& block);
/// Whether no member passes (through bu_match).
bool bu_none(const ns::OrderedSet& set, const Test& block);
/// Whether every member passes; stops at the first that fails.
bool bu_all(const ns::OrderedSet& set, const Test& block);
/// As the array form: the set is not empty, `list` (an array, an ordered set or nil) is at least
/// as long, and `block` accepts every pair up to the set's length.
bool bu_corresponds(const ns::OrderedSet& set, const ns::Value& list, const PairTest& block);

} // namespace blockutils
