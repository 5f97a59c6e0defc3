/*
 * Runs closures on a thread's run loop, optionally blocking the caller until the closure is over,
 * and schedules one-shot delayed closures as timers on the current loop. Waiting works through a
 * CompletionSignal owned by the queued closure. Its destructor sets a shared flag and wakes the
 * caller, so the wait ends whether the closure ran or was dropped.
 */
#include "foundation/Perform.h"

#include <condition_variable>
#include <mutex>

#include "foundation/Thread.h"
#include "foundation/Timer.h"

namespace ns {

namespace {

// Tells a waiting caller that its task is over: when the task has run, or when the loop
// dropped it unrun (its thread ended), since either way the closure is destroyed.
class CompletionSignal {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };

    explicit CompletionSignal(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    // The flag is set under the lock and the notify comes after the lock is released, so the
    // waiter can't miss the change.
    ~CompletionSignal()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->finished = true;
        }
        m_state->done.notify_all();
    }
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;

private:
    std::shared_ptr<State> m_state;
};

void performOnLoop(const std::shared_ptr<RunLoop>& loop, bool targetIsCurrent,
                   std::function<void()> task, WaitUntilDone wait, const RunLoop::Modes& modes)
{
    if (!task)
        return;
    if (wait == WaitUntilDone::No) {
        loop->perform(std::move(task), modes);
        return;
    }
    // Blocking on its own loop would stall the very loop that has to run the task, so the task
    // runs inline instead.
    if (targetIsCurrent) {
        task();
        return;
    }
    auto state = std::make_shared<CompletionSignal::State>();
    // The state is shared so it outlives the signal. The signal is moved into the closure, which
    // is then its only owner, and destroying that closure is what ends the wait.
    auto signal = std::make_shared<CompletionSignal>(state);
    loop->perform([task = std::move(task), signal = std::move(signal)] { task(); }, modes);
    std::unique_lock lock(state->mutex);
    // The predicate also covers a task that finished before the wait began, as well as spurious
    // wakeups.
    state->done.wait(lock, [&] { return state->finished; });
}

} // namespace

void performOnMainThread(std::function<void()> task, WaitUntilDone wait,
                         const RunLoop::Modes& modes)
{
    performOnLoop(RunLoop::main(), Thread::isMainThread(), std::move(task), wait, modes);
}

void performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> task,
                     WaitUntilDone wait, const RunLoop::Modes& modes)
{
    if (!thread)
        return;
    auto loop = thread->runLoop();
    performOnLoop(loop, RunLoop::current() == loop, std::move(task), wait, modes);
}

std::shared_ptr<Timer> performAfterDelay(double seconds, std::function<void()> task,
                                         const RunLoop::Modes& modes)
{
    // A one-shot timer; an empty task is checked for when it fires rather than here.
    auto timer =
        Timer::timerWithTimeInterval(seconds, Timer::Repeats::No, [task = std::move(task)](Timer&) {
            if (task)
                task();
        });
    auto loop = RunLoop::current();
    // The timer is added to the current loop in each listed mode; with no modes it is added to
    // none.
    for (const auto& mode : modes)
        loop->addTimer(timer, mode);
    return timer;
}

} // namespace ns
