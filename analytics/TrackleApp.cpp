/*
 * Implements the shared settings. A lazily made singleton and an optional imprint reader sit in
 * one mutex-guarded static state, which a per-test hook clears. The send interval and the report
 * policy are re-resolved on each call from the experiment setting, the imprint, the online
 * configuration and the app's stored value, then bounded or validated. Flags are atomics and the
 * text properties share m_textMutex. Crash reporting adds or removes the record store's observer,
 * and background tasks are started one at a time and ended on the main queue when they expire.
 */
#include "analytics/TrackleApp.h"

#include <cmath>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleUncaughtExceptionHandler.h"
#include "dispatch/Queue.h"
#include "foundation/Bundle.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TestHooks.h"
#include "uikit/Application.h"

namespace {

// Keys read from the service's imprint.
constexpr const char* kIntegratedTestKey = "integrated_test";
constexpr const char* kTestReportIntervalKey = "test_report_interval";
constexpr const char* kReportIntervalKey = "report_interval";
constexpr const char* kReportPolicyKey = "report_policy";
// The experiment's policy that selects the test interval.
constexpr int64_t kExperimentIntervalPolicy = 6;

// One mutex guards both the instance pointer and the reader, so the test reset clears them
// together.
struct SharedState {
    std::mutex mutex;
    std::shared_ptr<TrackleApp> instance;
    TrackleApp::ImprintReader imprintReader;
};

SharedState& sharedState()
{
    // A function-local static, which the language constructs once, on first call, even under
    // concurrent callers.
    static ns::NoDestructor<SharedState> state;
    return *state;
}

// Each test starts with fresh settings and no imprint.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        std::lock_guard lock(sharedState().mutex);
        sharedState().instance.reset();
        sharedState().imprintReader = nullptr;
    });
    return true;
}();

// An interval outside the accepted range (or no number at all) becomes the fallback.
double boundedInterval(double interval)
{
    if (!std::isfinite(interval) || interval < TrackleApp::kMinimumInterval ||
        interval > TrackleApp::kMaximumInterval)
        return TrackleApp::kMinimumInterval;
    return interval;
}

} // namespace

std::shared_ptr<TrackleApp> TrackleApp::sharedInstance()
{
    (void)kRegisteredReset;
    {
        std::lock_guard lock(sharedState().mutex);
        if (sharedState().instance)
            return sharedState().instance;
    }
    // Made outside the lock: the default interval reads the store and the imprint.
    auto made = std::make_shared<TrackleApp>(Key{});
    std::lock_guard lock(sharedState().mutex);
    if (!sharedState().instance)
        sharedState().instance = std::move(made);
    return sharedState().instance;
}

// The interval starts at the value resolved at creation. When the bundle version is not a string,
// appVersion stays none.
TrackleApp::TrackleApp(Key) : m_logSendInterval(minReportInterval())
{
    ns::Value bundleVersion =
        ns::Bundle::mainBundle()->objectForInfoDictionaryKey(ns::kBundleVersionKey);
    if (const std::string* version = bundleVersion.ifString())
        m_appVersion = *version;
}

ns::Value TrackleApp::imprintValueWithKey(const std::string& key)
{
    ImprintReader reader;
    {
        std::lock_guard lock(sharedState().mutex);
        reader = sharedState().imprintReader;
    }
    // The reader is copied under the lock and called outside it, so a reader that itself calls
    // into this class cannot deadlock on the non-recursive std::mutex.
    return reader ? reader(key) : TrackleInternal::imprintValueWithKey(key);
}

void TrackleApp::setImprintReader(ImprintReader reader)
{
    std::lock_guard lock(sharedState().mutex);
    sharedState().imprintReader = std::move(reader);
}

bool TrackleApp::isIntegratedTestModel()
{
    ns::Value integratedTest = imprintValueWithKey(kIntegratedTestKey);
    // An absent value counts as off, and only an integer value of exactly 1 counts as on.
    return !integratedTest.isAbsent() && integratedTest.integerValue() == 1;
}

