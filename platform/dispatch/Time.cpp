/*
 * Shifts dispatch times by a signed nanosecond delta. It reads kTimeNow from the clock service and
 * saturates at kTimeForever - 1 going forward and at 1 going back; forever stays forever.
 */
#include "dispatch/Time.h"

#include <cmath>

#include "foundation/Clock.h"

namespace dispatch {

Time time(Time when, int64_t deltaNanoseconds)
{
    if (when == kTimeForever)
        return kTimeForever;
    Time base = when;
    if (base == kTimeNow)
        base = static_cast<Time>(std::llround(ns::Clock::now() * double(kNanosecondsPerSecond)));
    if (deltaNanoseconds >= 0) {
        Time delta = static_cast<Time>(deltaNanoseconds);
        if (base >= kTimeForever - delta)
            return kTimeForever - 1;
        return base + delta;
    }
    // Negating delta + 1 before adding 1 keeps INT64_MIN from overflowing: -(INT64_MIN + 1) + 1
    // gives 2^63 as an unsigned value.
    Time back = static_cast<Time>(-(deltaNanoseconds + 1)) + 1;
    // Never 0, which means "now": a time before 1970 is simply long past.
    return base > back ? base - back : 1;
}

double secondsSince1970(Time when)
{
    return static_cast<double>(when) / double(kNanosecondsPerSecond);
}

} // namespace dispatch
