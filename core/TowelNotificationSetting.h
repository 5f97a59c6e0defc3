#pragma once

// The pad-change reminder setting: the first and last hour of the day to remind at, the step
// between reminders in hours, and whether the reminders are on. Kept as one list under
// "TowelNotificationSetting" (start, end and interval as integers, then the switch as a
// Boolean), always written whole. The reminder settings screen writes it and keeps start <= end
// through the two checks; the cycle reminders read it.

#include <cstdint>

#include "core/SingleArraySave.h"
#include "core/SingleSave.h"

class TowelNotificationSetting final
    : public SingleSave<TowelNotificationSetting, SingleArraySave> {
public:
    static constexpr const char* kClassName = "TowelNotificationSetting";

    /// What an absent setting (or a missing element of the stored list) reads as.
    static constexpr int64_t kDefaultStartTimeInHour = 9;
    static constexpr int64_t kDefaultEndTimeInHour = 18;
    static constexpr int64_t kDefaultIntervalInHour = 3;
    static constexpr bool kDefaultEnable = false;

    /// Sets the four defaults: 9, 18, 3 hours, off.
    void setDefault();
    /// Stores the four elements (the defaults of any that were never set) and writes the store
    /// at once.
    void saveToSystem() override;
    /// `hour` may be the first hour: it is not later than the last.
    bool validStartTime(int64_t hour) const { return hour <= endTimeInHour(); }
    /// `hour` may be the last hour: it is not earlier than the first.
    bool validEndTime(int64_t hour) const { return hour >= startTimeInHour(); }

    int64_t startTimeInHour() const;
    void setStartTimeInHour(int64_t hour);
    int64_t endTimeInHour() const;
    void setEndTimeInHour(int64_t hour);
    int64_t intervalInHour() const;
    void setIntervalInHour(int64_t hours);
    bool enable() const;
    void setEnable(bool enable);

private:
    enum Element : size_t { kStart, kEnd, kInterval, kEnable };

    // The element as stored, absent when the list is missing or too short.
    ns::Value element(Element index) const;
    // Writes the four elements back as a new list; setters change the copy only.
    void setElement(Element index, ns::Value value);
};
