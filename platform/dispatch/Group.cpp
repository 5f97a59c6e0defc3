/*
 * Counts work in flight under one mutex. enter() raises the count, and leave() lowers it; on
 * reaching zero, leave() wakes every waiter and hands each stored notification to its queue.
 * notify() stores a closure only while work is pending, and wait() sleeps on the condition
 * variable with an optional deadline. async() wraps a block between enter() and leave().
 */
#include "dispatch/Group.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "foundation/Clock.h"

namespace dispatch {

std::shared_ptr<Group> Group::make()
{
    return std::make_shared<Group>(Key{});
}

void Group::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void Group::leave()
{
    std::vector<std::pair<QueuePtr, Block>> notifications;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0) {
            std::fprintf(stderr, "dispatch::Group::leave() without a matching enter()\n");
            std::abort();
        }
        if (--m_count > 0)
            return;
        // Notifications are moved out under the lock and queued after it, so queue->async never
        // runs with the mutex held.
        notifications.swap(m_notifications);
    }
    m_emptied.notify_all();
    for (auto& [queue, block] : notifications)
        queue->async(std::move(block));
}

void Group::notify(const QueuePtr& queue, Block block)
{
    if (!queue || !block)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            m_notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::wait(Time timeout)
{
    std::unique_lock lock(m_mutex);
    auto empty = [this] { return m_count == 0; };
    if (timeout == kTimeForever) {
        m_emptied.wait(lock, empty);
        return true;
    }
    // kTimeNow makes `until` equal to now, so `left` is at most zero and the call only reports
    // whether the group is empty.
    double until = timeout == kTimeNow ? ns::Clock::now() : secondsSince1970(timeout);
    double left = until - ns::Clock::now();
    if (left <= 0)
        return empty();
    return m_emptied.wait_for(lock, std::chrono::duration<double>(left), empty);
}

void Group::async(const QueuePtr& queue, Block block)
{
    enter();
    // The group is kept until the block has left it.
    auto self = shared_from_this();
    queue->async([self, block = std::move(block)] {
        if (block)
            block();
        self->leave();
    });
}

} // namespace dispatch
