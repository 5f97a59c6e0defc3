#pragma once

// Block-driven operations on dictionaries: visit (serially or concurrently), find, filter,
// transform and quantify, with blocks that take an entry's key and object. Walks follow the
// dictionary's insertion order; every operation checks its block first, and apart from bu_apply
// calls it on the calling thread. A block that changes the dictionary meets the platform's
// mutation-during-enumeration error.

#include <functional>
#include <string>

#include "foundation/Value.h"

namespace blockutils {

/// Called with each entry.
using EntryVisitor = std::function<void(const std::string& key, const ns::Value& object)>;
/// Answers true to accept the entry.
using EntryTest = std::function<bool(const std::string& key, const ns::Value& object)>;
/// Answers the entry's mapped object, or an absent value for nil.
using EntryTransform = std::function<ns::Value(const std::string& key, const ns::Value& object)>;

/// Calls `block` with each entry in order.
void bu_each(const ns::Dictionary& dictionary, const EntryVisitor& block);
/// Calls `block` with each entry concurrently; returns after every call.
void bu_apply(const ns::Dictionary& dictionary, const EntryVisitor& block);
/// The object (not the key) of the first entry that passes; absent when none does.
ns::Value bu_match(const ns::Dictionary& dictionary, const EntryTest& block);
/// A new immutable dictionary of the entries that pass.
ns::Dictionary bu_select(const ns::Dictionary& dictionary, const EntryTest& block);
/// A new immutable dictionary of the entries that fail.
ns::Dictionary bu_reject(const ns::Dictionary& dictionary, const EntryTest& block);
/// A new mutable dictionary with the same keys and the mapped objects (the null object for
/// nil).
ns::Dictionary bu_map(const ns::Dictionary& dictionary, const EntryTransform& block);
/// Whether some entry passes (through bu_match).
bool bu_any(const ns::Dictionary& dictionary, const EntryTest& block);
/// Whether no entry passes (through bu_match).
bool bu_none(const ns::Dictionary& dictionary, const EntryTest& block);
/// Whether every entry passes; stops at the first that fails.
bool bu_all(const ns::Dictionary& dictionary, const EntryTest& block);

} // namespace blockutils
