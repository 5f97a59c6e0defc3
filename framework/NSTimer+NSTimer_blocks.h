#pragma once

// Timers that call a block: the block is copied into the timer and called with it at each
// firing, for as long as the timer is valid.

#include <functional>
#include <memory>

#include "foundation/Timer.h"

namespace nstimer_blocks {

using TimerBlock = std::function<void(ns::Timer& timer)>;

/// A timer scheduled on the current thread's run loop in the default mode.
std::shared_ptr<ns::Timer>
scheduledTimerWithTimeInterval(double seconds, ns::Timer::Repeats repeats, TimerBlock block);
/// The same timer, not scheduled.
std::shared_ptr<ns::Timer> timerWithTimeInterval(double seconds, ns::Timer::Repeats repeats,
                                                 TimerBlock block);

} // namespace nstimer_blocks