double TrackleApp::minReportInterval()
{
    ns::Value experiment = TrackleConfig::configureWithKey(TrackleConfig::kExperimentPolicyKey);
    // The test interval applies only outside the integrated test and only when the experiment
    // policy is 6. For example, a test_report_interval of "120" gives 120 and "30" gives 90. An
    // empty test interval falls through to the normal chain.
    if (!isIntegratedTestModel() && !experiment.isAbsent() &&
        experiment.integerValue() == kExperimentIntervalPolicy) {
        ns::Value testInterval = imprintValueWithKey(kTestReportIntervalKey);
        if (!TYANUtil::isEmptyString(testInterval))
            return boundedInterval(testInterval.doubleValue());
    }
    ns::Value interval = imprintValueWithKey(kReportIntervalKey);
    // Fallback order is imprint, then online configuration, then the app's own value; only when
    // all three are missing does the result become the minimum.
    if (TYANUtil::isEmptyString(interval))
        interval = TrackleConfig::configureWithKey(TrackleConfig::kOnlineReportIntervalKey);
    if (interval.isAbsent())
        interval = TrackleConfig::configureWithKey(TrackleConfig::kAppReportIntervalKey);
    if (interval.isAbsent())
        return kMinimumInterval;
    return boundedInterval(interval.doubleValue());
}

int32_t TrackleApp::verifyReportPolicy(int32_t policy)
{
    // Casting to unsigned sends every negative value, for example -1, to default and so to batch.
    // A value of 0 survives only in the integrated test while debugging.
    switch (static_cast<uint32_t>(policy)) {
    case kPolicyRealTime:
        return isIntegratedTestModel() && TYANUtil::isDebugging() ? kPolicyRealTime : kPolicyBatch;
    case kPolicyBatch:
    case kPolicyInterval:
    case kPolicySmart: return policy;
    default: return kPolicyBatch;
    }
}

void TrackleApp::setSharedEncryptEnabled(bool enabled)
{
    sharedInstance()->setEncryptEnabled(enabled);
}

void TrackleApp::setSharedBackgroundTaskEnabled(bool enabled)
{
    sharedInstance()->setBackgroundTaskEnabled(enabled);
}

void TrackleApp::setSharedLogEnabled(bool enabled)
{
    sharedInstance()->setLogEnabled(enabled);
}

void TrackleApp::setSharedAppVersion(const ns::Value& appVersion)
{
    // An absent or empty value leaves the current version unchanged.
    if (TYANUtil::isEmptyString(appVersion))
        return;
    sharedInstance()->setAppVersion(appVersion.stringValue());
}

void TrackleApp::setSharedCrashReportEnabled(bool enabled)
{
    auto settings = sharedInstance();
    settings->setCrashReportEnabled(enabled);
    auto& center = ns::NotificationCenter::defaultCenter();
    // The installed flag makes a repeated enable install the hooks and the observer only once, and
    // a disable remove the observer only if it was added.
    if (enabled && !settings->appCrashedHandlerInstalled()) {
        settings->setAppCrashedHandlerInstalled(true);
        TrackleInternal::installUncaughtExceptionHandler();
        center.addObserver(TrackleInternal::sharedInstance(), &TrackleInternal::saveCrashInfo,
                           TrackleUncaughtExceptionHandler::kCrashCatchNotification, nullptr);
    } else if (!enabled && settings->appCrashedHandlerInstalled()) {
        // The hooks stay: a crash still ends the process, it is only not recorded.
        settings->setAppCrashedHandlerInstalled(false);
        // Removal is by raw pointer and notification name, matching the object registered above.
        center.removeObserver(TrackleInternal::sharedInstance().get(),
                              TrackleUncaughtExceptionHandler::kCrashCatchNotification, nullptr);
    }
}

std::optional<std::string> TrackleApp::appVersion() const
{
    std::lock_guard lock(m_textMutex);
    return m_appVersion;
}

void TrackleApp::setAppVersion(std::optional<std::string> appVersion)
{
    std::lock_guard lock(m_textMutex);
    m_appVersion = std::move(appVersion);
}

