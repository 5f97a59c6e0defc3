#pragma once

// The online-configuration and house-ad client: fetches the app's online parameters and the
// settings that steer the client (report policy, send interval, ad requests, how often to ask)
// from the online-configuration service, and one ad address from the house-ad service. An update
// asks first when the configuration last changed ("/v2/get_update_time") and fetches it
// ("/v2/check_config_update") only when the server's is newer; both steps run on the record
// store's second queue with synchronous requests, and every update ends by posting
// kDidFinishNotification on the main thread with the stored parameters. One shared instance,
// made on first use; its public operations may be called from any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {
class Error;
class Notification;
} // namespace ns

class TrackleOnlineConfig : public ns::Object,
                            public std::enable_shared_from_this<TrackleOnlineConfig> {
    struct Key {};

public:
    /// Posted on the main thread after every update, object the client, user info the stored
    /// parameters (or none).
    static constexpr const char* kDidFinishNotification = "OnlineConfigDidFinishedNotification";
    static constexpr const char* kUpdateTimePath = "/v2/get_update_time";
    static constexpr const char* kConfigUpdatePath = "/v2/check_config_update";
    /// Minutes between update-time requests when the service named none.
    static constexpr double kDefaultIntervalMinutes = 10;

    /// The shared client; made (and observing the app-key notification) on first use.
    static std::shared_ptr<TrackleOnlineConfig> sharedInstance();
    explicit TrackleOnlineConfig(Key);
    ~TrackleOnlineConfig() override;

    /// Starts an update unless one succeeded within "oc_interval" minutes (then only posts the
    /// notification); before the app key is known, marks one to run when it arrives.
    void updateOnlineConfig();
    /// The stored online parameters (logged).
    std::optional<ns::Dictionary> onlineConfig() const;
    /// The stored parameter under `key` as text ("%@" of the value); none when absent.
    std::optional<std::string> onlineConfigWithKey(const std::string& key) const;
    /// A synchronous configuration fetch followed by an ad request, on the calling thread; ""
    /// without an app key. Nothing in the client calls it.
    std::string fetchAdURLFromServer();

    std::string adURL() const;
    void setAdURL(std::string adURL);
    bool updateOnlineConfigJobFlag() const { return m_updateOnlineConfigJobFlag; }
    bool shouldGetAdURL() const { return m_shouldGetAdURL; }

    // The steps of an update.
    void gotAppkey(const ns::Notification& notification);
    /// Marks an update to run when the app key arrives. Asking twice is asking once.
    void deferUpdateOnlineConfig();
    /// The update-time request, then the configuration fetch when the server's is newer.
    void checkOnlineUpdateTime();
    /// The configuration fetch, then the notification, whatever came of it.
    void fetchOnlineConfig();
    /// Posts the configuration request to `url`; true when a JSON reply came and was read.
    bool downloadOnlineConfigParams(const std::string& url);
    /// The configuration request's members.
    ns::Dictionary configureData() const;
    void parseConfigData(const ns::Data& data);
    /// Stores what a configuration reply carries and puts the new send interval in force.
    void saveConfigure(const ns::Dictionary& reply);
    void prepareFetchAdURL();
    void fetchAdURL();
    /// The house-ad request's members.
    ns::Dictionary adConfigData() const;
    /// Posts the house-ad request to `url`; the reply body, or none (with the error, when the
    /// platform gave one).
    std::optional<ns::Data> requestAdData(const std::string& url, std::optional<ns::Error>* error);
    void parseADData(const std::optional<ns::Data>& data);
    void postOnlineConfigDidFinishedNotification();

    std::string className() const override { return "TrackleOnlineConfig"; }

private:
    std::atomic<bool> m_updateOnlineConfigJobFlag{false};
    std::atomic<bool> m_shouldGetAdURL{true};
    // The client's own lock, around the ad-request switch.
    std::mutex m_lock;
    mutable std::mutex m_adURLMutex;
    std::string m_adURL;
};
