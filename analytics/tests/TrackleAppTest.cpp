// The analytics settings: their defaults, the key read back from the store, the report policy
// and send interval resolved from every source, the description, the logger and the background
// task.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "foundation/TestHooks.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"

namespace {

// Installs the service's values for one test.
void imprint(ns::Dictionary values)
{
    // The lambda holds its own copy of the dictionary, so the reader stays usable after this call
    // returns; each key the settings ask the service for is answered by that copy's get, and a
    // later call replaces the reader outright rather than merging with it.
    TrackleApp::setImprintReader([values](const std::string& key) { return values.get(key); });
}

void store(const char* key, const ns::Value& value)
{
    // setConfigure takes the value before the key; this helper puts the key first so the test
    // tables read as key, then value.
    TrackleConfig::setConfigure(value, key);
}

TEST(TrackleApp, fresh_settings_have_their_defaults)
{
    auto settings = TrackleApp::sharedInstance();
    // Two calls within one test give the same pointer, so a value set through one handle is seen
    // through any other.
    EXPECT_EQ(TrackleApp::sharedInstance(), settings) << "one shared instance";
    EXPECT_TRUE(settings->crashReportEnabled());
    EXPECT_TRUE(settings->backgroundTaskEnabled());
    EXPECT_FALSE(settings->logEnabled());
    // 90 seconds is also the floor and the fallback in the send interval test below.
    EXPECT_EQ(settings->logSendInterval(), 90);
    // Zero means no background task is held; the background test waits for the identifier to come
    // back to zero after expiry.
    EXPECT_EQ(settings->backgroundTaskIdentifier(), 0u);
    EXPECT_EQ(settings->appVersion(), "3.2") << "the bundle's version";
    EXPECT_EQ(settings->appid(), std::nullopt);
    EXPECT_EQ(settings->channel(), "App Store");
    // 1 is also what the policy test reads back for each value it does not accept, such as 7 or
    // -1.
    EXPECT_EQ(settings->reportPolicy(), 1);
    EXPECT_FALSE(settings->encryptEnabled());
    EXPECT_FALSE(settings->appCrashedHandlerInstalled());
}

TEST(TrackleApp, the_key_is_read_back_from_the_store_once)
{
    auto settings = TrackleApp::sharedInstance();
    store(TrackleConfig::kAppKeyKey, "K1");
    // The first read takes the key from the store because the settings hold none yet.
    EXPECT_EQ(settings->appid(), "K1");
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kAppKeyKey);
    EXPECT_EQ(settings->appid(), "K1") << "kept in the settings";
    // setAppid replaces the held key without any store entry behind it.
    settings->setAppid("K2");
    EXPECT_EQ(settings->appid(), "K2");
}

