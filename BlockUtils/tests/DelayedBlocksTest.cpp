// Blocks run once after a delay on the main queue, the background queue or a given queue, and
// their cancellation handles.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BlockUtils/Core/NSObject+BUBlockExecution.h"
#include "dispatch/Queue.h"
#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

using namespace blockutils;

namespace {

// The receiver passed to the blocks; its class name is what appears in the logged failure lines.
class Receiver : public ns::Object {
public:
    std::string className() const override { return "QVDelayReceiver"; }
};

TEST(DelayedBlocks, run_on_the_main_queue_when_due_never_inside_the_call)
{
    // Time moves only when the test calls advance, so each due time can be stepped through.
    ns::testing::ManualClock clock;
    std::vector<std::string> ran;
    bu_performBlock([&] { ran.push_back("zero"); }, 0);
    // A negative delay acts like zero: it runs on the first drain, after "zero" in scheduling
    // order.
    bu_performBlock([&] { ran.push_back("negative"); }, -3);
    bu_performBlock([&] { ran.push_back("two seconds"); }, 2);
    EXPECT_TRUE(ran.empty()) << "even a zero delay waits for the queue's next turn";
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran, (std::vector<std::string>{"zero", "negative"}));
    // After one second of the two nothing more is due, so the count stays at 2.
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran.size(), 2u);
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran.back(), "two seconds");
    // Another drain after the two-second call has run shows that it is not scheduled again.
    ns::testing::drainMainLoop();
    EXPECT_EQ(ran.size(), 3u) << "a delayed call runs once";
}

