/*
 * Implements the static facade by forwarding each call to the class that owns the work: settings,
 * store, job, session, event, online config, location, internal or utility. Only a few calls check
 * arguments before forwarding: the send interval's minimum, the latency cap, the duration range of
 * the labelled and attributed duration overloads, and the wrapper strings. The facade keeps no
 * state of its own; every value it sets lands in the shared instances it calls.
 */
#include "analytics/Trackle.h"

#include <algorithm>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleLocation.h"
#include "analytics/TrackleOnlineConfig.h"
#include "analytics/TrackleSession.h"
#include "foundation/Log.h"
#include "foundation/Notification.h"
#include "foundation/Value.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// The attribute key under which eventAttributesCounter records its counter.
constexpr const char* kCounterKey = "__ct__";

// Inclusive on both ends: 0 and any negative value fail the first test, and exactly
// kMaximumDuration passes.
bool inDurationRange(int32_t durations)
{
    return durations >= 1 && durations <= TrackleEvent::kMaximumDuration;
}

} // namespace

void Trackle::setAppVersion(const ns::Value& appVersion)
{
    TrackleApp::setSharedAppVersion(appVersion);
}

void Trackle::setCrashReportEnabled(bool enabled)
{
    TrackleApp::setSharedCrashReportEnabled(enabled);
}

void Trackle::setLogEnabled(bool enabled)
{
    TrackleApp::setSharedLogEnabled(enabled);
}

void Trackle::setBackgroundTaskEnabled(bool enabled)
{
    TrackleApp::setSharedBackgroundTaskEnabled(enabled);
}

void Trackle::setEncryptEnabled(bool enabled)
{
    TrackleApp::setSharedEncryptEnabled(enabled);
}

void Trackle::setLogSendInterval(double seconds)
{
    // Written so that NaN, which compares false with everything, is refused too.
    if (!(seconds >= TrackleApp::kMinimumInterval)) {
        ns::log("ERROR: can't less 90s for log send interval.");
        return;
    }
    // The raw value goes into the store first, because minReportInterval reads it as its last
    // fallback. The interval put in force is the resolved one, not the request: with an imprint
    // report_interval of 300, asking for 120 still leaves 300.
    TrackleConfig::setConfigure(seconds, TrackleConfig::kAppReportIntervalKey);
    TrackleApp::sharedInstance()->setLogSendInterval(TrackleApp::minReportInterval());
}

void Trackle::setLatency(int32_t seconds)
{
    // The unsigned cast turns a negative value into a huge one, so min caps it. For example, -1
    // becomes 4294967295, which is then capped to kMaximumLatency. The capped result fits back
    // into int32_t.
    uint32_t bound = std::min(static_cast<uint32_t>(seconds), TrackleJob::kMaximumLatency);
    TrackleJob::sharedInstance()->setLatency_sdk(static_cast<int32_t>(bound));
}

void Trackle::startWithAppkey(const ns::Value& appKey, int32_t reportPolicy,
                              const ns::Value& channelId)
{
    TrackleSession::startWithAppkey(appKey, reportPolicy, channelId);
}

void Trackle::startWithAppkey(const ns::Value& appKey)
{
    TrackleSession::startWithAppkey(appKey);
}

void Trackle::startSession(const ns::Value&)
{
    // Builds a did-become-active notification and hands it straight to the session's handler,
    // without going through the notification center.
    TrackleSession::sharedInstance()->appActivate(
        ns::Notification(ui::kApplicationDidBecomeActiveNotification));
}

void Trackle::profileSignInWithPUID(const ns::Value& puid)
{
    TrackleSession::profileSignInPUID(puid);
}

void Trackle::profileSignInWithPUID(const ns::Value& puid, const ns::Value& provider)
{
    TrackleSession::profileSignInPUID(puid, provider);
}

void Trackle::profileSignOff()
{
    TrackleSession::profileSignOff();
}

void Trackle::event(const ns::Value& eventID)
{
    TrackleEvent::event(eventID);
}

void Trackle::event(const ns::Value& eventID, const ns::Value& label)
{
    TrackleEvent::event(eventID, label);
}

void Trackle::eventAcc(const ns::Value& eventID, int64_t acc)
{
    TrackleEvent::eventAcc(eventID, acc);
}

void Trackle::eventAcc(const ns::Value& eventID, const ns::Value& label, int64_t acc)
{
    TrackleEvent::eventAcc(eventID, label, acc);
}

void Trackle::eventDurations(const ns::Value& eventID, int32_t durations)
{
    TrackleEvent::eventDurations(eventID, durations);
}

