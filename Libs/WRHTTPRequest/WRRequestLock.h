#pragma once

// WRRequestLock is a request's own lock: recursive, as the request's steps call one another
// under it, and able to let a waiting thread go first. A mutex handed back and taken again at
// once stays with the thread that keeps taking it (a woken waiter finds it taken again): the
// request thread, reading a long body in many short steps, would keep the main thread's notices
// and accessors waiting for the whole body. Between two such steps it calls yieldToWaiters().

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class WRRequestLock {
public:
    void lock();
    bool try_lock();
    void unlock();

    /// Waits (without the lock, for a few milliseconds at most) until the threads that were
    /// waiting for the lock have had it; the caller then takes it after them. Returns at once
    /// when the caller still holds the lock (a step taken within another).
    void yieldToWaiters();

private:
    void noteOwned();

    std::recursive_mutex m_mutex;
    // The holder and how often it took the lock, changed by the holder alone.
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
    // Threads blocked in lock(): changed under m_handoffMutex, read without it on the fast path.
    std::atomic<int> m_waiting{0};
    std::mutex m_handoffMutex;
    std::condition_variable m_handedOff;
};