TEST(DelayedBlocks, the_receiver_is_passed_and_kept_until_the_call_and_the_handle_are_done)
{
    ns::testing::ManualClock clock;
    auto receiver = std::make_shared<Receiver>();
    std::weak_ptr<Receiver> watch = receiver;
    rt::Id seen;
    // The pending call holds the receiver strongly and passes it to the block as its argument.
    CancellationHandle handle = bu_performBlock(
        receiver, [&seen](const rt::Id& object) { seen = object; }, 5);
    receiver.reset();
    EXPECT_FALSE(watch.expired()) << "the pending call keeps the receiver";
    clock.advance(5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(seen, watch.lock());
    seen.reset();
    EXPECT_FALSE(watch.expired()) << "the handle still keeps it";
    // The handle also references the receiver; dropping it releases the last owner.
    handle = nullptr;
    EXPECT_TRUE(watch.expired());
}

TEST(DelayedBlocks, cancelling_skips_the_call_and_running_the_handle_calls_at_once)
{
    ns::testing::ManualClock clock;
    int cancelledRuns = 0;
    auto cancelled = bu_performBlock([&] { ++cancelledRuns; }, 1);
    // Cancelling before the due time stops the scheduled run.
    bu_cancelBlock(cancelled);
    bu_cancelBlock(cancelled); // twice: no effect
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(cancelledRuns, 0);
    // Calling the handle with false after a cancel does nothing either.
    cancelled(false);
    EXPECT_EQ(cancelledRuns, 0) << "a cancelled handle no longer calls";

    // A block with a counter of its own: the handle and the scheduled call run the same one.
    std::vector<int> counts;
    // The count lives inside the block; seeing 1 and then 2 shows that the handle's run and the
    // timed run share that state.
    auto handle = bu_performBlock([&counts, count = 0]() mutable { counts.push_back(++count); }, 1);
    handle(false);
    EXPECT_EQ(counts, std::vector<int>{1}) << "called with NO, the handle runs the block at once";
    clock.advance(1);
    ns::testing::drainMainLoop();
    EXPECT_EQ(counts, (std::vector<int>{1, 2})) << "and the scheduled call still comes";
    bu_cancelBlock(handle); // after the call: nothing happens
    ns::testing::drainMainLoop();
    EXPECT_EQ(counts.size(), 2u);
}

TEST(DelayedBlocks, run_on_the_background_queue_or_a_given_queue)
{
    ns::testing::ManualClock clock;
    auto receiver = std::make_shared<Receiver>();
    std::atomic<int> backgroundRuns{0};
    std::atomic<bool> backgroundOnMain{true};
    std::atomic<bool> receiverSeen{false};
    // The background form runs off the main thread; the block reports back through atomics, which
    // the main thread reads.
    bu_performBlockInBackground(
        receiver,
        [&](const rt::Id& object) {
            receiverSeen = object == receiver;
            backgroundOnMain = ns::isMainThread();
            ++backgroundRuns;
        },
        1);
    bu_performBlockInBackground([&] { ++backgroundRuns; }, 1);

    auto queue = dispatch::makeSerialQueue("test.delays");
    std::vector<std::string> onQueue; // written by the serial queue only
    std::atomic<bool> done{false};
    // Scheduled in this order on the serial queue, all due at two seconds; the cancelled entry
    // drops out and the rest keep their order.
    auto skipped = bu_performBlock([&] { onQueue.push_back("cancelled"); }, queue, 2);
    bu_performBlock(
        receiver, [&](const rt::Id&) { onQueue.push_back("with receiver"); }, queue, 2);
    bu_performBlock([&] { onQueue.push_back("plain"); }, queue, 2);
    // A cancel from another thread than the queue's.
    std::thread([&] { bu_cancelBlock(skipped); }).join();
    // Scheduled last with the same due time, it sets done only after the entries before it on the
    // serial queue.
    bu_performBlock([&] { done = true; }, queue, 2);

    // At one second only the background calls are due; the queue's calls at two seconds have not
    // run, so done is still false.
    clock.advance(1);
    ns::testing::runMainLoopUntil([&] { return backgroundRuns.load() == 2; });
    EXPECT_TRUE(receiverSeen);
    EXPECT_FALSE(backgroundOnMain);
    EXPECT_FALSE(done.load());
    clock.advance(1);
    ns::testing::runMainLoopUntil([&] { return done.load(); });
    EXPECT_EQ(onQueue, (std::vector<std::string>{"with receiver", "plain"}));
}

TEST(DelayedBlocks, a_cancel_racing_the_due_call_is_either_in_time_or_too_late)
{
    // The even calls are cancelled before they come due, the odd ones by another thread while
    // the queue runs them.
    ns::testing::ManualClock clock;
    constexpr int kCalls = 50;
    // One counter per call, atomic because the queue's thread writes them while the main thread
    // reads.
    std::vector<std::atomic<int>> ran(kCalls);
    std::atomic<bool> settled{false};
    std::vector<CancellationHandle> handles;
    auto queue = dispatch::makeSerialQueue("test.cancel-race");
    for (int i = 0; i < kCalls; ++i)
        handles.push_back(bu_performBlock([&ran, i] { ++ran[i]; }, queue, 1));
    // The even calls are cancelled on this thread before the clock moves, so none of them may run.
    for (int i = 0; i < kCalls; i += 2)
        bu_cancelBlock(handles[i]);
    std::thread canceller([&] {
        for (int i = 1; i < kCalls; i += 2)
            bu_cancelBlock(handles[i]);
    });
    // The clock moves while the canceller runs, so each odd call lands before or after its own
    // cancel.
    clock.advance(1);
    canceller.join();
    // Due at the same moment and scheduled last, the marker runs after every call on the queue.
    bu_performBlock([&] { settled = true; }, queue, 0);
    ns::testing::runMainLoopUntil([&] { return settled.load(); });
    for (int i = 0; i < kCalls; ++i) {
        if (i % 2 == 0)
            EXPECT_EQ(ran[i].load(), 0) << "call " << i << " was cancelled before it came due";
        else
            EXPECT_LE(ran[i].load(), 1) << "call " << i;
    }
}

TEST(DelayedBlocks, nil_blocks_and_nil_handles_are_reported_with_the_file)
{
    ns::testing::LogCapture log;
    auto receiver = std::make_shared<Receiver>();
    // Each case passes a null block or handle and names the runtime method expected in the logged
    // failure.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* where;
    };
    const Case cases[] = {
        {"instance", [&] { bu_performBlock(receiver, ObjectBlock(), 1); },
         "-[QVDelayReceiver bu_performBlock:onQueue:afterDelay:]"},
        {"class", [] { bu_performBlockInBackground(PlainBlock(), 1); },
         "+[NSObject bu_performBlock:onQueue:afterDelay:]"},
        {"cancel", [] { bu_cancelBlock(CancellationHandle()); }, "+[NSObject bu_cancelBlock:]"},
    };
    for (const Case& each : cases) {
        try {
            each.call();
            ADD_FAILURE() << each.name << ": no exception";
        } catch (const ns::Exception& error) {
            EXPECT_EQ(error.name(), "NSInternalInconsistencyException") << each.name;
            // All three cases share this reason, including the null cancellation handle.
            EXPECT_EQ(error.reason(), "Invalid parameter not satisfying: block != nil")
                << each.name;
        }
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().back().find(each.where), std::string::npos) << log.lines().back();
        EXPECT_NE(log.lines().back().find("BlockUtils/Core/NSObject+BUBlockExecution:"),
                  std::string::npos)
            << log.lines().back();
    }
    // A null queue throws as well; its log line is not checked.
    EXPECT_THROW(bu_performBlock([] {}, nullptr, 1), ns::Exception) << "a queue is needed";
}

} // namespace
