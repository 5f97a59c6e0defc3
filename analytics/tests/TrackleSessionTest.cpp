// The start call (what it stores, the changed-key warning, the observers registered once, the
// empty key) and the session object's state and reported length.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analytics/TYANTerminate.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleLocation.h"
#include "analytics/TrackleSession.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NotificationCenter.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

// Exercises the start call and the session object through direct appActivate and appInactivate
// calls and through notifications posted to the default center. Checks cover stored config keys,
// session status and ids, log lines and the terminate records a session end leaves. Many steps
// queue work on the main loop, so tests drain it before checking what that work did. Log lines are
// matched by substring here, so a line counts wherever the text appears in it. Session-end records
// are read from the store's terminates list, sometimes after loadCache brings them back from the
// cache file.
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
    // Sent with the shared application as sender; the observers registered by the start call
    // receive it just as they would a system notification.
    ns::NotificationCenter::defaultCenter().post(name, ui::Application::sharedApplication());
}

TEST(TrackleSession, the_start_call_stores_the_key_and_policy_and_starts_a_session_later)
{
    // A fixed clock makes the stored separated time comparable to clock.now() exactly.
    ns::testing::ManualClock clock;
    int gotKey = 0;
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        "umGotAppkeyNotification", nullptr, [&](const ns::Notification&) { ++gotKey; });
    TrackleSession::startWithAppkey("K", 0, ns::Value());
    EXPECT_EQ(TrackleConfig::configureWithKey("appkey"), ns::Value("K"));
    EXPECT_EQ(TrackleConfig::configureWithKey("umcReportPolicy").integerValue(), 0);
    // The separated time is the clock's time at the call, in seconds since 1970.
    EXPECT_EQ(TrackleConfig::configureWithKey("umSeparatedTime").doubleValue(),
              clock.now().timeIntervalSince1970());
    EXPECT_EQ(gotKey, 1);
    auto session = TrackleSession::sharedInstance();
    EXPECT_TRUE(session->observerRegistered());
    // The session begins only when the main loop runs the work the start call queued.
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
    // Becoming active is posted before the queued launch has run, so both paths try to begin a
    // session.
    post(ui::kApplicationDidBecomeActiveNotification);
    std::string firstID = TrackleInternal::sharedInstance()->sessionID();
    ns::testing::drainMainLoop();
    EXPECT_EQ(TrackleSession::sharedInstance()->sessionStatus(), TrackleSession::kRunning);
    // The id taken before the drain is unchanged, so the queued launch did not begin a second
    // session.
    EXPECT_EQ(TrackleInternal::sharedInstance()->sessionID(), firstID) << "one session";
    EXPECT_EQ(countLogged(capture, "session begin:" + firstID), 1u);
    EXPECT_FALSE(logged(capture, "WARNING app has already activate."));
}

TEST(TrackleSession, a_second_start_warns_of_a_changed_key_and_registers_nothing_twice)
{
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    TrackleSession::startWithAppkey("K1");
    // Repeating the same key stores nothing new and logs no warning.
    TrackleSession::startWithAppkey("K1");
    EXPECT_FALSE(logged(capture, "WARNING: Appkey is different from the past."));
    // A different key logs the warning once and replaces the stored key and the app id.
    TrackleSession::startWithAppkey("K2");
    EXPECT_EQ(countLogged(capture, "WARNING: Appkey is different from the past."), 1u);
    EXPECT_EQ(TrackleConfig::configureWithKey("appkey"), ns::Value("K2"));
    EXPECT_EQ(TrackleApp::sharedInstance()->appid(), "K2");
    ns::testing::drainMainLoop();
    post(ui::kApplicationWillResignActiveNotification);
    post(ui::kApplicationDidBecomeActiveNotification);
    ns::testing::drainMainLoop();
    // A second start did not register its observers again: one resign gives one end.
    EXPECT_EQ(countLogged(capture, "session end:"), 1u) << "one resign observer";
    EXPECT_EQ(countLogged(capture, "session begin:"), 2u) << "launch and one become-active";
    EXPECT_FALSE(logged(capture, "WARNING app has already activate."));
}

TEST(TrackleSession, an_empty_key_stores_nothing_and_starts_nothing)
{
    // An absent key, an empty one and one holding only whitespace are all rejected alike.
    for (const ns::Value& key : {ns::Value(), ns::Value(""), ns::Value(" \n")}) {
        ns::testing::LogCapture capture;
        TrackleSession::startWithAppkey(key, 1, ns::Value());
        EXPECT_TRUE(logged(capture, "TYLOG: appkey can not be found or not valid. Trackle "
                                    "methods must be called after [Trackle startWithAppkey...]!"));
        // Nothing of the call is stored, not even the report policy.
        EXPECT_TRUE(TrackleConfig::configureWithKey("appkey").isAbsent());
        EXPECT_TRUE(TrackleConfig::configureWithKey("umcReportPolicy").isAbsent());
        EXPECT_FALSE(TrackleSession::sharedInstance()->observerRegistered());
        ns::testing::drainMainLoop();
        // Nothing was queued either, so draining leaves the session never started.
        EXPECT_EQ(TrackleSession::sharedInstance()->sessionStatus(), TrackleSession::kNeverStarted);
    }
}

