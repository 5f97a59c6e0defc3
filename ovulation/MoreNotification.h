#pragma once

// A single measuring reminder, scheduled by itself: a local notification at a time of day,
// today when that time is still ahead, else tomorrow, once or every day. The app's reminders
// are rebuilt as a whole by the app core instead; nothing calls this. Main thread only.

#include <string_view>

class MoreNotification {
public:
    MoreNotification() = delete;

    /// Schedules the reminder at the time ("8:54", "08:54"); a time that does not read
    /// schedules nothing. Answers whether one was scheduled.
    static bool NotificationThisTime(std::string_view time, bool RepeatEveryDay);
};
