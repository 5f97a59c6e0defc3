#pragma once

// Where the home screen's reminder rebuilds run: one serial queue off the main thread, so a
// rebuild (cancel every local notification, schedule the whole set again) never runs beside
// another and never holds up the screen. A request made while a rebuild is still waiting to start
// adds none: that one reads the stored record when it starts, so it covers the later request
// too. A request made while a rebuild is running queues one more, which reads the newer record.

#include <functional>

class ReminderRebuildQueue {
public:
    ReminderRebuildQueue() = delete;

    /// Queues a rebuild unless one is waiting to start. Any thread.
    static void requestRebuild();

    /// Test seam: what a rebuild runs instead of CycleNotification::setupNotifications (an
    /// empty function: the real rebuild again). Put back before each test.
    static void setWorkForTesting(std::function<void()> work);
};
