#pragma once

// The dynamic delegate of a cache (protocol "NSCacheDelegate"). Its methods are methods of its
// runtime class, so the platform always calls them; each passes the message to the real delegate
// first (when it responds) and then runs the block registered for its selector.

#include <string>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "foundation/Value.h"

class BDDynamicNSCacheDelegate : public BDDynamicDelegate {
public:
    void willEvictObject(const rt::Id& cache, const ns::Value& object);

    std::string className() const override { return "BDDynamicNSCacheDelegate"; }
};
