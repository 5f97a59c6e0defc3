// WRHTTPRequest's process-wide network state: bandwidth throttling and its measurement, the
// cellular network, the activity indicator, the cookies the library stored and the default
// cache.
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

#include "Libs/WRHTTPRequest/WRCacheDelegate.h"

#include <algorithm>

#include <netinet/in.h>

#include "Libs/Reachability/Reachability.h"
#include "Libs/WRHTTPRequest/WRCacheDelegate.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/ReadStream.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/NoDestructor.h"
#include "foundation/Notification.h"
#include "foundation/Perform.h"
#include "foundation/TestHooks.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "systemconfiguration/NetworkReachability.h"
#include "uikit/Application.h"

namespace wrhttp {

SharedNetworkState& sharedNetworkState()
{
    static ns::NoDestructor<SharedNetworkState> state;
    // A test's reset of the main loop drops the pending hide's timer and a posted arming with
    // it; the hides go too, or a flag left set would keep every later hide from being armed.
    static const bool resetRegistered = [] {
        ns::testing::registerPerTestReset([] {
            auto& shared = *state;
            std::lock_guard guard(shared.hideLock);
            shared.pendingHides.clear();
            if (shared.hideTimer)
                shared.hideTimer->invalidate();
            shared.hideTimer.reset();
            shared.armingPosted = false;
        });
        return true;
    }();
    (void)resetRegistered;
    return *state;
}

} // namespace wrhttp

namespace {

using wrhttp::SharedNetworkState;
using wrhttp::sharedNetworkState;

// The limit setShouldThrottleBandwidthForWWAN(true) sets, in bytes a second.
constexpr uint64_t kWWANBandwidthLimit = 14800;
// Samples of whole seconds the average is taken over.
constexpr size_t kMaxUsageSamples = 6;
// How long the indicator stays on after the last stream left its run loop: a request that
// follows at once keeps it from flickering.
constexpr double kIndicatorHideDelay = 0.5;

// A maximum of 0 is no limit, also on the cellular network: a limit of nothing would pause
// reading for ever.
bool isThrottledLocked(const SharedNetworkState& state)
{
    return state.maxBandwidthPerSecond != 0 &&
           (state.isOnWWAN || !state.shouldThrottleBandwidthForWWANOnly);
}

// Closes the measuring second: its bytes become the newest sample (bandwidth lock held).
void recordBandwidthUsageLocked(SharedNetworkState& state)
{
    ns::Date now = ns::Date::now();
    if (state.bandwidthUsedInLastSecond == 0) {
        state.bandwidthUsageTracker.clear();
    } else {
        // Seconds that passed without a measurement count as idle: their samples go.
        double interval = state.bandwidthMeasurementDate
                              ? state.bandwidthMeasurementDate->timeIntervalSince(now)
                              : 0;
        auto& samples = state.bandwidthUsageTracker;
        while (!samples.empty() && (interval < 0 || samples.size() > kMaxUsageSamples - 1)) {
            samples.erase(samples.begin());
            interval += 1;
        }
    }
    state.bandwidthUsageTracker.push_back(state.bandwidthUsedInLastSecond);
    state.bandwidthMeasurementDate = now.addingTimeInterval(1);
    state.bandwidthUsedInLastSecond = 0;
    uint64_t total = 0;
    for (uint64_t sample : state.bandwidthUsageTracker)
        total += sample;
    state.averageBandwidthUsedPerSecond = total / state.bandwidthUsageTracker.size();
}

// Sets the hide timer for the earliest pending hide (main thread, hide lock held). A request
// that ends while another runs leaves a hide that finds the count above 0 and changes nothing;
// each pending hide still looks at the count when it comes due.
void armHideTimerLocked(SharedNetworkState& state)
{
    if (state.pendingHides.empty()) {
        if (state.hideTimer)
            state.hideTimer->invalidate();
        state.hideTimer.reset();
        return;
    }
    const ns::Date front = state.pendingHides.front();
    if (state.hideTimer && state.hideTimer->isValid() && state.hideTimerDue <= front)
        return;
    if (state.hideTimer)
        state.hideTimer->invalidate();
    state.hideTimerDue = front;
    state.hideTimer =
        ns::performAfterDelay(std::max(front.timeIntervalSince(ns::Date::now()), 0.0), [front] {
            auto& shared = sharedNetworkState();
            {
                std::lock_guard guard(shared.hideLock);
                // The hide this timer was set for is due even when the clock reads a hair
                // earlier (the delay was rounded): left pending, it would re-arm a timer that is
                // due at once, again and again, until the clock moved on.
                ns::Date now = std::max(ns::Date::now(), front);
                auto& hides = shared.pendingHides;
                while (!hides.empty() && hides.front().timeIntervalSince(now) <= 0)
                    hides.pop_front();
            }
            WRHTTPRequest::hideNetworkActivityIndicatorIfNeeeded();
            std::lock_guard guard(shared.hideLock);
            shared.hideTimer.reset();
            armHideTimerLocked(shared);
        });
}

void armHideTimer()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.hideLock);
    state.armingPosted = false;
    armHideTimerLocked(state);
}

