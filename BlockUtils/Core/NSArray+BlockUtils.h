#pragma once

// Block-driven operations on arrays: visit (serially or concurrently), find, filter, transform,
// fold, quantify and compare pairwise with another ordered collection. Every operation checks
// its block first (a nil block goes to the assertion handler, even for an empty array); apart
// from bu_apply, each calls its block on the calling thread in index order. A block that changes
// the array meets the platform's mutation-during-enumeration error.

#include <cstdint>

#include "BlockUtils/Core/CollectionBlocks.h"
#include "foundation/Value.h"

namespace blockutils {

/// Calls `block` with each element in index order.
void bu_each(const ns::Array& array, const Visitor& block);
/// Calls `block` with each element concurrently, in no fixed order; returns after every call.
void bu_apply(const ns::Array& array, const Visitor& block);
/// The first element that passes; absent when none does. Elements after it are not tested.
ns::Value bu_match(const ns::Array& array, const Test& block);
/// A new immutable array of the elements that pass, in their order.
ns::Array bu_select(const ns::Array& array, const Test& block);
/// A new immutable array of the elements that fail, in their order.
ns::Array bu_reject(const ns::Array& array, const Test& block);
/// A new mutable array of the mapped elements, the null object where `block` answers nil.
ns::Array bu_map(const ns::Array& array, const Transform& block);
/// The running value folded over the elements from `initial` (which may be absent).
ns::Value bu_reduce(const ns::Array& array, const ns::Value& initial, const Reducer& block);
int64_t bu_reduceInteger(const ns::Array& array, int64_t initial, const IntegerReducer& block);
double bu_reduceFloat(const ns::Array& array, double initial, const FloatReducer& block);
/// Whether some element passes (through bu_match).
bool bu_any(const ns::Array& array, const Test& block);
/// Whether no element passes (through bu_match).
bool bu_none(const ns::Array& array, const Test& block);
/// Whether every element passes; stops at the first that fails.
bool bu_all(const ns::Array& array, const Test& block);
/// Whether the array is not empty, `list` (an array, an ordered set or nil) is at least as long,
/// and `block` accepts each element with the member of `list` at its index; stops at the first
/// refusal. Any other kind of `list` raises NSInvalidArgumentException.
bool bu_corresponds(const ns::Array& array, const ns::Value& list, const PairTest& block);

} // namespace blockutils
