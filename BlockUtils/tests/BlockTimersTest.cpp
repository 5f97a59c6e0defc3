// Timers that call a block: one-shot and repeating, scheduled or left to the caller, the block
// carried as the timer's user info and released with it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BlockUtils/Core/NSTimer+BlockUtils.h"
#include "foundation/Exception.h"
#include "foundation/RunLoop.h"
#include "runtime/Block.h"
#include "runtime/BoxedValue.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

using namespace blockutils;

namespace {

TEST(BlockTimers, a_one_shot_timer_calls_its_block_once_with_itself_then_lets_it_go)
{
    // Time moves only when the test advances this clock; drainMainLoop then runs whatever is due
    // on the main run loop.
    ns::testing::ManualClock clock;
    // The block holds a copy of captured. Once the test drops its own copy, only the block keeps
    // the int alive, so watch shows when the block is freed.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::vector<ns::Timer*> firings;
    auto timer = bu_scheduledTimerWithTimeInterval(
        2,
        [&firings, captured](const std::shared_ptr<ns::Timer>& fired) {
            firings.push_back(fired.get());
        },
        ns::Timer::Repeats::No);
    captured.reset();
    EXPECT_FALSE(timer->repeats());
    EXPECT_FALSE(watch.expired()) << "the timer carries the block";
    // One second into a two-second interval: not due yet.
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(firings.empty());
    // Past the interval, the timer fires once and hands the block itself.
    clock.advance(5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(firings, std::vector<ns::Timer*>{timer.get()});
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(watch.expired()) << "an invalidated timer releases the block";
}

TEST(BlockTimers, a_repeating_timer_calls_every_interval_until_invalidated)
{
    ns::testing::ManualClock clock;
    int firings = 0;
    auto timer = bu_scheduledTimerWithTimeInterval(
        1, [&firings](const std::shared_ptr<ns::Timer>&) { ++firings; }, ns::Timer::Repeats::Yes);
    EXPECT_EQ(timer->timeInterval(), 1);
    for (int second = 1; second <= 3; ++second) {
        clock.advance(1);
        ns::testing::drainMainLoop();
        EXPECT_EQ(firings, second);
    }
    // Invalidation clears the user info, where the block was carried, so later intervals call
    // nothing.
    timer->invalidate();
    EXPECT_EQ(timer->userInfo(), nullptr);
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(firings, 3);
}

TEST(BlockTimers, an_unscheduled_timer_waits_for_a_run_loop)
{
    ns::testing::ManualClock clock;
    int firings = 0;
    auto timer = bu_timerWithTimeInterval(
        1, [&firings](const std::shared_ptr<ns::Timer>&) { ++firings; }, ns::Timer::Repeats::No);
    // Already overdue, yet the timer has not fired: it fires only once a run loop holds it.
    clock.advance(2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(firings, 0);
    // Once added to the main loop, the overdue timer fires on the next drain.
    ns::RunLoop::main()->addTimer(timer, ns::kDefaultRunLoopMode);
    ns::testing::drainMainLoop();
    EXPECT_EQ(firings, 1);
}

TEST(BlockTimers, the_action_calls_only_a_block_the_timer_carries)
{
    int calls = 0;
    auto block = rt::makeBlock([&calls](const std::shared_ptr<ns::Timer>&) { ++calls; });
    struct Case {
        const char* name;
        std::shared_ptr<ns::Object> userInfo;
        int calls;
    };
    // Only the case whose user info is a block calls it; a nil user info or some other object is
    // passed over.
    const Case cases[] = {
        {"no user info", nullptr, 0},
        {"another object", std::make_shared<rt::BoxedValue>(ns::Value("note")), 0},
        {"a block", block, 1},
    };
    for (const Case& each : cases) {
        calls = 0;
        auto timer =
            ns::Timer::timerWithTimeInterval(1, ns::Timer::Repeats::No, nullptr, each.userInfo);
        bu_executeBlockFromTimer(*timer);
        EXPECT_EQ(calls, each.calls) << each.name;
    }

    // The same action as a class method of NSTimer, which is what a timer's target receives.
    calls = 0;
    auto timer = ns::Timer::timerWithTimeInterval(1, ns::Timer::Repeats::No, nullptr, block);
    rt::Class* timerClass = rt::getClass("NSTimer");
    ASSERT_NE(timerClass, nullptr);
    // Sent to the NSTimer class object, as a timer's target would receive it.
    rt::msgSend(timerClass->object(), rt::Selector("bu_executeBlockFromTimer:"), timer);
    EXPECT_EQ(calls, 1);
}

TEST(BlockTimers, a_nil_block_is_reported_with_the_file)
{
    ns::testing::LogCapture log;
    // Both the scheduled and the unscheduled form throw with the same reason for a nil block, and
    // each logs a line naming the failing class method and its source file.
    for (bool scheduled : {true, false}) {
        try {
            if (scheduled)
                bu_scheduledTimerWithTimeInterval(1, nullptr, ns::Timer::Repeats::No);
            else
                bu_timerWithTimeInterval(1, nullptr, ns::Timer::Repeats::No);
            ADD_FAILURE() << "no exception";
        } catch (const ns::Exception& error) {
            EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: block != nil");
        }
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().back().find("+[NSTimer bu_"), std::string::npos)
            << log.lines().back();
        EXPECT_NE(log.lines().back().find("BlockUtils/Core/NSTimer+BlockUtils:"), std::string::npos)
            << log.lines().back();
    }
}

} // namespace
