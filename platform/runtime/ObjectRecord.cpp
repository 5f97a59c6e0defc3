#include "runtime/ObjectRecord.h"

#include <exception>

#include "foundation/Log.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "runtime/WeakReference.h"

namespace rt {

namespace {

// Runs the dealloc entries of the object's class (a replaced dealloc runs before anything of
// the object's runtime state goes), then releases that state.
void teardown(ns::Object& object, ns::RuntimeRecord* record) noexcept
{
    record->deallocating.store(true);
    if (record->isa.load()) {
        try {
            // The object's C++ parts are gone: the entries see its identity and runtime state.
            Id self(std::shared_ptr<void>(), &object);
            msgSend(self, Selector("dealloc"));
        } catch (const std::exception& error) {
            ns::log("*** dealloc of %s %p raised: %s", record->isa.load()->name(),
                    static_cast<const void*>(&object), error.what());
        } catch (...) {
            ns::log("*** dealloc of %p raised", static_cast<const void*>(&object));
        }
    }
    detail::dropObservation(*record);
    detail::zeroWeakReferences(*record);
    decltype(record->associations) associations;
    {
        std::lock_guard lock(record->mutex);
        associations.swap(record->associations);
    }
    // Released outside the lock: a value that goes may end other objects.
    associations.clear();
    delete record;
}

} // namespace

namespace detail {

ns::RuntimeRecord& recordOf(const ns::Object& object)
{
    if (ns::RuntimeRecord* record = object.runtimeRecord())
        return *record;
    static const bool kInstalled = [] {
        ns::Object::setRuntimeTeardown(&teardown);
        return true;
    }();
    (void)kInstalled;
    auto* made = new ns::RuntimeRecord;
    ns::RuntimeRecord* installed = object.installRuntimeRecord(made);
    if (installed != made)
        delete made;
    return *installed;
}

void noteOwner(const Id& object)
{
    if (!object || object.use_count() == 0)
        return;
    ns::RuntimeRecord& record = recordOf(*object);
    if (record.ownerKnown.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard lock(record.mutex);
        record.owner = object;
        record.ownerKnown.store(true, std::memory_order_release);
    }
    // An owned object is whole: note its class, which its end needs (dealloc entries).
    if (!record.isa.load())
        classOf(*object);
}

} // namespace detail

Id handleTo(ns::Object& object)
{
    ns::RuntimeRecord* record = object.runtimeRecord();
    if (record && record->ownerKnown.load(std::memory_order_acquire)) {
        std::lock_guard lock(record->mutex);
        if (auto owned = record->owner.lock())
            return owned;
    }
    return Id(std::shared_ptr<void>(), &object);
}

} // namespace rt
