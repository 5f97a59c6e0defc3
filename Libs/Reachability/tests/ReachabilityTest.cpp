/*
 * Tests Reachability against simulated platform flags that NetworkConditions sets per target
 * string or for all targets. The tests cover both flag tables row by row, the exact logged flag
 * line, the current status of each kind of target, and factories that give no object. They also
 * cover the notifier: which object a change posts for and on which thread, stopping and
 * restarting, releasing the object mid-flight, and starting on a worker thread's run loop. Each
 * notifier test first sets the default route's flags to a known value before it watches for
 * changes.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "Libs/Reachability/Reachability.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/LogCapture.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"

using namespace sc;

namespace {

constexpr ReachabilityFlags kR = kReachabilityReachable;
constexpr ReachabilityFlags kRequired = kReachabilityConnectionRequired;
constexpr ReachabilityFlags kOnTraffic = kReachabilityConnectionOnTraffic;
constexpr ReachabilityFlags kOnDemand = kReachabilityConnectionOnDemand;
constexpr ReachabilityFlags kIntervention = kReachabilityInterventionRequired;
constexpr ReachabilityFlags kWWAN = kReachabilityIsWWAN;
constexpr ReachabilityFlags kDirect = kReachabilityIsDirect;
// Every flag the log line prints, so kAll shows all letters and kAll & ~kR shows every flag except
// Reachable.
constexpr ReachabilityFlags kAll = kReachabilityTransientConnection | kR | kRequired | kOnTraffic |
                                   kIntervention | kOnDemand | kReachabilityIsLocalAddress |
                                   kDirect | kWWAN;

} // namespace

TEST(Reachability, flags_become_a_status_by_the_table)
{
    // network and localWiFi hold the expected results of the two tables as the ints 0
    // (kNotReachable) and 1 (kReachable).
    struct Case {
        ReachabilityFlags flags;
        int network;
        int localWiFi;
    };
    // The rows walk the branches of networkStatusForFlags: no Reachable bit, no connection
    // required, on-demand or on-traffic without intervention, and the WWAN escape. The local Wi-Fi
    // column is 1 only where both R and Direct are set.
    const Case cases[] = {
        {0, 0, 0},
        {kR, 1, 0},
        {kR | kRequired, 0, 0},
        {kR | kRequired | kWWAN, 1, 0},
        {kR | kRequired | kOnTraffic, 1, 0},
        {kR | kRequired | kOnTraffic | kIntervention, 0, 0},
        {kR | kRequired | kOnDemand, 1, 0},
        {kR | kRequired | kOnDemand | kIntervention, 0, 0},
        {kR | kRequired | kOnDemand | kIntervention | kWWAN, 1, 0},
        {kAll & ~kR, 0, 0},
        {kDirect, 0, 0},
        {kR | kDirect, 1, 1},
        {kR | kRequired | kDirect, 0, 1},
        {kAll, 1, 1},
    };
    auto reachability = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability);
    // The capture starts just before the loop, so its line count must equal one line per call of
    // either table.
    ns::testing::LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(reachability->networkStatusForFlags(c.flags), c.network) << std::hex << c.flags;
        EXPECT_EQ(reachability->localWiFiStatusForFlags(c.flags), c.localWiFi)
            << std::hex << c.flags;
    }
    EXPECT_EQ(log.lines().size(), 2 * std::size(cases)) << "one line per computation";
}

TEST(Reachability, every_computation_logs_the_flag_line)
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    ns::testing::LogCapture log;
    // The flag line must still appear with the trace switch off.
    ns::setTraceEnabled(false);
    reachability->networkStatusForFlags(0x40002);
    reachability->localWiFiStatusForFlags(kAll);
    reachability->networkStatusForFlags(0);
    // The letters print as W R, a space, then t c C i D l d, and finally the name of the function
    // doing the computation.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Reachability Flag Status: WR ------- networkStatusForFlags",
                               "Reachability Flag Status: WR tcCiDld localWiFiStatusForFlags",
                               "Reachability Flag Status: -- ------- networkStatusForFlags",
                           }));
}

TEST(Reachability, the_current_status_follows_the_platform_flags_of_each_target)
{
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    auto host = Reachability::reachabilityWithHostName("Example.org");
    ASSERT_TRUE(internet && wifi && host);
    EXPECT_FALSE(internet->localWiFiRef());
    EXPECT_TRUE(wifi->localWiFiRef());
    ns::testing::LogCapture log;

    // The host name matches no per-target entry, so it gets the all-targets default: reachable,
    // but a connection is required.
    NetworkConditions::setFlagsForAllTargets(kR | kRequired);
    NetworkConditions::setFlagsForTarget("0.0.0.0", kR);
    NetworkConditions::setFlagsForTarget("169.254.0.0", kR);
    EXPECT_EQ(internet->currentReachabilityStatus(), Reachability::kReachable);
    EXPECT_EQ(wifi->currentReachabilityStatus(), Reachability::kNotReachable) << "not direct";
    EXPECT_EQ(host->currentReachabilityStatus(), Reachability::kNotReachable);
    EXPECT_TRUE(host->connectionRequired());
    EXPECT_FALSE(internet->connectionRequired());
    // The status calls log and connectionRequired does not, so the last line comes from the host's
    // network computation.
    EXPECT_EQ(log.lines().back(), "Reachability Flag Status: -R -c----- networkStatusForFlags");

    NetworkConditions::setFlagsForTarget("169.254.0.0", kR | kDirect);
    EXPECT_EQ(wifi->currentReachabilityStatus(), Reachability::kReachable);
    EXPECT_EQ(log.lines().back(), "Reachability Flag Status: -R ------d localWiFiStatusForFlags");

    // Flags that cannot be read count as not reachable, and no line is printed for them.
    size_t printed = log.lines().size();
    NetworkConditions::setUnreadableForTarget("0.0.0.0");
    EXPECT_EQ(internet->currentReachabilityStatus(), Reachability::kNotReachable);
    EXPECT_FALSE(internet->connectionRequired());
    EXPECT_EQ(log.lines().size(), printed);

    // The per-target key is the dotted form of the address given to the factory.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, "10.1.2.3", &address.sin_addr), 1);
    auto byAddress = Reachability::reachabilityWithAddress(&address);
    ASSERT_TRUE(byAddress);
    // A connection made on demand without intervention counts as reachable even though one is
    // required.
    NetworkConditions::setFlagsForTarget("10.1.2.3", kR | kRequired | kOnDemand);
    EXPECT_EQ(byAddress->currentReachabilityStatus(), Reachability::kReachable);
}

TEST(Reachability, targets_the_platform_cannot_make_give_no_object)
{
    // An empty host name, a null address and a non-IPv4 family each make the factory return
    // nullptr.
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
    EXPECT_FALSE(Reachability::reachabilityWithAddress(nullptr));
    sockaddr_in notIPv4{};
    notIPv4.sin_family = AF_UNIX;
    EXPECT_FALSE(Reachability::reachabilityWithAddress(&notIPv4));
}

TEST(Reachability, a_change_posts_the_notification_on_the_main_loop_until_stopped)
{
    NetworkConditions::setFlagsForTarget("0.0.0.0", 0);
    auto reachability = Reachability::reachabilityForInternetConnection();
    // A second running notifier whose target's flags stay put, to show that only the changed
    // object posts.
    auto other = Reachability::reachabilityForLocalWiFi();
    ns::testing::NotificationSpy spy(kNetworkReachabilityChangedNotification);
    ASSERT_TRUE(reachability->startNotifier());
    ASSERT_TRUE(other->startNotifier());
    EXPECT_EQ(reachability->currentReachabilityStatus(), Reachability::kNotReachable);

    NetworkConditions::setFlagsForTarget("0.0.0.0", kR);
    // The platform change reaches the callback through the main run loop, so the test pumps it
    // until the spy has seen exactly one post.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() == 1; }));
    auto records = spy.records();
    EXPECT_EQ(records[0].notification.object(), reachability) << "only the changed target";
    EXPECT_EQ(records[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(records[0].notification.userInfo()) << "the flags are not passed on";
    EXPECT_EQ(reachability->currentReachabilityStatus(), Reachability::kReachable);

    // Stopped: a change reaches nobody; started again: it does.
    reachability->stopNotifier();
    NetworkConditions::setFlagsForTarget("0.0.0.0", 0);
    // Draining after the change lets any post it would cause run before the count is checked.
    ns::testing::drainMainLoop();
    EXPECT_EQ(spy.count(), 1u);
    // Restarting schedules the notifier again, so the next change must post once more and name the
    // same object.
    ASSERT_TRUE(reachability->startNotifier());
    NetworkConditions::setFlagsForTarget("0.0.0.0", kR | kWWAN);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.last()->object(), reachability);
}

TEST(Reachability, an_object_released_with_its_notifier_running_posts_nothing)
{
    NetworkConditions::setFlagsForTarget("0.0.0.0", 0);
    ns::testing::NotificationSpy spy(kNetworkReachabilityChangedNotification);
    auto reachability = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability->startNotifier());
    // The change is on its way to the main loop when the object goes.
    NetworkConditions::setFlagsForTarget("0.0.0.0", kR);
    // Releasing the only owner runs the destructor, which clears the callback; the callback's weak
    // pointer also stops a change already in flight.
    reachability.reset();
    ns::testing::drainMainLoop();
    EXPECT_EQ(spy.count(), 0u);
}

TEST(Reachability, a_notifier_started_on_another_thread_posts_there)
{
    NetworkConditions::setFlagsForTarget("0.0.0.0", 0);
    // Records senders by address only: holding the notification would keep the object alive.
    std::mutex mutex;
    std::vector<std::pair<const void*, std::thread::id>> posts;
    // The list is guarded by the mutex because the posts arrive on the worker thread while the
    // main thread reads.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        kNetworkReachabilityChangedNotification, nullptr, [&](const ns::Notification& n) {
            std::lock_guard lock(mutex);
            posts.emplace_back(n.object().get(), std::this_thread::get_id());
        });
    auto postCount = [&] {
        std::lock_guard lock(mutex);
        return posts.size();
    };

    // A thread that runs its own run loop, so startNotifier called there schedules on that loop.
    auto worker = ns::Thread::startThreadWithRunLoop("test.reachability");
    auto reachability = Reachability::reachabilityForInternetConnection();
    bool started = false;
    std::thread::id workerId;
    // Waiting until done makes started and workerId set before this thread reads them.
    ns::performOnThread(
        worker,
        [&] {
            started = reachability->startNotifier();
            workerId = std::this_thread::get_id();
        },
        ns::WaitUntilDone::Yes);
    ASSERT_TRUE(started);

    NetworkConditions::setFlagsForTarget("0.0.0.0", kR);
    // The main loop is pumped only to wait; the post itself runs on the worker thread.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return postCount() == 1; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(posts[0].first, reachability.get());
        EXPECT_EQ(posts[0].second, workerId);
    }

    // Let go on this thread while it is scheduled on the worker's loop: no more posts.
    reachability.reset();
    NetworkConditions::setFlagsForTarget("0.0.0.0", 0);
    // A round trip through the worker thread before checking that the change after release posted
    // nothing.
    ns::performOnThread(
        worker, [] {}, ns::WaitUntilDone::Yes);
    EXPECT_EQ(postCount(), 1u);
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    // Stops the worker's loop and waits for the thread to finish before the test ends.
    worker->cancel();
    worker->waitUntilFinished();
}
