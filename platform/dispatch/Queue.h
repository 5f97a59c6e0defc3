#pragma once

// The dispatch library: queues of closures. The main queue runs its blocks on the main run loop
// (in the common modes, so they run only when the main thread pumps its loop); the global
// queues and labelled concurrent queues run theirs concurrently on the platform's worker
// threads, by priority; a serial queue runs one block at a time, in the order given, on
// whichever worker is free.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dispatch/Time.h"

namespace dispatch {

using Block = std::function<void()>;

/// Priorities of the global queues.
inline constexpr long kQueuePriorityHigh = 2;
inline constexpr long kQueuePriorityDefault = 0;
inline constexpr long kQueuePriorityLow = -2;
inline constexpr long kQueuePriorityBackground = -32768;

class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const std::string& label() const { return m_label; }

    /// Runs `block` on the queue later; returns at once.
    virtual void async(Block block) = 0;
    /// Runs `block` on the queue and returns when it has run. Calling it from a block of the
    /// same serial queue, or for the main queue from the main thread, would wait for ever: it
    /// aborts with a message instead.
    virtual void sync(Block block) = 0;
    /// Runs `block` on the queue at `when` (clock-service time); kTimeForever never runs it.
    virtual void asyncAfter(Time when, Block block);

protected:
    explicit Queue(std::string label);

private:
    std::string m_label;
};

using QueuePtr = std::shared_ptr<Queue>;

/// The queue of the main thread.
QueuePtr mainQueue();
/// The global concurrent queue of `priority` (one of the four constants; other values go to the
/// nearest of them).
QueuePtr globalQueue(long priority = kQueuePriorityDefault);
/// A new serial queue.
QueuePtr makeSerialQueue(std::string label);
/// A new concurrent queue: its blocks run at once on the worker threads, side by side, at the
/// default priority; sync() runs the block on the caller's thread.
QueuePtr makeConcurrentQueue(std::string label);

inline void async(const QueuePtr& queue, Block block)
{
    queue->async(std::move(block));
}
inline void sync(const QueuePtr& queue, Block block)
{
    queue->sync(std::move(block));
}
inline void after(Time when, const QueuePtr& queue, Block block)
{
    queue->asyncAfter(when, std::move(block));
}

} // namespace dispatch