// The key stored in the configuration is read outside the lock. On return, a value set meanwhile
// by setAppid is kept instead of the stored one.
std::optional<std::string> TrackleApp::appid() const
{
    {
        std::lock_guard lock(m_textMutex);
        if (m_appid)
            return m_appid;
    }
    ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kAppKeyKey);
    const std::string* key = stored.ifString();
    if (!key)
        return std::nullopt;
    std::lock_guard lock(m_textMutex);
    if (!m_appid)
        m_appid = *key;
    return m_appid;
}

void TrackleApp::setAppid(std::optional<std::string> appid)
{
    std::lock_guard lock(m_textMutex);
    m_appid = std::move(appid);
}

std::optional<std::string> TrackleApp::channel() const
{
    std::lock_guard lock(m_textMutex);
    return m_channel;
}

void TrackleApp::setChannel(std::optional<std::string> channel)
{
    std::lock_guard lock(m_textMutex);
    m_channel = std::move(channel);
}

int32_t TrackleApp::reportPolicy() const
{
    ns::Value candidate;
    ns::Value experiment = TrackleConfig::configureWithKey(TrackleConfig::kExperimentPolicyKey);
    // The experiment wins only outside the integrated test; otherwise the order is imprint, online
    // configuration, then the app's value.
    if (!experiment.isAbsent() && !isIntegratedTestModel()) {
        candidate = experiment;
    } else {
        candidate = imprintValueWithKey(kReportPolicyKey);
        if (candidate.isAbsent())
            candidate = TrackleConfig::configureWithKey(TrackleConfig::kOnlineReportPolicyKey);
        if (candidate.isAbsent())
            candidate = TrackleConfig::configureWithKey(TrackleConfig::kAppReportPolicyKey);
    }
    // When every source is absent, the current policy is kept. Because the result is written back,
    // a const read also updates the stored policy; for example, an experiment value of 3 is stored
    // as 1.
    int32_t policy = candidate.isAbsent() ? m_reportPolicy.load() : candidate.intValue();
    m_reportPolicy = verifyReportPolicy(policy);
    return m_reportPolicy;
}

void TrackleApp::activeBackgroundTask()
{
    // The early return leaves at most one task held at a time.
    if (!m_backgroundTaskEnabled ||
        m_backgroundTaskIdentifier != ui::Application::kBackgroundTaskInvalid)
        return;
    // The expiry handler holds the settings weakly: they live for the process anyway, and a
    // test's fresh settings must not be touched by an earlier test's task.
    std::weak_ptr<TrackleApp> weakSelf = weak_from_this();
    m_backgroundTaskIdentifier =
        ui::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weakSelf] {
            // The expiry handler only queues the work, so the task ends later on the main queue.
            dispatch::async(dispatch::mainQueue(), [weakSelf] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                uint64_t identifier = self->m_backgroundTaskIdentifier;
                if (identifier != ui::Application::kBackgroundTaskInvalid)
                    ui::Application::sharedApplication()->endBackgroundTask(identifier);
                // Reset after ending, so the next activeBackgroundTask can begin a new task.
                self->m_backgroundTaskIdentifier = ui::Application::kBackgroundTaskInvalid;
            });
        });
}

void TrackleApp::noAppKeyException() const
{
    ns::log("TYLOG: appkey can not be found or not valid. Trackle methods must be called after "
            "[Trackle startWithAppkey...]!");
}

std::string TrackleApp::description() const
{
    std::string text = ns::format("<%@: ", className());
    text += ns::format("logEnabled=%d", static_cast<int>(m_logEnabled.load()));
    text += ns::format(", crashReportEnabled=%d", static_cast<int>(m_crashReportEnabled.load()));
    // Reads the interval from the shared instance, not from this object, and reportPolicy() below
    // re-resolves and stores the policy as a side effect.
    text += ns::format(", sendInterval=%f", sharedInstance()->logSendInterval());
    text += ns::format(", reportPolicy=%d", reportPolicy());
    // A missing text prints as "(null)".
    text += ns::format(", appVersion=%@", ns::Value(appVersion().value_or("(null)")));
    text += ns::format(", appid=%@", ns::Value(appid().value_or("(null)")));
    text += ns::format(", channel=%@", ns::Value(channel().value_or("(null)")));
    return text + ">";
}
