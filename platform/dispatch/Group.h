#pragma once

// A dispatch group counts work in flight: enter() before each piece, leave() after it. Closures
// given to notify() run on their queue once the count is back to zero; wait() blocks until it is.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dispatch/Queue.h"

namespace dispatch {

class Group : public std::enable_shared_from_this<Group> {
    struct Key {};

public:
    static std::shared_ptr<Group> make();
    explicit Group(Key) {}

    void enter();
    /// Ends one piece of work; leaving more often than entering aborts, as it is always a bug.
    void leave();
    /// Runs `block` on `queue` once the group is empty (at once when it already is).
    void notify(const QueuePtr& queue, Block block);
    /// Blocks until the group is empty or `timeout` (clock-service time) has passed; answers
    /// whether it emptied.
    bool wait(Time timeout = kTimeForever);
    /// Runs `block` on `queue` as one piece of the group's work.
    void async(const QueuePtr& queue, Block block);

private:
    std::mutex m_mutex;
    std::condition_variable m_emptied;
    long m_count = 0;
    std::vector<std::pair<QueuePtr, Block>> m_notifications;
};

} // namespace dispatch
