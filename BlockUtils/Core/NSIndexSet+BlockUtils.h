#pragma once

// Block-driven operations on index sets: visit (serially or concurrently), find, filter,
// transform into indexes or into objects, and quantify, in ascending order. Every operation
// checks its block first; apart from bu_apply each calls it on the calling thread. The filters
// and the index transform answer nil for an empty result. A block that changes the index set
// meets the platform's mutation-during-enumeration error.

#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/IndexSet.h"
#include "foundation/Value.h"

namespace blockutils {

/// Called with each index.
using IndexVisitor = std::function<void(uint64_t index)>;
/// Answers true to accept the index.
using IndexTest = std::function<bool(uint64_t index)>;
/// Answers the index an index maps to; kNotFound for none.
using IndexTransform = std::function<uint64_t(uint64_t index)>;
/// Answers the object an index maps to, or an absent value for nil.
using IndexObjectTransform = std::function<ns::Value(uint64_t index)>;

/// Calls `block` with each index in ascending order.
void bu_each(const ns::IndexSet& indexes, const IndexVisitor& block);
/// Calls `block` with each index concurrently; returns after every call.
void bu_apply(const ns::IndexSet& indexes, const IndexVisitor& block);
/// The lowest index that passes; ns::kNotFound when none does.
uint64_t bu_match(const ns::IndexSet& indexes, const IndexTest& block);
/// The indexes that pass; nil when none does.
std::optional<ns::IndexSet> bu_select(const ns::IndexSet& indexes, const IndexTest& block);
/// The indexes that fail; nil when none does.
std::optional<ns::IndexSet> bu_reject(const ns::IndexSet& indexes, const IndexTest& block);
/// A new mutable index set of the mapped indexes (equal results become one index; kNotFound,
/// which no index set can hold, is left out); nil when it ends up empty.
std::optional<ns::IndexSet> bu_map(const ns::IndexSet& indexes, const IndexTransform& block);
/// A new mutable array of the objects the indexes map to, in ascending index order (the null
/// object for nil); empty, not nil, for an empty index set.
ns::Array bu_mapIndex(const ns::IndexSet& indexes, const IndexObjectTransform& block);
/// Whether some index passes (through bu_match).
bool bu_any(const ns::IndexSet& indexes, const IndexTest& block);
/// Whether no index passes (through bu_match).
bool bu_none(const ns::IndexSet& indexes, const IndexTest& block);
/// Whether every index passes; stops at the first that fails.
bool bu_all(const ns::IndexSet& indexes, const IndexTest& block);

} // namespace blockutils
