#pragma once

// Points in time for the dispatch library: nanoseconds since 1970 on the clock service (so a
// manual test clock moves them too), with "now" and "forever" as special values.

#include <cstdint>

namespace dispatch {

using Time = uint64_t;

/// The moment of the call.
inline constexpr Time kTimeNow = 0;
/// Never.
inline constexpr Time kTimeForever = ~uint64_t(0);
inline constexpr int64_t kNanosecondsPerSecond = 1000000000;

/// `when` (kTimeNow: the present moment) moved by `deltaNanoseconds`; a negative delta gives
/// a time in the past, which is due at once. Forever stays forever.
Time time(Time when, int64_t deltaNanoseconds);

/// Seconds since 1970 of a time that is neither kTimeNow nor kTimeForever.
double secondsSince1970(Time when);

} // namespace dispatch