void Trackle::eventDurations(const ns::Value& eventID, const ns::Value& label, int32_t durations)
{
    // An out-of-range duration is dropped silently, with no log line.
    if (inDurationRange(durations))
        TrackleEvent::eventDurations(eventID, label, durations);
}

void Trackle::eventAttributes(const ns::Value& eventID, const ns::Value& attributes)
{
    TrackleEvent::eventAttributes(eventID, attributes);
}

void Trackle::eventAttributes(const ns::Value& eventID, const ns::Value& attributes,
                              int32_t durations)
{
    if (inDurationRange(durations))
        TrackleEvent::eventAttributes(eventID, attributes, durations);
}

void Trackle::eventAttributesCounter(const ns::Value& eventID, const ns::Value& attributes,
                                     int32_t counter)
{
    // A fresh dictionary is built so the caller's attributes are never modified. Attributes that
    // are not a dictionary, or are absent, leave only the counter.
    ns::Dictionary counted;
    if (const ns::Dictionary* given = attributes.ifDictionary())
        for (const auto& [key, value] : *given)
            counted.set(key, value);
    // Set after the copy, so it overwrites any "__ct__" the caller passed. For example, a counter
    // of 5 becomes the text "5".
    counted.set(kCounterKey, std::to_string(counter));
    // Goes through the two-argument eventAttributes, so no duration check applies.
    eventAttributes(eventID, counted);
}

void Trackle::beginEvent(const ns::Value& eventID)
{
    TrackleEvent::beginEvent(eventID);
}

void Trackle::endEvent(const ns::Value& eventID)
{
    TrackleEvent::endEvent(eventID);
}

void Trackle::beginEvent(const ns::Value& eventID, const ns::Value& label)
{
    TrackleEvent::beginEvent(eventID, label);
}

void Trackle::endEvent(const ns::Value& eventID, const ns::Value& label)
{
    TrackleEvent::endEvent(eventID, label);
}

void Trackle::beginEvent(const ns::Value& eventID, const ns::Value& primaryKey,
                         const ns::Value& attributes)
{
    TrackleEvent::beginEvent(eventID, primaryKey, attributes);
}

void Trackle::endEventPrimaryKey(const ns::Value& eventID, const ns::Value& primaryKey)
{
    TrackleEvent::endEventPrimaryKey(eventID, primaryKey);
}

void Trackle::logPageView(const ns::Value& pageName, int32_t seconds)
{
    TrackleEvent::logPageView(pageName, seconds);
}

void Trackle::beginLogPageView(const ns::Value& pageName)
{
    TrackleEvent::beginLogPageView(pageName);
}

void Trackle::endLogPageView(const ns::Value& pageName)
{
    TrackleEvent::endLogPageView(pageName);
}

std::optional<std::string> Trackle::getAdURL()
{
    // Only logs; it does nothing else and returns no value.
    ns::log("TYLOG: ERROR getAdURL method already invalid, please remove it.");
    return std::nullopt;
}

void Trackle::updateOnlineConfig()
{
    TrackleOnlineConfig::sharedInstance()->updateOnlineConfig();
}

std::optional<std::string> Trackle::getConfigParams(const std::string& key)
{
    // Returns whatever the online configuration holds under the key, including none.
    return TrackleOnlineConfig::sharedInstance()->onlineConfigWithKey(key);
}

std::optional<ns::Dictionary> Trackle::getConfigParams()
{
    return TrackleOnlineConfig::sharedInstance()->onlineConfig();
}

void Trackle::setLatitude(double latitude, double longitude)
{
    TrackleLocation::setLatitude(latitude, longitude);
}

void Trackle::setLocation(const cl::Location& location)
{
    TrackleLocation::setLocation(location);
}

bool Trackle::isJailbroken()
{
    return TYANUtil::isDeviceJailBreak();
}

void Trackle::setWrapperType(const ns::Value& wrapperType)
{
    // Values that are not strings yield null here and are ignored, the same as empty text.
    const std::string* text = wrapperType.ifString();
    if (text && !text->empty())
        TrackleInternal::sharedInstance()->setWrapperType(*text);
}

void Trackle::setWrapperVersion(const ns::Value& wrapperVersion)
{
    const std::string* text = wrapperVersion.ifString();
    if (text && !text->empty())
        TrackleInternal::sharedInstance()->setWrapperVersion(*text);
}

void Trackle::setWrapperType(const ns::Value& wrapperType, const ns::Value& wrapperVersion)
{
    // Each half is checked on its own, so a valid version is kept even when the type is empty.
    setWrapperType(wrapperType);
    setWrapperVersion(wrapperVersion);
}
