#pragma once

// What the history screen sets on the intimacy calendar page that fills its first segment. The
// history screen makes the page by class name ("CalendarViewController", the way
// controllerInstance makes it) and feeds its month calendar the cycle list; the page shows the
// host's spinner and segmented control through its parent. Main thread only.

#include <memory>

class MCCalendarMonthView;
class ZolViewController;

class CalendarViewControllerInterface {
public:
    virtual ~CalendarViewControllerInterface() = default;

    /// The host screen, held weakly; a host that is a CalendarPageHost also shows and hides its
    /// segmented control for the page.
    virtual void setParent(std::weak_ptr<ZolViewController> parent) = 0;
    /// The page's month calendar, once its view has loaded; null before.
    virtual std::shared_ptr<MCCalendarMonthView> monthView() const = 0;
};
