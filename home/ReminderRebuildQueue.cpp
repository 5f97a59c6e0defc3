/*
 * Merges rebuild requests into runs on one serial queue. requestRebuild turns a shared waiting
 * flag on and queues runRebuild only if the flag was off. runRebuild clears the flag, then runs a
 * copy of the test work or the real notification setup.
 */
#include "home/ReminderRebuildQueue.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/CycleNotification.h"
#include "dispatch/Queue.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

struct RebuildQueueState {
    dispatch::QueuePtr queue = dispatch::makeSerialQueue("HomeReminderRebuilds");
    // A rebuild is queued and has not started yet.
    std::atomic<bool> waiting{false};
    std::mutex workMutex;
    std::function<void()> work;
};

RebuildQueueState& state()
{
    static ns::NoDestructor<RebuildQueueState> shared;
    return *shared;
}

// Registers a per-test reset that empties the test work, so each test starts with the real
// rebuild.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { ReminderRebuildQueue::setWorkForTesting(nullptr); }),
     true);

void runRebuild()
{
    RebuildQueueState& shared = state();
    // Cleared before the work reads anything: a request from now on may need a newer record.
    shared.waiting = false;
    std::function<void()> work;
    {
        std::lock_guard lock(shared.workMutex);
        // Copied under the lock and run outside it, so setWorkForTesting can replace the work
        // while a rebuild is running.
        work = shared.work;
    }
    if (work)
        work();
    else
        CycleNotification::setupNotifications();
}

} // namespace

void ReminderRebuildQueue::requestRebuild()
{
    RebuildQueueState& shared = state();
    if (shared.waiting.exchange(true))
        return;
    shared.queue->async(runRebuild);
}

void ReminderRebuildQueue::setWorkForTesting(std::function<void()> work)
{
    RebuildQueueState& shared = state();
    std::lock_guard lock(shared.workMutex);
    shared.work = std::move(work);
}
