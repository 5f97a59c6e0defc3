#pragma once

// Hooks for the fatal signals, for a crash reporter. The handler of a hooked signal runs on an
// alternate stack (so that a stack overflow is handled too) and does only what is safe inside a
// signal handler: it hands the signal number to the crash thread through a pipe and waits. The
// crash thread runs the installed hook in an ordinary context (it may allocate, post to the main
// thread and wait for it), then restores the default action of the crash signals and SIGPIPE
// and raises the signal again, so that the process ends as the signal would have ended it. A
// second fatal signal while a crash is handled, or one in the crash thread itself, ends the
// process at once; a hook that has not ended after kCrashHookTimeoutSeconds is given up.
//
// The handler also notes, for the hook, whether the signal hit the main thread (which then stays
// held in its handler: a hook must not wait for it) and the return addresses of the stack it
// interrupted.

#include <csignal>
#include <cstdint>
#include <vector>

namespace ns {

using SignalHook = void (*)(int signalNumber);

/// SIGABRT, SIGILL, SIGSEGV, SIGFPE and SIGBUS, in the order a crash reporter hooks them.
inline constexpr int kCrashSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};

/// How long a crashing thread waits for the hook before it ends the process itself.
inline constexpr int kCrashHookTimeoutSeconds = 10;

/// What the crash thread knows of the signal it is handling.
struct CrashSignal {
    int signalNumber = 0;
    /// The signal hit the main thread, which is held in its handler until the process ends.
    bool onMainThread = false;
    /// The interrupted thread's return addresses, innermost first (the faulting frame first when
    /// it could be found; at most 128).
    std::vector<uintptr_t> returnAddresses;
};

/// Inside a hook: the signal being handled (an empty one elsewhere).
CrashSignal currentCrashSignal();

/// Runs `hook` on the crash thread when `signalNumber` arrives, replacing any handler the
/// process had for it; nullptr restores the default action.
void setSignalHook(int signalNumber, SignalHook hook);
/// Puts back the default action of `signalNumber` (safe inside a signal handler).
void restoreDefaultSignalAction(int signalNumber);
/// Puts back the default action of every crash signal and of SIGPIPE.
void restoreDefaultCrashSignalActions();

namespace detail {
/// Gives the calling thread an alternate signal stack unless it has one; every platform thread
/// calls it when it starts.
void ensureAlternateSignalStack();
} // namespace detail

} // namespace ns
