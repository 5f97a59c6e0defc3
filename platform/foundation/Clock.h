#pragma once

// The process's one clock service: every reading of the present moment (ns::Date::now(), timers,
// dispatch times, animations) goes through it. It follows the system's real time by default; a
// test switches it to manual time and moves it on, and every run loop then re-examines its timers.

namespace ns {

class Clock {
public:
    /// Seconds since 1970-01-01 00:00:00 UTC: real time, or the manual time when one is set.
    static double now();

    /// Whether the clock is in manual mode.
    static bool isManual();
    /// Switches to manual time, starting at `secondsSince1970`; the clock then moves only when
    /// told.
    static void useManualTime(double secondsSince1970);
    /// Switches back to real time.
    static void useRealTime();
    /// Moves manual time on by `seconds` (not backwards), counted in whole nanoseconds from the
    /// moment last set, so that steps add up exactly (ten of 0.1 s are 1 s); does nothing in
    /// real mode.
    static void advance(double seconds);
    /// Sets manual time to `secondsSince1970` (it may go backwards); does nothing in real mode.
    static void setManualTime(double secondsSince1970);
};

} // namespace ns
