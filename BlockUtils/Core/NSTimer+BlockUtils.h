#pragma once

// Timers that call a block in place of a target and an action. The timer carries the block as
// its user info and fires into bu_executeBlockFromTimer (the class method
// "bu_executeBlockFromTimer:" of NSTimer), which calls it with the timer; invalidating or
// releasing the timer releases the block.

#include <functional>
#include <memory>

#include "foundation/Timer.h"

namespace blockutils {

using TimerBlock = std::function<void(const std::shared_ptr<ns::Timer>& timer)>;

/// A timer scheduled on the current thread's run loop, calling `block` every `seconds` (once
/// when it does not repeat).
std::shared_ptr<ns::Timer> bu_scheduledTimerWithTimeInterval(double seconds, TimerBlock block,
                                                             ns::Timer::Repeats repeats);
/// The same timer, not scheduled: the caller adds it to a run loop.
std::shared_ptr<ns::Timer> bu_timerWithTimeInterval(double seconds, TimerBlock block,
                                                    ns::Timer::Repeats repeats);
/// The timers' action: calls the block the timer carries as its user info, if any.
void bu_executeBlockFromTimer(ns::Timer& timer);

} // namespace blockutils
