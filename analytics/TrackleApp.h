#pragma once

// The analytics client's settings: the application key, the channel, the report policy and the
// send interval (both resolved from what the app, the online configuration and the service's
// imprint said), and the switches for crash capture, background tasks, encryption and logging.
// One shared instance, made on first use and kept for the process; its persistent values live
// in the store (TrackleConfig). Properties may be read and written from any thread.
//
// sdkLog() prints the client's diagnostic lines ("TYLOG: …") while logging is on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class TrackleApp : public ns::Object, public std::enable_shared_from_this<TrackleApp> {
    struct Key {};

public:
    /// The report policies.
    static constexpr int32_t kPolicyRealTime = 0;
    static constexpr int32_t kPolicyBatch = 1;
    static constexpr int32_t kPolicyInterval = 6;
    static constexpr int32_t kPolicySmart = 8;
    /// The send interval's bounds and its fallback, in seconds.
    static constexpr double kMinimumInterval = 90;
    static constexpr double kMaximumInterval = 86400;
    static constexpr const char* kDefaultChannel = "App Store";

    /// Where server-sent (imprint) values come from: the value under a key, or absent.
    using ImprintReader = std::function<ns::Value(const std::string& key)>;

    /// The shared settings (made on first use, under a lock).
    static std::shared_ptr<TrackleApp> sharedInstance();
    explicit TrackleApp(Key);

    /// The service's value under `key`: the stored imprint's, or the installed reader's.
    static ns::Value imprintValueWithKey(const std::string& key);
    /// Tests: answers the service's values from `reader` in place of the stored imprint; an
    /// empty one goes back to the stored imprint.
    static void setImprintReader(ImprintReader reader);

    /// The imprint's "integrated_test" is 1.
    static bool isIntegratedTestModel();
    /// The send interval in force, in seconds (90 unless the experiment, the imprint, the
    /// online configuration or the app says otherwise within 90 to 86400).
    static double minReportInterval();
    /// An accepted policy for any number: 1, 6 and 8 stay, 0 only in the integrated-test mode,
    /// everything else becomes 1.
    static int32_t verifyReportPolicy(int32_t policy);
    /// The setters of the shared instance's properties (appVersion only for a text that is not
    /// empty).
    static void setSharedEncryptEnabled(bool enabled);
    static void setSharedBackgroundTaskEnabled(bool enabled);
    static void setSharedLogEnabled(bool enabled);
    static void setSharedAppVersion(const ns::Value& appVersion);
    /// Sets crashReportEnabled; turning it on installs crash capture and has the record store
    /// listen for crash notices, turning it off stops the listening (the hooks stay); any other
    /// change only sets the flag.
    static void setSharedCrashReportEnabled(bool enabled);

    bool crashReportEnabled() const { return m_crashReportEnabled; }
    void setCrashReportEnabled(bool enabled) { m_crashReportEnabled = enabled; }
    bool backgroundTaskEnabled() const { return m_backgroundTaskEnabled; }
    void setBackgroundTaskEnabled(bool enabled) { m_backgroundTaskEnabled = enabled; }
    bool logEnabled() const { return m_logEnabled; }
    void setLogEnabled(bool enabled) { m_logEnabled = enabled; }
    /// The send interval of the interval policy, in seconds.
    double logSendInterval() const { return m_logSendInterval; }
    void setLogSendInterval(double interval) { m_logSendInterval = interval; }
    uint64_t backgroundTaskIdentifier() const { return m_backgroundTaskIdentifier; }
    void setBackgroundTaskIdentifier(uint64_t identifier)
    {
        m_backgroundTaskIdentifier = identifier;
    }
    /// The version reported to the service; the bundle's "CFBundleVersion" at creation.
    std::optional<std::string> appVersion() const;
    void setAppVersion(std::optional<std::string> appVersion);
    /// The application key; while unset, the one stored under "appkey" (then kept).
    std::optional<std::string> appid() const;
    void setAppid(std::optional<std::string> appid);
    std::optional<std::string> channel() const;
    void setChannel(std::optional<std::string> channel);
    /// The policy in force: the experiment's, else the imprint's, the online configuration's,
    /// the start call's or the property's own, made acceptable (verifyReportPolicy) and kept.
    int32_t reportPolicy() const;
    void setReportPolicy(int32_t policy) { m_reportPolicy = policy; }
    bool encryptEnabled() const { return m_encryptEnabled; }
    void setEncryptEnabled(bool enabled) { m_encryptEnabled = enabled; }
    bool appCrashedHandlerInstalled() const { return m_appCrashedHandlerInstalled; }
    void setAppCrashedHandlerInstalled(bool installed) { m_appCrashedHandlerInstalled = installed; }

    /// Begins a background task when they are enabled and none is held; its expiry ends it on
    /// the main queue.
    void activeBackgroundTask();
    /// Prints, whatever logEnabled says, that the key is missing or not valid.
    void noAppKeyException() const;

    std::string className() const override { return "TrackleApp"; }
    /// "<TrackleApp: logEnabled=0, crashReportEnabled=1, sendInterval=90.000000, …>"
    std::string description() const override;

private:
    std::atomic<bool> m_crashReportEnabled{true};
    std::atomic<bool> m_backgroundTaskEnabled{true};
    std::atomic<bool> m_logEnabled{false};
    std::atomic<double> m_logSendInterval{kMinimumInterval};
    std::atomic<uint64_t> m_backgroundTaskIdentifier{0};
    mutable std::atomic<int32_t> m_reportPolicy{0};
    std::atomic<bool> m_encryptEnabled{false};
    std::atomic<bool> m_appCrashedHandlerInstalled{false};

    mutable std::mutex m_textMutex;
    std::optional<std::string> m_appVersion;
    mutable std::optional<std::string> m_appid;
    std::optional<std::string> m_channel{kDefaultChannel};
};

/// Prints "TYLOG: " and the formatted text to the platform log while the shared settings'
/// logEnabled is on.
template <typename... Args> void sdkLog(std::string_view format, const Args&... arguments)
{
    if (!TrackleApp::sharedInstance()->logEnabled())
        return;
    ns::log("TYLOG: %@", ns::format(format, arguments...));
}
