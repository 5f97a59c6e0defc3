/*
 * Tests dispatch::apply. Each of 10,000 indices must run exactly once, on more than one thread,
 * and every call must have finished when apply returns. Nested applies must finish, an exception
 * thrown by one call must come out of apply, and a count of zero must make no call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dispatch/Apply.h"

TEST(Apply, runs_every_index_once_on_several_threads_and_returns_after_all)
{
    constexpr size_t kCount = 10'000;
    std::vector<std::atomic<int>> runs(kCount);
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable joined;
    std::set<std::thread::id> threads;
    bool firstWaited = false;
    dispatch::apply(kCount, [&](size_t index) {
        ++running;
        {
            // The first call waits (bounded, in real time) for a call on another thread, so a
            // loop that never runs in parallel fails rather than passing by luck.
            std::unique_lock lock(mutex);
            threads.insert(std::this_thread::get_id());
            joined.notify_all();
            if (!firstWaited) {
                firstWaited = true;
                // Only the first call to get here waits; every later call just records its thread
                // and wakes it.
                joined.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() > 1; });
            }
        }
        ++runs[index];
        --running;
    });
    // Zero shows that no call was still running when apply returned.
    EXPECT_EQ(running.load(), 0);
    for (size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(runs[i].load(), 1) << "index " << i;
    EXPECT_GT(threads.size(), 1u);
}

TEST(Apply, nests_without_waiting_for_ever_and_raises_what_a_call_raised)
{
    std::atomic<int> inner{0};
    dispatch::apply(8, [&](size_t) { dispatch::apply(8, [&](size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 64);

    std::atomic<int> started{0};
    EXPECT_THROW(dispatch::apply(1000,
                                 [&](size_t index) {
                                     ++started;
                                     if (index == 3)
                                         throw std::runtime_error("index 3");
                                 }),
                 std::runtime_error);
    // Calls may stop early once index 3 throws, so only an upper bound on the calls started is
    // checked.
    EXPECT_LE(started.load(), 1000);
    dispatch::apply(0, [](size_t) { FAIL() << "no iterations, no calls"; });
}
