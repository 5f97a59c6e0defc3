/*
 * Registers the weak holder's value property with the runtime at static initialization, using its
 * getter and setter and the attribute string shown.
 */
#include "BlockUtils/Core/_BUWeakAssociatedObject.h"

#include "runtime/ClassDefinition.h"

namespace {

const bool kDescribed = rt::describe<_BUWeakAssociatedObject>(
    "_BUWeakAssociatedObject", [](rt::ClassBuilder<_BUWeakAssociatedObject>& holder) {
        holder.property<&_BUWeakAssociatedObject::value, &_BUWeakAssociatedObject::setValue>(
            "value", "T@,W,N,V_value");
    });

} // namespace
