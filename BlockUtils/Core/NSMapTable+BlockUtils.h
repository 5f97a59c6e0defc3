#pragma once

// Block-driven operations on map tables: a walker with a stop flag, and visit, find, filter,
// transform, quantify and the in-place forms, all reaching the entries through the walker on
// the calling thread. A table may answer nil for a key whose object it no longer holds (a weakly
// held object that went away); the blocks then get a none object. New tables keep the
// receiver's key and value options. A block that changes the table meets the platform's
// mutation-during-enumeration error.

#include <functional>

#include "foundation/MapTable.h"

namespace blockutils {

/// Called with each entry and a stop flag that ends the walk after this call.
using TableEntryWalker = std::function<void(const ns::MapTable::Item& key,
                                            const ns::MapTable::Item& object, bool& stop)>;
/// Called with each entry.
using TableEntryVisitor =
    std::function<void(const ns::MapTable::Item& key, const ns::MapTable::Item& object)>;
/// Answers true to accept the entry.
using TableEntryTest =
    std::function<bool(const ns::MapTable::Item& key, const ns::MapTable::Item& object)>;
/// Answers the entry's mapped object, or none for nil.
using TableEntryTransform = std::function<ns::MapTable::Item(const ns::MapTable::Item& key,
                                                             const ns::MapTable::Item& object)>;

/// Calls `block` with each key, its object (none when gone) and the stop flag.
void bu_enumerateKeysAndObjectsUsingBlock(const ns::MapTable& table, const TableEntryWalker& block);
/// Calls `block` with each entry.
void bu_each(const ns::MapTable& table, const TableEntryVisitor& block);
/// The object of the first entry that passes (none when that object is gone); none when no
/// entry passes.
ns::MapTable::Item bu_match(const ns::MapTable& table, const TableEntryTest& block);
/// A new table, with the receiver's options, of the entries that pass.
ns::MapTable bu_select(const ns::MapTable& table, const TableEntryTest& block);
/// A new table, with the receiver's options, of the entries that fail.
ns::MapTable bu_reject(const ns::MapTable& table, const TableEntryTest& block);
/// A new table, with the receiver's options, with the same keys and the mapped objects (the
/// null object for nil).
ns::MapTable bu_map(const ns::MapTable& table, const TableEntryTransform& block);
/// Whether the first entry that passes has an object (through bu_match).
bool bu_any(const ns::MapTable& table, const TableEntryTest& block);
/// Whether bu_match answers none.
bool bu_none(const ns::MapTable& table, const TableEntryTest& block);
/// Whether every entry passes; stops at the first that fails.
bool bu_all(const ns::MapTable& table, const TableEntryTest& block);
/// Removes every entry that fails, after the walk.
void bu_performSelect(ns::MapTable& table, const TableEntryTest& block);
/// Removes every entry that passes, after the walk.
void bu_performReject(ns::MapTable& table, const TableEntryTest& block);
/// Sets each entry's object to its mapped value after the walk, under the entry's own key; an
/// entry whose block answers nil keeps its object.
void bu_performMap(ns::MapTable& table, const TableEntryTransform& block);

} // namespace blockutils
