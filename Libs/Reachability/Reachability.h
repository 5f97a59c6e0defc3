#pragma once

// Reachability answers whether one target (the default route, the link-local network, a host
// name or an IPv4 address) can be reached now, over the platform's reachability service, and
// posts kNetworkReachabilityChangedNotification whenever the platform reports a change once its
// notifier is started. The app core asks it whether the default route is reachable before
// sending requests; the second HTTP library also watches the notification.
//
// Status values are plain integers: kNotReachable (also when the flags cannot be read) or
// kReachable (by Wi-Fi, by the cellular network or by a connection made on demand). Every status
// computation logs the flags as "Reachability Flag Status: …". The notification is posted on
// the thread whose run loop startNotifier() was called on.

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/Object.h"
#include "systemconfiguration/ReachabilityFlags.h"

struct sockaddr_in;

namespace ns {
class RunLoop;
}

namespace sc {
class NetworkReachability;
}

/// Posted with the Reachability object whose target changed; observers ask it for
/// currentReachabilityStatus().
inline constexpr const char* kNetworkReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

class Reachability : public ns::Object, public std::enable_shared_from_this<Reachability> {
    struct Key {};

public:
    static constexpr int kNotReachable = 0;
    static constexpr int kReachable = 1;

    /// A watcher of the host name; nullptr when the platform cannot make the target.
    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string_view hostName);
    /// A watcher of the IPv4 address; nullptr when the platform cannot make the target.
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr_in* hostAddress);
    /// A watcher of the default route (0.0.0.0).
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    /// A watcher of the link-local network (169.254.0.0), judged by localWiFiStatusForFlags.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    Reachability(Key, std::shared_ptr<sc::NetworkReachability> reachabilityRef);
    ~Reachability() override;
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    /// Posts the change notification from now on, on the calling thread's run loop (default
    /// mode); false, with nothing scheduled, when the platform refuses either step.
    bool startNotifier();
    /// Stops the notifications scheduled on the calling thread's run loop.
    void stopNotifier();

    /// kReachable when the flags say both reachable and direct.
    int localWiFiStatusForFlags(sc::ReachabilityFlags flags) const;
    /// kReachable when the flags say reachable and no connection must be made first, or one is
    /// made on demand or on traffic without the user's intervention, or the route is cellular.
    int networkStatusForFlags(sc::ReachabilityFlags flags) const;
    /// Whether the flags could be read and say that a connection must be made first.
    bool connectionRequired() const;
    int currentReachabilityStatus() const;

    bool localWiFiRef() const { return m_localWiFiRef; }

    std::string className() const override { return "Reachability"; }

private:
    static std::shared_ptr<Reachability>
    make(std::shared_ptr<sc::NetworkReachability> reachabilityRef);

    bool m_localWiFiRef = false;
    const std::shared_ptr<sc::NetworkReachability> m_reachabilityRef;
    // The loop the notifier was last started on.
    std::weak_ptr<ns::RunLoop> m_notifierLoop;
};
