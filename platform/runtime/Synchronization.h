#pragma once

// The lock of an object (the platform's @synchronized): one recursive lock per object, and per
// class object, made on first use and kept for the object's life. Code that serialises its work
// on an object it does not own (a category's state kept in an association) takes it; the same
// thread may take it again.

#include <mutex>

#include "foundation/Object.h"

namespace rt {

/// The synchronisation lock of `object`.
std::recursive_mutex& synchronizationLock(const ns::Object& object);

} // namespace rt
