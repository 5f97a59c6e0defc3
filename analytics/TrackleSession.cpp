/*
 * Tracks the app's foreground sessions from lifecycle notifications. startWithAppkey() stores the
 * key and policy, announces the key, registers the observers once, then makes sure a first session
 * starts on the main thread. appActivate() begins a session and sends a session-start event.
 * appInactivate() measures the session, then either passes the end to the work dispatch under a
 * background task or records it in the record store and saves. The handlers share the session
 * status, the launch time and the queue of ends not yet recorded.
 */
#include "analytics/TrackleSession.h"

#include <algorithm>

#include "analytics/TYANUtil.h"
#include "analytics/TYWorkDispatch.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleShared.h"
#include "analytics/TrackleUtility.h"
#include "foundation/Date.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

constexpr const char* kAdhocProvider = "_adhoc";
constexpr size_t kMaximumPUIDBytes = 64;
constexpr size_t kMaximumProviderBytes = 32;

double now()
{
    return ns::Date::now().timeIntervalSince1970();
}

} // namespace

std::shared_ptr<TrackleSession> TrackleSession::sharedInstance()
{
    // Each test starts with a fresh session object, and so with its observers gone.
    static ns::NoDestructor<TrackleShared<TrackleSession>> shared(
        [](const std::shared_ptr<TrackleSession>& old) {
            ns::NotificationCenter::defaultCenter().removeObserver(old.get());
        });
    return shared->get([] { return std::make_shared<TrackleSession>(Key{}); });
}

// The launch time starts at construction, so a length measured before any activation counts from
// here.
TrackleSession::TrackleSession(Key) : m_lastLaunchTime(now()) {}

void TrackleSession::startWithAppkey(const ns::Value& appKey, int32_t reportPolicy,
                                     const ns::Value& channelId)
{
    sdkLog("analytics sdk version %@ , app version %@", TYANUtil::sdkVersionString(),
           TYANUtil::appVersionString());
    auto settings = TrackleApp::sharedInstance();
    // An empty key stops everything: nothing is stored, and no observers or session start follow.
    if (TYANUtil::isEmptyString(appKey)) {
        settings->noAppKeyException();
        return;
    }
    // What a killed write left behind would otherwise stay for ever.
    TrackleUtility::removeTemporaryFiles();
    const std::string key = appKey.stringValue();
    ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kAppKeyKey);
    // A different key only causes a warning; the new one replaces the stored one.
    if (!stored.isAbsent() && stored.stringValue() != key)
        ns::log("WARNING: Appkey is different from the past.");
    TrackleConfig::setConfigure(key, TrackleConfig::kAppKeyKey);
    TrackleConfig::setConfigure(static_cast<uint32_t>(reportPolicy),
                                TrackleConfig::kAppReportPolicyKey);
    settings->setAppid(key);
    // Written only when none is stored, so later starts keep the first value.
    if (TrackleConfig::configureWithKey(TrackleConfig::kSeparatedTimeKey).isAbsent())
        TrackleConfig::setConfigure(now(), TrackleConfig::kSeparatedTimeKey);
    // Posted after the app id is set, so a deferred online-configuration update run by this
    // notification finds the key.
    ns::NotificationCenter::defaultCenter().post(kGotAppKeyNotification);
    if (!TYANUtil::isEmptyString(channelId))
        settings->setChannel(channelId.stringValue());

    auto session = sharedInstance();
    // The flag keeps repeated starts from adding the observers twice, and crash reporting is set
    // only with the first registration.
    if (!session->observerRegistered()) {
        session->setObserverRegistered(true);
        auto& center = ns::NotificationCenter::defaultCenter();
        const auto& application = ui::Application::sharedApplication();
        center.addObserver(session, &TrackleSession::appActivate,
                           ui::kApplicationDidBecomeActiveNotification, application);
        center.addObserver(session, &TrackleSession::appInactivate,
                           ui::kApplicationWillResignActiveNotification, application);
        center.addObserver(session, &TrackleSession::appInactivate,
                           ui::kApplicationWillTerminateNotification, application);
        TrackleApp::setSharedCrashReportEnabled(settings->crashReportEnabled());
    }
    // Weak, so a session replaced before the main thread runs the task is neither kept alive nor
    // started.
    std::weak_ptr<TrackleSession> weakSession = session;
    ns::performOnMainThread(
        [weakSession] {
            if (auto locked = weakSession.lock())
                locked->ensureSessionLaunch();
        },
        ns::WaitUntilDone::No);
}

void TrackleSession::startWithAppkey(const ns::Value& appKey)
{
    // Batch policy and no channel.
    startWithAppkey(appKey, TrackleApp::kPolicyBatch, ns::Value());
}

