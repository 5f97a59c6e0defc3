/*
 * Makes an object's recursive lock lazily in its runtime record, under the record's mutex, so
 * racing threads get the same lock.
 */
#include "runtime/Synchronization.h"

#include <memory>

#include "runtime/ObjectRecord.h"

namespace rt {

std::recursive_mutex& synchronizationLock(const ns::Object& object)
{
    ns::RuntimeRecord& record = detail::recordOf(object);
    std::lock_guard lock(record.mutex);
    if (!record.synchronization)
        record.synchronization = std::make_unique<std::recursive_mutex>();
    return *record.synchronization;
}

} // namespace rt
