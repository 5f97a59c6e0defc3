/*
 * Tests the run loop that the main thread and worker threads pump. Tasks posted with perform from
 * any thread run only when their loop runs, and only in the modes they were posted for. Custom
 * sources and file-descriptor sources wake a waiting loop from other threads. The tests also cover
 * stop, time limits under a manual clock, nested runs, the loop of an ended thread and test reset.
 * Most tests drive the shared main loop through runMainLoopUntil or drainMainLoop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/Clock.h"
#include "foundation/FileDescriptorSource.h"
#include "foundation/RunLoop.h"
#include "foundation/RunLoopSource.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "testmain/Testing.h"

using namespace std::chrono_literals;
using ns::RunLoop;

namespace {

// A pipe for the descriptor tests, created close-on-exec and non-blocking so a read on an empty
// pipe returns at once instead of stalling the loop.
struct Pipe {
    // Each end stays -1 if pipe2 fails, which is what the ASSERT_GE on read checks in the tests.
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    // Closes only the ends still open; a test that closes an end itself sets the field to -1 so it
    // is not closed twice.
    ~Pipe()
    {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
};

} // namespace

TEST(RunLoop, posts_from_four_threads_arrive_in_order_per_thread)
{
    constexpr int kThreads = 4;
    constexpr int kPostsEach = 200;
    // No lock is needed because every posted task runs on the main thread while it pumps the loop,
    // and the poster threads only ever call perform.
    std::map<int, std::vector<int>> received; // touched on the main thread only
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Each poster captures its own index t by value; received and total are shared by
        // reference but are only touched inside the posted tasks.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPostsEach; ++i) {
                RunLoop::main()->perform([&, t, i] {
                    received[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    // Pumps until all 4 × 200 = 800 tasks have run; the posters are joined only afterwards, so
    // posting and running overlap.
    ns::testing::runMainLoopUntil([&] { return total == kThreads * kPostsEach; });
    for (auto& poster : posters)
        poster.join();
    // Posts from different threads may interleave in any way, so only the order within each thread
    // is checked: thread t must see 0, 1, …, 199.
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), size_t(kPostsEach));
        for (int i = 0; i < kPostsEach; ++i)
            EXPECT_EQ(received[t][i], i) << "thread " << t;
    }
}

TEST(RunLoop, posted_task_waits_for_the_loop_to_be_pumped)
{
    bool ran = false;
    // perform only queues the task: nothing runs until the main loop is pumped, even though the
    // caller is the main thread.
    RunLoop::main()->perform([&] { ran = true; });
    EXPECT_FALSE(ran);
    ns::testing::runMainLoopUntil([&] { return ran; });
}

TEST(RunLoop, tasks_run_only_in_their_modes)
{
    auto loop = RunLoop::main();
    std::vector<std::string> ran;
    loop->perform([&] { ran.push_back("default"); }, {ns::kDefaultRunLoopMode});
    loop->perform([&] { ran.push_back("private"); }, {"PrivateMode"});
    loop->perform([&] { ran.push_back("common"); }, {ns::kRunLoopCommonModes});

    // In PrivateMode only the task posted for that mode runs; the common-modes task is not picked
    // up in a mode of this test's own.
    EXPECT_EQ(loop->runMode("PrivateMode", ns::Date::distantFuture()),
              RunLoop::RunResult::HandledSource);
    EXPECT_EQ(ran, std::vector<std::string>{"private"});

    // A single default-mode run handles both waiting tasks, the default one and then the
    // common-modes one, in posting order, before it returns HandledSource.
    EXPECT_EQ(loop->runMode(ns::kDefaultRunLoopMode, ns::Date::distantFuture()),
              RunLoop::RunResult::HandledSource);
    EXPECT_EQ(ran, (std::vector<std::string>{"private", "default", "common"}));
}

TEST(RunLoop, run_mode_returns_at_its_limit_and_after_stop)
{
    ns::testing::ManualClock clock;
    auto loop = RunLoop::main();
    // A limit already past: nothing to do, so the run times out at once.
    EXPECT_EQ(loop->runMode(ns::kDefaultRunLoopMode, clock.now()), RunLoop::RunResult::TimedOut);

    // A stop requested before any run is kept, so the next runMode returns Stopped without waiting
    // for its distant-future limit.
    loop->stop();
    EXPECT_EQ(loop->runMode(ns::kDefaultRunLoopMode, ns::Date::distantFuture()),
              RunLoop::RunResult::Stopped);

    // stop() from a task ends run() after that task.
    int ran = 0;
    loop->perform([&] {
        ++ran;
        loop->stop();
    });
    // run() has no limit of its own; it returns only because the task calls stop, so ran is
    // exactly 1.
    loop->run();
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, run_until_a_manual_limit_returns_when_the_clock_reaches_it)
{
    ns::testing::ManualClock clock;
    // The manual clock does not move by itself, so the limit is reached only when the mover thread
    // advances it by the same 5 seconds.
    auto limit = clock.now().addingTimeInterval(5);
    std::thread mover([&] { ns::Clock::advance(5); });
    // Returns only if advancing the manual clock from another thread wakes the waiting loop, so
    // the test hangs if the wake-up is lost.
    RunLoop::main()->runUntil(limit);
    mover.join();
    EXPECT_GE(ns::Date::now(), limit);
}

TEST(RunLoop, signalled_source_wakes_a_waiting_loop_from_another_thread)
{
    auto loop = RunLoop::main();
    int performed = 0;
    // The handler runs on the thread that pumps the loop; signal only marks the source as ready.
    auto source = ns::RunLoopSource::make([&] { ++performed; });
    loop->addSource(source, ns::kDefaultRunLoopMode);

    // Signalled from a second thread while the main thread may already be waiting in runMode,
    // which must wake and handle it.
    std::thread signaller([&] { source->signal(); });
    EXPECT_EQ(loop->runMode(ns::kDefaultRunLoopMode, ns::Date::distantFuture()),
              RunLoop::RunResult::HandledSource);
    signaller.join();
    EXPECT_EQ(performed, 1);

    // After invalidate, a signal is ignored: draining handles nothing, the handler count stays 1
    // and the loop reports no inputs left.
    source->invalidate();
    source->signal();
    EXPECT_EQ(ns::testing::drainMainLoop(), 0);
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(loop->hasInputs());
}

TEST(RunLoop, descriptor_source_reports_readable_data_and_follows_its_events)
{
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    auto loop = RunLoop::main();
    std::string got;
    std::vector<unsigned> readyEvents;
    // The handler reads at most 16 bytes per call and records the ready mask each time, so later
    // checks can inspect the first and last reported events.
    auto source = ns::FileDescriptorSource::make(pipe.read, ns::FileDescriptorSource::kReadable,
                                                 [&](int fd, unsigned ready) {
                                                     readyEvents.push_back(ready);
                                                     char buffer[16];
                                                     ssize_t n = ::read(fd, buffer, sizeof buffer);
                                                     if (n > 0)
                                                         got.append(buffer, size_t(n));
                                                 });
    // Added for common modes, so the source is watched in the default mode that runMainLoopUntil
    // and drainMainLoop pump.
    loop->addSource(source, ns::kRunLoopCommonModes);

    std::thread writer([&] { ASSERT_EQ(::write(pipe.write, "abc", 3), 3); });
    ns::testing::runMainLoopUntil([&] { return got == "abc"; });
    writer.join();
    EXPECT_EQ(readyEvents.front() & ns::FileDescriptorSource::kReadable,
              unsigned(ns::FileDescriptorSource::kReadable));

    // Paused: data waits unread until the source watches again.
    source->setEvents(ns::FileDescriptorSource::kNone);
    ASSERT_EQ(::write(pipe.write, "d", 1), 1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(got, "abc");
    // Watching again picks up the byte that has been waiting, giving "abcd".
    source->setEvents(ns::FileDescriptorSource::kReadable);
    ns::testing::runMainLoopUntil([&] { return got == "abcd"; });

    // A closed writer is a hang-up: reported as an error.
    ::close(pipe.write);
    // Marks the end as closed so the Pipe destructor does not close it again.
    pipe.write = -1;
    // With no writer left, the loop reports the descriptor with the error bit set; the test waits
    // for that bit rather than for more data.
    ns::testing::runMainLoopUntil(
        [&] { return (readyEvents.back() & ns::FileDescriptorSource::kError) != 0; });
    source->invalidate();
}

TEST(RunLoop, descriptor_source_serves_a_thread_of_its_own)
{
    // The shape a socket-driven network thread takes: its loop waits on a descriptor and tells
    // the main thread what arrived.
    Pipe pipe;
    // Starts a thread whose own run loop keeps running until it is cancelled, so a source added to
    // it is served on that thread.
    auto network = ns::Thread::startThreadWithRunLoop("test.network");
    // Both counters are atomic because the network thread writes them and the main thread reads
    // them.
    std::atomic<int> bytes{0};
    std::atomic<bool> onNetworkThread{false};
    auto source = ns::FileDescriptorSource::make(
        pipe.read, ns::FileDescriptorSource::kReadable, [&](int fd, unsigned) {
            onNetworkThread = ns::Thread::current() == network;
            char c;
            // Reads one byte at a time until read fails; the non-blocking pipe makes that happen
            // as soon as it is empty, so one wake-up can take all 3 bytes.
            while (::read(fd, &c, 1) == 1)
                ++bytes;
        });
    network->runLoop()->addSource(source, ns::kDefaultRunLoopMode);
    ASSERT_EQ(::write(pipe.write, "xyz", 3), 3);
    // The main loop is pumped only so that this thread waits; the bytes themselves are read on the
    // network thread.
    ns::testing::runMainLoopUntil([&] { return bytes == 3; });
    EXPECT_TRUE(onNetworkThread);
    source->invalidate();
    // The source is invalidated first so the network thread never serves it again; the thread is
    // then cancelled and waited for before the pipe closes.
    network->cancel();
    network->waitUntilFinished();
}

TEST(RunLoop, run_once_is_bounded_by_real_time_under_a_manual_clock)
{
    ns::testing::ManualClock clock;
    // Under the manual clock this 60-second timer is never due, because nothing advances the
    // clock.
    auto timer =
        ns::Timer::scheduledTimerWithTimeInterval(60, ns::Timer::Repeats::No, [](ns::Timer&) {});
    // Nothing is due and nothing arrives: the pump comes back after its real-time bound.
    EXPECT_FALSE(RunLoop::main()->runOnce(5ms));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
}

TEST(RunLoop, nested_run_inside_a_task_handles_later_posts)
{
    auto loop = RunLoop::main();
    std::vector<std::string> order;
    loop->perform([&] {
        order.push_back("outer start");
        // Posted only for the "Nested" mode, so the outer default-mode run cannot take it; only
        // the nested runMode call inside this task runs it.
        loop->perform([&] { order.push_back("inner"); }, {"Nested"});
        loop->runMode("Nested", ns::Date::distantFuture());
        order.push_back("outer end");
    });
    ns::testing::runMainLoopUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "inner", "outer end"}));
}

TEST(RunLoop, loop_of_an_ended_thread_drops_new_work)
{
    std::shared_ptr<RunLoop> loop;
    // The loop is fetched on a thread that ends right away, so no one ever pumps it.
    std::thread worker([&] { loop = RunLoop::current(); });
    worker.join();
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    // The task holds the only other reference to witness; once perform drops the task at once,
    // resetting witness frees the int.
    loop->perform([witness] {});
    witness.reset();
    // Released at once rather than kept for a loop that will never run.
    EXPECT_TRUE(watch.expired());
}

TEST(RunLoop, reset_for_testing_invalidates_timers_and_drops_tasks)
{
    auto loop = RunLoop::main();
    bool ran = false;
    // A zero-interval timer is already due, so without the reset the next drain would run it and
    // set ran.
    auto timer = ns::Timer::scheduledTimerWithTimeInterval(0, ns::Timer::Repeats::No,
                                                           [&](ns::Timer&) { ran = true; });
    loop->perform([&] { ran = true; });
    // Invalidates the timer and discards the queued task, so the drain afterwards handles nothing.
    loop->resetForTesting();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(ns::testing::drainMainLoop(), 0);
    EXPECT_FALSE(ran);
}

TEST(RunLoop, lists_the_default_mode_and_every_mode_it_has_used)
{
    auto loop = RunLoop::main();
    // A fresh main loop lists only the default mode.
    EXPECT_EQ(loop->allModes(), RunLoop::Modes{ns::kDefaultRunLoopMode});
    // The common-modes marker is not listed as a mode of its own, but "tracking" is added to the
    // list.
    loop->perform([] {}, {ns::kRunLoopCommonModes, "tracking"});
    auto timer =
        ns::Timer::make(ns::Date::distantFuture(), 0, ns::Timer::Repeats::No, [](ns::Timer&) {});
    loop->addTimer(timer, "modal");
    // A run in a mode with nothing in it also adds that mode, even though the run returns at once.
    loop->runMode("private-wait", ns::Date::now());
    EXPECT_EQ(loop->allModes(),
              (RunLoop::Modes{ns::kDefaultRunLoopMode, "tracking", "modal", "private-wait"}));
}
