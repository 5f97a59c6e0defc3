/*
 * Stores per-object values through the runtime's associated objects. Each strong form passes the
 * value straight through with one of four retain or copy policies. The weak form keeps a strongly
 * held holder object under the key and sets the weak target inside it. The reader unwraps such a
 * holder, so callers see the target and never the holder.
 */
#include "BlockUtils/Core/NSObject+BUAssociatedObjects.h"

#include <memory>

#include "BlockUtils/Core/_BUWeakAssociatedObject.h"
#include "runtime/Associations.h"

namespace buassociatedobjects {

void bu_associateValue(const ns::Object& object, const ns::Value& value, const void* withKey)
{
    rt::setAssociatedObject(object, withKey, value, rt::AssociationPolicy::RetainNonatomic);
}

void bu_atomicallyAssociateValue(const ns::Object& object, const ns::Value& value,
                                 const void* withKey)
{
    rt::setAssociatedObject(object, withKey, value, rt::AssociationPolicy::Retain);
}

void bu_associateCopyOfValue(const ns::Object& object, const ns::Value& value, const void* withKey)
{
    rt::setAssociatedObject(object, withKey, value, rt::AssociationPolicy::CopyNonatomic);
}

void bu_atomicallyAssociateCopyOfValue(const ns::Object& object, const ns::Value& value,
                                       const void* withKey)
{
    rt::setAssociatedObject(object, withKey, value, rt::AssociationPolicy::Copy);
}

void bu_weaklyAssociateValue(const ns::Object& object, const rt::Id& value, const void* withKey)
{
    auto holder = rt::getAssociatedObject(object, withKey).asObjectOf<_BUWeakAssociatedObject>();
    // No holder yet, or a strong value that a weak association now takes over.
    if (!holder) {
        holder = std::make_shared<_BUWeakAssociatedObject>();
        // The holder itself is retained strongly under the key and replaces whatever was there;
        // only the value inside it is weak.
        bu_associateValue(object, ns::Value(holder), withKey);
    }
    // A later weak association under the same key finds this holder and just retargets it.
    holder->setValue(value);
}

ns::Value bu_associatedValueForKey(const ns::Object& object, const void* key)
{
    ns::Value value = rt::getAssociatedObject(object, key);
    // Any other stored value, absent included, is answered unchanged.
    if (auto holder = value.asObjectOf<_BUWeakAssociatedObject>())
        return ns::Value(holder->value());
    return value;
}

void bu_removeAllAssociatedObjects(const ns::Object& object)
{
    rt::removeAssociatedObjects(object);
}

} // namespace buassociatedobjects
