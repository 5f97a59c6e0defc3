#pragma once

// Queue operations on a shared mutable list, as the reply cache keeps its key list: the oldest
// entry first, a re-added entry moved to the end.

#include <cstdint>

#include "foundation/Value.h"

namespace zolcachequeue {

/// Removes every entry equal to `item`, then appends it.
void enqueueOrPutItToEnd(ns::Array& list, const ns::Value& item);
/// Removes and answers the first entry; absent when the list is empty.
ns::Value dequeue(ns::Array& list);
/// The entry at `index`; absent when the index is negative or the list is empty. An index at or
/// beyond the count raises ns::Exception "NSRangeException".
ns::Value peek(const ns::Array& list, int32_t index);
ns::Value peekHead(const ns::Array& list);
/// The last entry; absent for an empty list.
ns::Value peekTail(const ns::Array& list);
bool empty(const ns::Array& list);

} // namespace zolcachequeue
