/*
 * Registers BDDynamicNSCacheDelegate with its one eviction callback and conformance to
 * NSCacheDelegate. The callback hands the cache and the object about to be evicted to the shared
 * forwarding helper, under the same selector.
 */
#include "BlockUtils/UIKit/BDDynamicNSCacheDelegate.h"

#include "BlockUtils/UIKit/DelegateForwarding.h"
#include "runtime/ClassDefinition.h"

namespace {

const rt::Selector kWillEvictObject("cache:willEvictObject:");

const bool kDescribed = rt::describe<BDDynamicNSCacheDelegate>(
    "BDDynamicNSCacheDelegate", [](rt::ClassBuilder<BDDynamicNSCacheDelegate>& cls) {
        cls.method<&BDDynamicNSCacheDelegate::willEvictObject>(kWillEvictObject.name());
        cls.conformsTo("NSCacheDelegate");
    });

} // namespace

void BDDynamicNSCacheDelegate::willEvictObject(const rt::Id& cache, const ns::Value& object)
{
    blockutils::forwardNotification(*this, kWillEvictObject, cache, object);
}