TEST(TrackleSession, state_follows_the_life_cycle_with_a_new_id_after_each_resign)
{
    auto session = TrackleSession::sharedInstance();
    auto store = TrackleInternal::sharedInstance();
    std::string firstID = store->sessionID();
    // The store's id is 32 characters long before any session begins.
    EXPECT_EQ(firstID.size(), 32u);
    session->appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    EXPECT_EQ(store->sessionID(), firstID) << "the first session keeps the store's id";
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kRunning);
    session->appInactivate(ns::Notification(ui::kApplicationWillResignActiveNotification));
    // Resigning ends the session and marks the app as in the background, but not as being killed.
    EXPECT_EQ(session->sessionStatus(), TrackleSession::kEnded);
    EXPECT_TRUE(session->appInBackGround());
    EXPECT_FALSE(session->appBeKilling());
    session->appActivate(ns::Notification(ui::kApplicationDidBecomeActiveNotification));
    // Each activation after a resign makes a new id; only the first keeps the store's.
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
    // Up to 7200 s is reported as elapsed; anything above it is reported as 3600, so 7200.5 gives
    // 3600; a negative span gives 0.
    const Case cases[] = {{10, 10}, {7200, 7200}, {7200.5, 3600}, {3 * 3600, 3600}, {-30, 0}};
    for (const Case& c : cases) {
        ns::testing::ManualClock clock;
        auto session = TrackleSession::sharedInstance();
        // The clock is made before beginSessionTime, so elapsed time is exactly what advance adds.
        session->beginSessionTime();
        clock.advance(c.elapsed);
        EXPECT_EQ(session->endSessionTime(), c.reported) << c.elapsed;
    }
}

std::shared_ptr<TYANTerminate> terminate(size_t index)
{
    // at() throws when the list is shorter than index, failing the test instead of reading past
    // the end.
    return std::dynamic_pointer_cast<TYANTerminate>(
        TrackleInternal::sharedInstance()->terminates().at(index));
}

void activate()
{
    TrackleSession::sharedInstance()->appActivate(
        ns::Notification(ui::kApplicationDidBecomeActiveNotification));
}

void resign()
{
    TrackleSession::sharedInstance()->appInactivate(
        ns::Notification(ui::kApplicationWillResignActiveNotification));
}

TEST(TrackleSession, a_session_end_records_its_length_pages_and_position_once)
{
    ns::testing::ManualClock clock;
    auto store = TrackleInternal::sharedInstance();
    activate();
    std::string firstID = store->sessionID();
    TrackleLocation::setLatitude(31.2, 121.5);
    TrackleEvent::logPageView("Home", 3);
    TrackleEvent::logPageView("Chart", 5);
    ns::testing::drainMainLoop();
    // Three hours is above the 7200 s limit, so the recorded duration is 3600.
    clock.advance(3 * 3600);
    resign();
    ns::testing::drainMainLoop();
    // The resign wrote the end to the cache file, so the list is empty until loadCache.
    EXPECT_TRUE(store->terminates().empty()) << "written to the cache file";
    store->loadCache();
    ASSERT_EQ(store->terminates().size(), 1u);
    auto first = terminate(0);
    EXPECT_EQ(first->duration(), 3600);
    EXPECT_EQ(first->session_id(), firstID);
    EXPECT_EQ(first->pageViews(), (ns::Array{ns::Array{"Home", 3}, ns::Array{"Chart", 5}}));
    EXPECT_EQ(first->latitude(), 31.2);
    EXPECT_EQ(first->longitude(), 121.5);
    // The GPS time is the clock's start in milliseconds, since the position was set before the
    // clock advanced.
    EXPECT_EQ(first->gps_time(),
              static_cast<int64_t>(ns::testing::ManualClock::kDefaultStart.timeIntervalSince1970() *
                                   1000));
    // The pages went into the session end and the page list was cleared.
    EXPECT_TRUE(store->pageItems().empty());

    activate();
    EXPECT_NE(store->sessionID(), firstID);
    TrackleEvent::event("e");
    ns::testing::drainMainLoop();
    TrackleLocation::setLatitude(0, 121.5);
    clock.advance(7200);
    resign();
    ns::testing::drainMainLoop();
    store->loadCache();
    ASSERT_EQ(store->terminates().size(), 2u);
    EXPECT_EQ(terminate(1)->duration(), 7200);
    // With latitude 0 the position is not kept, and the earlier position was already reported
    // once.
    EXPECT_FALSE(terminate(1)->hasGPSInfo()) << "reported once; latitude 0 is not kept";
    EXPECT_TRUE(terminate(1)->pageViews().empty());
    // An event made during the second session carries that session's id.
    EXPECT_EQ(store->events().at(0)->session_id(), terminate(1)->session_id());
}

