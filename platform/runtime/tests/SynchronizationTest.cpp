// The per-object synchronisation lock: one for each object and class object, recursive, and
// exclusive between threads.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "runtime/Synchronization.h"

namespace rt::testing {
namespace {

TEST(Synchronization, each_object_has_one_recursive_lock_of_its_own)
{
    auto first = std::make_shared<Thermostat>();
    auto second = std::make_shared<Thermostat>();
    Class* cls = getClass("QVThermostat");
    std::recursive_mutex& lock = synchronizationLock(*first);
    EXPECT_EQ(&synchronizationLock(*first), &lock);
    EXPECT_NE(&synchronizationLock(*second), &lock);
    EXPECT_NE(&synchronizationLock(*cls), &lock);
    EXPECT_EQ(&synchronizationLock(*cls), &synchronizationLock(*cls));

    // The holder may take it again; another thread may not meanwhile.
    std::lock_guard outer(lock);
    std::lock_guard inner(synchronizationLock(*first));
    bool tookIt = true;
    std::thread([&] {
        tookIt = synchronizationLock(*first).try_lock();
        if (tookIt)
            synchronizationLock(*first).unlock();
    }).join();
    EXPECT_FALSE(tookIt);
}

TEST(Synchronization, serialises_threads_working_on_one_object)
{
    auto thermostat = std::make_shared<Thermostat>();
    int counter = 0; // guarded by the thermostat's lock
    std::vector<std::thread> threads;
    for (int each = 0; each < 4; ++each) {
        threads.emplace_back([&] {
            for (int step = 0; step < 1000; ++step) {
                std::lock_guard lock(synchronizationLock(*thermostat));
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4000);
}

} // namespace
} // namespace rt::testing
