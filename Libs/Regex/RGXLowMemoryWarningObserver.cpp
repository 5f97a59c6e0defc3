#include "Libs/Regex/RGXLowMemoryWarningObserver.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Libs/Regex/RegexCache.h"
#include "foundation/NoDestructor.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"

namespace {

constexpr double kRetryDelaySeconds = 0.1;

} // namespace

void RGXLowMemoryWarningObserver::lowMemoryWarning(const ns::Notification& notification)
{
    if (!rgx_cacheSpinLock.tryLock()) {
        ns::performAfterDelay(kRetryDelaySeconds,
                              [notification] { lowMemoryWarning(notification); });
        return;
    }
    RGXCacheLockScope lock(std::adopt_lock);
    rgx_flushAllCaches();
    lock.unlock();
}

void rgx_libraryStartUp()
{
    if (rgx_startUpDone.load() != 0)
        return;
    uint32_t expected = 0;
    while (!rgx_startUpDone.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
        if (expected != 0)
            return; // another thread registered the observer
    }
    // The registration lasts as long as the process: the class is the observer and never leaves.
    static ns::NoDestructor<ns::NotificationCenter::ObserverToken> registration(
        ns::NotificationCenter::defaultCenter().addObserver(
            RGXLowMemoryWarningObserver::kMemoryWarningNotificationName, nullptr,
            [](const ns::Notification& notification) {
                RGXLowMemoryWarningObserver::lowMemoryWarning(notification);
            }));
}

namespace {

// The start-up step runs when the program is loaded, before main(). Every program that links the
// library keeps this object (the build asks the linker for rgx_libraryStartUpAnchor).
const bool g_startedUp = (rgx_libraryStartUp(), true);

} // namespace

extern "C" const bool* const rgx_libraryStartUpAnchor = &g_startedUp;
