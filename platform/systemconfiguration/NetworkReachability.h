#pragma once

// A network-reachability target: a host name or an address whose reachability flags can be read
// at any time and whose changes reach a callback on the run loop the target is scheduled on.
// The flags come from the scripted network (NetworkConditions) when a test or the demo set them,
// else from the machine's routes (RouteTable): loopback and the machine's own addresses are
// reachable, local and direct; other addresses are reachable when a route covers them. A host
// name is judged without asking DNS, which could block the caller: by its address when it is
// numeric, "localhost" or listed in /etc/hosts, else by the default route. While scheduled, the
// target also watches the kernel's route and address changes. All members are safe from any
// thread; the callback runs on the scheduled loop's thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

#include "foundation/Object.h"
#include "systemconfiguration/IPAddress.h"
#include "systemconfiguration/ReachabilityFlags.h"

namespace ns {
class FileDescriptorSource;
class RunLoop;
} // namespace ns

namespace sc {

class NetworkReachability : public ns::Object,
                            public std::enable_shared_from_this<NetworkReachability> {
    struct Key {};

public:
    /// Called with the target and its new flags whenever they change while it is scheduled.
    using Callback = std::function<void(NetworkReachability& target, ReachabilityFlags flags)>;

    /// A target for the host name; none for an empty name.
    static std::shared_ptr<NetworkReachability> createWithName(std::string_view hostName);
    /// A target for an IPv4 or IPv6 socket address (`length` bytes); none for a null address,
    /// another family or a length too short for the family.
    static std::shared_ptr<NetworkReachability> createWithAddress(const sockaddr* address,
                                                                  socklen_t length);

    NetworkReachability(Key, std::string target, std::optional<IPAddress> address);
    ~NetworkReachability() override;
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    /// The host name, or the address as numeric text.
    const std::string& target() const { return m_target; }
    /// The flags now; none when they cannot be read.
    std::optional<ReachabilityFlags> flags() const;

    /// Sets the change callback (an empty function removes it); answers true.
    bool setCallback(Callback callback);
    /// Schedules the target on `loop` in `mode`: from now on a change of its flags calls the
    /// callback there. A target is scheduled on one loop at a time (in any number of its modes);
    /// false for a null loop or another loop than the one it is scheduled on.
    bool scheduleWithRunLoop(const std::shared_ptr<ns::RunLoop>& loop, const std::string& mode);
    /// Removes the target from `mode` of `loop`; false when it was not scheduled there.
    bool unscheduleFromRunLoop(const std::shared_ptr<ns::RunLoop>& loop, const std::string& mode);

    std::string className() const override { return "SCNetworkReachability"; }
    std::string description() const override;

private:
    friend class NetworkConditions;
    /// Makes every scheduled target compare its flags again, on its own loop (after a scripted
    /// change).
    static void recheckScheduledTargets();

    void postRecheck();
    void recheck();
    void startWatchingKernel(const std::shared_ptr<ns::RunLoop>& loop, const std::string& mode);
    void stopWatchingKernel();

    const std::string m_target;
    const std::optional<IPAddress> m_address;

    mutable std::mutex m_mutex;
    Callback m_callback;
    std::weak_ptr<ns::RunLoop> m_loop;
    std::vector<std::string> m_modes;
    // The flags last seen while scheduled; a callback runs only when they differ.
    std::optional<ReachabilityFlags> m_lastFlags;
    int m_kernelSocket = -1;
    std::shared_ptr<ns::FileDescriptorSource> m_kernelSource;
};

} // namespace sc
