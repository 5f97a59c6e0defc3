/*
 * Turns each completion into a one-shot ns::Timer on the main run loop and keeps weak references
 * to those timers, so pendingCount() can say how many have not run. The instant flag forces every
 * delay to zero.
 */
#include "uikit/AnimationScheduler.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"

namespace ui {

namespace {

// The timers not yet fired; a timer dropped by a run-loop reset is invalid and no longer
// counts.
std::vector<std::weak_ptr<ns::Timer>>& pendingTimers()
{
    static std::vector<std::weak_ptr<ns::Timer>> timers;
    return timers;
}

bool g_instant = false;

void prune()
{
    auto& timers = pendingTimers();
    std::erase_if(timers, [](const std::weak_ptr<ns::Timer>& weak) {
        auto timer = weak.lock();
        // A timer that no longer exists or is no longer valid drops out of the count.
        return !timer || !timer->isValid();
    });
}

} // namespace

void AnimationScheduler::schedule(double seconds, std::function<void()> completion)
{
    ns::assertMainThread();
    if (g_instant)
        seconds = 0;
    // Negative delays are clamped to 0, which runs on the loop's next pass.
    auto timer = ns::Timer::timerWithTimeInterval(std::max(0.0, seconds), ns::Timer::Repeats::No,
                                                  [completion = std::move(completion)](ns::Timer&) {
                                                      if (completion)
                                                          completion();
                                                  });
    // Pruning on every schedule keeps the list from growing with spent timers between
    // pendingCount() calls.
    prune();
    pendingTimers().push_back(timer);
    ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
}

size_t AnimationScheduler::pendingCount()
{
    ns::assertMainThread();
    prune();
    return pendingTimers().size();
}

void AnimationScheduler::setInstant(bool instant)
{
    ns::assertMainThread();
    g_instant = instant;
}

bool AnimationScheduler::isInstant()
{
    return g_instant;
}

} // namespace ui
