#pragma once

// Block properties for a cache's delegate callbacks. From start-up on (a load entry of
// NSCache) its "delegate" goes through the dynamic delegate (BDDynamicNSCacheDelegate): an
// assigned delegate becomes its real delegate and keeps hearing every message first. The block
// properties stand for single protocol methods (their accessors are methods of the class):
//   "bu_willEvictBlock" (bu_setWillEvictBlock:) -> cache:willEvictObject:

#include "foundation/Value.h"
#include "runtime/Block.h"

namespace ns {
class Cache;
} // namespace ns

namespace blockutils {

/// The object cached under `key`; on a miss, the getter's result (null getter: none), stored under
/// the key first. A getter yielding nothing stores nothing. Not atomic: two threads missing the
/// same key may both call their getters. Also "bu_objectForKey:withGetter:" of NSCache.
ns::Value bu_objectForKey(ns::Cache& cache, const ns::Value& key, const rt::BlockRef& getter);

} // namespace blockutils
