/*
 * Wraps one platform reachability target and turns its flags into kReachable or kNotReachable. The
 * factories build the target from a host name or an IPv4 address and go through make, which yields
 * nullptr when the platform gives no target. m_localWiFiRef picks which flag table
 * currentReachabilityStatus applies. startNotifier installs a callback that holds only a weak
 * pointer, schedules it on the caller's run loop and remembers that loop weakly. The destructor
 * unschedules from that loop and clears the callback, so a released object posts nothing.
 */
#include "Libs/Reachability/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "systemconfiguration/NetworkReachability.h"

namespace {

// 169.254.0.0: the link-local network.
constexpr uint32_t kLinkLocalNetwork = 0xA9FE0000;

// The log adds the line end itself, so the line carries none of its own.
constexpr const char* kFlagStatusFormat = "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s";

// Returns the given letter when the flag bit is set and '-' otherwise; for example, the Reachable
// bit prints 'R' or '-'.
char letter(sc::ReachabilityFlags flags, sc::ReachabilityFlags flag, char set)
{
    return (flags & flag) ? set : '-';
}

// Printed on every status computation, whatever the app's log switch says: the flags are what
// one needs to see when a screen claims there is no network.
void logFlags(sc::ReachabilityFlags flags, const char* function)
{
    ns::log(kFlagStatusFormat, letter(flags, sc::kReachabilityIsWWAN, 'W'),
            letter(flags, sc::kReachabilityReachable, 'R'),
            letter(flags, sc::kReachabilityTransientConnection, 't'),
            letter(flags, sc::kReachabilityConnectionRequired, 'c'),
            letter(flags, sc::kReachabilityConnectionOnTraffic, 'C'),
            letter(flags, sc::kReachabilityInterventionRequired, 'i'),
            letter(flags, sc::kReachabilityConnectionOnDemand, 'D'),
            letter(flags, sc::kReachabilityIsLocalAddress, 'l'),
            letter(flags, sc::kReachabilityIsDirect, 'd'), function);
}

// Takes the address in host byte order and stores it in network order, leaving the port and
// padding zero.
sockaddr_in ipv4Address(uint32_t hostOrderAddress)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

} // namespace

std::shared_ptr<Reachability>
Reachability::make(std::shared_ptr<sc::NetworkReachability> reachabilityRef)
{
    if (!reachabilityRef)
        return nullptr;
    // Key is private, so only members of this class can build an object, while make_shared can
    // still reach the public constructor.
    return std::make_shared<Reachability>(Key{}, std::move(reachabilityRef));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string_view hostName)
{
    return make(sc::NetworkReachability::createWithName(hostName));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in* hostAddress)
{
    // The length passed is always that of sockaddr_in, so a non-null pointer must refer to a whole
    // IPv4 structure.
    return make(sc::NetworkReachability::createWithAddress(
        reinterpret_cast<const sockaddr*>(hostAddress), sizeof(sockaddr_in)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    sockaddr_in zeroAddress = ipv4Address(INADDR_ANY);
    return reachabilityWithAddress(&zeroAddress);
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    sockaddr_in linkLocal = ipv4Address(kLinkLocalNetwork);
    auto reachability = reachabilityWithAddress(&linkLocal);
    // Set only on success and after construction; it switches currentReachabilityStatus to the
    // direct-link table.
    if (reachability)
        reachability->m_localWiFiRef = true;
    return reachability;
}

Reachability::Reachability(Key, std::shared_ptr<sc::NetworkReachability> reachabilityRef)
    : m_reachabilityRef(std::move(reachabilityRef))
{}

Reachability::~Reachability()
{
    // The last owner may let go on another thread than the one the notifier was started on:
    // unschedule from that loop (without making a loop for this thread), and a change already on
    // its way finds no object to post for.
    if (auto loop = m_notifierLoop.lock())
        m_reachabilityRef->unscheduleFromRunLoop(loop, ns::kDefaultRunLoopMode);
    m_reachabilityRef->setCallback({});
}

bool Reachability::startNotifier()
{
    // The callback holds only a weak pointer, so the platform's copy never keeps this object
    // alive, and a change that lands after the last owner is gone posts nothing. The flags
    // argument is ignored, and observers read the status again.
    std::weak_ptr<Reachability> weak = weak_from_this();
    bool callbackSet =
        m_reachabilityRef->setCallback([weak](sc::NetworkReachability&, sc::ReachabilityFlags) {
            if (auto self = weak.lock())
                ns::NotificationCenter::defaultCenter().post(
                    kNetworkReachabilityChangedNotification, self);
        });
    if (!callbackSet)
        return false;
    auto loop = ns::RunLoop::current();
    if (!m_reachabilityRef->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode))
        return false;
    // Recorded only after both steps succeed, and held weakly so this object does not keep the
    // loop alive.
    m_notifierLoop = loop;
    return true;
}

void Reachability::stopNotifier()
{
    // Uses the calling thread's loop, so it stops only a notifier that was started on this same
    // thread.
    if (m_reachabilityRef)
        m_reachabilityRef->unscheduleFromRunLoop(ns::RunLoop::current(), ns::kDefaultRunLoopMode);
}

int Reachability::localWiFiStatusForFlags(sc::ReachabilityFlags flags) const
{
    logFlags(flags, "localWiFiStatusForFlags");
    constexpr auto kReachableAndDirect = sc::kReachabilityReachable | sc::kReachabilityIsDirect;
    // Both bits must be set. Reachable|IsDirect gives kReachable, while either bit alone gives
    // kNotReachable.
    return (flags & kReachableAndDirect) == kReachableAndDirect ? kReachable : kNotReachable;
}

int Reachability::networkStatusForFlags(sc::ReachabilityFlags flags) const
{
    logFlags(flags, "networkStatusForFlags");
    if (!(flags & sc::kReachabilityReachable))
        return kNotReachable;
    if (!(flags & sc::kReachabilityConnectionRequired))
        return kReachable;
    // For example, Reachable|ConnectionRequired|OnDemand is reachable. Adding InterventionRequired
    // makes it not reachable, unless IsWWAN is also set.
    bool automatic =
        (flags & (sc::kReachabilityConnectionOnDemand | sc::kReachabilityConnectionOnTraffic)) &&
        !(flags & sc::kReachabilityInterventionRequired);
    if (automatic)
        return kReachable;
    if (flags & sc::kReachabilityIsWWAN)
        return kReachable;
    return kNotReachable;
}

bool Reachability::connectionRequired() const
{
    auto flags = m_reachabilityRef->flags();
    // Unreadable flags count as no connection required.
    return flags && (*flags & sc::kReachabilityConnectionRequired);
}

int Reachability::currentReachabilityStatus() const
{
    auto flags = m_reachabilityRef->flags();
    // Returns before either table runs, so no flag line is logged for unreadable flags.
    if (!flags)
        return kNotReachable;
    return m_localWiFiRef ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}