void TrackleSession::appActivate(const ns::Notification&)
{
    m_appInBackGround = false;
    // A second activation only warns; a new session still begins and another start event is sent.
    if (m_sessionStatus == kRunning)
        sdkLog("WARNING app has already activate.");
    beginSessionTime();
    TYWorkDispatch::sendEvent(ns::Value(), TYWorkDispatch::kSessionStart);
}

void TrackleSession::appInactivate(const ns::Notification& notification)
{
    // Read before the status changes, to tell a termination that follows a resign from one that
    // comes while active.
    const bool alreadyEnded = m_sessionStatus == kEnded;
    m_appInBackGround = true;
    m_sessionStatus = kEnded;
    if (notification.name() == ui::kApplicationWillTerminateNotification)
        m_appBeKilling = true;
    double duration = endSessionTime();
    auto settings = TrackleApp::sharedInstance();
    if (!m_appCrashed && !m_appBeKilling && settings->backgroundTaskEnabled()) {
        settings->activeBackgroundTask();
        // The end also stays queued, so a termination that follows can still record it directly.
        m_queuedSessionEnds.push_back(duration);
        TYWorkDispatch::sendEvent(duration, TYWorkDispatch::kSessionEnd);
        return;
    }
    auto store = TrackleInternal::sharedInstance();
    // Example: a resign queued 12.5 s; at termination alreadyEnded is true, so 12.5 is recorded
    // here and the termination's own measured length is dropped.
    if ((m_appCrashed || m_appBeKilling) && alreadyEnded) {
        // The process ends now, after a resign already ended the session: no second end is
        // recorded, and the end the resign queued is recorded here, as no later turn may come.
        while (std::optional<double> queued = takeQueuedSessionEnd())
            store->stopSession(*queued);
    } else {
        store->stopSession(duration);
    }
    // Every end that reaches the store here is saved at once, since the process may not get
    // another turn.
    store->saveAndCleanCache();
}

std::optional<double> TrackleSession::takeQueuedSessionEnd()
{
    // An empty queue gives none, which ends the draining loop.
    if (m_queuedSessionEnds.empty())
        return std::nullopt;
    double duration = m_queuedSessionEnds.front();
    m_queuedSessionEnds.pop_front();
    return duration;
}

void TrackleSession::profileSignInPUID(const ns::Value& puid)
{
    signInPUID(puid, kAdhocProvider);
}

void TrackleSession::profileSignInPUID(const ns::Value& puid, const ns::Value& provider)
{
    // An empty provider is replaced by "_adhoc".
    signInPUID(puid, TYANUtil::isEmptyString(provider) ? ns::Value(kAdhocProvider) : provider);
}

void TrackleSession::signInPUID(const ns::Value& puid, const ns::Value& provider)
{
    if (TYANUtil::isEmptyString(puid)) {
        sdkLog("ERROR, invalid puid.");
        return;
    }
    // The limits count bytes, not characters: 22 three-byte characters are 66 bytes and are
    // refused.
    if (puid.stringValue().size() > kMaximumPUIDBytes) {
        sdkLog("ERROR, puid's max length is 64 byte.");
        return;
    }
    if (provider.stringValue().size() > kMaximumProviderBytes) {
        sdkLog("ERROR, provider's max length is 32 byte.");
        return;
    }
    TYWorkDispatch::sendEvent(ns::Dictionary{{TrackleConfig::kProfileProviderKey, provider},
                                             {TrackleConfig::kProfilePUIDKey, puid}},
                              TYWorkDispatch::kProfileSignIn);
}

void TrackleSession::profileSignOff()
{
    TYWorkDispatch::sendEvent(ns::Value(), TYWorkDispatch::kProfileSignOff);
}

void TrackleSession::beginSessionTime()
{
    // The first start keeps the existing session ID; each later start gets a new one.
    if (m_sessionStatus != kNeverStarted)
        TrackleInternal::sharedInstance()->setSessionID(TYANUtil::sessionId());
    m_sessionStatus = kRunning;
    m_lastLaunchTime = now();
}

double TrackleSession::endSessionTime() const
{
    // A clock set back would give a negative length; the service is told 0 instead.
    double duration =
        std::max(0.0, TrackleUtility::durationNowWith1970TimeInterval(m_lastLaunchTime));
    // A length above kMaximumSessionLength is reported as kLongSessionLength rather than cut to
    // the maximum.
    return duration > kMaximumSessionLength ? kLongSessionLength : duration;
}

void TrackleSession::ensureSessionLaunch()
{
    // Starts a session with a synthetic activation only when no lifecycle activation came first,
    // so a session is never started twice.
    if (m_sessionStatus == kNeverStarted)
        appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
}

std::string TrackleSession::description() const
{
    // The launch time, queued ends and flags other than these two are left out.
    return ns::format("<%@: ", className()) +
           ns::format("  observerRegistered=%d", static_cast<int>(m_observerRegistered.load())) +
           ns::format(", sessionStatus=%d", m_sessionStatus.load()) + ">";
}
