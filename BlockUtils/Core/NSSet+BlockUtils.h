#pragma once

// Block-driven operations on sets: visit (serially or concurrently), find, filter, transform,
// fold and quantify. Walks follow the set's own order; every operation checks its block first,
// and apart from bu_apply calls it on the calling thread. A block that changes the set meets the
// platform's mutation-during-enumeration error.

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/Set.h"

namespace blockutils {

/// Calls `block` with each member.
void bu_each(const ns::Set& set, const Visitor& block);
/// Calls `block` with each member concurrently; returns after every call.
void bu_apply(const ns::Set& set, const Visitor& block);
/// The first member that passes; absent when none does. Members after it are not tested.
ns::Value bu_match(const ns::Set& set, const Test& block);
/// A new set of the members that pass.
ns::Set bu_select(const ns::Set& set, const Test& block);
/// A new set of the members that fail.
ns::Set bu_reject(const ns::Set& set, const Test& block);
/// A new mutable set of the mapped members: equal results become one member, and every nil
/// result together one null object.
ns::Set bu_map(const ns::Set& set, const Transform& block);
/// The running value folded over the members from `initial` (which may be absent).
ns::Value bu_reduce(const ns::Set& set, const ns::Value& initial, const Reducer& block);
/// Whether some member passes (through bu_match).
bool bu_any(const ns::Set& set, const Test& block);
/// Whether no member passes (through bu_match).
bool bu_none(const ns::Set& set, const Test& block);
/// Whether every member passes; stops at the first that fails.
bool bu_all(const ns::Set& set, const Test& block);

} // namespace blockutils
