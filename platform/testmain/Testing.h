#pragma once

// Test helpers that report through GoogleTest: pumping the main run loop until a condition
// holds, failing the test (not crashing it) at the time-out; dates from wall-clock fields. Includes
// the framework-free helpers (ns::testing::ManualClock, drainMainLoop).

#include <chrono>
#include <functional>
#include <source_location>

#include "foundation/Date.h"
#include "foundation/Testing.h"
#include "foundation/TimeZone.h"

namespace ns::testing {

/// Pumps the main run loop until `predicate` holds; at the time-out (real time, whatever the
/// clock service says) adds a GoogleTest failure at the caller's line and answers false.
bool runMainLoopUntil(const std::function<bool()>& predicate,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      const std::source_location& where = std::source_location::current());

/// The instant a wall clock in `zone` shows at that date and time (fields out of range carry
/// as the calendar carries them).
Date localDate(const TimeZone& zone, int year, int month, int day, int hour = 0, int minute = 0,
               int second = 0);
/// The same in the default time zone.
Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace ns::testing
