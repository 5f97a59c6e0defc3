#include "foundation/Testing.h"

#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"

namespace ns::testing {

ManualClock::ManualClock(Date start)
{
    Clock::useManualTime(start.timeIntervalSince1970());
}

ManualClock::~ManualClock()
{
    Clock::useRealTime();
}

void ManualClock::advance(double seconds)
{
    Clock::advance(seconds);
}

void ManualClock::set(Date date)
{
    Clock::setManualTime(date.timeIntervalSince1970());
}

Date ManualClock::now() const
{
    return Date::now();
}

bool pumpMainLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    assertMainThread();
    // The condition may turn true on another thread without anything reaching the main loop;
    // waiting in short slices notices that promptly without spinning.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    auto loop = RunLoop::main();
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        loop->runOnce(std::min<std::chrono::nanoseconds>(deadline - now, kSlice));
    }
    return true;
}

int drainMainLoop()
{
    assertMainThread();
    auto loop = RunLoop::main();
    // Bounded, so that a task that keeps posting itself cannot hang the test.
    constexpr int kMaxPasses = 100000;
    int passes = 0;
    while (passes < kMaxPasses && loop->runOnce(std::chrono::nanoseconds(0)))
        ++passes;
    return passes;
}

} // namespace ns::testing
