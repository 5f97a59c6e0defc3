/*
 * Arms a one-shot reload timer that arms a new timer while the calendar is animating. It logs and
 * stops when the calendar has been released.
 */
#include "history/CalendarReloadTimer.h"

#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "framework/MCCalendarMonthView.h"

namespace calendarreload {

std::shared_ptr<ns::Timer> armReloadTimer(std::weak_ptr<MCCalendarMonthView> calendar,
                                          std::function<void()> reload)
{
    return ns::Timer::scheduledTimerWithTimeInterval(
        kReloadDelay, ns::Timer::Repeats::No, [calendar, reload = std::move(reload)](ns::Timer&) {
            ns::log("timer");
            auto shown = calendar.lock();
            if (!shown) {
                ns::log("null timer");
                return;
            }
            if (shown->isAnimating()) {
                // The new timer gets the same weak calendar and reload, so checks repeat every
                // kReloadDelay until the slide ends.
                armReloadTimer(calendar, reload);
                return;
            }
            if (reload)
                reload();
        });
}

} // namespace calendarreload
