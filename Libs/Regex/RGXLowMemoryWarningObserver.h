#pragma once

// Empties the regular-expression caches when the platform warns that memory is low. The class
// itself is the observer: the library's start-up step registers lowMemoryWarning() for the
// platform's memory-warning notification before main() runs.

namespace ns {
class Notification;
}

class RGXLowMemoryWarningObserver {
public:
    /// The platform's memory-warning notification, posted by the application object. The UI
    /// toolkit's headers do not exist yet, so the library names it itself.
    static constexpr const char* kMemoryWarningNotificationName =
        "UIApplicationDidReceiveMemoryWarningNotification";

    /// Flushes every cache when the cache lock is free; when it is in use, tries again 0.1 s
    /// later on this thread's run loop, so that a warning is never lost and never waits.
    static void lowMemoryWarning(const ns::Notification& notification);

    RGXLowMemoryWarningObserver() = delete;
};
