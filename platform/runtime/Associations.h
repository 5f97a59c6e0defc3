#pragma once

// Associated objects: values an object (or a class object) carries under keys chosen by the
// caller, without a subclass. A key is an address compared by identity (the address of a
// private static variable, one per kind of value); keys are per object. The value is kept as
// the policy says (retained, or a copy: an object is sent "copy", an array or dictionary is
// copied) and released when it is replaced, removed, or when its object goes.

#include <cstdint>

#include "foundation/Value.h"

namespace rt {

/// The platform's association policies (retain and copy, nonatomic and atomic). Every access
/// is locked, so the atomic forms hand out a value that no other thread can release under the
/// reader.
enum class AssociationPolicy : uintptr_t {
    RetainNonatomic = 1,
    CopyNonatomic = 3,
    Retain = 0x301,
    Copy = 0x303,
};

/// Associates `value` with `object` under `key`; an absent value removes the association.
/// Raises NSInvalidArgumentException for another policy value.
void setAssociatedObject(const ns::Object& object, const void* key, const ns::Value& value,
                         AssociationPolicy policy);
/// The value associated under `key`; absent when none.
ns::Value getAssociatedObject(const ns::Object& object, const void* key);
/// Removes every association of `object`.
void removeAssociatedObjects(const ns::Object& object);

} // namespace rt
