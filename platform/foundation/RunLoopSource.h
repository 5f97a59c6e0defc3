#pragma once

// A run-loop source that another thread wakes: signal() marks it pending and wakes the loops it
// is scheduled on, which then call its callback on their own thread (once per batch of signals).
// A source without a callback never fires; a thread may keep one scheduled so that its loop
// always has an input to wait on.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ns {

class RunLoop;

class RunLoopSource : public std::enable_shared_from_this<RunLoopSource> {
    struct Key {};

public:
    using Callback = std::function<void()>;

    /// A new, valid source; `perform` runs on the loop's thread after each signal().
    static std::shared_ptr<RunLoopSource> make(Callback perform = {});
    RunLoopSource(Key, Callback perform);

    /// Marks the source pending and wakes its loops; safe from any thread.
    void signal();
    /// Unschedules the source from every loop; it never fires again.
    void invalidate();
    bool isValid() const { return m_valid.load(std::memory_order_acquire); }

private:
    friend class RunLoop;
    bool takeSignal() { return m_signalled.exchange(false, std::memory_order_acq_rel); }
    bool isSignalled() const { return m_signalled.load(std::memory_order_acquire); }
    void attach(const std::shared_ptr<RunLoop>& loop);
    Callback callback() const;

    mutable std::mutex m_mutex;
    Callback m_perform;
    std::vector<std::weak_ptr<RunLoop>> m_loops;
    std::atomic<bool> m_signalled{false};
    std::atomic<bool> m_valid{true};
};

} // namespace ns
