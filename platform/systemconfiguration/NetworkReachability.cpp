/*
 * Answers reachability for one host name or address, and tells a scheduled target's callback when
 * that answer changes. flags() asks NetworkConditions first; otherwise it reads a fresh RouteTable
 * and judges the target's address against it, finding that address without DNS. The first time a
 * target is scheduled, it goes into a process-wide registry and its current flags become the
 * baseline. A scripted change goes from recheckScheduledTargets to postRecheck, which queues
 * recheck on the target's loop. A kernel announcement on the target's netlink socket runs recheck
 * from a loop source. recheck calls the callback only when the flags differ from the last ones
 * seen, and it counts unreadable flags as 0.
 */
#include "systemconfiguration/NetworkReachability.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/FileDescriptorSource.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "systemconfiguration/NetworkConditions.h"
#include "systemconfiguration/RouteTable.h"

namespace sc {

namespace {

constexpr const char* kHostsFilePath = "/etc/hosts";
constexpr const char* kLocalhost = "localhost";

// The address /etc/hosts gives the name (its first line naming it), without asking DNS.
std::optional<IPAddress> addressInHostsFile(const std::string& name)
{
    // A missing or unreadable file makes the first getline fail, so the answer is none.
    std::ifstream hosts(kHostsFilePath);
    std::string line;
    while (std::getline(hosts, line)) {
        if (auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream fields(line);
        std::string addressText;
        // A line left empty once the comment is cut, or whose first field is not an address, is
        // skipped.
        if (!(fields >> addressText))
            continue;
        auto address = IPAddress::parse(addressText);
        if (!address)
            continue;
        // Each later field names the address. `name` is already lower case, so each alias is
        // lowered before comparing, and the first matching line wins.
        for (std::string alias; fields >> alias;) {
            if (ns::text::asciiLowercase(alias) == name)
                return address;
        }
    }
    return std::nullopt;
}

std::optional<IPAddress> addressOfName(std::string_view hostName)
{
    if (auto numeric = IPAddress::parse(hostName))
        return numeric;
    std::string name = ns::text::asciiLowercase(hostName);
    // One trailing dot of a fully qualified name is dropped, so "LOCALHOST." becomes "localhost".
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    // "localhost" and any name ending in ".localhost", such as "a.localhost", count as IPv4
    // loopback without reading /etc/hosts.
    if (name == kLocalhost || name.ends_with(std::string(".") + kLocalhost))
        return IPAddress::ipv4({127, 0, 0, 1});
    return addressInHostsFile(name);
}

bool isUnspecified(const IPAddress& address)
{
    return std::all_of(address.bytes(), address.bytes() + address.length(),
                       [](uint8_t byte) { return byte == 0; });
}

// The path to the internet at large: the IPv4 default route, else the IPv6 one.
ReachabilityFlags defaultRouteFlags(const RouteTable& table)
{
    auto flags = table.flagsForAddress(IPAddress::ipv4({0, 0, 0, 0}));
    if (!(flags & kReachabilityReachable))
        flags = table.flagsForAddress(IPAddress::ipv6({}));
    return flags;
}

// Targets that are scheduled right now, shared by all threads. The raw pointer finds an entry to
// remove; the weak pointer lets a recheck reach the target without keeping it alive.
struct ScheduledTargets {
    std::mutex mutex;
    std::vector<std::pair<const NetworkReachability*, std::weak_ptr<NetworkReachability>>> targets;
};

ScheduledTargets& scheduledTargets()
{
    // Built on first use and never destroyed.
    static ns::NoDestructor<ScheduledTargets> instance;
    return *instance;
}

void addScheduledTarget(const std::shared_ptr<NetworkReachability>& target)
{
    std::lock_guard lock(scheduledTargets().mutex);
    scheduledTargets().targets.emplace_back(target.get(), target);
}

void removeScheduledTarget(const NetworkReachability* target)
{
    std::lock_guard lock(scheduledTargets().mutex);
    std::erase_if(scheduledTargets().targets, [&](const auto& entry) {
        // Expired entries are dropped on the way, so the list does not grow with targets released
        // while scheduled.
        return entry.first == target || entry.second.expired();
    });
}

// A socket that hears the kernel announce link, address and route changes; -1 when the system
// refuses one (the scripted network still works then).
int openKernelChangeSocket()
{
    // Non-blocking, so the drain loop in the read callback ends once no announcement is left.
    // Close-on-exec keeps the socket out of child processes.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Link, IPv4/IPv6 address and IPv4/IPv6 route groups. The messages only trigger a new read of
    // the tables; their contents are thrown away.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR |
                        RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(std::string_view hostName)
{
    if (hostName.empty())
        return nullptr;
    return std::make_shared<NetworkReachability>(Key{}, std::string(hostName), std::nullopt);
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr* address,
                                                                            socklen_t length)
{
    auto parsed = IPAddress::fromSockaddr(address, length);
    if (!parsed)
        return nullptr;
    return std::make_shared<NetworkReachability>(Key{}, parsed->toString(), parsed);
}

NetworkReachability::NetworkReachability(Key, std::string target, std::optional<IPAddress> address)
    : m_target(std::move(target)), m_address(std::move(address))
{}

NetworkReachability::~NetworkReachability()
{
    // Closes the kernel socket. Any registry entry is left to expire and is pruned by a later
    // removal or recheck.
    stopWatchingKernel();
}

std::string NetworkReachability::description() const
{
    return "<SCNetworkReachability " + m_target + ">";
}

std::optional<ReachabilityFlags> NetworkReachability::flags() const
{
    // A scripted answer wins, including an unreadable one, which yields none without looking at
    // routes.
    if (auto scripted = NetworkConditions::scriptedFlags(m_target))
        return *scripted;
    // The route table is read again on every call; nothing is cached between calls.
    RouteTable table = RouteTable::current();
    std::optional<IPAddress> address = m_address ? m_address : addressOfName(m_target);
    // A name with no local address is judged by the default route, keeping only the Reachable bit:
    // a direct default route's Reachable|IsDirect becomes Reachable.
    if (!address)
        return defaultRouteFlags(table) & kReachabilityReachable;
    if (isUnspecified(*address))
        return defaultRouteFlags(table);
    return table.flagsForAddress(*address);
}

// The callback is swapped under the lock, so recheck uses either the old or the new one, never a
// torn value.
bool NetworkReachability::setCallback(Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(const std::shared_ptr<ns::RunLoop>& loop,
                                              const std::string& mode)
{
    if (!loop)
        return false;
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        // Once the target is scheduled, any other loop is refused until every mode is removed. A
        // mode that is already present answers true without adding the source again.
        if (!m_modes.empty() && m_loop.lock() != loop)
            return false;
        if (std::find(m_modes.begin(), m_modes.end(), mode) != m_modes.end())
            return true;
        first = m_modes.empty();
        m_modes.push_back(mode);
        m_loop = loop;
    }
    // Only the first mode registers the target and takes the baseline. That baseline is read
    // outside the lock because flags() reads files, and value_or(0) matches how recheck treats
    // unreadable flags.
    if (first) {
        addScheduledTarget(shared_from_this());
        auto initial = flags().value_or(0);
        std::lock_guard lock(m_mutex);
        m_lastFlags = initial;
    }
    // One socket and source per target, added to each mode it is scheduled in.
    startWatchingKernel(loop, mode);
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop(const std::shared_ptr<ns::RunLoop>& loop,
                                                const std::string& mode)
{
    bool last = false;
    std::shared_ptr<ns::FileDescriptorSource> source;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_modes.begin(), m_modes.end(), mode);
        if (!loop || m_loop.lock() != loop || found == m_modes.end())
            return false;
        m_modes.erase(found);
        last = m_modes.empty();
        source = m_kernelSource;
        // Dropping the baseline on the last mode makes a later schedule take a fresh one.
        if (last) {
            m_loop.reset();
            m_lastFlags.reset();
        }
    }
    // Done outside the lock, since both calls take locks of their own. While other modes remain,
    // the source leaves only this mode.
    if (last) {
        stopWatchingKernel();
        removeScheduledTarget(this);
    } else if (source) {
        loop->removeSource(source, mode);
    }
    return true;
}

void NetworkReachability::recheckScheduledTargets()
{
    // Strong references are collected under the registry lock and posted after it is released, so
    // no target's mutex is ever taken while the registry's is held.
    std::vector<std::shared_ptr<NetworkReachability>> targets;
    {
        std::lock_guard lock(scheduledTargets().mutex);
        auto& entries = scheduledTargets().targets;
        std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
        for (const auto& entry : entries) {
            if (auto target = entry.second.lock())
                targets.push_back(std::move(target));
        }
    }
    for (const auto& target : targets)
        target->postRecheck();
}

void NetworkReachability::postRecheck()
{
    std::shared_ptr<ns::RunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(m_mutex);
        loop = m_loop.lock();
        modes = m_modes;
    }
    // A target unscheduled meanwhile gets nothing queued.
    if (!loop || modes.empty())
        return;
    // Queued in the modes the target is scheduled in. The weak capture means a target released
    // before the loop runs is skipped.
    loop->perform(
        [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->recheck();
        },
        modes);
}

void NetworkReachability::recheck()
{
    // Flags that cannot be read are reported as none set.
    ReachabilityFlags now = flags().value_or(0);
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        // The empty-modes check drops a recheck queued before the target was unscheduled; equal
        // flags call nothing.
        if (m_modes.empty() || now == m_lastFlags)
            return;
        m_lastFlags = now;
        callback = m_callback;
    }
    // Called after the lock is released, so the callback may call setCallback or
    // unscheduleFromRunLoop on this same target without deadlock.
    if (callback)
        callback(*this, now);
}

void NetworkReachability::startWatchingKernel(const std::shared_ptr<ns::RunLoop>& loop,
                                              const std::string& mode)
{
    std::shared_ptr<ns::FileDescriptorSource> source;
    {
        std::lock_guard lock(m_mutex);
        // If no socket can be opened, no source exists and only scripted changes reach the
        // callback.
        if (!m_kernelSource) {
            m_kernelSocket = openKernelChangeSocket();
            if (m_kernelSocket < 0)
                return;
            std::weak_ptr<NetworkReachability> weak = weak_from_this();
            m_kernelSource = ns::FileDescriptorSource::make(
                m_kernelSocket, ns::FileDescriptorSource::kReadable, [weak](int, unsigned) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    {
                        // Read every pending announcement; what they say is read again from
                        // the kernel's tables.
                        std::lock_guard lock(self->m_mutex);
                        char buffer[8192];
                        // recv fails once the non-blocking socket is empty, which ends the loop.
                        // The -1 check sees a socket that stopWatchingKernel already gave up,
                        // since both run under m_mutex.
                        while (self->m_kernelSocket >= 0 &&
                               ::recv(self->m_kernelSocket, buffer, sizeof buffer, 0) > 0) {
                        }
                    }
                    // recheck takes m_mutex itself, so it must come after the drain block has
                    // released it.
                    self->recheck();
                });
        }
        source = m_kernelSource;
    }
    loop->addSource(source, mode);
}

void NetworkReachability::stopWatchingKernel()
{
    std::shared_ptr<ns::FileDescriptorSource> source;
    int socket = -1;
    {
        std::lock_guard lock(m_mutex);
        // Source and socket are taken out under the lock and torn down after it, so invalidate and
        // close never run while m_mutex is held.
        source = std::move(m_kernelSource);
        m_kernelSource.reset();
        socket = m_kernelSocket;
        m_kernelSocket = -1;
    }
    if (source)
        source->invalidate();
    if (socket >= 0)
        ::close(socket);
}

} // namespace sc
