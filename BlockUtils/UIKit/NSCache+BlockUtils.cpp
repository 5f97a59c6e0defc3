/*
 * Adds a read-through lookup to NSCache, registered as "bu_objectForKey:withGetter:" so the class
 * runtime can call it. At start-up it also declares the eviction block property and links it
 * through the cache's dynamic delegate.
 */
#include "BlockUtils/UIKit/NSCache+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/Cache.h"
#include "foundation/Value.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"

namespace {

const bool kDescribed = rt::describe<ns::Cache>("NSCache", [](rt::ClassBuilder<ns::Cache>& cls) {
    cls.method("bu_objectForKey:withGetter:",
               [](ns::Cache& self, const ns::Value& key, const rt::BlockRef& getter) {
                   return blockutils::bu_objectForKey(self, key, getter);
               });
});

} // namespace

namespace blockutils {

ns::Value bu_objectForKey(ns::Cache& cache, const ns::Value& key, const rt::BlockRef& getter)
{
    ns::Value object = cache.objectForKey(key);
    // On a hit the getter never runs. With a null getter, a miss returns the absent value
    // unchanged.
    if (object.isAbsent() && getter) {
        object = rt::callBlock<ns::Value>(getter);
        // An absent getter result is not stored, so the next miss for that key calls the getter
        // again.
        if (!object.isAbsent())
            cache.setObject(object, key);
    }
    return object;
}

} // namespace blockutils

void blockutils::loadNSCache(rt::Class& cls)
{
    ns::Dictionary links;
    // Attributes: block type, copied, nonatomic, dynamic, with setter bu_setWillEvictBlock:.
    cls.addProperty("bu_willEvictBlock", "T@?,C,N,D,Sbu_setWillEvictBlock:");
    links.set("bu_willEvictBlock", "cache:willEvictObject:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    bdblockdelegate::bu_linkDelegateMethods(cls, links);
}