TEST(TrackleSession, the_terminate_record_survives_the_keyed_archive)
{
    auto record = TYANTerminate::initWithDuration(12.5);
    record->pageViews().push_back(ns::Array{"Home", 3});
    record->setLatitude(31.2);
    record->setLongitude(121.5);
    // 2^41 needs more than 32 bits, so this shows the time survives as a 64-bit value.
    record->setGps_time(int64_t(1) << 41);
    auto decoded = ns::KeyedUnarchiver::unarchiveObjectWithData(
                       ns::KeyedArchiver::archivedDataWithRootObject(record))
                       .asObjectOf<TYANTerminate>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type(), "terminate");
    EXPECT_EQ(decoded->duration(), 12.5);
    EXPECT_EQ(decoded->pageViews(), record->pageViews());
    EXPECT_EQ(decoded->gps_time(), int64_t(1) << 41);
    EXPECT_TRUE(decoded->hasGPSInfo());
}

TEST(TrackleSession, sign_in_checks_the_account_and_provider)
{
    std::string threeByteCharacters;
    // 22 three-byte characters make 66 bytes, so the 64 limit counts bytes, not characters.
    for (int i = 0; i < 22; ++i)
        threeByteCharacters += "\u20AC";
    struct Case {
        std::string puid;
        ns::Value provider;
        const char* line;
        const char* storedProvider;
    };
    // 64 bytes passes and 65 fails; a blank puid is invalid; a 32-byte provider passes and 33
    // fails; no provider or an empty one is stored as "_adhoc".
    const Case cases[] = {
        {std::string(64, 'p'), ns::Value(), nullptr, "_adhoc"},
        {std::string(65, 'p'), ns::Value(), "TYLOG: ERROR, puid's max length is 64 byte.", nullptr},
        {threeByteCharacters, ns::Value(), "TYLOG: ERROR, puid's max length is 64 byte.", nullptr},
        {" ", ns::Value(), "TYLOG: ERROR, invalid puid.", nullptr},
        {"p", std::string(32, 'v'), nullptr, "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
        {"p", std::string(33, 'v'), "TYLOG: ERROR, provider's max length is 32 byte.", nullptr},
        {"p", "", nullptr, "_adhoc"},
    };
    for (const Case& c : cases) {
        TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfileProviderKey);
        TrackleConfig::removeConfigureWithKey(TrackleConfig::kProfilePUIDKey);
        TrackleApp::setSharedLogEnabled(true);
        ns::testing::LogCapture capture;
        if (c.provider.isAbsent())
            TrackleSession::profileSignInPUID(c.puid);
        else
            TrackleSession::profileSignInPUID(c.puid, c.provider);
        ns::testing::drainMainLoop();
        // Where no error line is expected, the check is that no line contains "ERROR" at all.
        EXPECT_EQ(logged(capture, c.line ? c.line : "ERROR"), c.line != nullptr) << c.puid;
        ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kProfileProviderKey);
        if (c.storedProvider) {
            EXPECT_EQ(stored, ns::Value(c.storedProvider)) << c.puid;
            EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey),
                      ns::Value(c.puid));
        } else {
            EXPECT_TRUE(stored.isAbsent()) << c.puid;
        }
    }
}

TEST(TrackleSession, an_account_change_ends_the_session_and_begins_the_next)
{
    auto store = TrackleInternal::sharedInstance();
    // The old account's records are packed at the change; here they stay in the store, where
    // the session ends can be counted.
    store->setEnvelopeMaker([] { return false; });
    // Signing off first clears any account left from earlier, so the sign-in below counts as a
    // change.
    TrackleSession::profileSignOff();
    TrackleSession::profileSignInPUID("early");
    ns::testing::drainMainLoop();
    // Before any session, signing in stores the account but ends nothing.
    EXPECT_TRUE(store->terminates().empty()) << "no session yet: only the account changes";

    activate();
    std::string firstID = store->sessionID();
    TrackleSession::profileSignInPUID("early");
    ns::testing::drainMainLoop();
    EXPECT_TRUE(store->terminates().empty()) << "the same account again";
    EXPECT_EQ(store->sessionID(), firstID);

    // A different account ends the running session under the old id and begins a new one at once.
    TrackleSession::profileSignInPUID("u2", "mail");
    ns::testing::drainMainLoop();
    ASSERT_EQ(store->terminates().size(), 1u);
    EXPECT_EQ(terminate(0)->session_id(), firstID);
    EXPECT_NE(store->sessionID(), firstID);
    EXPECT_EQ(TrackleSession::sharedInstance()->sessionStatus(), TrackleSession::kRunning);

    // Signing off ends the session too and removes the stored account.
    TrackleSession::profileSignOff();
    ns::testing::drainMainLoop();
    EXPECT_EQ(store->terminates().size(), 2u);
    EXPECT_TRUE(TrackleConfig::configureWithKey(TrackleConfig::kProfilePUIDKey).isAbsent());
    // With no account stored, a second sign-off records no end.
    TrackleSession::profileSignOff();
    ns::testing::drainMainLoop();
    EXPECT_EQ(store->terminates().size(), 2u) << "nothing to sign off";
}

} // namespace
