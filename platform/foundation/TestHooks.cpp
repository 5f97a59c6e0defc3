/*
 * Keeps reset callbacks in one mutex-guarded static list. runPerTestResets copies the list under
 * the lock, then calls each copy with the lock released.
 */
#include "foundation/TestHooks.h"

#include <mutex>
#include <vector>

#include "foundation/NoDestructor.h"

namespace ns::testing {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> resets;
};

Registry& registry()
{
    static NoDestructor<Registry> instance;
    return *instance;
}

} // namespace

void registerPerTestReset(std::function<void()> reset)
{
    std::lock_guard lock(registry().mutex);
    registry().resets.push_back(std::move(reset));
}

void runPerTestResets()
{
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(registry().mutex);
        // Running unlocked lets a reset register another without deadlock; that new reset first
        // runs on the next call.
        resets = registry().resets;
    }
    for (auto& reset : resets)
        reset();
}

} // namespace ns::testing
