#pragma once

// The event front: checks each recording call on the caller's thread, builds its record and
// queues it to the main thread (TYWorkDispatch), where the record store keeps it. Class
// operations only; safe from any thread.

#include <cstdint>

namespace ns {
class Value;
}

class TrackleEvent {
public:
    /// The longest duration recorded, in milliseconds (one short of two hours).
    static constexpr int64_t kMaximumDuration = 7199999;
    /// The longest event id, in UTF-8 bytes.
    static constexpr int32_t kMaximumEventIDBytes = 128;

    TrackleEvent() = delete;

    /// Not empty and at most 128 UTF-8 bytes (a longer id prints a warning).
    static bool validEventID(const ns::Value& eventID);

    static void eventJob(const ns::Value& eventID, const ns::Value& label, int64_t acc, int64_t du);
    static void event(const ns::Value& eventID);
    static void event(const ns::Value& eventID, const ns::Value& label);
    static void eventAcc(const ns::Value& eventID, int64_t acc);
    static void eventAcc(const ns::Value& eventID, const ns::Value& label, int64_t acc);
    static void eventDurations(const ns::Value& eventID, int32_t durations);
    static void eventDurations(const ns::Value& eventID, const ns::Value& label, int32_t durations);

    static void beginEvent(const ns::Value& eventID);
    static void endEvent(const ns::Value& eventID);
    static void beginEvent(const ns::Value& eventID, const ns::Value& label);
    static void endEvent(const ns::Value& eventID, const ns::Value& label);
    static void beginEvent(const ns::Value& eventID, const ns::Value& primaryKey,
                           const ns::Value& attributes);
    static void endEventPrimaryKey(const ns::Value& eventID, const ns::Value& primaryKey);

    static void eventAttributes(const ns::Value& eventID, const ns::Value& attributes);
    static void eventAttributes(const ns::Value& eventID, const ns::Value& attributes,
                                int32_t durations);
    static void gameEvent(const ns::Value& eventID, const ns::Value& attributes);
    static void gameEvent(const ns::Value& eventID, const ns::Value& attributes, int32_t durations);

    static void logPageView(const ns::Value& pageName, int32_t seconds);
    static void beginLogPageView(const ns::Value& pageName);
    static void endLogPageView(const ns::Value& pageName);
};
