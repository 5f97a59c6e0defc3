#pragma once

// The record calendars reload their month calendar a moment after a month's marks arrived, and
// never while it slides to another month: the timer checks, and waits another moment while the
// slide runs. Main thread only.

#include <functional>
#include <memory>

namespace ns {
class Timer;
} // namespace ns

class MCCalendarMonthView;

namespace calendarreload {

/// The moment between a reply and the reload, and between two checks during a slide.
inline constexpr double kReloadDelay = 0.5;

/// Arms a one-shot timer of kReloadDelay on the main run loop. When it fires (log "timer"): with
/// the calendar gone, logs "null timer" and stops; while it slides, arms itself again; else runs
/// `reload`.
std::shared_ptr<ns::Timer> armReloadTimer(std::weak_ptr<MCCalendarMonthView> calendar,
                                          std::function<void()> reload);

} // namespace calendarreload
