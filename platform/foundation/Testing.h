#pragma once

// Test helpers of the platform that need no test framework: a manual clock for the length of a
// scope, and pumping the main run loop until a condition holds. The GoogleTest-facing helpers
// (runMainLoopUntil, which fails the test at its time-out) live in testmain/Testing.h.

#include <chrono>
#include <functional>

#include "foundation/Date.h"

namespace ns::testing {

/// Puts the clock service in manual mode for its lifetime; the destructor goes back to real time.
class ManualClock {
public:
    /// 2015-06-01 00:00:00 UTC: a fixed, ordinary moment for tests that need one.
    static constexpr Date kDefaultStart = Date::fromTimeIntervalSince1970(1433116800.0);

    explicit ManualClock(Date start = kDefaultStart);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    /// Moves time on; due timers fire when their loops next run.
    void advance(double seconds);
    /// Sets the time (it may go backwards).
    void set(Date date);
    Date now() const;
};

/// Pumps the main run loop (on the main thread) until `predicate` holds, waiting at most
/// `timeout` of real time; answers whether it held.
bool pumpMainLoopUntil(const std::function<bool()>& predicate,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Runs everything the main loop has due now (timers, tasks, sources) without waiting; answers
/// how many passes handled something.
int drainMainLoop();

} // namespace ns::testing
