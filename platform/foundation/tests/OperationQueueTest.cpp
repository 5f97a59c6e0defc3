/*
 * Exercises OperationQueue for dependencies, suspension, priorities, concurrency limits,
 * cancellation, completion blocks and its own lifetime, using small helpers defined here. Journal
 * is a mutex-guarded list that operations append to from worker threads; the test reads it only
 * after waiting. Gate blocks an operation inside its work until the test opens it, so the test can
 * inspect a queue while that operation is known to be running. DeferredOperation finishes from a
 * thread of its own, and OwnStateOperation keeps its own state and reports each change; together
 * they check that the queue follows state it does not drive itself. Most tests wait with
 * waitUntilAllOperationsAreFinished or runMainLoopUntil before asserting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/BlockOperation.h"
#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/Operation.h"
#include "foundation/OperationQueue.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"
#include "testmain/Testing.h"

using ns::BlockOperation;
using ns::Operation;
using ns::OperationQueue;

namespace {

// A log that operations on worker threads append to.
class Journal {
public:
    // Takes the entry by value and moves it into the vector; the lock serializes appends from
    // operations running at the same time.
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it while later appends go on.
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    // Mutable so that the const readers entries() and size() can still lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A gate that holds operations inside main() until the test opens it.
class Gate {
public:
    // The flag is set under the lock, so a thread in pass() cannot check it and then miss the
    // notification. Nothing ever resets it, so once opened every later pass() returns at once.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // The predicate form ignores spurious wakeups and does not block at all if the gate is already
    // open.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// An asynchronous operation: start() hands the work to another thread, which calls finish().
class DeferredOperation : public Operation {
public:
    // Keeps only a reference, so the journal must outlive the worker thread; each test holds it on
    // its stack until the queue has drained.
    explicit DeferredOperation(Journal& journal) : m_journal(journal) {}
    // Returning true tells the queue that the return of start() does not mean the work is done;
    // the operation keeps its slot until finish() is called.
    bool isConcurrent() const override { return true; }
    void start() override
    {
        // Cancelled before starting: it finishes without doing the work, so the queue still sees
        // it end and frees its slot.
        if (isCancelled()) {
            finish();
            return;
        }
        // Not ready, or beginExecuting() refused: it returns without logging or spawning anything.
        if (!isReady() || !beginExecuting())
            return;
        m_journal.add("started");
        // The worker captures a shared pointer, which keeps the operation alive while it runs even
        // after the queue lets go of it. "started" is logged before the thread exists, so it
        // always precedes "worked".
        auto self = std::static_pointer_cast<DeferredOperation>(shared_from_this());
        m_worker = ns::Thread::detachNewThread([self] {
            self->m_journal.add("worked");
            self->finish();
        });
    }

private:
    Journal& m_journal;
    std::shared_ptr<ns::Thread> m_worker;
};

// An operation that keeps its own state, as an HTTP request does, and reports every change.
class OwnStateOperation : public Operation {
public:
    // States: 1 waiting, 2 executing, 3 finished, and -1 set by pause(). The base check is still
    // required, so dependencies keep holding it back.
    bool isReady() const override { return m_state == 1 && Operation::isReady(); }
    bool isExecuting() const override { return m_state == 2; }
    bool isFinished() const override { return m_state == 3; }
    // Only moves 1 to 2 and never calls finish(); the queue learns of the end solely through
    // stateDidChange() from complete().
    void start() override
    {
        if (!isReady())
            return;
        setState(2);
    }
    void pause() { setState(-1); }
    void resume() { setState(1); }
    void complete() { setState(3); }

private:
    // The new value is stored before stateDidChange() is called, so whatever re-reads isReady(),
    // isExecuting() or isFinished() in response sees the new state, not the old one.
    void setState(int state)
    {
        m_state = state;
        stateDidChange();
    }
    // Atomic because start() runs on a queue's thread while the test thread calls pause(),
    // resume() and complete().
    std::atomic<int> m_state{1};
};

} // namespace

// Operations are added in reverse of their dependency order, so only the dependencies can produce
// the first, second, third order in the journal.
TEST(OperationQueue, dependencies_start_only_after_their_predecessors_finish)
{
    auto queue = OperationQueue::make();
    Journal journal;
    auto first = BlockOperation::make([&] { journal.add("first"); });
    auto second = BlockOperation::make([&] { journal.add("second"); });
    auto third = BlockOperation::make([&] { journal.add("third"); });
    third->addDependency(second);
    second->addDependency(first);
    // second waits on first, which has not run yet.
    EXPECT_FALSE(second->isReady());
    queue->addOperation(third);
    queue->addOperation(second);
    queue->addOperation(first);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(third->isFinished());
    // Finished operations leave the queue.
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, dependency_in_another_queue_holds_the_dependent)
{
    auto queueA = OperationQueue::make();
    auto queueB = OperationQueue::make();
    Gate gate;
    Journal journal;
    auto slow = BlockOperation::make([&] {
        gate.pass();
        journal.add("slow");
    });
    auto after = BlockOperation::make([&] { journal.add("after"); });
    after->addDependency(slow);
    // after is queued in B before slow is even in A; B must hold it until a different queue
    // finishes slow.
    queueB->addOperation(after);
    queueA->addOperation(slow);
    // slow is blocked at the gate or not yet started, so after is still waiting in B.
    EXPECT_EQ(queueB->operationCount(), 1u);
    gate.open();
    // Only B is waited on; that "slow" is logged first shows B waited for A's operation.
    queueB->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"slow", "after"}));
}

TEST(OperationQueue, cancelled_operation_never_runs_its_work)
{
    auto queue = OperationQueue::make();
    // Suspended so the cancel happens before anything can start.
    queue->setSuspended(true);
    Journal journal;
    auto blocker = BlockOperation::make([&] { journal.add("blocker"); });
    auto cancelled = BlockOperation::make([&] { journal.add("cancelled ran"); });
    // blocker is never added to a queue, so without the cancel this operation would never become
    // ready.
    cancelled->addDependency(blocker);
    std::atomic<int> completions{0};
    // Counts runs so the test can check the completion block still runs, exactly once, for an
    // operation that was cancelled.
    cancelled->setCompletionBlock([&] { ++completions; });
    queue->addOperation(cancelled);

    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(cancelled->isReady()) << "a cancelled operation no longer waits";
    queue->setSuspended(false);
    cancelled->waitUntilFinished();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(journal.entries().empty());
    ns::testing::runMainLoopUntil([&] { return completions.load() == 1; });

    cancelled->cancel(); // after finishing: no change
    EXPECT_TRUE(cancelled->isFinished());
}

// Up to 3 at once for the first 100 operations, then 1 for the rest.
TEST(OperationQueue, maximum_concurrency_is_never_exceeded_and_can_change)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(3);
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> mostAfterChange{0};
    std::atomic<bool> changed{false};
    std::atomic<int> done{0};
    constexpr int kOperations = 200;
    for (int i = 0; i < kOperations; ++i) {
        queue->addOperationWithBlock([&] {
            int now = ++running;
            // changed picks which maximum to record in; operations running across the switch may
            // land in either.
            auto& most = changed ? mostAfterChange : mostAtOnce;
            // Raises most to now unless it is already at least as high; on failure
            // compare_exchange_weak reloads seen and the loop checks again.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::yield();
            --running;
            // The 100th completion (kOperations / 2) lowers the limit from inside a running
            // operation.
            if (++done == kOperations / 2) {
                changed = true;
                queue->setMaxConcurrentOperationCount(1);
            }
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), kOperations);
    EXPECT_LE(mostAtOnce.load(), 3);
    EXPECT_GE(mostAtOnce.load(), 1);
    // Operations already running when the limit dropped may overlap one another once.
    EXPECT_LE(mostAfterChange.load(), 3);

    // From here on, one at a time strictly.
    std::atomic<int> overlaps{0};
    // The first batch has fully drained, so the limit of 1 applies to all of these from the start.
    for (int i = 0; i < 50; ++i) {
        queue->addOperationWithBlock([&] {
            if (++running > 1)
                ++overlaps;
            std::this_thread::yield();
            --running;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(OperationQueue, ready_operations_start_by_priority_then_in_order)
{
    auto queue = OperationQueue::make();
    // Limit 1 and suspended, so all five are queued before any starts and the queue alone decides
    // the order.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    Journal journal;
    struct Case {
        const char* name;
        int priority;
    };
    // "head" uses 10 and is expected first, so a value outside the named constants is accepted and
    // ordered by its number; the two normal ones keep the order they were added in.
    const Case cases[] = {
        {"normal 1", Operation::kQueuePriorityNormal},
        {"low", Operation::kQueuePriorityLow},
        {"head", 10},
        {"very high", Operation::kQueuePriorityVeryHigh},
        {"normal 2", Operation::kQueuePriorityNormal},
    };
    for (const auto& c : cases) {
        // The name is a pointer to a string literal, so capturing it by value stays valid after
        // the loop moves on.
        auto operation = BlockOperation::make([&journal, name = c.name] { journal.add(name); });
        operation->setQueuePriority(c.priority);
        queue->addOperation(operation);
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"head", "very high", "normal 1", "normal 2", "low"}));
}

TEST(OperationQueue, suspended_queue_starts_nothing_until_resumed)
{
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    std::atomic<bool> ran{false};
    queue->addOperationWithBlock([&] { ran = true; });
    // Let the pool run whatever it was given; the operation must still be waiting.
    auto probe = BlockOperation::make([] {});
    OperationQueue::make()->addOperation(probe);
    probe->waitUntilFinished();
    EXPECT_FALSE(ran);
    // A suspended queue still counts the operation it holds.
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran);
}

TEST(OperationQueue, a_queue_set_up_in_its_constructor_still_runs)
{
    // A subclass that limits itself before it has an owner.
    struct NarrowQueue : OperationQueue {
        // Called while the object is still being constructed, before any shared_ptr owns it.
        NarrowQueue() { setMaxConcurrentOperationCount(2); }
    };
    // Built with make_shared instead of OperationQueue::make, so the queue only comes under an
    // owner once its constructor has finished.
    auto queue = std::make_shared<NarrowQueue>();
    std::atomic<bool> ran{false};
    queue->addOperationWithBlock([&] { ran = true; });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran);
}

TEST(OperationQueue, concurrent_operation_holds_its_slot_until_it_calls_finish)
{
    auto queue = OperationQueue::make();
    // With one slot, next can start only after deferred calls finish(), not merely when its
    // start() returns; "next" after "worked" shows that.
    queue->setMaxConcurrentOperationCount(1);
    Journal journal;
    auto deferred = std::make_shared<DeferredOperation>(journal);
    auto next = BlockOperation::make([&] { journal.add("next"); });
    queue->addOperation(deferred);
    queue->addOperation(next);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"started", "worked", "next"}));
    EXPECT_TRUE(deferred->isFinished());
    EXPECT_FALSE(deferred->isExecuting());
}

TEST(OperationQueue, completion_block_runs_once_in_the_background_after_finishing)
{
    auto queue = OperationQueue::make();
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{true};
    std::atomic<bool> finishedFirst{false};
    auto operation = BlockOperation::make([] {});
    // A weak pointer keeps the block from owning the operation it is stored in.
    std::weak_ptr<Operation> weak = operation;
    operation->setCompletionBlock([&, weak] {
        onMain = ns::isMainThread();
        if (auto locked = weak.lock())
            finishedFirst = locked->isFinished();
        // Counted last: the test reads the other two as soon as it sees the count.
        ++runs;
    });
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();
    // The queue's wait is followed by a main-loop wait for the count, so the checks do not depend
    // on the block having run by the time the queue drained.
    ns::testing::runMainLoopUntil([&] { return runs.load() > 0; });
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(finishedFirst);
    EXPECT_FALSE(operation->completionBlock()) << "released after it ran";

    // Started by hand on the main thread: the completion block still runs in the background.
    auto manual = BlockOperation::make([] {});
    std::atomic<bool> manualOnMain{true};
    std::atomic<bool> manualRan{false};
    manual->setCompletionBlock([&] {
        manualOnMain = ns::isMainThread();
        manualRan = true;
    });
    // Started directly on the test thread, outside any queue.
    manual->start();
    ns::testing::runMainLoopUntil([&] { return manualRan.load(); });
    EXPECT_FALSE(manualOnMain);
}

TEST(OperationQueue, queue_learns_of_state_kept_by_a_subclass)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    auto own = std::make_shared<OwnStateOperation>();
    std::atomic<bool> nextRan{false};
    // State -1 makes isReady() false before the queue first looks at it.
    own->pause(); // not ready
    queue->addOperation(own);
    queue->addOperationWithBlock([&] { nextRan = true; });
    // The paused operation is passed over; the ready one behind it runs.
    ns::testing::runMainLoopUntil([&] { return nextRan.load(); });
    EXPECT_FALSE(own->isExecuting());

    own->resume(); // ready again: the queue starts it
    ns::testing::runMainLoopUntil([&] { return own->isExecuting(); });
    // Executing, so it still counts.
    EXPECT_EQ(queue->operationCount(), 1u);
    own->complete(); // the queue frees the slot without any key-value observation
    // Nothing to run in the background for its end: the slot is free when complete() returns.
    EXPECT_EQ(queue->operationCount(), 0u);
    queue->waitUntilAllOperationsAreFinished();
    // Returns at once: the operation already reported its end.
    own->waitUntilFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, an_operation_in_no_queue_tells_its_waiter_from_the_thread_that_ends_it)
{
    // Nothing but the waiter hears of it: the news goes no further than the finishing thread.
    auto own = std::make_shared<OwnStateOperation>();
    // Moves the operation to executing without any queue involved.
    own->start();
    // complete() on this thread calls stateDidChange() here, and that alone must wake the waiter
    // on the test thread.
    std::thread finisher([own] { own->complete(); });
    own->waitUntilFinished();
    // Joined before the final check so the finishing thread has fully returned.
    finisher.join();
    EXPECT_TRUE(own->isFinished());
}

TEST(OperationQueue, cancel_all_cancels_waiting_and_running_operations)
{
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<int> laterRan{0};
    // Made empty and given its block afterwards so the block can hold a weak pointer to its own
    // operation.
    auto first = std::make_shared<BlockOperation>();
    std::weak_ptr<Operation> weakFirst = first;
    first->addExecutionBlock([&, weakFirst] {
        firstStarted = true;
        gate.pass();
        if (auto self = weakFirst.lock())
            sawCancel = self->isCancelled();
    });
    queue->addOperation(first);
    for (int i = 0; i < 5; ++i)
        queue->addOperationWithBlock([&] { ++laterRan; });
    // Waits until first is inside its block and held at the gate, so the cancel reaches an
    // operation that is running while the five others still wait behind it in the single slot.
    ns::testing::runMainLoopUntil([&] { return firstStarted.load(); });
    queue->cancelAllOperations();
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel) << "a running operation sees the cancel and stops on its own";
    // None of the five waiting operations ran after the cancel.
    EXPECT_EQ(laterRan.load(), 0);
}

TEST(OperationQueue, operations_already_queued_or_finished_are_refused)
{
    auto queue = OperationQueue::make();
    // Suspended so the operation stays queued and unfinished for the first two attempts.
    queue->setSuspended(true);
    auto operation = BlockOperation::make([] {});
    queue->addOperation(operation);
    // The same queue a second time.
    EXPECT_THROW(queue->addOperation(operation), ns::Exception);
    // A different queue, while the operation is still in the first.
    EXPECT_THROW(OperationQueue::make()->addOperation(operation), ns::Exception);
    queue->setSuspended(false);
    operation->waitUntilFinished();
    try {
        queue->addOperation(operation);
        FAIL() << "a finished operation was queued";
    } catch (const ns::Exception& e) {
        // The refusal of a finished operation is reported as NSInvalidArgumentException with
        // "finished" in its reason.
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_NE(std::string(e.reason()).find("finished"), std::string::npos);
    }
}

TEST(OperationQueue, queue_with_work_outlives_its_last_reference)
{
    std::atomic<bool> ran{false};
    auto operation = BlockOperation::make([&] { ran = true; });
    std::weak_ptr<OperationQueue> watch;
    {
        // The only strong reference the test holds, dropped at the end of this block while the
        // operation may not have run yet.
        auto queue = OperationQueue::make();
        watch = queue;
        queue->addOperation(operation);
    }
    // The operation still ran although the test no longer held the queue.
    operation->waitUntilFinished();
    EXPECT_TRUE(ran);
    // Once its work is done the queue is destroyed, so it only outlives its references while it
    // has work.
    ns::testing::runMainLoopUntil([&] { return watch.expired(); });
}
