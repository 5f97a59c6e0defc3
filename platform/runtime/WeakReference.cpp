/*
 * Registers each WeakReference in the runtime record of the object it points at, so that
 * zeroWeakReferences() can null all of them when the object ends. Attaching, detaching, reading
 * and zeroing all run under one process-wide mutex, and attachLocked and detachLocked expect the
 * caller to hold it. load() returns the owner's shared handle when the record knows its owner;
 * otherwise it returns a handle that shares no ownership.
 */
#include "runtime/WeakReference.h"

#include <algorithm>
#include <mutex>

#include "foundation/NoDestructor.h"
#include "runtime/ObjectRecord.h"

namespace rt {

namespace {

// One lock for every weak reference: storing, reading and zeroing never overlap.
std::mutex& weakLock()
{
    static ns::NoDestructor<std::mutex> lock;
    return *lock;
}

} // namespace

namespace detail {

void zeroWeakReferences(ns::RuntimeRecord& record)
{
    std::lock_guard lock(weakLock());
    for (WeakReference* reference : record.weakReferences)
        reference->m_object = nullptr;
    // Once the list is cleared, later destructors of these references find m_object null and leave
    // the record alone.
    record.weakReferences.clear();
}

} // namespace detail

void WeakReference::attachLocked(ns::Object* object)
{
    m_object = nullptr;
    if (!object)
        return;
    ns::RuntimeRecord& record = detail::recordOf(*object);
    // An object that is going can no longer be referred to.
    if (record.deallocating.load())
        return;
    m_object = object;
    record.weakReferences.push_back(this);
}

void WeakReference::detachLocked()
{
    if (!m_object)
        return;
    // There is a list to leave only when the object has a record; every entry for this reference
    // is removed.
    if (ns::RuntimeRecord* record = m_object->runtimeRecord()) {
        auto& list = record->weakReferences;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_object = nullptr;
}

WeakReference::WeakReference(const WeakReference& other)
{
    std::lock_guard lock(weakLock());
    attachLocked(other.m_object);
}

WeakReference& WeakReference::operator=(const WeakReference& other)
{
    // Self-assignment is skipped, because detaching first would lose the object.
    if (this != &other) {
        std::lock_guard lock(weakLock());
        ns::Object* object = other.m_object;
        detachLocked();
        attachLocked(object);
    }
    return *this;
}

WeakReference::~WeakReference()
{
    std::lock_guard lock(weakLock());
    detachLocked();
}

void WeakReference::store(const Id& object)
{
    detail::noteOwner(object);
    std::lock_guard lock(weakLock());
    detachLocked();
    attachLocked(object.get());
}

Id WeakReference::load() const
{
    std::lock_guard lock(weakLock());
    if (!m_object)
        return nullptr;
    ns::RuntimeRecord* record = m_object->runtimeRecord();
    if (record && record->ownerKnown.load(std::memory_order_acquire)) {
        std::lock_guard recordLock(record->mutex);
        // An owned object whose owner has let go is going: it reads null already.
        return record->owner.lock();
    }
    // With no known owner, the aliasing constructor over an empty shared_ptr gives a handle that
    // points at m_object but owns nothing.
    return Id(std::shared_ptr<void>(), m_object);
}

bool WeakReference::refersTo(const ns::Object* object) const
{
    std::lock_guard lock(weakLock());
    // A null object never counts as referred to, even when this reference is itself null.
    return m_object == object && object;
}

} // namespace rt
