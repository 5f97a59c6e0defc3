#pragma once

// A zeroing weak reference: it reads null once its object has gone, also for an object nobody
// owned through a shared_ptr. Safe to read and write from any thread; reading hands out a
// strong handle, so the object cannot go while the reader uses it.

#include "runtime/Id.h"

namespace rt {

namespace detail {
/// Makes every weak reference to the object of `record` read null (at the object's end).
void zeroWeakReferences(ns::RuntimeRecord& record);
} // namespace detail

class WeakReference {
public:
    WeakReference() = default;
    explicit WeakReference(const Id& object) { store(object); }
    WeakReference(const WeakReference& other);
    WeakReference& operator=(const WeakReference& other);
    ~WeakReference();

    /// Refers to `object` (null: to nothing).
    void store(const Id& object);
    /// The object, or null once it has gone.
    Id load() const;
    /// Whether the reference points at `object` (without making a handle).
    bool refersTo(const ns::Object* object) const;

private:
    friend void detail::zeroWeakReferences(ns::RuntimeRecord& record);
    void attachLocked(ns::Object* object);
    void detachLocked();

    ns::Object* m_object = nullptr;
};

} // namespace rt
