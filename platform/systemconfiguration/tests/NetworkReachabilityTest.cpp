/*
 * Tests NetworkReachability against the machine's real routes and against NetworkConditions
 * scripts. They cover target creation, which setting wins, offline mode and its effect on URL
 * loading, and how changes reach callbacks: on the main loop or a worker's loop, in chosen modes,
 * and when the target is released or unschedules itself. Expectations for real routes are computed
 * from RouteTable::current(), so they hold with or without a network. Scripted changes are
 * delivered only when a test runs a loop, through runMainLoopUntil, drainMainLoop or runOnce.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "foundation/Error.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLError.h"
#include "foundation/URLRequest.h"
#include "systemconfiguration/NetworkConditions.h"
#include "systemconfiguration/NetworkReachability.h"
#include "systemconfiguration/RouteTable.h"
#include "testmain/Testing.h"

using namespace sc;

namespace {

constexpr ReachabilityFlags kLocal =
    kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;

// A literal that inet_pton rejects fails the test, though the address is still built.
std::shared_ptr<NetworkReachability> forAddress(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    EXPECT_EQ(::inet_pton(AF_INET, text, &address.sin_addr), 1);
    return NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&address),
                                                  sizeof address);
}

// Records the callbacks a target makes, with the thread each ran on.
struct CallbackLog {
    std::mutex mutex;
    std::vector<ReachabilityFlags> flags;
    std::vector<std::shared_ptr<ns::Thread>> threads;

    // The lambda holds `this`, so the log must outlive every target that uses it. The lock is
    // there because callbacks may run on a worker thread.
    NetworkReachability::Callback callback()
    {
        return [this](NetworkReachability&, ReachabilityFlags value) {
            std::lock_guard lock(mutex);
            flags.push_back(value);
            threads.push_back(ns::Thread::current());
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return flags.size();
    }
};

} // namespace

TEST(NetworkReachability, targets_are_made_from_names_and_ip_socket_addresses_only)
{
    // A name target keeps the case it was given.
    EXPECT_FALSE(NetworkReachability::createWithName(""));
    auto byName = NetworkReachability::createWithName("Example.org");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->target(), "Example.org");

    auto zero = forAddress("0.0.0.0");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->target(), "0.0.0.0");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    auto loopback6 =
        NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    ASSERT_TRUE(loopback6);
    // ::1 is loopback, so it gets kLocal with no route or script needed.
    EXPECT_EQ(loopback6->flags(), kLocal);

    // A null address and a sockaddr_in two bytes short are both rejected.
    EXPECT_FALSE(NetworkReachability::createWithAddress(nullptr, 16));
    sockaddr_in shortAddress{};
    shortAddress.sin_family = AF_INET;
    EXPECT_FALSE(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&shortAddress),
                                                        sizeof(sockaddr_in) - 2));
}

TEST(NetworkReachability, by_default_the_machines_routes_decide)
{
    auto table = RouteTable::current();
    EXPECT_EQ(forAddress("127.0.0.1")->flags(), kLocal);
    EXPECT_EQ(NetworkReachability::createWithName("localhost")->flags(), kLocal);
    EXPECT_EQ(NetworkReachability::createWithName("LOCALHOST.")->flags(), kLocal);
    EXPECT_EQ(NetworkReachability::createWithName("127.0.0.1")->flags(), kLocal);
    EXPECT_EQ(forAddress("169.254.0.0")->flags(),
              table.flagsForAddress(*IPAddress::parse("169.254.0.0")));

    // A name that only DNS knows is judged by the way out to the internet, without asking DNS.
    bool online = (table.flagsForAddress(*IPAddress::parse("0.0.0.0")) |
                   table.flagsForAddress(*IPAddress::parse("::"))) &
                  kReachabilityReachable;
    EXPECT_EQ(NetworkReachability::createWithName("no-such-host.invalid")->flags(),
              online ? kReachabilityReachable : 0u);
    EXPECT_EQ(forAddress("0.0.0.0")->flags().value() & kReachabilityReachable,
              online ? kReachabilityReachable : 0u);
}

TEST(NetworkReachability, scripted_flags_override_the_machine_target_first)
{
    auto internet = forAddress("0.0.0.0");
    auto host = NetworkReachability::createWithName("api.example.org");
    auto loopback = forAddress("127.0.0.1");

    // The target's own setting, matched without regard to case, wins over the setting for all
    // targets.
    NetworkConditions::setFlagsForAllTargets(0);
    NetworkConditions::setFlagsForTarget("API.Example.org",
                                         kReachabilityReachable | kReachabilityIsWWAN);
    EXPECT_EQ(internet->flags(), 0u);
    EXPECT_EQ(loopback->flags(), 0u) << "the script speaks for every target";
    EXPECT_EQ(host->flags(), kReachabilityReachable | kReachabilityIsWWAN);

    // An address target is scripted under its numeric text.
    NetworkConditions::setUnreadableForTarget("0.0.0.0");
    EXPECT_EQ(internet->flags(), std::nullopt);

    NetworkConditions::clearTarget("api.example.org");
    EXPECT_EQ(host->flags(), 0u) << "back to the setting for all targets";
    NetworkConditions::reset();
    EXPECT_EQ(loopback->flags(), kLocal);
    // After reset the routes decide again, and flags from routes are never none.
    EXPECT_NE(internet->flags(), std::nullopt);
}

TEST(NetworkReachability, offline_silences_every_target_and_fails_requests_until_online)
{
    auto loopback = forAddress("127.0.0.1");
    auto host = NetworkReachability::createWithName("api.example.org");
    NetworkConditions::setFlagsForTarget("api.example.org", kReachabilityReachable);
    // Nothing listens on port 1: with a network the request reaches the machine and is refused.
    auto load = [] {
        std::optional<ns::Error> error;
        ns::URLRequest request(ns::URL::URLWithString("http://127.0.0.1:1/"));
        ns::URLConnection::sendSynchronousRequest(request, nullptr, &error);
        return error ? error->code() : int64_t(0);
    };

    NetworkConditions::setOffline(true);
    EXPECT_TRUE(NetworkConditions::isOffline());
    EXPECT_EQ(loopback->flags(), 0u);
    EXPECT_EQ(host->flags(), 0u) << "no target's own setting outlasts the network";
    // Offline, the request fails before connecting; online, connecting to the closed port fails
    // with kCannotConnectToHost.
    EXPECT_EQ(load(), ns::URLErrorCode::kNotConnectedToInternet);

    NetworkConditions::setOffline(false);
    EXPECT_EQ(loopback->flags(), kLocal);
    EXPECT_EQ(host->flags(), kReachabilityReachable) << "the scripted target is back";
    EXPECT_EQ(load(), ns::URLErrorCode::kCannotConnectToHost);
}

TEST(NetworkReachability, scripted_changes_reach_the_callback_on_the_main_run_loop)
{
    auto target = NetworkReachability::createWithName("api.example.org");
    CallbackLog log;
    target->setCallback(log.callback());
    NetworkConditions::setFlagsForTarget("api.example.org", kReachabilityReachable);
    // Scheduling takes Reachable as the baseline, so only a different value calls back.
    ASSERT_TRUE(target->scheduleWithRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode));

    // Changed from a worker thread: the callback still runs on the loop it was scheduled on.
    std::thread([] {
        NetworkConditions::setFlagsForTarget("api.example.org",
                                             kReachabilityReachable | kReachabilityIsWWAN);
    }).join();
    EXPECT_EQ(log.count(), 0u) << "nothing runs before the loop does";
    // The worker's change queued a recheck on the main loop; running the loop delivers it.
    ns::testing::runMainLoopUntil([&] { return log.count() == 1; });
    EXPECT_EQ(log.flags[0], kReachabilityReachable | kReachabilityIsWWAN);
    EXPECT_TRUE(log.threads[0]->isMain());

    // A change elsewhere, or to the same flags, calls nothing.
    NetworkConditions::setFlagsForTarget("other.example.org", 0);
    // These are the flags already seen, so recheck finds no difference.
    NetworkConditions::setFlagsForTarget("api.example.org",
                                         kReachabilityReachable | kReachabilityIsWWAN);
    ns::testing::drainMainLoop();
    EXPECT_EQ(log.count(), 1u);

    NetworkConditions::setFlagsForTarget("api.example.org", 0);
    ns::testing::runMainLoopUntil([&] { return log.count() == 2; });
    EXPECT_EQ(log.flags[1], 0u);

    NetworkConditions::setUnreadableForTarget("api.example.org");
    ns::testing::drainMainLoop();
    EXPECT_EQ(log.count(), 2u) << "unreadable flags are reported as 0, which they already were";

    // Removing the last mode takes the target out of the registry, so later changes queue nothing
    // for it.
    ASSERT_TRUE(target->unscheduleFromRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode));
    NetworkConditions::setFlagsForTarget("api.example.org", kReachabilityReachable);
    ns::testing::drainMainLoop();
    EXPECT_EQ(log.count(), 2u) << "an unscheduled target calls nothing";
}

TEST(NetworkReachability, a_target_scheduled_on_a_thread_of_its_own_is_called_there)
{
    // The worker runs its own loop, so delivery happens there while the main thread only waits.
    auto worker = ns::Thread::startThreadWithRunLoop("test.reachability");
    auto target = forAddress("10.20.30.40");
    CallbackLog log;
    target->setCallback(log.callback());
    ASSERT_TRUE(target->scheduleWithRunLoop(worker->runLoop(), ns::kDefaultRunLoopMode));
    EXPECT_FALSE(target->scheduleWithRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode))
        << "one loop at a time";

    NetworkConditions::setFlagsForTarget("10.20.30.40", kReachabilityConnectionRequired);
    // The callback writes the log on the worker, hence the lock while reading it.
    ns::testing::runMainLoopUntil([&] { return log.count() == 1; });
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.threads[0], worker);
        EXPECT_EQ(log.flags[0], kReachabilityConnectionRequired);
    }
    EXPECT_TRUE(target->unscheduleFromRunLoop(worker->runLoop(), ns::kDefaultRunLoopMode));
    worker->cancel();
    worker->waitUntilFinished();
}

TEST(NetworkReachability, scheduling_errors_and_modes)
{
    auto target = NetworkReachability::createWithName("api.example.org");
    CallbackLog log;
    target->setCallback(log.callback());
    // A null loop, and unscheduling a target that was never scheduled, both answer false.
    EXPECT_FALSE(target->scheduleWithRunLoop(nullptr, ns::kDefaultRunLoopMode));
    EXPECT_FALSE(target->unscheduleFromRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode));

    // Scheduled only in a private mode: a run in the default mode leaves the change waiting.
    ASSERT_TRUE(target->scheduleWithRunLoop(ns::RunLoop::main(), "test.private"));
    NetworkConditions::setFlagsForTarget("api.example.org", kReachabilityTransientConnection);
    ns::testing::drainMainLoop();
    EXPECT_EQ(log.count(), 0u);
    // Running the loop in the private mode delivers the queued recheck.
    ns::RunLoop::main()->runOnce(std::chrono::milliseconds(0), "test.private");
    EXPECT_EQ(log.count(), 1u);
}

TEST(NetworkReachability, a_target_released_before_its_change_is_delivered_is_not_called)
{
    CallbackLog log;
    {
        auto target = NetworkReachability::createWithName("api.example.org");
        target->setCallback(log.callback());
        ASSERT_TRUE(target->scheduleWithRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode));
        // The recheck is queued while the target lives, and the target is released at the end of
        // the block, before any loop runs.
        NetworkConditions::setFlagsForAllTargets(kReachabilityReachable | kReachabilityIsWWAN);
    }
    ns::testing::drainMainLoop();
    // The queued recheck holds only a weak reference, so it finds no target to call.
    EXPECT_EQ(log.count(), 0u);
}

TEST(NetworkReachability, a_callback_may_unschedule_its_own_target)
{
    auto target = NetworkReachability::createWithName("api.example.org");
    int calls = 0;
    // recheck releases its lock before calling, so unscheduling from inside the callback does not
    // deadlock.
    target->setCallback([&](NetworkReachability& self, ReachabilityFlags) {
        ++calls;
        self.unscheduleFromRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    });
    ASSERT_TRUE(target->scheduleWithRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode));
    NetworkConditions::setFlagsForAllTargets(kReachabilityReachable | kReachabilityIsWWAN);
    ns::testing::runMainLoopUntil([&] { return calls == 1; });
    // The target is now unscheduled and out of the registry, so this change reaches no callback.
    NetworkConditions::setFlagsForAllTargets(0);
    ns::testing::drainMainLoop();
    EXPECT_EQ(calls, 1);
}
