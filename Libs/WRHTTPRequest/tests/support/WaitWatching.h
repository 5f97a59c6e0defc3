#pragma once

// How long a thread waits while a request runs beside it, and a control to hold those waits
// against: tests of the request library that watch the main thread bound its waits by what the
// scheduler alone made a thread wait meanwhile, so that a busy machine does not fail them, while
// a wait as long as a body's arrival (the request thread keeping its lock) still does. How long
// the waits are in absolute terms is the bench's business (bench/wr_http_bench).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Libs/WRHTTPRequest/WRRequestLock.h"

namespace ns {
class RunLoop;
} // namespace ns

namespace wrtest {

using Clock = std::chrono::steady_clock;

/// How often something waited, and the longest.
struct Waits {
    size_t count = 0;
    Clock::duration worst{};

    void add(Clock::duration wait);
};

/// Watches a thread's run loop from its turns, on that thread: how long each turn took, and how
/// long a task posted to the loop (one at a time, a millisecond apart, so that the loop also
/// waits as it would for events) waited to run.
class LoopProbe {
public:
    explicit LoopProbe(std::shared_ptr<ns::RunLoop> loop);

    /// At the start of each turn; answers when it began.
    Clock::time_point turn();
    /// The turn's own work ends here: the next one is measured from now.
    void endTurn() { m_lastTurn = Clock::now(); }
    /// No posted task is pending.
    bool settled() const { return !m_posted; }

    Waits turns;
    Waits posted;

private:
    std::shared_ptr<ns::RunLoop> m_loop;
    Clock::time_point m_lastTurn = Clock::now();
    Clock::time_point m_lastPost = m_lastTurn;
    bool m_posted = false;
};

/// The control: threads of the test's own, beside a request, that do what the main thread and
/// the request thread do, touching nothing of the request. A busy thread takes the kind of lock
/// a request has in pieces of work, handing it over in between, as the request thread reads a
/// body; a probing thread turns its own run loop as a watched main thread does (LoopProbe),
/// taking that lock at each turn as an accessor does. The longest the probing thread waited is
/// what the scheduler alone made such a thread wait meanwhile, a busy lock holder taken off the
/// processor included.
class WaitControl {
public:
    WaitControl();
    ~WaitControl();
    WaitControl(const WaitControl&) = delete;
    WaitControl& operator=(const WaitControl&) = delete;

    /// Stops the control: the longest the probing thread waited.
    Clock::duration stop();

private:
    std::atomic<bool> m_stop{false};
    WRRequestLock m_lock;
    Clock::duration m_worst{};
    std::thread m_busy;
    std::thread m_probing;
};

/// What a watched wait may last beside a control that saw `controlWorst` at worst: eight times
/// that (the longest of many waits varies from thread to thread: on a machine loaded far past
/// its processors, the main thread's was up to six times the control's), and never less than
/// 150 ms times `slowdown` (the sanitizers' factor).
Clock::duration waitBound(Clock::duration controlWorst, int slowdown);

/// "123 ms"
std::string inMilliseconds(Clock::duration duration);

} // namespace wrtest