TEST(TrackleApp, the_report_policy_comes_from_the_strongest_source_and_is_checked)
{
    struct Case {
        const char* name;
        ns::Dictionary stored;
        ns::Dictionary imprinted;
        int32_t policy;
    };
    // Order of strength in these cases: a stored experiment value over the imprinted
    // report_policy, that over the stored online report_policy, that over the start call's
    // umcReportPolicy. 6 and 8 are accepted, 0 only with integrated_test imprinted, and other
    // values such as 7 or -1 fall back to 1. Test mode also drops the experiment, so its imprinted
    // 0 holds.
    const Case cases[] = {
        {"start call 0", {{"umcReportPolicy", 0}}, {}, 1},
        {"start call 0 in the test mode", {{"umcReportPolicy", 0}}, {{"integrated_test", 1}}, 0},
        {"start call 6", {{"umcReportPolicy", 6}}, {}, 6},
        {"start call 8", {{"umcReportPolicy", 8}}, {}, 8},
        {"start call 7", {{"umcReportPolicy", 7}}, {}, 1},
        {"start call -1", {{"umcReportPolicy", -1}}, {}, 1},
        {"online over start", {{"umcReportPolicy", 6}, {"report_policy", 8}}, {}, 8},
        {"imprint over online", {{"report_policy", 8}}, {{"report_policy", "6"}}, 6},
        {"experiment over all",
         {{"report_policy", 8}, {"umExperimentRPT", 6}},
         {{"report_policy", 8}},
         6},
        {"no experiment in the test mode",
         {{"umExperimentRPT", 6}},
         {{"integrated_test", 1}, {"report_policy", 0}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with fresh settings and no imprint, as a new test would.
        ns::testing::runPerTestResets();
        // Both sources are in place before the settings are fetched and read.
        for (const auto& [key, value] : c.stored)
            store(key.c_str(), value);
        imprint(c.imprinted);
        auto settings = TrackleApp::sharedInstance();
        EXPECT_EQ(settings->reportPolicy(), c.policy);
        // Stored keys are removed after the read so that the next case sees only its own stored
        // values.
        for (const auto& [key, value] : c.stored)
            TrackleConfig::removeConfigureWithKey(key);
    }

    // Without any stored or imprinted value, the property's own (checked) value holds.
    ns::testing::runPerTestResets();
    auto settings = TrackleApp::sharedInstance();
    // With no source set, setReportPolicy applies the same check: 8 is kept, while 3 is not
    // accepted and reads back as the default 1.
    settings->setReportPolicy(8);
    EXPECT_EQ(settings->reportPolicy(), 8);
    settings->setReportPolicy(3);
    EXPECT_EQ(settings->reportPolicy(), 1);
}

TEST(TrackleApp, the_send_interval_stays_within_90_seconds_and_a_day)
{
    struct Case {
        const char* name;
        ns::Dictionary stored;
        ns::Dictionary imprinted;
        // Expected result in seconds, compared exactly; every value in the table is a whole number
        // of seconds.
        double interval;
    };
    // Order of strength here: an imprinted test_report_interval under experiment 6, then the
    // imprinted report_interval, then the stored trackle_report_interval, then the app's
    // umcReportInterval. A value outside 90 seconds to a day is replaced by 90, not clamped:
    // 100000 is over 86400 and gives 90, and NaN gives 90 too. An empty test interval falls
    // through to report_interval, while experiment 1 and test mode leave test_report_interval
    // unused.
    const Case cases[] = {
        {"nothing", {}, {}, 90},
        {"app", {{"umcReportInterval", 120.0}}, {}, 120},
        {"app too long", {{"umcReportInterval", 100000.0}}, {}, 90},
        {"app too short", {{"umcReportInterval", 10.0}}, {}, 90},
        {"app not a number",
         {{"umcReportInterval", std::numeric_limits<double>::quiet_NaN()}},
         {},
         90},
        {"online over app",
         {{"umcReportInterval", 120.0}, {"trackle_report_interval", 600.0}},
         {},
         600},
        {"imprint over online",
         {{"trackle_report_interval", 600.0}},
         {{"report_interval", "300"}},
         300},
        {"experiment test interval",
         {{"umExperimentRPT", 6}},
         {{"test_report_interval", "120"}, {"report_interval", "300"}},
         120},
        {"experiment test interval too short",
         {{"umExperimentRPT", 6}},
         {{"test_report_interval", "30"}},
         90},
        {"empty test interval falls through",
         {{"umExperimentRPT", 6}},
         {{"test_report_interval", ""}, {"report_interval", "300"}},
         300},
        {"experiment 1 has no test interval",
         {{"umExperimentRPT", 1}},
         {{"test_report_interval", "120"}},
         90},
        {"test mode ignores the experiment",
         {{"umExperimentRPT", 6}},
         {{"integrated_test", 1}, {"test_report_interval", "120"}, {"report_interval", "200"}},
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with fresh settings and no imprint, as a new test would.
        ns::testing::runPerTestResets();
        for (const auto& [key, value] : c.stored)
            store(key.c_str(), value);
        imprint(c.imprinted);
        // The static reading and the interval of settings made after the reset must agree.
        EXPECT_EQ(TrackleApp::minReportInterval(), c.interval);
        EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), c.interval)
            << "new settings start from it";
        for (const auto& [key, value] : c.stored)
            TrackleConfig::removeConfigureWithKey(key);
    }
}

TEST(TrackleApp, description_lists_the_settings_in_order)
{
    store(TrackleConfig::kAppKeyKey, "K");
    store(TrackleConfig::kAppReportPolicyKey, 0);
    // The stored policy 0 is not accepted outside test mode, so reportPolicy prints as 1; the
    // interval prints with six decimal places.
    EXPECT_EQ(TrackleApp::sharedInstance()->description(),
              "<TrackleApp: logEnabled=0, crashReportEnabled=1, sendInterval=90.000000, "
              "reportPolicy=1, appVersion=3.2, appid=K, channel=App Store>");
}

TEST(TrackleApp, diagnostic_lines_only_while_logging_is_on)
{
    ns::testing::LogCapture log;
    // Logging is still off, so this line is dropped, while the missing-appkey notice below is
    // printed with the switch off.
    sdkLog("session begin:%@", ns::Value("S1"));
    TrackleApp::sharedInstance()->noAppKeyException();
    TrackleApp::setSharedLogEnabled(true);
    // %% renders as one percent sign, giving 100% in the captured line; each captured line carries
    // the TYLOG: prefix.
    sdkLog("prepare to post log data %d%%", 100);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "TYLOG: appkey can not be found or not valid. Trackle methods must be called "
                  "after [Trackle startWithAppkey...]!",
                  "TYLOG: prepare to post log data 100%"}));
}

