#pragma once

// ns::Timer calls a closure at a time given by the clock service, once or every interval, on the
// thread of the run loop it is scheduled on. Timers have no tolerance: a due timer fires on the
// loop's next pass. With a manual clock a repeating timer fires once for every period the clock
// passed, each time with fireDate() at the moment it was scheduled for; with the real clock a
// late repeating timer fires once and skips the periods it missed, so a busy thread never gets
// a burst of stale firings (a manual clock moved more than 1000 periods on does the same).
// A timer may carry a user info object for whoever handles its firing; invalidating the timer
// releases it together with the block.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/Date.h"
#include "foundation/Object.h"

namespace ns {

class RunLoop;

class Timer : public Object, public std::enable_shared_from_this<Timer> {
    struct Key {};

public:
    enum class Repeats : bool { No, Yes };
    /// Receives the timer that fired; fireDate() is the moment the firing was scheduled for.
    using Block = std::function<void(Timer& timer)>;

    /// A timer first due `seconds` from now, not yet scheduled on any run loop.
    static std::shared_ptr<Timer> timerWithTimeInterval(double seconds, Repeats repeats,
                                                        Block block,
                                                        std::shared_ptr<Object> userInfo = nullptr);
    /// The same timer, scheduled on the current thread's run loop in the default mode.
    static std::shared_ptr<Timer>
    scheduledTimerWithTimeInterval(double seconds, Repeats repeats, Block block,
                                   std::shared_ptr<Object> userInfo = nullptr);
    /// A timer first due at `fireDate`, then every `interval` seconds when it repeats.
    static std::shared_ptr<Timer> make(Date fireDate, double interval, Repeats repeats, Block block,
                                       std::shared_ptr<Object> userInfo = nullptr);
    Timer(Key, Date fireDate, double interval, Repeats repeats, Block block,
          std::shared_ptr<Object> userInfo);
    ~Timer() override;

    /// Calls the block now, on the calling thread; a one-shot timer is then invalidated, a
    /// repeating one keeps its schedule.
    void fire();
    /// Stops the timer for good and releases its block; safe from any thread, and from the
    /// timer's own block.
    void invalidate();
    bool isValid() const { return m_valid.load(std::memory_order_acquire); }

    /// When the timer fires next (during a firing: the moment that firing was scheduled for).
    Date fireDate() const;
    /// Moves the next firing; safe from any thread.
    void setFireDate(Date date);
    /// The repeat interval in seconds (0 for a one-shot timer).
    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    /// The object given when the timer was made; null once the timer is invalidated.
    std::shared_ptr<Object> userInfo() const;

    std::string className() const override { return "NSTimer"; }

private:
    friend class RunLoop;
    bool attach(const std::shared_ptr<RunLoop>& loop);
    void fireScheduled();
    void setNextFireDate(double seconds) { m_fireDate.store(seconds, std::memory_order_release); }
    double fireSeconds() const { return m_fireDate.load(std::memory_order_acquire); }

    std::atomic<double> m_fireDate;
    const double m_interval;
    const bool m_repeats;
    std::atomic<bool> m_valid{true};
    mutable std::mutex m_mutex;
    std::shared_ptr<const Block> m_block;
    std::shared_ptr<Object> m_userInfo;
    std::weak_ptr<RunLoop> m_loop;
};

} // namespace ns
