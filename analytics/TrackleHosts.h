#pragma once

// Where the analytics services live: the log service (primary and fallback), the online
// configuration, the house ad and the share count, each as "host" or "host:port" for plain HTTP.
// They come from the main bundle's Info entry "TrackleHosts" (a dictionary under the Service
// names below); a test or the quorvane program points them elsewhere (the loopback stand-in)
// with setHost or setAllHosts. Safe from any thread.

#include <optional>
#include <string>

class TrackleHosts {
public:
    /// The Info entry that names the hosts.
    static constexpr const char* kInfoKey = "TrackleHosts";

    enum class Service { Log, LogFallback, OnlineConfig, HouseAd, ShareCount };

    TrackleHosts() = delete;

    /// The host of the service: the one set here, else the bundle's, else "" (no request can
    /// reach it).
    static std::string host(Service service);
    /// "http://" + host(service) + path.
    static std::string url(Service service, const std::string& path);
    /// Points the service at `host`; none goes back to the bundle's.
    static void setHost(Service service, std::optional<std::string> host);
    /// Points every service at one host (none: back to the bundle's).
    static void setAllHosts(std::optional<std::string> host);
    /// The Info dictionary's key of the service ("Log", "LogFallback", "OnlineConfig",
    /// "HouseAd", "ShareCount").
    static const char* infoKey(Service service);
};
