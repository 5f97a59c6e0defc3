/*
 * Tests WRHTTPRequest's process-wide network state against a local WireServer: bandwidth
 * measurement and throttling, the cellular-only limit, the delayed hiding of the network activity
 * indicator, the default user agent built from the main bundle's Info.plist, and session cookies.
 * These settings are static on WRHTTPRequest and outlive a test, so the fixture's TearDown puts
 * throttling, the bandwidth cap and indicator updates back to their defaults after each test.
 * Tests that depend on time run under a ManualClock, so seconds pass only when the test advances
 * them, and main-loop work that falls due runs only when the test drains the loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/Locale.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Testing.h"
#include "support/RequestTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/Device.h"

using devserver::Reply;
using ns::testing::runMainLoopUntil;

namespace {

class WRHTTPRequestNetworkState : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Each of these is a process-wide setting that a test may change; a cap left behind would
        // pause the reads of every later test.
        WRHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
        WRHTTPRequest::setMaxBandwidthPerSecond(0);
        WRHTTPRequest::setShouldUpdateNetworkActivityIndicator(true);
        wrtest::drainSharedQueue();
    }

    std::shared_ptr<WRHTTPRequest> start(const std::string& path)
    {
        // The request is built on this fixture's server; the caller holds the returned pointer for
        // as long as it checks the request.
        auto request = WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
        request->startAsynchronous();
        return request;
    }

    devserver::WireServer m_server;
};

// Closes the current measuring second after `seconds` with `bytes` used in it; answers the
// average.
uint64_t second(ns::testing::ManualClock& clock, uint64_t bytes, double seconds = 1)
{
    // The bytes are added before the clock moves, so the measurement counts them in the second it
    // closes; the returned average already includes that second.
    WRHTTPRequest::incrementBandwidthUsedInLastSecond(bytes);
    clock.advance(seconds);
    WRHTTPRequest::measureBandwidthUsage();
    return WRHTTPRequest::averageBandwidthUsedPerSecond();
}

bool indicatorVisible()
{
    return ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible();
}

ns::HTTPCookie cookie(const std::string& name, const std::string& value)
{
    return *ns::HTTPCookie::cookieWithProperties(
        ns::Dictionary{{ns::kHTTPCookieName, name},
                       {ns::kHTTPCookieValue, value},
                       {ns::kHTTPCookieDomain, "127.0.0.1"},
                       {ns::kHTTPCookiePath, "/"}});
}

} // namespace

TEST_F(WRHTTPRequestNetworkState, an_overdrawn_second_pauses_reading_until_its_overdraft_is_paid)
{
    ns::testing::ManualClock clock;
    m_server.reply("/small", Reply::text("small"));
    // The cap starts to apply at the next measurement, which the assertion below confirms.
    WRHTTPRequest::setMaxBandwidthPerSecond(10000);
    WRHTTPRequest::measureBandwidthUsage();
    ASSERT_TRUE(WRHTTPRequest::isBandwidthThrottled());
    // 15000 bytes in a second of 10000: half a second's overdraft.
    WRHTTPRequest::incrementBandwidthUsedInLastSecond(15000);
    // This measurement closes a second that used 5000 bytes more than the cap allows.
    WRHTTPRequest::measureBandwidthUsage();

    auto request = start("/small");
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/small", 1));
    // Reading is checked only once the network thread has caught up, so an unscheduled stream
    // reflects the pause and not a stream that has not opened yet.
    wrtest::syncWithNetworkThread();
    EXPECT_FALSE(request->readStreamIsScheduled());
    // At 1.4 s the pause must still hold, and by 1.6 s it must have ended: the two checks bracket
    // the half second of overdraft on top of the second it fell in.
    clock.advance(1.4);
    wrtest::syncWithNetworkThread();
    // Draining runs any resume timer that fell due with the advance, so a resume that came too
    // early would show here.
    ns::testing::drainMainLoop();
    EXPECT_FALSE(request->readStreamIsScheduled());
    // No bytes read proves the server's reply is held back, not merely that the stream was
    // unscheduled.
    EXPECT_EQ(request->totalBytesRead(), 0u);
    EXPECT_FALSE(request->isComplete());

    clock.advance(0.2);
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->responseString(), "small");
}

// One test: the measurement is the process's, and its seconds are those of the clock that ran it.
TEST_F(WRHTTPRequestNetworkState, seconds_are_averaged_over_six_and_uploads_share_each_allowance)
{
    ns::testing::ManualClock clock(ns::Date::now());
    // Whatever earlier tests measured is long past.
    second(clock, 0, 10000);
    EXPECT_EQ(second(clock, 0), 0u);
    // Averaged with the 0 of the second before: (0 + 3000) / 2 = 1500.
    EXPECT_EQ(second(clock, 3000), 1500u);
    // (0 + 3000 + 6000) / 3 = 3000.
    EXPECT_EQ(second(clock, 6000), 3000u);
    // An idle second drops the samples.
    EXPECT_EQ(second(clock, 0), 0u);
    // The idle second stays as a sample of 0: (0 + 4000) / 2 = 2000.
    EXPECT_EQ(second(clock, 4000), 2000u);
    // Six busy seconds fill the whole six-sample window, so only the 600s remain.
    for (int busy = 0; busy < 6; ++busy)
        second(clock, 600);
    EXPECT_EQ(WRHTTPRequest::averageBandwidthUsedPerSecond(), 600u);
    // A measurement that comes late drops the seconds it missed.
    EXPECT_EQ(second(clock, 900, 3), 660u);

    // An upload reads a quarter of the allowance, or what is left of it, or nothing.
    WRHTTPRequest::setMaxBandwidthPerSecond(10000);
    // A fresh second under the 10000 cap, so nothing of it has been used yet.
    second(clock, 0);
    EXPECT_EQ(WRHTTPRequest::maxUploadReadLength(), 2500u);
    WRHTTPRequest::incrementBandwidthUsedInLastSecond(9000);
    // 9000 of 10000 used leaves 1000, which is less than the quarter of 2500.
    EXPECT_EQ(WRHTTPRequest::maxUploadReadLength(), 1000u);
    WRHTTPRequest::incrementBandwidthUsedInLastSecond(2000);
    // 11000 used is past the cap, so an upload may read nothing until the next second.
    EXPECT_EQ(WRHTTPRequest::maxUploadReadLength(), 0u);
    second(clock, 0);
    EXPECT_EQ(WRHTTPRequest::maxUploadReadLength(), 2500u);
}

TEST_F(WRHTTPRequestNetworkState, a_cellular_only_limit_engages_when_the_network_turns_cellular)
{
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    // Turning cellular throttling on sets the cap to 14800 at once, but the cap does not apply
    // until the network is cellular.
    WRHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(WRHTTPRequest::maxBandwidthPerSecond(), 14800u);
    EXPECT_FALSE(WRHTTPRequest::isNetworkReachableViaWWAN());
    EXPECT_FALSE(WRHTTPRequest::isBandwidthThrottled());

    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable |
                                                 sc::kReachabilityIsWWAN);
    EXPECT_TRUE(WRHTTPRequest::isNetworkReachableViaWWAN());
    // The change of reachability reaches the request on the main loop, so throttling is awaited
    // there rather than checked straight away.
    ASSERT_TRUE(runMainLoopUntil([] { return WRHTTPRequest::isBandwidthThrottled(); }));

    // A limit of nothing is no limit: it must not pause reading for ever.
    WRHTTPRequest::throttleBandwidthForWWANUsingLimit(0);
    EXPECT_FALSE(WRHTTPRequest::isBandwidthThrottled());

    // Off cellular, a limit does not throttle even when it is above zero.
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable);
    WRHTTPRequest::throttleBandwidthForWWANUsingLimit(5000);
    EXPECT_FALSE(WRHTTPRequest::isBandwidthThrottled());
    WRHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    sc::NetworkConditions::setFlagsForAllTargets(sc::kReachabilityReachable |
                                                 sc::kReachabilityIsWWAN);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(WRHTTPRequest::isBandwidthThrottled());
    // Turning cellular throttling off also clears the cap, so turning cellular again throttles
    // nothing.
    EXPECT_EQ(WRHTTPRequest::maxBandwidthPerSecond(), 0u);
}

TEST_F(WRHTTPRequestNetworkState, the_indicator_bridges_short_gaps_and_goes_half_a_second_after)
{
    ns::testing::ManualClock clock;
    m_server.reply("/quick", Reply::text("quick"));
    m_server.reply("/silent", Reply::neverAnswer());
    auto quick = start("/quick");
    ASSERT_TRUE(runMainLoopUntil([&] { return quick->isFinished(); }));
    ns::testing::drainMainLoop();
    // The request has ended, yet the indicator stays on and hides only after a delay.
    EXPECT_TRUE(indicatorVisible());
    EXPECT_FALSE(WRHTTPRequest::isNetworkInUse());

    clock.advance(0.3);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(indicatorVisible());
    auto slow = start("/silent");
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/silent", 1));
    EXPECT_TRUE(WRHTTPRequest::isNetworkInUse());
    // The first hide comes due while the second request runs: it leaves the indicator on.
    clock.advance(0.3);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(indicatorVisible());

    wrtest::cancelAndFinish(slow);
    EXPECT_FALSE(WRHTTPRequest::isNetworkInUse());
    // 0.4 s after the last request ended the indicator is still on, and it goes off by 0.6 s: the
    // hide comes half a second after the last request.
    clock.advance(0.4);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(indicatorVisible());
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(indicatorVisible());

    // With updates off, a request never turns the indicator on.
    WRHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);
    auto unshown = start("/quick");
    ASSERT_TRUE(runMainLoopUntil([&] { return unshown->isFinished(); }));
    EXPECT_FALSE(indicatorVisible());
}

TEST_F(WRHTTPRequestNetworkState, a_due_hide_ends_even_when_its_timer_was_rounded_early)
{
    // Clock readings of this size cannot hold the hide's time exactly: the timer set for it
    // comes due a hair before it. The hide must still end there, not re-arm a timer that is due
    // at once over and over until the clock moves on.
    ns::testing::ManualClock clock;
    // A large clock reading, where a time a fraction of a second ahead cannot be held exactly.
    clock.set(ns::Date::fromTimeIntervalSince1970(1434331800.0));
    m_server.reply("/quick", Reply::text("quick"));
    for (int request = 0; request < 5; ++request) {
        auto quick = start("/quick");
        ASSERT_TRUE(runMainLoopUntil([&] { return quick->isFinished(); }));
        // Ten steps of 0.1 s take each request a full second past its end, well beyond the
        // half-second hide.
        for (int step = 0; step < 10; ++step) {
            clock.advance(0.1);
            // Bounds what each drain reports, so a timer that re-armed itself again and again
            // would fail the step.
            EXPECT_LT(ns::testing::drainMainLoop(), 100)
                << "request " << request << ", step " << step;
        }
        EXPECT_FALSE(indicatorVisible());
    }
}

TEST_F(WRHTTPRequestNetworkState, the_user_agent_shows_one_version_or_both_with_rv)
{
    struct Case {
        ns::Dictionary info;
        std::optional<std::string> expectedStart;
    };
    // The cases cover: a display name taking the place of the name; differing short and full
    // versions giving "rv:"; a bundle version alone; and no name at all, which gives no user
    // agent.
    const Case cases[] = {
        {ns::Dictionary{{ns::kBundleNameKey, "Plain"},
                        {ns::kBundleShortVersionStringKey, "2.1"},
                        {ns::kBundleVersionKey, "2.1"}},
         "Plain 2.1 ("},
        {ns::Dictionary{{ns::kBundleDisplayNameKey, "Shown"},
                        {ns::kBundleNameKey, "Plain"},
                        {ns::kBundleShortVersionStringKey, "2.1"},
                        {ns::kBundleVersionKey, "210"}},
         "Shown 2.1 rv:210 ("},
        {ns::Dictionary{{ns::kBundleNameKey, "Plain"}, {ns::kBundleVersionKey, "210"}},
         "Plain 210 ("},
        {ns::Dictionary{{ns::kBundleShortVersionStringKey, "2.1"}}, std::nullopt},
    };
    // Saved so the real main bundle can be put back after the cases.
    const std::string previousBundle = ns::Bundle::mainBundle()->bundlePath();
    int index = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.expectedStart.value_or("no name"));
        // A new directory for each case, so no Info.plist from an earlier case is read.
        const std::string bundle = ns::temporaryDirectory() + "App" + std::to_string(index++);
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(bundle, true));
        auto plist = ns::PropertyListSerialization::dataWithPropertyList(
            each.info, ns::PropertyListFormat::XML);
        ASSERT_TRUE(plist);
        ASSERT_TRUE(
            ns::FileManager::defaultManager().createFileAtPath(bundle + "/Info.plist", *plist));
        ns::Bundle::setMainBundlePath(bundle);
        // Clearing the cached string makes the next read build it again from the bundle just set.
        WRHTTPRequest::setDefaultUserAgentString(std::nullopt);
        auto agent = WRHTTPRequest::defaultUserAgentString();
        if (!each.expectedStart) {
            EXPECT_FALSE(agent);
        } else {
            ASSERT_TRUE(agent);
            // rfind from position 0 is a prefix check: only the start is fixed, and the part from
            // "(" on is not compared.
            EXPECT_EQ(agent->rfind(*each.expectedStart, 0), 0u) << *agent;
        }
    }
    WRHTTPRequest::setDefaultUserAgentString(std::nullopt);
    ns::Bundle::setMainBundlePath(previousBundle);
}

TEST_F(WRHTTPRequestNetworkState, clearing_the_session_deletes_only_the_librarys_cookies)
{
    // Starts from an empty list of the library's session cookies.
    WRHTTPRequest::setSessionCookies(std::nullopt);
    auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
    // Stored directly and not through a request, so the library does not count it as one of its
    // own.
    storage.setCookie(cookie("mine", "1"));
    Reply login = Reply::text("in");
    login.headers = {{"Set-Cookie", "session=abc; Path=/"}};
    m_server.reply("/login", login);
    login.headers = {{"Set-Cookie", "session=def; Path=/"}};
    m_server.reply("/again", login);
    for (const char* path : {"/login", "/again"}) {
        auto request = start(path);
        ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
    }
    // The second cookie of the same name, domain and path took the first one's place.
    auto listed = WRHTTPRequest::sessionCookies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].value(), "def");
    // The shared storage holds the library's cookie and "mine".
    EXPECT_EQ(storage.cookies().size(), 2u);

    // Only the cookie that came through a request is deleted; "mine" stays.
    WRHTTPRequest::clearSession();
    auto left = storage.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name(), "mine");
    EXPECT_TRUE(WRHTTPRequest::sessionCookies().empty());
}
