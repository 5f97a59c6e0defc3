#pragma once

// What the intimacy calendar page asks of the screen hosting it beyond the screen base's spinner:
// to show its segmented control when the page comes on screen. Main thread only.

class CalendarPageHost {
public:
    virtual ~CalendarPageHost() = default;

    /// toggleSegment:: hides (true) or shows (false) the host's segmented control.
    virtual void toggleSegment(bool hidden) = 0;
};
