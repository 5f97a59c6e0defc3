/*
 * Tests the clock service and run-loop timers. A ManualClock takes over Date::now for its
 * lifetime, so timers become due only when the test advances it, and they fire only while the main
 * run loop is pumped through drainMainLoop or runMainLoopUntil. The Firing record captures each
 * callback with the timer's own fire date relative to the clock's start, so tests compare exact
 * order and times rather than when the pump happened to run. The last test uses the real clock,
 * checking that scheduling works once no ManualClock is installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "testmain/Testing.h"

using ns::Timer;

namespace {

// What fired, and the moment each firing was scheduled for (seconds after the clock's start).
struct Firing {
    // Label given to the callback when the timer was made.
    std::string name;
    // Read from the timer's fireDate during the callback, so a repeating timer shows the slot it
    // was due for, not the clock's current time.
    double scheduledFor;
    // The defaulted comparison lets whole vectors of firings be compared with EXPECT_EQ.
    bool operator==(const Firing&) const = default;
};

// Prints a firing as name@seconds, so a failing vector comparison is readable.
std::ostream& operator<<(std::ostream& out, const Firing& firing)
{
    return out << firing.name << "@" << firing.scheduledFor;
}

} // namespace

TEST(Clock, manual_time_drives_date_now_until_the_clock_is_real_again)
{
    {
        ns::testing::ManualClock clock;
        // A ManualClock made without a start date begins at kDefaultStart.
        EXPECT_EQ(ns::Date::now(), ns::testing::ManualClock::kDefaultStart);
        clock.advance(90);
        EXPECT_EQ(ns::Date::now().timeIntervalSince(ns::testing::ManualClock::kDefaultStart), 90);
        // The negative step is ignored, so the offset stays at 90.
        clock.advance(-5); // time never runs backwards through advance()
        EXPECT_EQ(ns::Date::now().timeIntervalSince(ns::testing::ManualClock::kDefaultStart), 90);
        // set moves the clock straight to any date, here ten seconds after the epoch.
        clock.set(ns::Date::fromTimeIntervalSince1970(10));
        EXPECT_EQ(ns::Date::now().timeIntervalSince1970(), 10);
    }
    // Destroying the ManualClock at the end of the block puts the real clock back.
    EXPECT_FALSE(ns::Clock::isManual());
    // Real time is well past 2020.
    EXPECT_GT(ns::Date::now().timeIntervalSince1970(), 1.6e9);
}

TEST(Clock, small_manual_steps_add_up_to_exact_seconds)
{
    // Seconds since 1970 are about 1.4e9, where a double keeps only about seven decimals: added
    // one to the other, ten steps of 0.1 s came to 0.9999998 s.
    const ns::Date start = ns::Date::fromTimeIntervalSince1970(1434331800);
    ns::testing::ManualClock clock(start);
    // Ten steps must sum to exactly one second, so the clock cannot simply add each 0.1 to a
    // seconds-since-1970 double.
    for (int step = 0; step < 10; ++step)
        clock.advance(0.1);
    EXPECT_EQ(ns::Date::now().timeIntervalSince(start), 1.0);
    for (int step = 0; step < 590; ++step)
        clock.advance(0.1);
    // Six hundred steps of 0.1 in all give exactly 60 s.
    EXPECT_EQ(ns::Date::now().timeIntervalSince(start), 60.0);
    clock.advance(0.05);
    EXPECT_NEAR(ns::Date::now().timeIntervalSince(start), 60.05, 1e-6);
    // A step of a century still moves the clock.
    clock.advance(100 * 365.25 * 86400);
    // The tolerance is a millisecond here, against a microsecond above, for a value around three
    // billion seconds.
    EXPECT_NEAR(ns::Date::now().timeIntervalSince(start), 100 * 365.25 * 86400 + 60.05, 1e-3);
}

TEST(Timer, due_timers_fire_in_order_with_their_scheduled_times)
{
    ns::testing::ManualClock clock;
    const auto start = clock.now();
    std::vector<Firing> fired;
    // Builds a callback that records the name and the timer's own fire date relative to start.
    auto record = [&](std::string name) {
        return [&fired, name, start](Timer& timer) {
            fired.push_back({name, timer.fireDate().timeIntervalSince(start)});
        };
    };
    auto late = Timer::scheduledTimerWithTimeInterval(3, Timer::Repeats::No, record("late"));
    // Due at 1, 2, 3 and so on after start.
    auto repeating =
        Timer::scheduledTimerWithTimeInterval(1, Timer::Repeats::Yes, record("every second"));
    auto early = Timer::scheduledTimerWithTimeInterval(0.5, Timer::Repeats::No, record("early"));
    // Invalidated before any pumping, so "never" must not appear in the results.
    auto cancelled = Timer::scheduledTimerWithTimeInterval(2, Timer::Repeats::No, record("never"));
    cancelled->invalidate();

    // Nothing is due before the clock moves, however long the loop is pumped.
    EXPECT_EQ(ns::testing::drainMainLoop(), 0);
    EXPECT_TRUE(fired.empty());

    // Advancing by 3.5 makes due early at 0.5, the repeating timer at 1, 2 and 3, and late at 3;
    // the repeating slot at 4 is not yet due.
    clock.advance(3.5);
    EXPECT_TRUE(fired.empty()) << "timers fire only when their loop runs";
    ns::testing::drainMainLoop();

    // Timers due at the same moment fire in the order they were scheduled.
    const std::vector<Firing> expected = {
        {"early", 0.5}, {"every second", 1}, {"every second", 2}, {"late", 3}, {"every second", 3},
    };
    // The repeating timer fires once for each slot it missed rather than once in all, and late
    // precedes its third firing because late was scheduled first.
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(late->isValid());
    EXPECT_TRUE(repeating->isValid());
    // The next date is one interval after the last slot, 4, not 3.5 plus an interval.
    EXPECT_EQ(repeating->fireDate().timeIntervalSince(start), 4);

    repeating->invalidate();
    clock.advance(10);
    ns::testing::drainMainLoop();
    // Invalidated before the clock passes 4, so no firing is added.
    EXPECT_EQ(fired.size(), expected.size());
}

TEST(Timer, a_timer_may_invalidate_itself_or_move_its_next_firing)
{
    ns::testing::ManualClock clock;
    const auto start = clock.now();
    int selfStopping = 0;
    // The timer stops itself in its second callback; without that the 30-second advance would fire
    // it 30 times.
    auto stopper = Timer::scheduledTimerWithTimeInterval(1, Timer::Repeats::Yes, [&](Timer& t) {
        if (++selfStopping == 2)
            t.invalidate();
    });
    std::vector<double> moved;
    auto mover = Timer::scheduledTimerWithTimeInterval(1, Timer::Repeats::Yes, [&](Timer& t) {
        moved.push_back(t.fireDate().timeIntervalSince(start));
        // Moving the fire date inside the callback replaces the next firing, giving 1, 11 and 21;
        // 31 lies past the 30-second advance.
        t.setFireDate(t.fireDate().addingTimeInterval(10));
    });
    clock.advance(30);
    ns::testing::drainMainLoop();
    EXPECT_EQ(selfStopping, 2);
    EXPECT_FALSE(stopper->isValid());
    EXPECT_EQ(moved, (std::vector<double>{1, 11, 21}));
    mover->invalidate();
}

TEST(Timer, invalidation_releases_the_block_and_user_info_and_fire_runs_it_at_once)
{
    // Weak pointers watch the captured value and the user info, to see when the timer lets them
    // go.
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    auto info = std::make_shared<ns::Object>();
    std::weak_ptr<ns::Object> watchInfo = info;
    int firings = 0;
    auto timer = Timer::scheduledTimerWithTimeInterval(
        100, Timer::Repeats::Yes, [&firings, captured](Timer&) { ++firings; }, info);
    // After these resets the timer holds the only owners of both objects.
    captured.reset();
    info.reset();
    // fire runs the callback at once, without the 100 s interval passing or the loop being pumped.
    timer->fire();
    EXPECT_EQ(firings, 1);
    EXPECT_TRUE(timer->isValid()) << "fire() keeps a repeating timer's schedule";
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(timer->userInfo(), watchInfo.lock());
    timer->invalidate();
    // Invalidation drops the callback with its captures and the user info, so both objects are
    // freed and userInfo becomes null.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watchInfo.expired());
    EXPECT_EQ(timer->userInfo(), nullptr);
    // Firing an invalidated timer does nothing, so firings stays 1.
    timer->fire();
    EXPECT_EQ(firings, 1);
}

TEST(Timer, timer_added_from_another_thread_fires_on_the_main_loop)
{
    ns::testing::ManualClock clock;
    bool fired = false;
    // timerWithTimeInterval makes the timer without scheduling it; it runs only once added to a
    // run loop.
    auto timer = Timer::timerWithTimeInterval(0.17, Timer::Repeats::No,
                                              [&](Timer&) { fired = ns::Thread::isMainThread(); });
    // Added from another thread but to the main loop, so the callback runs on the main thread when
    // that loop is pumped.
    std::thread adder([&] { ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes); });
    adder.join();
    // 0.1 s of the 0.17 s interval has passed, so the timer is not yet due.
    clock.advance(0.1);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(fired);
    // The extra 0.07 s makes the timer exactly due, and the loop is pumped until it fires.
    clock.advance(0.07);
    ns::testing::runMainLoopUntil([&] { return fired; });
}

TEST(Timer, real_clock_timer_fires_after_its_interval)
{
    // No ManualClock is installed here, so this compares real times.
    const auto scheduled = ns::Date::now();
    ns::Date firedAt;
    bool fired = false;
    Timer::scheduledTimerWithTimeInterval(0.02, Timer::Repeats::No, [&](Timer&) {
        firedAt = ns::Date::now();
        fired = true;
    });
    ns::testing::runMainLoopUntil([&] { return fired; });
    // The timer must not fire before its 0.02 s interval has passed since scheduling.
    EXPECT_GE(firedAt.timeIntervalSince(scheduled), 0.02);
}