// The on-cellular flag from the route's state now.
void takeCellularState()
{
    bool onWWAN = WRHTTPRequest::isNetworkReachableViaWWAN();
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    state.isOnWWAN = onWWAN;
}

} // namespace

// MARK: Throttling

uint64_t WRHTTPRequest::maxBandwidthPerSecond()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    return state.maxBandwidthPerSecond;
}

void WRHTTPRequest::setMaxBandwidthPerSecond(uint64_t bytes)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    state.maxBandwidthPerSecond = bytes;
}

bool WRHTTPRequest::isBandwidthThrottled()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    return isThrottledLocked(state);
}

void WRHTTPRequest::incrementBandwidthUsedInLastSecond(uint64_t bytes)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    state.bandwidthUsedInLastSecond += bytes;
}

void WRHTTPRequest::measureBandwidthUsage()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    if (!state.bandwidthMeasurementDate ||
        state.bandwidthMeasurementDate->timeIntervalSince(ns::Date::now()) <= 0)
        recordBandwidthUsageLocked(state);
    if (!isThrottledLocked(state))
        return;
    int64_t left = static_cast<int64_t>(state.maxBandwidthPerSecond) -
                   static_cast<int64_t>(state.bandwidthUsedInLastSecond);
    if (left < 0) {
        // An overdraft of half the allowance pauses reading for half a second after the
        // measuring second ends.
        double pause =
            static_cast<double>(-left) / static_cast<double>(state.maxBandwidthPerSecond);
        state.throttleWakeUpTime = state.bandwidthMeasurementDate->addingTimeInterval(pause);
    }
}

uint64_t WRHTTPRequest::averageBandwidthUsedPerSecond()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    return state.averageBandwidthUsedPerSecond;
}

uint64_t WRHTTPRequest::maxUploadReadLength()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    uint64_t length = state.maxBandwidthPerSecond / 4;
    if (state.maxBandwidthPerSecond != 0 &&
        state.bandwidthUsedInLastSecond + length > state.maxBandwidthPerSecond) {
        length = state.maxBandwidthPerSecond > state.bandwidthUsedInLastSecond
                     ? state.maxBandwidthPerSecond - state.bandwidthUsedInLastSecond
                     : 0;
    }
    bool secondRunning = state.bandwidthMeasurementDate &&
                         state.bandwidthMeasurementDate->timeIntervalSince(ns::Date::now()) > 0;
    if (length != 0 && secondRunning)
        return length;
    // Nothing left this second: uploads wait until it ends.
    state.throttleWakeUpTime = state.bandwidthMeasurementDate;
    return length;
}

void WRHTTPRequest::performThrottling()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (!m_readStream)
        return;
    measureBandwidthUsage();
    if (!isBandwidthThrottled()) {
        scheduleReadStream();
        return;
    }
    std::optional<ns::Date> wakeUpTime;
    {
        auto& state = sharedNetworkState();
        std::lock_guard bandwidth(state.bandwidthLock);
        wakeUpTime = state.throttleWakeUpTime;
    }
    if (!wakeUpTime)
        return;
    if (wakeUpTime->timeIntervalSince(ns::Date::now()) > 0)
        unscheduleReadStream();
    else
        scheduleReadStream();
}

// MARK: The cellular network

void WRHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle)
{
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
        return;
    }
    unsubscribeFromNetworkReachabilityNotifications();
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.bandwidthLock);
    state.maxBandwidthPerSecond = 0;
    state.isOnWWAN = false;
    state.shouldThrottleBandwidthForWWANOnly = false;
}

void WRHTTPRequest::throttleBandwidthForWWANUsingLimit(uint64_t limit)
{
    {
        auto& state = sharedNetworkState();
        std::lock_guard guard(state.bandwidthLock);
        state.shouldThrottleBandwidthForWWANOnly = true;
        state.maxBandwidthPerSecond = limit;
    }
    registerForNetworkReachabilityNotifications();
    // What reachabilityChanged() does, for the state the network is in now.
    takeCellularState();
}

bool WRHTTPRequest::isNetworkReachableViaWWAN()
{
    // The route's flags say it: the reachability status folds the cellular network into
    // "reachable".
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    auto target = sc::NetworkReachability::createWithAddress(
        reinterpret_cast<const sockaddr*>(&zeroAddress), sizeof zeroAddress);
    if (!target)
        return false;
    auto flags = target->flags();
    return flags && (*flags & sc::kReachabilityReachable) && (*flags & sc::kReachabilityIsWWAN);
}

