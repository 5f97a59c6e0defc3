#pragma once

// Map tables keyed by selector: the dynamic delegate's block table. Keys are the selectors'
// interned names held as raw pointers (not retained), compared as selectors compare and described
// by their names; values are held strongly.

#include "foundation/MapTable.h"
#include "runtime/Selector.h"

namespace buadditions {

/// A new, empty table from selectors to strongly held values (room for one entry).
ns::MapTable bu_selectorsToStrongObjectsMapTable();
/// The value for `selector`; none when there is none.
ns::MapTable::Item bu_objectForSelector(const ns::MapTable& table, rt::Selector selector);
/// Sets the value for `selector`, replacing an earlier one; a none value removes the entry.
void bu_setObject(ns::MapTable& table, const ns::MapTable::Item& object, rt::Selector forSelector);
void bu_removeObjectForSelector(ns::MapTable& table, rt::Selector selector);

} // namespace buadditions
