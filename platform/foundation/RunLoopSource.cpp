/*
 * Keeps a callback and weak references to the run loops the source is attached to, all guarded by
 * one mutex. signal() sets an atomic pending flag and then wakes each loop that still exists.
 * invalidate() clears the valid flag only once, takes the loop list and the callback out under the
 * lock, and asks each live loop to drop the source.
 */
#include "foundation/RunLoopSource.h"

#include <algorithm>

#include "foundation/RunLoop.h"

namespace ns {

RunLoopSource::RunLoopSource(Key, Callback perform) : m_perform(std::move(perform)) {}

std::shared_ptr<RunLoopSource> RunLoopSource::make(Callback perform)
{
    return std::make_shared<RunLoopSource>(Key{}, std::move(perform));
}

void RunLoopSource::attach(const std::shared_ptr<RunLoop>& loop)
{
    std::lock_guard lock(m_mutex);
    // Expired loops are pruned first so the list does not keep dead entries, and a loop already
    // attached is not added twice.
    std::erase_if(m_loops, [](const std::weak_ptr<RunLoop>& l) { return l.expired(); });
    for (const auto& known : m_loops) {
        if (known.lock() == loop)
            return;
    }
    m_loops.push_back(loop);
}

RunLoopSource::Callback RunLoopSource::callback() const
{
    std::lock_guard lock(m_mutex);
    return m_perform;
}

void RunLoopSource::signal()
{
    if (!isValid())
        return;
    m_signalled.store(true, std::memory_order_release);
    // Loops are copied under the lock and woken after it is released, so wakeUp() never runs while
    // m_mutex is held.
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& loop : m_loops) {
            if (auto locked = loop.lock())
                loops.push_back(std::move(locked));
        }
    }
    for (const auto& loop : loops)
        loop->wakeUp();
}

void RunLoopSource::invalidate()
{
    std::vector<std::weak_ptr<RunLoop>> loops;
    Callback released;
    {
        std::lock_guard lock(m_mutex);
        // The exchange makes a second invalidate() return at once.
        if (!m_valid.exchange(false))
            return;
        loops.swap(m_loops);
        // The callback moves into a local, so what it captures is destroyed at the end of the
        // function, outside the lock.
        released = std::move(m_perform);
    }
    for (const auto& loop : loops) {
        if (auto locked = loop.lock())
            locked->removeSignalSource(this);
    }
}

} // namespace ns
