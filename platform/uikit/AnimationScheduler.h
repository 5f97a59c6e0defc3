#pragma once

// The clock side of every animation in the toolkit: since animations set their final values at
// once, what remains is to run their completions when their time has passed on the clock
// service. Completions are ns::Timers on the main run loop (common modes), so a test with a
// manual clock sees them in the order of their end times (ties in scheduling order). Main
// thread only.

#include <cstddef>
#include <functional>

namespace ui {

class AnimationScheduler {
public:
    AnimationScheduler() = delete;

    /// Runs `completion` on the main run loop `seconds` from now (clock-service time); 0 runs it
    /// on the loop's next pass, never inside this call.
    static void schedule(double seconds, std::function<void()> completion);
    /// How many scheduled completions have not run yet; the automation layer waits for 0.
    static size_t pendingCount();

    /// With instant animations every completion (view animations, transitions of controllers,
    /// the keyboard's slide, layer animations) is scheduled for the loop's next pass, whatever
    /// its duration. Tests switch it on; it is off in a fresh process and after each test.
    static void setInstant(bool instant);
    static bool isInstant();
};

} // namespace ui
