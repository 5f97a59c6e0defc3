#pragma once

// Test helpers that report through GoogleTest: pumping the main run loop until a condition
// holds, failing the test (not crashing it) at the time-out. Includes the framework-free helpers
// (ns::testing::ManualClock, drainMainLoop).

#include <chrono>
#include <functional>
#include <source_location>

#include "foundation/Testing.h"

namespace ns::testing {

/// Pumps the main run loop until `predicate` holds; at the time-out (real time, whatever the
/// clock service says) adds a GoogleTest failure at the caller's line and answers false.
bool runMainLoopUntil(const std::function<bool()>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::source_location& where = std::source_location::current());

} // namespace ns::testing
