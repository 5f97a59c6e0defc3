#pragma once

// The app's deployment settings, read from the property-list resource "BrimolaSetting" of the
// main bundle: which server to talk to, the app type the requests report, the diagnostic-log
// switch, the production switch and the analytics key. The server client, the common request
// parameters and the launch read them through sharedSetting().

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

class BrimolaSetting {
public:
    static constexpr const char* kResourceName = "BrimolaSetting";
    static constexpr const char* kResourceType = "plist";
    static constexpr const char* kProductionKey = "produtionEnvironment";
    static constexpr const char* kServerUrlKey = "serverUrl";
    static constexpr const char* kTestServerKey = "testServer";
    static constexpr const char* kAppTypeKey = "appType";
    static constexpr const char* kEnableLogKey = "enableLog";
    static constexpr const char* kTrackleKeyKey = "trackleKey";

    /// The one instance, read from the resource when first asked for. Making it also switches
    /// the platform's traces (NS_TRACE) on or off by enableLog().
    static const std::shared_ptr<BrimolaSetting>& sharedSetting();

    /// Settings that hold nothing until reload() reads the resource.
    BrimolaSetting() = default;

    /// Reads the resource again; a missing or unreadable file leaves no params.
    void reload();

    /// "serverUrl" in production, else "testServer"; the base URL has no trailing slash.
    std::optional<std::string> serverUrl() const;
    std::optional<std::string> appType() const;
    bool enableLog() const;
    bool inProduction() const;
    bool inQA() const;
    /// The analytics key from the resource (not the field set by setTrackleKey).
    std::optional<std::string> trackleKey() const;
    void setTrackleKey(std::string trackleKey);

    /// The whole resource as read; none when it was missing or unreadable. The dictionary is
    /// shared: changing it changes the settings.
    std::optional<ns::Dictionary> params() const;
    void setParams(std::optional<ns::Dictionary> params);

private:
    ns::Value valueForKey(std::string_view key) const;
    std::optional<std::string> textForKey(std::string_view key) const;

    // Guards the fields: the instance is shared by every thread, and tests point params at
    // their own server while other threads may read.
    mutable std::mutex m_mutex;
    std::optional<ns::Dictionary> m_params;
    std::string m_trackleKey;
};
