#pragma once

// Values any object, or any class object, carries under keys chosen by the caller, without a
// subclass: four strong forms (retained or copied, nonatomic or atomic), a weak form, a reader
// and a remover. A key is an address compared by identity (that of a private static variable,
// one per kind of value); keys are per object, and a class object's slots are its own, apart
// from its instances'. The key-value observation category keeps its observer tables here.
//
// A key is used either weakly or strongly on one object: weakly associating over a strong value
// replaces it with a weak holder, and a strong form over a weak one replaces the holder.
// Weak associations under one key of one object are made from one thread at a time.

#include "foundation/Value.h"
#include "runtime/Id.h"

namespace buassociatedobjects {

/// Keeps `value` (absent: clears the slot), retained, nonatomic.
void bu_associateValue(const ns::Object& object, const ns::Value& value, const void* withKey);
/// Keeps `value`, retained, atomic.
void bu_atomicallyAssociateValue(const ns::Object& object, const ns::Value& value,
                                 const void* withKey);
/// Keeps a copy of `value` (an object is sent "copy"), nonatomic.
void bu_associateCopyOfValue(const ns::Object& object, const ns::Value& value, const void* withKey);
/// Keeps a copy of `value`, atomic.
void bu_atomicallyAssociateCopyOfValue(const ns::Object& object, const ns::Value& value,
                                       const void* withKey);
/// Keeps a weak reference to `value`: the key reads absent once the value has gone. The key's
/// holder is made on first use and reused after.
void bu_weaklyAssociateValue(const ns::Object& object, const rt::Id& value, const void* withKey);
/// The value under the key: a weakly associated value while it lives; absent when none.
ns::Value bu_associatedValueForKey(const ns::Object& object, const void* key);
/// Removes every association of the object, also those other code made under its own keys.
void bu_removeAllAssociatedObjects(const ns::Object& object);

} // namespace buassociatedobjects
