// The start call (what it stores, the changed-key warning, the observers registered once, the
// empty key) and the session object's state and reported length.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "foundation/NotificationCenter.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

bool logged(const ns::testing::LogCapture& capture, const std::string& text)
{
    auto lines = capture.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

size_t countLogged(const ns::testing::LogCapture& capture, const std::string& text)
{
    auto lines = capture.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

void post(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name, ui::Application::sharedApplication());
}

TEST(TrackleSession, the_start_call_stores_the_key_and_policy_and_starts_a_session_later)
{
    ns::testing::ManualClock clock;
    int gotKey = 0;
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        "umGotAppkeyNotification", nullptr, [&](const ns::Notification&) { ++gotKey; });
    TrackleSession::startWithAppkey("K", 0, ns::Value());
    EXPECT_EQ(TrackleConfig::configureWithKey("appkey"), ns::Value("K"));
    EXPECT_EQ(TrackleConfig::configureWithKey("umcReportPolicy").integerValue(), 0);
    EXPECT_EQ(TrackleConfig::configureWithKey("umSeparatedTime").doubleValue(),
              clock.now().timeIntervalSince1970());
    EXPECT_EQ(gotKey, 1);
    auto session = TrackleSession::sharedInstance();
    EXPECT_TRUE(session->observerRegistered());
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kNeverStarted) << "not before a turn";
    ns::testing::drainMainLoop();
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kRunning);
    EXPECT_EQ(TrackleApp::sharedInstance()->description(),
              "<TrackleApp: logEnabled=0, crashReportEnabled=1, sendInterval=90.000000, "
              "reportPolicy=1, appVersion=3.2, appid=K, channel=App Store>");
    EXPECT_TRUE(TrackleApp::sharedInstance()->appCrashedHandlerInstalled());
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(TrackleSession, became_active_before_the_queued_launch_starts_one_session)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    TrackleSession::startWithAppkey("K", 1, "beta");
    EXPECT_EQ(TrackleApp::sharedInstance()->channel(), "beta");
    post(ui::kApplicationDidBecomeActiveNotification);
    std::string firstID = TrackleInternal::sharedInstance()->sessionID();
    ns::testing::drainMainLoop();
    EXPECT_EQ(TrackleSession::sharedInstance()->sessionStatus(), TrackleSession::kRunning);
    EXPECT_EQ(TrackleInternal::sharedInstance()->sessionID(), firstID) << "one session";
    EXPECT_EQ(countLogged(capture, "session begin:" + firstID), 1u);
    EXPECT_FALSE(logged(capture, "WARNING app has already activate."));
}

TEST(TrackleSession, a_second_start_warns_of_a_changed_key_and_registers_nothing_twice)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    TrackleSession::startWithAppkey("K1");
    TrackleSession::startWithAppkey("K1");
    EXPECT_FALSE(logged(capture, "WARNING: Appkey is different from the past."));
    TrackleSession::startWithAppkey("K2");
    EXPECT_EQ(countLogged(capture, "WARNING: Appkey is different from the past."), 1u);
    EXPECT_EQ(TrackleConfig::configureWithKey("appkey"), ns::Value("K2"));
    EXPECT_EQ(TrackleApp::sharedInstance()->appid(), "K2");
    ns::testing::drainMainLoop();
    post(ui::kApplicationWillResignActiveNotification);
    post(ui::kApplicationDidBecomeActiveNotification);
    ns::testing::drainMainLoop();
    EXPECT_EQ(countLogged(capture, "session end:"), 1u) << "one resign observer";
    EXPECT_EQ(countLogged(capture, "session begin:"), 2u) << "launch and one become-active";
    EXPECT_FALSE(logged(capture, "WARNING app has already activate."));
}

TEST(TrackleSession, an_empty_key_stores_nothing_and_starts_nothing)
{
    for (const ns::Value& key : {ns::Value(), ns::Value(""), ns::Value(" \n")}) {
        ns::testing::LogCapture capture;
        TrackleSession::startWithAppkey(key, 1, ns::Value());
        EXPECT_TRUE(logged(capture, "TYLOG: appkey can not be found or not valid. Trackle "
                                    "methods must be called after [Trackle startWithAppkey...]!"));
        EXPECT_TRUE(TrackleConfig::configureWithKey("appkey").isAbsent());
        EXPECT_TRUE(TrackleConfig::configureWithKey("umcReportPolicy").isAbsent());
        EXPECT_FALSE(TrackleSession::sharedInstance()->observerRegistered());
        ns::testing::drainMainLoop();
        EXPECT_EQ(TrackleSession::sharedInstance()->sessionStatus(), TrackleSession::kNeverStarted);
    }
}

TEST(TrackleSession, state_follows_the_life_cycle_with_a_new_id_after_each_resign)
{
    auto session = TrackleSession::sharedInstance();
    auto store = TrackleInternal::sharedInstance();
    std::string firstID = store->sessionID();
    EXPECT_EQ(firstID.size(), 32u);
    session->appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    EXPECT_EQ(store->sessionID(), firstID) << "the first session keeps the store's id";
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kRunning);
    session->appInactivate(ns::Notification(ui::kApplicationWillResignActiveNotification));
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kEnded);
    EXPECT_TRUE(session->appInBackGround());
    EXPECT_FALSE(session->appBeKilling());
    session->appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    EXPECT_NE(store->sessionID(), firstID);
    EXPECT_FALSE(session->appInBackGround());
    session->appInactivate(ns::Notification(ui::kApplicationWillTerminateNotification));
    EXPECT_TRUE(session->appBeKilling());
    EXPECT_EQ(session->description(), "<TrackleSession:   observerRegistered=0, sessionStatus=2>");
}

TEST(TrackleSession, the_reported_length_is_capped_and_never_negative)
{
    struct Case {
        double elapsed;
        double reported;
    };
    const Case cases[] = {{10, 10}, {7200, 7200}, {7200.5, 3600}, {3 * 3600, 3600}, {-30, 0}};
    for (const Case& c : cases) {
        ns::testing::ManualClock clock;
        auto session = TrackleSession::sharedInstance();
        session->beginSessionTime();
        clock.advance(c.elapsed);
        EXPECT_EQ(session->endSessionTime(), c.reported) << c.elapsed;
    }
}

} // namespace