TEST(TrackleApp, a_background_task_is_held_until_its_time_runs_out)
{
    auto application = ui::Application::sharedApplication();
    auto settings = TrackleApp::sharedInstance();
    settings->activeBackgroundTask();
    uint64_t task = settings->backgroundTaskIdentifier();
    EXPECT_NE(task, 0u);
    // A second call while a task is held begins no new one, so the application still lists only
    // the first identifier.
    settings->activeBackgroundTask();
    EXPECT_EQ(application->backgroundTasks(), (std::vector<uint64_t>{task})) << "one at a time";

    application->expireBackgroundTasks();
    // The expiry hops to the main queue before it ends the task.
    ns::testing::runMainLoopUntil([&] { return settings->backgroundTaskIdentifier() == 0; });
    // Once the identifier is back to zero the application holds no task.
    EXPECT_TRUE(application->backgroundTasks().empty());

    // With the shared switch off, activeBackgroundTask begins nothing and the identifier stays 0.
    TrackleApp::setSharedBackgroundTaskEnabled(false);
    settings->activeBackgroundTask();
    EXPECT_EQ(settings->backgroundTaskIdentifier(), 0u);
    EXPECT_TRUE(application->backgroundTasks().empty());
}

TEST(TrackleApp, the_crash_switch_marks_capture_installed_and_detached)
{
    auto settings = TrackleApp::sharedInstance();
    TrackleApp::setSharedCrashReportEnabled(true);
    EXPECT_TRUE(settings->appCrashedHandlerInstalled());
    // Enabling while already enabled keeps the capture marked installed.
    TrackleApp::setSharedCrashReportEnabled(true);
    EXPECT_TRUE(settings->appCrashedHandlerInstalled()) << "twice on stays installed";
    // Turning the switch off clears both the flag and the installed mark; turning it back on
    // installs the capture again.
    TrackleApp::setSharedCrashReportEnabled(false);
    EXPECT_FALSE(settings->crashReportEnabled());
    EXPECT_FALSE(settings->appCrashedHandlerInstalled());
    TrackleApp::setSharedCrashReportEnabled(true);
    EXPECT_TRUE(settings->crashReportEnabled());
    EXPECT_TRUE(settings->appCrashedHandlerInstalled()) << "installed again";
}

} // namespace
