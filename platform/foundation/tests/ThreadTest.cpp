/*
 * Exercises the platform's thread layer: which thread counts as main, detached threads, threads
 * with their own run loop, cross-thread performs, delayed performs and cancellation. The main run
 * loop only turns inside the testing helpers, so a task sent to the main thread runs only while
 * runMainLoopUntil or drainMainLoop is pumping. A worker with a run loop takes performs in the
 * order they were queued, and a waiting perform serves as a barrier before the test reads data the
 * worker wrote. The death test checks that exiting the process is not held up by threads still
 * blocked in run loops or waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MainThread.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "testmain/Testing.h"

using ns::Thread;
using ns::WaitUntilDone;

TEST(Thread, main_thread_is_the_test_thread)
{
    EXPECT_TRUE(ns::isMainThread());
    EXPECT_TRUE(Thread::current()->isMain());
    EXPECT_EQ(Thread::current(), Thread::mainThread());
    EXPECT_EQ(Thread::mainThread()->runLoop(), ns::RunLoop::main());

    std::atomic<bool> workerIsMain{true};
    // The flag starts true, so a worker body that never ran would fail the check; join orders the
    // worker's write before the read below.
    std::thread other([&] { workerIsMain = ns::isMainThread() || Thread::current()->isMain(); });
    other.join();
    EXPECT_FALSE(workerIsMain);
}

TEST(Thread, detached_thread_runs_its_body_with_its_name_and_ends)
{
    std::atomic<bool> ran{false};
    // A plain string written on the detached thread; waitUntilFinished orders that write before
    // the reads below.
    std::string seenName;
    auto thread = Thread::detachNewThread(
        [&] {
            seenName = Thread::current()->name();
            ran = !ns::isMainThread();
        },
        "test.detached");
    thread->waitUntilFinished();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seenName, "test.detached");
    EXPECT_TRUE(thread->isFinished());
    thread->start(); // a thread runs once
    EXPECT_TRUE(thread->isFinished());
}

TEST(Thread, perform_on_a_run_loop_thread_with_and_without_waiting)
{
    auto worker = Thread::startThreadWithRunLoop("test.worker");
    std::vector<int> order; // written on the worker, read here after a waiting perform
    // The five tasks are queued without waiting, so the worker runs them in queue order ahead of
    // the waiting perform below.
    for (int i = 0; i < 5; ++i)
        ns::performOnThread(
            worker, [&order, i] { order.push_back(i); }, WaitUntilDone::No);
    bool onWorker = false;
    // The worker drains its queue in order, so once this waiting perform returns the five earlier
    // pushes have happened, which is why order can be read here without a lock.
    ns::performOnThread(
        worker,
        [&] {
            onWorker = Thread::current() == worker;
            order.push_back(99);
        },
        WaitUntilDone::Yes);
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));

    // Cancelling and then waiting ends the worker's run loop before the next perform is sent.
    worker->cancel();
    worker->waitUntilFinished();
    // A waiting perform on an ended thread returns instead of waiting for ever.
    bool ranAfterEnd = false;
    ns::performOnThread(
        worker, [&] { ranAfterEnd = true; }, WaitUntilDone::Yes);
    // The task is dropped rather than run later, so the flag stays false.
    EXPECT_FALSE(ranAfterEnd);
}

TEST(Thread, perform_on_main_thread_from_a_worker)
{
    std::atomic<bool> waitedCallReturned{false};
    bool ranOnMain = false;
    // The worker blocks in a waiting perform to the main thread, and that task can only run while
    // the main thread pumps its loop.
    auto worker = Thread::detachNewThread([&] {
        ns::performOnMainThread([&] { ranOnMain = ns::isMainThread(); }, WaitUntilDone::Yes);
        waitedCallReturned = true;
    });
    // Without this pumping the worker would wait for ever, since the main loop only turns inside
    // these helpers.
    ns::testing::runMainLoopUntil([&] { return waitedCallReturned.load(); });
    worker->waitUntilFinished();
    EXPECT_TRUE(ranOnMain);

    // Waiting on the main thread itself runs the task inside the call.
    bool inline_ = false;
    ns::performOnMainThread([&] { inline_ = true; }, WaitUntilDone::Yes);
    EXPECT_TRUE(inline_);
    // Not waiting queues it behind the current work.
    bool queued = false;
    ns::performOnMainThread([&] { queued = true; }, WaitUntilDone::No);
    // Nothing has pumped the main loop since the task was queued, so it cannot have run yet.
    EXPECT_FALSE(queued);
    ns::testing::runMainLoopUntil([&] { return queued; });
}

TEST(Thread, perform_after_delay_follows_the_clock_and_can_be_cancelled)
{
    // While the ManualClock lives, the delayed performs become due only when the test advances it.
    ns::testing::ManualClock clock;
    int calls = 0;
    ns::performAfterDelay(0.1, [&] { ++calls; });
    auto cancelled = ns::performAfterDelay(0.1, [&] { calls += 100; });
    cancelled->invalidate();
    // Neither 0.1 s timer is due before the clock moves, so pumping runs nothing.
    ns::testing::drainMainLoop();
    EXPECT_EQ(calls, 0);
    // Advancing by exactly the delay makes the first task due; calls reaches 1, not 101, showing
    // the invalidated one never ran.
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(calls, 1);
}

TEST(Thread, thread_body_polls_cancellation)
{
    std::atomic<int> turns{0};
    auto thread = Thread::detachNewThread([&] {
        // The body sleeps in runMode with a distant-future limit, so it wakes only for input such
        // as a perform or the cancel.
        while (!Thread::current()->isCancelled()) {
            ++turns;
            ns::RunLoop::current()->runMode(ns::kDefaultRunLoopMode, ns::Date::distantFuture());
        }
    });
    // The waiting perform proves the body is already inside its run loop, so at least one turn has
    // been counted before the cancel is sent.
    ns::performOnThread(
        thread, [] {}, WaitUntilDone::Yes);
    thread->cancel(); // ends the wait the body is in, so it sees the flag
    thread->waitUntilFinished();
    EXPECT_GE(turns.load(), 1);
}

TEST(ThreadDeathTest, process_exit_ends_every_platform_thread)
{
    // The threadsafe style re-executes the test binary for the child, so the child starts without
    // the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto loopThread = Thread::startThreadWithRunLoop("test.exit.loop");
            ns::performOnThread(
                loopThread, [] {}, WaitUntilDone::Yes);
            Thread::detachNewThread([] {
                // This body can only leave through cancellation, which nothing sends before the
                // exit.
                while (!Thread::current()->isCancelled())
                    ns::RunLoop::current()->runMode(ns::kDefaultRunLoopMode,
                                                    ns::Date::distantFuture());
            });
            // A worker waiting on the main thread, which will never pump again.
            Thread::detachNewThread([] { ns::performOnMainThread([] {}, WaitUntilDone::Yes); });
            std::fprintf(stderr, "exiting\n");
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "^exiting\n$"); // nothing was left running
}
