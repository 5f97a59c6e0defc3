/*
 * Stores per-object associations in the object's runtime record as a list of (key, (value,
 * policy)) pairs guarded by the record's mutex. Setting checks the policy and copies the value for
 * copy policies before taking the lock, then replaces, adds or erases the entry. Reading scans the
 * same list under the lock. Removal swaps the whole list out.
 */
#include "runtime/Associations.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "runtime/BoxedValue.h"
#include "runtime/Messaging.h"
#include "runtime/ObjectRecord.h"

namespace rt {

namespace {

bool isCopyPolicy(AssociationPolicy policy)
{
    return policy == AssociationPolicy::CopyNonatomic || policy == AssociationPolicy::Copy;
}

ns::Value copyOf(const ns::Value& value)
{
    // An object is copied by sending it "copy" and unboxing the answer, so a boxed array comes
    // back as a plain array Value.
    if (value.isObject())
        return BoxedValue::unbox(msgSend<Id>(value.asObject(), Selector("copy")));
    if (value.isArray())
        return value.asArray().copy();
    if (value.isDictionary())
        return value.asDictionary().copy();
    return value;
}

} // namespace

void setAssociatedObject(const ns::Object& object, const void* key, const ns::Value& value,
                         AssociationPolicy policy)
{
    switch (policy) {
    case AssociationPolicy::RetainNonatomic:
    case AssociationPolicy::CopyNonatomic:
    case AssociationPolicy::Retain:
    case AssociationPolicy::Copy: break;
    default:
        throw ns::Exception("NSInvalidArgumentException",
                            "objc_setAssociatedObject: unsupported association policy " +
                                std::to_string(static_cast<uintptr_t>(policy)));
    }
    // An absent value is never copied, so setting absent with a copy policy still reaches the
    // removal path below.
    ns::Value stored = isCopyPolicy(policy) && !value.isAbsent() ? copyOf(value) : value;
    if (stored.isObject())
        detail::noteOwner(stored.asObject());
    // Setting goes through recordOf, whereas reading and removal use runtimeRecord() and stop when
    // it is null.
    ns::RuntimeRecord& record = detail::recordOf(object);
    ns::Value released;
    {
        std::lock_guard lock(record.mutex);
        auto& entries = record.associations;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [key](const auto& entry) { return entry.first == key; });
        if (found != entries.end()) {
            // The old value is moved out so that it is destroyed at function end, once the lock is
            // gone; whatever its release runs then finds the record's mutex free.
            released = std::move(found->second.first);
            // Setting absent for a key that has no entry changes nothing; no empty entry is ever
            // stored.
            if (stored.isAbsent())
                entries.erase(found);
            else
                found->second = {std::move(stored), policy};
        } else if (!stored.isAbsent()) {
            entries.emplace_back(key, std::make_pair(std::move(stored), policy));
        }
    }
    // `released` goes here, outside the lock.
}

ns::Value getAssociatedObject(const ns::Object& object, const void* key)
{
    ns::RuntimeRecord* record = object.runtimeRecord();
    // An object without a runtime record answers absent, and no record is created for it.
    if (!record)
        return ns::Value();
    std::lock_guard lock(record->mutex);
    for (const auto& [entryKey, entry] : record->associations) {
        // Keys compare by address only; set keeps each key at most once, so the first match is the
        // only one.
        if (entryKey == key)
            return entry.first;
    }
    return ns::Value();
}

void removeAssociatedObjects(const ns::Object& object)
{
    ns::RuntimeRecord* record = object.runtimeRecord();
    if (!record)
        return;
    // The list is swapped out under the lock and destroyed at function end, so the values are
    // released with the mutex free.
    decltype(record->associations) removed;
    {
        std::lock_guard lock(record->mutex);
        removed.swap(record->associations);
    }
}

} // namespace rt
