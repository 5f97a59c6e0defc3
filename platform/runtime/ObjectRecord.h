#pragma once

// The runtime's state of one object (internal to the runtime): the owner it was last handed
// through, the class it was last seen as, its associations, observers, weak references and
// synchronisation lock.
// Made on first use and given back, after the per-class dealloc entries have run, by ~Object.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "runtime/Associations.h"
#include "runtime/Id.h"

namespace rt {
class Class;
class WeakReference;
namespace detail {
struct Observation;
} // namespace detail
} // namespace rt

struct ns::RuntimeRecord {
    std::mutex mutex;
    // Guarded by mutex.
    std::weak_ptr<ns::Object> owner;
    std::vector<std::pair<const void*, std::pair<ns::Value, rt::AssociationPolicy>>> associations;
    std::shared_ptr<rt::detail::Observation> observation;
    /// The object's synchronisation lock (Synchronization.h), made on first use.
    std::unique_ptr<std::recursive_mutex> synchronization;

    /// Set once an owning handle was seen (owner then stays valid for the object's life).
    std::atomic<bool> ownerKnown{false};

    std::atomic<rt::Class*> isa{nullptr};
    /// The isa never changes (class objects); set before the record is published.
    bool fixedIsa = false;
    std::atomic<bool> deallocating{false};
    /// Set once an observation was registered: setters sent to the object check for notices.
    std::atomic<bool> observed{false};

    // Guarded by the weak-reference table's lock.
    std::vector<rt::WeakReference*> weakReferences;
};

namespace rt::detail {

/// The record of `object`, made when it has none.
ns::RuntimeRecord& recordOf(const ns::Object& object);
/// Drops the observation state of an object that is going (KeyValueObserving.cpp).
void dropObservation(ns::RuntimeRecord& record);

} // namespace rt::detail
