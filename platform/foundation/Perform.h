#pragma once

// Running a closure on another thread's run loop, or on this thread's after a delay: the
// platform's perform-on-main-thread, perform-on-thread and perform-after-delay calls, with
// closures in place of target and selector.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"

namespace ns {

class Thread;
class Timer;

enum class WaitUntilDone : bool { No, Yes };

/// Runs `task` on the main thread's run loop in `modes`. With WaitUntilDone::Yes the caller
/// blocks until it has run; on the main thread itself it then runs at once, inside this call.
void performOnMainThread(std::function<void()> task, WaitUntilDone wait,
                         const RunLoop::Modes& modes = {kRunLoopCommonModes});

/// Runs `task` on `thread`'s run loop in `modes`, as performOnMainThread does. A thread that
/// has ended drops the task (and a waiting caller returns).
void performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> task,
                     WaitUntilDone wait, const RunLoop::Modes& modes = {kRunLoopCommonModes});

/// Runs `task` on the calling thread's run loop `seconds` from now (clock-service time), in
/// `modes`. Invalidating the returned timer cancels the call.
std::shared_ptr<Timer> performAfterDelay(double seconds, std::function<void()> task,
                                         const RunLoop::Modes& modes = {kDefaultRunLoopMode});

} // namespace ns
