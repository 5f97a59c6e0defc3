#pragma once

// The analytics client's public face: class operations only, each checking at most a few
// arguments before handing the call to the class that does the work. Safe from any thread,
// except startSession(), which belongs on the main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace cl {
class Location;
}
namespace ns {
class Dictionary;
class Value;
} // namespace ns

class Trackle {
public:
    Trackle() = delete;

    // Settings.
    static void setAppVersion(const ns::Value& appVersion);
    static void setCrashReportEnabled(bool enabled);
    static void setLogEnabled(bool enabled);
    static void setBackgroundTaskEnabled(bool enabled);
    static void setEncryptEnabled(bool enabled);
    /// Stores the interval (90 s or more; less prints an error and changes nothing) and puts
    /// the interval in force into the settings.
    static void setLogSendInterval(double seconds);
    /// The bound of the random send delay, read as unsigned and capped at 1800 s.
    static void setLatency(int32_t seconds);

    // Start and sessions.
    static void startWithAppkey(const ns::Value& appKey, int32_t reportPolicy,
                                const ns::Value& channelId);
    static void startWithAppkey(const ns::Value& appKey);
    /// Begins a session as if the application had become active (main thread).
    static void startSession(const ns::Value& ignored);
    static void profileSignInWithPUID(const ns::Value& puid);
    static void profileSignInWithPUID(const ns::Value& puid, const ns::Value& provider);
    static void profileSignOff();

    // Events.
    static void event(const ns::Value& eventID);
    static void event(const ns::Value& eventID, const ns::Value& label);
    static void eventAcc(const ns::Value& eventID, int64_t acc);
    static void eventAcc(const ns::Value& eventID, const ns::Value& label, int64_t acc);
    static void eventDurations(const ns::Value& eventID, int32_t durations);
    /// Records only a duration from 1 to 7199999 ms.
    static void eventDurations(const ns::Value& eventID, const ns::Value& label, int32_t durations);
    static void eventAttributes(const ns::Value& eventID, const ns::Value& attributes);
    /// Records only a duration from 1 to 7199999 ms.
    static void eventAttributes(const ns::Value& eventID, const ns::Value& attributes,
                                int32_t durations);
    /// The attributes with "__ct__" set to the counter in decimal.
    static void eventAttributesCounter(const ns::Value& eventID, const ns::Value& attributes,
                                       int32_t counter);
    static void beginEvent(const ns::Value& eventID);
    static void endEvent(const ns::Value& eventID);
    static void beginEvent(const ns::Value& eventID, const ns::Value& label);
    static void endEvent(const ns::Value& eventID, const ns::Value& label);
    static void beginEvent(const ns::Value& eventID, const ns::Value& primaryKey,
                           const ns::Value& attributes);
    static void endEventPrimaryKey(const ns::Value& eventID, const ns::Value& primaryKey);
    static void logPageView(const ns::Value& pageName, int32_t seconds);
    static void beginLogPageView(const ns::Value& pageName);
    static void endLogPageView(const ns::Value& pageName);

    /// Always none; the house-ad address is no longer offered.
    static std::optional<std::string> getAdURL();

    // Online configuration.
    static void updateOnlineConfig();
    /// The online parameter under `key`, as text.
    static std::optional<std::string> getConfigParams(const std::string& key);
    /// Every online parameter.
    static std::optional<ns::Dictionary> getConfigParams();

    // Location and device.
    static void setLatitude(double latitude, double longitude);
    static void setLocation(const cl::Location& location);
    static bool isJailbroken();

    // The embedding framework's name and version (kept unless nil or empty).
    static void setWrapperType(const ns::Value& wrapperType);
    static void setWrapperVersion(const ns::Value& wrapperVersion);
    static void setWrapperType(const ns::Value& wrapperType, const ns::Value& wrapperVersion);
};
