/*
 * Exercises the dispatch library end to end. The main queue runs only when the main loop is
 * pumped, and timed blocks follow a ManualClock while one is in scope. A serial queue runs one
 * block at a time and keeps each submitter's order. A concurrent queue runs blocks side by side
 * and runs sync inline. Groups notify after every leave and wait with a time-out. once runs a
 * single time, and time arithmetic saturates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch/Group.h"
#include "dispatch/Once.h"
#include "dispatch/Queue.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "testmain/Testing.h"

using namespace std::chrono_literals;

TEST(Dispatch, main_queue_runs_in_order_only_when_the_loop_is_pumped)
{
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        dispatch::async(dispatch::mainQueue(), [&order, i] { order.push_back(i); });
    // Queued blocks have not run before any turn of the main loop.
    EXPECT_TRUE(order.empty());
    ns::testing::runMainLoopUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Dispatch, after_on_the_main_queue_follows_the_manual_clock)
{
    ns::testing::ManualClock clock;
    std::vector<std::string> ran;
    // Due two seconds after the manual clock's present reading.
    dispatch::after(dispatch::time(dispatch::kTimeNow, 2 * dispatch::kNanosecondsPerSecond),
                    dispatch::mainQueue(), [&] { ran.push_back("two seconds"); });
    // A delta of -5 ns gives a time already past, so this block is due at once.
    dispatch::after(dispatch::time(dispatch::kTimeNow, -5), dispatch::mainQueue(),
                    [&] { ran.push_back("past"); });
    dispatch::after(dispatch::kTimeForever, dispatch::mainQueue(), [&] { ran.push_back("never"); });
    EXPECT_TRUE(ran.empty()) << "a time already past still waits for the next turn of the loop";
    ns::testing::drainMainLoop();
    // One drain runs only the block that is already due; the forever block never runs.
    EXPECT_EQ(ran, std::vector<std::string>{"past"});

    // 1.5 s is still short of the 2 s due time, so the next drain runs nothing new.
    clock.advance(1.5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran.size(), 1u);
    // Reaching the due time does not run the block by itself; it waits for the next drain.
    clock.advance(0.5);
    EXPECT_EQ(ran.size(), 1u) << "due, but the loop has not been pumped";
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"past", "two seconds"}));
}

TEST(Dispatch, after_on_a_global_queue_runs_in_the_background_when_due)
{
    ns::testing::ManualClock clock;
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{true};
    dispatch::after(dispatch::time(dispatch::kTimeNow, dispatch::kNanosecondsPerSecond),
                    dispatch::globalQueue(dispatch::kQueuePriorityBackground), [&] {
                        onMain = ns::isMainThread();
                        ran = true;
                    });
    // Moving the clock makes the block due; the main loop is pumped only while waiting for the
    // worker to set `ran`.
    clock.advance(1);
    ns::testing::runMainLoopUntil([&] { return ran.load(); });
    EXPECT_FALSE(onMain);
}

TEST(Dispatch, serial_queue_runs_one_block_at_a_time_in_order)
{
    auto queue = dispatch::makeSerialQueue("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Only blocks on the serial queue touch `order` until the sync block reads it after them.
    std::vector<int> order; // guarded by the queue itself
    constexpr int kBlocks = 300;
    std::vector<std::thread> submitters;
    for (int t = 0; t < 3; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kBlocks / 3; ++i) {
                dispatch::async(queue, [&, t, i] {
                    // A count above 1 means two blocks of the queue were inside at the same
                    // moment.
                    if (++inside > 1)
                        ++overlaps;
                    // Encodes submitter and sequence number together, e.g. t = 2, i = 7 gives
                    // 2007; i stays below 100, so entry / 1000 recovers t.
                    order.push_back(t * 1000 + i);
                    std::this_thread::yield();
                    --inside;
                });
            }
        });
    }
    for (auto& submitter : submitters)
        submitter.join();
    size_t count = 0;
    // sync comes after all 300 blocks that were queued before it, so the count sees every one of
    // them.
    dispatch::sync(queue, [&] { count = order.size(); });
    EXPECT_EQ(count, size_t(kBlocks));
    EXPECT_EQ(overlaps.load(), 0);
    // Blocks from different submitters may interleave; only each submitter's own sequence must
    // rise.
    for (int t = 0; t < 3; ++t) {
        int last = -1;
        for (int entry : order) {
            if (entry / 1000 != t)
                continue;
            EXPECT_GT(entry % 1000, last);
            last = entry % 1000;
        }
    }
}

TEST(Dispatch, labelled_concurrent_queue_runs_blocks_side_by_side)
{
    auto queue = dispatch::makeConcurrentQueue("org.quorvane.vaultcache.disk");
    EXPECT_EQ(queue->label(), "org.quorvane.vaultcache.disk");

    // Each of two blocks waits for the other to start: only blocks running at once both finish.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    for (int i = 0; i < 2; ++i) {
        dispatch::async(queue, [&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Returns true only if the other block also started within 5 s, which can happen only
            // when both run at once.
            bool bothRan = changed.wait_for(lock, 5s, [&] { return started == 2; });
            finished += bothRan ? 1 : 0;
            changed.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        // Waits until both blocks have started and both saw the other, i.e. finished counts two
        // successes.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started == 2 && finished == 2; }));
    }

    std::thread::id ranOn;
    dispatch::sync(queue, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "sync runs at once, on the caller's thread";
    // A sync nested inside a sync on a concurrent queue runs inline on the caller's thread, so it
    // returns.
    dispatch::sync(queue, [&] { dispatch::sync(queue, [] {}); }); // no deadlock from within

    ns::testing::ManualClock clock;
    std::atomic<bool> late{false};
    dispatch::after(dispatch::time(dispatch::kTimeNow, 3 * dispatch::kNanosecondsPerSecond), queue,
                    [&] { late = true; });
    // 2.9 s is short of the 3 s due time, so the block must not have run yet.
    clock.advance(2.9);
    EXPECT_FALSE(late.load());
    clock.advance(0.1);
    ns::testing::runMainLoopUntil([&] { return late.load(); });
}

TEST(Dispatch, group_notify_runs_after_every_leave)
{
    auto group = dispatch::Group::make();
    std::atomic<int> finished{0};
    std::atomic<int> seenByNotify{-1};
    bool notified = false;
    constexpr int kWork = 20;
    for (int i = 0; i < kWork; ++i) {
        // Each block enters the group when queued and leaves when it has run.
        group->async(dispatch::globalQueue(), [&] {
            std::this_thread::yield();
            ++finished;
        });
    }
    // Work entered by hand, left later from another thread.
    group->enter();
    std::atomic<bool> manualLeft{false};
    group->notify(dispatch::mainQueue(), [&] {
        // Counts the 20 finished blocks plus the manual leave; 21 proves notify ran after every
        // leave.
        seenByNotify = finished.load() + (manualLeft ? 1 : 0);
        notified = true;
    });
    std::thread leaver([&] {
        // A zero time-out returns at once, whatever the group's state.
        group->wait(dispatch::time(dispatch::kTimeNow, 0)); // a zero time-out only looks
        manualLeft = true;
        group->leave();
    });
    // Without a time-out, wait blocks until the manual leave and all 20 blocks are done.
    EXPECT_TRUE(group->wait());
    leaver.join();
    ns::testing::runMainLoopUntil([&] { return notified; });
    EXPECT_EQ(seenByNotify.load(), kWork + 1);

    // Notify on an empty group runs at once (on its queue).
    bool emptyNotified = false;
    group->notify(dispatch::mainQueue(), [&] { emptyNotified = true; });
    ns::testing::runMainLoopUntil([&] { return emptyNotified; });
}

TEST(Dispatch, group_wait_times_out_while_work_is_pending)
{
    auto group = dispatch::Group::make();
    group->enter();
    // 1,000,000 ns is 1 ms; the unmatched enter makes the wait time out and return false.
    EXPECT_FALSE(group->wait(dispatch::time(dispatch::kTimeNow, 1000000))); // 1 ms
    group->leave();
    EXPECT_TRUE(group->wait(dispatch::time(dispatch::kTimeNow, 0)));
}

TEST(Dispatch, sync_runs_the_block_before_returning)
{
    // Onto the main queue from a worker: the block runs on the main thread.
    std::atomic<bool> returned{false};
    bool onMain = false;
    std::thread worker([&] {
        // The worker blocks here until the main loop, pumped below, runs the block on the main
        // thread.
        dispatch::sync(dispatch::mainQueue(), [&] { onMain = ns::isMainThread(); });
        returned = true;
    });
    ns::testing::runMainLoopUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_TRUE(onMain);

    int value = 0;
    // sync onto a global queue returns only after `value` has been set.
    dispatch::sync(dispatch::globalQueue(dispatch::kQueuePriorityHigh), [&] { value = 1; });
    EXPECT_EQ(value, 1);
}

TEST(Dispatch, once_runs_a_single_time_across_threads)
{
    dispatch::OnceFlag flag;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { dispatch::once(flag, [&] { ++runs; }); });
    for (auto& thread : threads)
        thread.join();
    // A later call on a flag that has already run does nothing.
    dispatch::once(flag, [&] { ++runs; });
    EXPECT_EQ(runs.load(), 1);
}

TEST(Dispatch, time_arithmetic_saturates_and_keeps_forever)
{
    // The manual clock starts at 100 s since 1970, so kTimeNow resolves to 100,000,000,000 ns.
    ns::testing::ManualClock clock(ns::Date::fromTimeIntervalSince1970(100));
    EXPECT_EQ(dispatch::time(dispatch::kTimeNow, 0),
              100 * uint64_t(dispatch::kNanosecondsPerSecond));
    EXPECT_EQ(dispatch::time(dispatch::kTimeNow, -dispatch::kNanosecondsPerSecond),
              99 * uint64_t(dispatch::kNanosecondsPerSecond));
    EXPECT_EQ(dispatch::time(dispatch::kTimeForever, -5), dispatch::kTimeForever);
    // 5 - 10 ns would go below zero; the result stops at 1 rather than 0, which would mean now.
    EXPECT_EQ(dispatch::time(5, -10), 1u) << "long past, but never 'now'";
    // kTimeForever - 3 + 10 would pass forever; the result stops at kTimeForever - 1.
    EXPECT_EQ(dispatch::time(dispatch::kTimeForever - 3, 10), dispatch::kTimeForever - 1);
}
