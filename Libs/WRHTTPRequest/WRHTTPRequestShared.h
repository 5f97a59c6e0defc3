#pragma once

// What every WRHTTPRequest of the process shares, for the files that implement the class: the
// connection records and their numbers, the count of running streams behind the activity
// indicator, the bandwidth measurement behind throttling, the cookies the library stored and the
// default cache. Internal to the library: its users reach all of it through WRHTTPRequest's
// class functions.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRTemporaryFiles.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/HTTPCookie.h"
#include "foundation/NotificationCenter.h"

class Reachability;

namespace ns {
class Timer;
} // namespace ns

namespace wrhttp {

/// One connection the library opened: requests to the same scheme, host and port take turns on
/// it while the server lets it stay open.
struct ConnectionRecord {
    /// 1, 2, 3 ... in the order the library made them; the streams of one record carry it as
    /// their "WRStreamID", so the platform gives them the same connection.
    uint32_t id = 0;
    std::string host;
    /// The URL's port as written; 0 when it names none.
    int64_t port = 0;
    std::string scheme;
    /// The request using the connection; none while it is idle.
    std::optional<uint32_t> request;
    /// The stream of the last request that used it.
    std::shared_ptr<cf::ReadStream> stream;
    /// When an idle connection stops being usable.
    std::optional<ns::Date> expires;
};

/// The stream property that tells the library's connections apart.
inline constexpr const char* kStreamIDProperty = "WRStreamID";

struct SharedNetworkState {
    // Guards the pool, every record, the two numbers and the running count (recursive: a
    // request that holds it may unschedule its stream, which takes it again).
    std::recursive_mutex connectionsLock;
    std::vector<std::shared_ptr<ConnectionRecord>> connectionPool;
    uint32_t nextConnectionNumber = 0;
    uint32_t nextRequestNumber = 0;
    uint32_t runningRequestCount = 0;
    bool shouldUpdateNetworkActivityIndicator = true;

    // Held while one progress value is handed to an indicator, and across the bookkeeping at
    // the end of a response.
    std::recursive_mutex progressLock;

    // Guards the bandwidth values and the two cellular flags; never held while taking it again.
    std::mutex bandwidthLock;
    uint64_t maxBandwidthPerSecond = 0;
    uint64_t bandwidthUsedInLastSecond = 0;
    std::optional<ns::Date> bandwidthMeasurementDate;
    std::optional<ns::Date> throttleWakeUpTime;
    std::vector<uint64_t> bandwidthUsageTracker;
    uint64_t averageBandwidthUsedPerSecond = 0;
    bool shouldThrottleBandwidthForWWANOnly = false;
    bool isOnWWAN = false;

    // The watcher of the default route while cellular throttling listens to it.
    std::mutex reachabilityLock;
    std::shared_ptr<Reachability> reachability;
    std::optional<ns::NotificationCenter::ObserverToken> reachabilityObserver;

    // When the indicator's pending hides come due: one timer on the main thread serves them in
    // turn, however many requests ended in a row. The hide lock guards the four.
    std::mutex hideLock;
    std::deque<ns::Date> pendingHides;
    std::shared_ptr<ns::Timer> hideTimer;
    ns::Date hideTimerDue;
    // A task that sets the timer is on its way to the main thread.
    bool armingPosted = false;

    std::recursive_mutex sessionCookiesLock;
    std::optional<std::vector<ns::HTTPCookie>> sessionCookies;

    // Guards both session credential stores.
    std::recursive_mutex sessionCredentialsLock;
    std::vector<WRHTTPRequest::SessionCredentials> sessionCredentials;
    std::vector<WRHTTPRequest::SessionCredentials> sessionProxyCredentials;
    // Held while a request looks for credentials, applies them or hands the question over:
    // requests answer challenges one at a time, each seeing what the one before stored.
    std::recursive_mutex delegateAuthenticationLock;

    std::mutex defaultCacheLock;
    std::shared_ptr<WRCacheDelegate> defaultCache;
};

/// The process's one state, made on first use and never destroyed (requests may still run
/// while the process exits).
SharedNetworkState& sharedNetworkState();

/// An error of the library's domain with `description` (and the error that caused it).
std::shared_ptr<const ns::Error> makeError(int64_t code, std::string description,
                                           std::optional<ns::Error> underlying = std::nullopt);
std::shared_ptr<const ns::Error> shareError(ns::Error error);
/// The one error 3 ("Authentication needed") every request shares.
std::shared_ptr<const ns::Error> authenticationError();
/// `text` without the spaces and tabs around it.
std::string trimmed(std::string_view text);
/// The value of a header field in `headers`, its name compared without case as HTTP wants.
std::optional<std::string> headerValue(const ns::Dictionary& headers, std::string_view name);

} // namespace wrhttp
