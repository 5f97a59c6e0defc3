#include "dispatch/Queue.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "foundation/WorkerPool.h"

namespace dispatch {

namespace {

// A serial queue gives its worker back after this many blocks, so that one busy queue cannot
// keep a thread from the others.
constexpr int kSerialBatch = 16;

[[noreturn]] void deadlock(const std::string& label)
{
    std::fprintf(stderr, "dispatch::sync on queue \"%s\" from its own thread would never return\n",
                 label.c_str());
    std::abort();
}

// The thread whose run loop holds the timers of asyncAfter for queues other than the main one.
std::shared_ptr<ns::RunLoop> timerLoop()
{
    static ns::NoDestructor<std::shared_ptr<ns::Thread>> thread(
        ns::Thread::startThreadWithRunLoop("dispatch.timers"));
    return (*thread)->runLoop();
}

// Blocks the caller of sync() until the block has run.
struct SyncWaiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    void finish()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return finished; });
    }
};

class MainQueue final : public Queue {
public:
    MainQueue() : Queue("main-thread") {}

    void async(Block block) override
    {
        ns::RunLoop::main()->perform(std::move(block), {ns::kRunLoopCommonModes});
    }
    void sync(Block block) override
    {
        if (ns::isMainThread())
            deadlock(label());
        ns::performOnMainThread(std::move(block), ns::WaitUntilDone::Yes,
                                {ns::kRunLoopCommonModes});
    }
    void asyncAfter(Time when, Block block) override
    {
        if (when == kTimeForever || !block)
            return;
        double fireSeconds = ns::Clock::now();
        if (when != kTimeNow)
            fireSeconds = secondsSince1970(when);
        // A timer of the main loop itself: a due block runs when the main thread pumps its
        // loop, and a manual clock moves it like any other timer.
        auto timer = ns::Timer::make(ns::Date::fromTimeIntervalSince1970(fireSeconds), 0,
                                     ns::Timer::Repeats::No,
                                     [block = std::move(block)](ns::Timer&) { block(); });
        ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
    }
};

// The global queues and the labelled concurrent queues: blocks run on the worker pool, as many
// at once as there are free workers.
class ConcurrentQueue final : public Queue {
public:
    ConcurrentQueue(std::string label, long priority)
        : Queue(std::move(label)), m_priority(priority)
    {}

    void async(Block block) override
    {
        ns::WorkerPool::shared().submit(static_cast<int>(m_priority), std::move(block));
    }
    // A concurrent queue has room for the caller's block at once: it runs on the caller's
    // thread.
    void sync(Block block) override
    {
        if (block)
            block();
    }

private:
    long m_priority;
};

thread_local const Queue* t_runningSerialQueue = nullptr;

class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label) : Queue(std::move(label)) {}

    void async(Block block) override
    {
        if (!block)
            return;
        bool startDraining = false;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
            if (!m_draining) {
                m_draining = true;
                startDraining = true;
            }
        }
        if (startDraining)
            scheduleDrain();
    }

    void sync(Block block) override
    {
        if (t_runningSerialQueue == this)
            deadlock(label());
        auto waiter = std::make_shared<SyncWaiter>();
        async([waiter, block = std::move(block)] {
            if (block)
                block();
            waiter->finish();
        });
        waiter->wait();
    }

private:
    void scheduleDrain()
    {
        // The job keeps the queue alive until its blocks have run, as a queue with work pending
        // must not vanish with its last outside reference.
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        ns::WorkerPool::shared().submit(static_cast<int>(kQueuePriorityDefault),
                                        [self] { self->drain(); });
    }

    void drain()
    {
        const Queue* previous = t_runningSerialQueue;
        t_runningSerialQueue = this;
        for (int ran = 0; ran < kSerialBatch; ++ran) {
            Block block;
            {
                std::lock_guard lock(m_mutex);
                if (m_blocks.empty()) {
                    m_draining = false;
                    t_runningSerialQueue = previous;
                    return;
                }
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            block();
        }
        t_runningSerialQueue = previous;
        {
            std::lock_guard lock(m_mutex);
            if (m_blocks.empty()) {
                m_draining = false;
                return;
            }
        }
        scheduleDrain();
    }

    std::mutex m_mutex;
    std::deque<Block> m_blocks;
    bool m_draining = false;
};

} // namespace

Queue::Queue(std::string label) : m_label(std::move(label)) {}

Queue::~Queue() = default;

void Queue::asyncAfter(Time when, Block block)
{
    if (when == kTimeForever || !block)
        return;
    double fireSeconds = when == kTimeNow ? ns::Clock::now() : secondsSince1970(when);
    // The queue is kept until the block has been handed to it.
    auto self = shared_from_this();
    auto timer = ns::Timer::make(
        ns::Date::fromTimeIntervalSince1970(fireSeconds), 0, ns::Timer::Repeats::No,
        [self, block = std::move(block)](ns::Timer&) mutable { self->async(std::move(block)); });
    timerLoop()->addTimer(timer, ns::kDefaultRunLoopMode);
}

QueuePtr mainQueue()
{
    static ns::NoDestructor<QueuePtr> queue(std::make_shared<MainQueue>());
    return *queue;
}

QueuePtr globalQueue(long priority)
{
    static ns::NoDestructor<QueuePtr> high(
        std::make_shared<ConcurrentQueue>("global-high", kQueuePriorityHigh));
    static ns::NoDestructor<QueuePtr> normal(
        std::make_shared<ConcurrentQueue>("global-default", kQueuePriorityDefault));
    static ns::NoDestructor<QueuePtr> low(
        std::make_shared<ConcurrentQueue>("global-low", kQueuePriorityLow));
    static ns::NoDestructor<QueuePtr> background(
        std::make_shared<ConcurrentQueue>("global-background", kQueuePriorityBackground));
    if (priority >= kQueuePriorityHigh)
        return *high;
    if (priority > kQueuePriorityLow)
        return *normal;
    if (priority > kQueuePriorityBackground)
        return *low;
    return *background;
}

QueuePtr makeSerialQueue(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

QueuePtr makeConcurrentQueue(std::string label)
{
    return std::make_shared<ConcurrentQueue>(std::move(label), kQueuePriorityDefault);
}

} // namespace dispatch
