#pragma once

// Object handles of the class runtime. Receivers and object arguments are rt::Id, a shared
// handle to an ns::Object. The runtime remembers the owner of every object it is handed through
// an owning handle, so that a plain pointer (what an invocation's frame holds) can be turned back
// into an owning handle; an object nobody owns through a shared_ptr (one on the stack, or one
// still in its constructor) gets a handle that does not own it and is valid while it lives.

#include <memory>
#include <type_traits>

#include "foundation/Object.h"

namespace rt {

class Block;
class Class;
class Invocation;
class MethodSignature;
class Protocol;

using Id = std::shared_ptr<ns::Object>;
using BlockRef = std::shared_ptr<Block>;

/// A handle to `object`: owning when the runtime knows its owner, else one that does not own it.
Id handleTo(ns::Object& object);
/// The same for a pointer; null for null.
inline Id handleTo(ns::Object* object)
{
    return object ? handleTo(*object) : nullptr;
}

namespace detail {
/// Remembers the owner of `object` (nothing for a handle that does not own it).
void noteOwner(const Id& object);
} // namespace detail

/// The handle for `object` as its owner sees it: the object's own weak_from_this() when it has
/// one and is owned, else handleTo(). Use it for `self` inside a class's own members.
template <class T> Id idOf(T& object)
{
    if constexpr (requires { object.weak_from_this(); }) {
        if (auto owned = object.weak_from_this().lock()) {
            Id handle(owned, static_cast<ns::Object*>(&object));
            detail::noteOwner(handle);
            return handle;
        }
    }
    return handleTo(static_cast<ns::Object&>(object));
}

} // namespace rt
