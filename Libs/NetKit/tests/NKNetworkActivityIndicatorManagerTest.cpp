/*
 * Tests the network activity indicator manager. It keeps a count of running requests that never
 * drops below zero, and only when enabled does it change the application's indicator. It makes
 * that change on the main loop's next turn and hides the indicator only after
 * kNetworkActivityIndicatorInvisibilityDelay. A ManualClock stands in for time, so each test moves
 * it forward and drains the main loop to let due work run. Gate keeps dev-server replies waiting,
 * so real request operations stay running while the test checks the count. Other tests cover
 * counting from several threads, a manager that has been destroyed, and the shared manager.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "devserver/Server.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"
#include "foundation/Testing.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"

using devserver::Reply;
using ns::testing::drainMainLoop;
using ns::testing::ManualClock;
using ns::testing::NotificationSpy;
using ns::testing::runMainLoopUntil;

namespace {

// The application's real indicator, as opposed to the manager's own
// isNetworkActivityIndicatorVisible, which follows the count even when the manager is disabled.
bool indicatorVisible()
{
    return ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible();
}

// Holds the server's replies until the test lets them go.
class Gate {
public:
    Reply wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a gate opened before the handler waits and any spurious wakeup; the
        // server's handler thread blocks here.
        m_opened.wait(lock, [this] { return m_open; });
        return Reply::text("done");
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notifying after the lock is released lets woken waiters take the mutex at once.
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Slightly less and slightly more than the hide delay, so that rounding of the manual time
// cannot decide the outcome.
constexpr double kJustBeforeHiding =
    NKNetworkActivityIndicatorManager::kNetworkActivityIndicatorInvisibilityDelay - 0.001;
// Added to kJustBeforeHiding this gives the delay plus 0.001, just past the hide time.
constexpr double kPastHiding = 0.002;

} // namespace

TEST(NKNetworkActivityIndicatorManager, counts_never_below_zero_and_shows_only_when_enabled)
{
    ManualClock clock;
    auto manager = NKNetworkActivityIndicatorManager::make();
    EXPECT_FALSE(manager->isEnabled());

    // A finish without a start.
    manager->decrementActivityCount();
    EXPECT_EQ(manager->activityCount(), 0);

    // Disabled: counted, the indicator untouched.
    manager->incrementActivityCount();
    drainMainLoop();
    EXPECT_EQ(manager->activityCount(), 1);
    // The manager's own visibility follows the count even while disabled; only the application's
    // indicator stays off.
    EXPECT_TRUE(manager->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(indicatorVisible());

    // Switching on changes nothing until the count changes.
    manager->setEnabled(true);
    drainMainLoop();
    EXPECT_FALSE(indicatorVisible());
    manager->incrementActivityCount();
    EXPECT_FALSE(indicatorVisible()); // on the main thread's next turn
    drainMainLoop();
    EXPECT_TRUE(indicatorVisible());

    // A count of 0 only schedules the hide; the indicator stays on until the delay has passed on
    // the clock.
    manager->setActivityCount(0);
    drainMainLoop();
    clock.advance(kJustBeforeHiding);
    drainMainLoop();
    EXPECT_TRUE(indicatorVisible());
    clock.advance(kPastHiding);
    drainMainLoop();
    EXPECT_FALSE(indicatorVisible());

    // A finish without a start, enabled: a hide is scheduled, the count stays 0.
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    manager->decrementActivityCount();
    drainMainLoop();
    EXPECT_EQ(manager->activityCount(), 0);
    clock.advance(kJustBeforeHiding + kPastHiding);
    drainMainLoop();
    EXPECT_FALSE(indicatorVisible());
    EXPECT_EQ(NKNetworkActivityIndicatorManager::
                  keyPathsForValuesAffectingIsNetworkActivityIndicatorVisible(),
              (std::set<std::string>{"activityCount"}));
}

TEST(NKNetworkActivityIndicatorManager, stays_on_for_back_to_back_requests_and_hides_after_the_last)
{
    ManualClock clock;
    auto manager = NKNetworkActivityIndicatorManager::make();
    manager->setEnabled(true);
    devserver::Server server;
    Gate first, second;
    server.handle("/first", [&](const auto&) { return first.wait(); });
    server.handle("/second", [&](const auto&) { return second.wait(); });
    // Counting finish notifications lets the test wait until each operation has ended.
    NotificationSpy finishes(NKOperationFinishNotification);
    auto queue = ns::OperationQueue::make();
    auto start = [&](const char* path) {
        queue->addOperation(std::make_shared<NKHTTPRequestOperation>(
            ns::URLRequest(ns::URL::URLWithString(server.url(path)))));
    };

    start("/first");
    runMainLoopUntil(indicatorVisible);
    EXPECT_EQ(manager->activityCount(), 1);

    first.open();
    runMainLoopUntil([&] { return finishes.count() == 1; });
    drainMainLoop(); // the hide decision, made on the main thread
    EXPECT_EQ(manager->activityCount(), 0);
    // The count is already 0, but the hide waits for the delay.
    EXPECT_TRUE(indicatorVisible());

    // The next request starts within the delay: when the first hide comes due, it is running.
    clock.advance(0.1);
    drainMainLoop();
    start("/second");
    runMainLoopUntil([&] { return manager->activityCount() == 1; });
    clock.advance(0.1);
    drainMainLoop();
    // When the first hide comes due the count is 1 again, so the indicator stays on.
    EXPECT_TRUE(indicatorVisible());

    second.open();
    runMainLoopUntil([&] { return finishes.count() == 2; });
    drainMainLoop();
    // Only the second request's hide counts now, measured from its own finish.
    clock.advance(kJustBeforeHiding);
    drainMainLoop();
    EXPECT_TRUE(indicatorVisible());
    clock.advance(kPastHiding);
    drainMainLoop();
    EXPECT_FALSE(indicatorVisible());
}

TEST(NKNetworkActivityIndicatorManager, counts_from_any_thread_and_decides_on_the_main_thread)
{
    ManualClock clock;
    auto manager = NKNetworkActivityIndicatorManager::make();
    manager->setEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each post 200 start and finish pairs, so the count rises and falls
        // concurrently.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // As the operations post them: start on a worker, finish on the network thread.
                ns::NotificationCenter::defaultCenter().post(NKOperationStartNotification);
                ns::NotificationCenter::defaultCenter().post(NKOperationFinishNotification);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The count is already 0 right after the joins, before the main loop runs: counting happens as
    // the notifications are posted, and only the indicator decision waits for the main thread.
    EXPECT_EQ(manager->activityCount(), 0);
    drainMainLoop();
    clock.advance(kJustBeforeHiding + kPastHiding);
    drainMainLoop();
    EXPECT_FALSE(indicatorVisible());
}

TEST(NKNetworkActivityIndicatorManager, a_manager_that_is_gone_hides_nothing_and_counts_nothing)
{
    ManualClock clock;
    auto manager = NKNetworkActivityIndicatorManager::make();
    manager->setEnabled(true);
    manager->incrementActivityCount();
    drainMainLoop();
    ASSERT_TRUE(indicatorVisible());
    // This decrement schedules a hide while the manager still exists.
    manager->decrementActivityCount();
    drainMainLoop();
    std::weak_ptr<NKNetworkActivityIndicatorManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(weak.expired());

    // Neither this start nor the hide scheduled earlier has any effect once the manager is
    // destroyed, so the indicator stays on even a full second later.
    ns::NotificationCenter::defaultCenter().post(NKOperationStartNotification);
    clock.advance(1);
    drainMainLoop();
    EXPECT_TRUE(indicatorVisible());
}

TEST(NKNetworkActivityIndicatorManager, the_shared_manager_is_one_and_starts_disabled)
{
    const auto& shared = NKNetworkActivityIndicatorManager::sharedManager();
    // Each call returns the same instance.
    EXPECT_EQ(shared, NKNetworkActivityIndicatorManager::sharedManager());
    EXPECT_FALSE(shared->isEnabled());
    EXPECT_EQ(shared->activityCount(), 0);
}
