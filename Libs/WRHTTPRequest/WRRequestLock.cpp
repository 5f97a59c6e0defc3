#include "Libs/WRHTTPRequest/WRRequestLock.h"

#include <chrono>

namespace {

// A waiter on a busy machine may wait its turn for the processor a while after it was woken;
// beyond this the yielding step goes on, so that it never stalls for long.
constexpr auto kLongestYield = std::chrono::milliseconds(20);

} // namespace

void WRRequestLock::lock()
{
    if (try_lock())
        return;
    {
        std::lock_guard handoff(m_handoffMutex);
        m_waiting.fetch_add(1, std::memory_order_relaxed);
    }
    m_mutex.lock();
    noteOwned();
    {
        std::lock_guard handoff(m_handoffMutex);
        m_waiting.fetch_sub(1, std::memory_order_relaxed);
    }
    m_handedOff.notify_all();
}

bool WRRequestLock::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    noteOwned();
    return true;
}

void WRRequestLock::unlock()
{
    if (--m_depth == 0)
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

void WRRequestLock::noteOwned()
{
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void WRRequestLock::yieldToWaiters()
{
    // Still held by the caller: nobody can have it now.
    if (m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return;
    if (m_waiting.load(std::memory_order_relaxed) == 0)
        return;
    std::unique_lock handoff(m_handoffMutex);
    m_handedOff.wait_for(handoff, kLongestYield,
                         [this] { return m_waiting.load(std::memory_order_relaxed) == 0; });
}
