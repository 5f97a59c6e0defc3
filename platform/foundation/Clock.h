#pragma once

// The process's one clock service: every reading of the present moment goes through it.

namespace ns {

class Clock {
public:
    /// Seconds since 1970-01-01 00:00:00 UTC.
    static double now();
};

} // namespace ns