void WRHTTPRequest::registerForNetworkReachabilityNotifications()
{
    unsubscribeFromNetworkReachabilityNotifications();
    auto reachability = Reachability::reachabilityForInternetConnection();
    if (!reachability)
        return;
    reachability->startNotifier();
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        kNetworkReachabilityChangedNotification, nullptr,
        [](const ns::Notification& notification) { reachabilityChanged(notification); });
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.reachabilityLock);
    state.reachability = std::move(reachability);
    state.reachabilityObserver = std::move(token);
}

void WRHTTPRequest::unsubscribeFromNetworkReachabilityNotifications()
{
    std::shared_ptr<Reachability> reachability;
    std::optional<ns::NotificationCenter::ObserverToken> token;
    {
        auto& state = sharedNetworkState();
        std::lock_guard guard(state.reachabilityLock);
        reachability = std::exchange(state.reachability, nullptr);
        token = std::exchange(state.reachabilityObserver, std::nullopt);
    }
    if (token)
        ns::NotificationCenter::defaultCenter().removeObserver(*token);
}

void WRHTTPRequest::reachabilityChanged(const ns::Notification&)
{
    takeCellularState();
}

// MARK: The activity indicator

void WRHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool shouldUpdate)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.connectionsLock);
    state.shouldUpdateNetworkActivityIndicator = shouldUpdate;
}

bool WRHTTPRequest::isNetworkInUse()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.connectionsLock);
    return state.runningRequestCount != 0;
}

void WRHTTPRequest::showNetworkActivityIndicator()
{
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

void WRHTTPRequest::hideNetworkActivityIndicator()
{
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void WRHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    // The hide is timed from now and its timer runs on the main thread; the main thread hears of
    // it only when no timer it has set already comes due first, so that requests ending one
    // after another do not wake it each time.
    auto& state = sharedNetworkState();
    ns::Date due = ns::Date::now().addingTimeInterval(kIndicatorHideDelay);
    bool onMain = ns::Thread::isMainThread();
    bool post = false;
    {
        std::lock_guard guard(state.hideLock);
        // Hides whose timer the loop dropped (a test's reset of the loop) are gone with it.
        if (state.hideTimer && !state.hideTimer->isValid()) {
            state.pendingHides.clear();
            state.hideTimer.reset();
        }
        // In order of their times; a new one mostly goes last.
        auto& hides = state.pendingHides;
        hides.insert(std::upper_bound(hides.begin(), hides.end(), due), due);
        bool served = state.hideTimer && state.hideTimerDue <= due;
        if (onMain) {
            if (!served)
                armHideTimerLocked(state);
        } else if (!served && !state.armingPosted) {
            state.armingPosted = true;
            post = true;
        }
    }
    if (post)
        ns::performOnMainThread([] { armHideTimer(); }, ns::WaitUntilDone::No);
}

void WRHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.connectionsLock);
    if (state.runningRequestCount == 0)
        hideNetworkActivityIndicator();
}

// MARK: Session cookies

std::vector<ns::HTTPCookie> WRHTTPRequest::sessionCookies()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.sessionCookiesLock);
    if (!state.sessionCookies)
        setSessionCookies(std::vector<ns::HTTPCookie>());
    return *state.sessionCookies;
}

void WRHTTPRequest::setSessionCookies(std::optional<std::vector<ns::HTTPCookie>> cookies)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.sessionCookiesLock);
    if (state.sessionCookies) {
        auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& cookie : *state.sessionCookies)
            storage.deleteCookie(cookie);
    }
    state.sessionCookies = std::move(cookies);
}

void WRHTTPRequest::addSessionCookie(const ns::HTTPCookie& cookie)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.sessionCookiesLock);
    if (!state.sessionCookies)
        setSessionCookies(std::vector<ns::HTTPCookie>());
    auto& cookies = *state.sessionCookies;
    auto same = std::find_if(cookies.begin(), cookies.end(), [&](const ns::HTTPCookie& listed) {
        return listed.domain() == cookie.domain() && listed.path() == cookie.path() &&
               listed.name() == cookie.name();
    });
    if (same != cookies.end())
        cookies.erase(same);
    cookies.push_back(cookie);
}

void WRHTTPRequest::clearSession()
{
    {
        auto& state = sharedNetworkState();
        std::lock_guard guard(state.sessionCredentialsLock);
        state.sessionCredentials.clear();
    }
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(WRCacheStorageSession);
}

// MARK: The default cache

std::shared_ptr<WRCacheDelegate> WRHTTPRequest::defaultCache()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.defaultCacheLock);
    return state.defaultCache;
}

void WRHTTPRequest::setDefaultCache(std::shared_ptr<WRCacheDelegate> cache)
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.defaultCacheLock);
    state.defaultCache = std::move(cache);
}
