/*
 * Keeps one process-wide stack of transaction frames, with the implicit frame, when present,
 * always at the bottom. current() opens that frame lazily, and a zero-delay main-run-loop timer
 * commits it through flush. Settings are read from the innermost frame that set them. Each
 * animation's end time is raised into every open frame, and when a frame is popped its completion
 * is scheduled for its latest end.
 */
#include "uikit/Transaction.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "uikit/AnimationScheduler.h"

namespace ui {

namespace {

struct Frame {
    bool implicit = false;
    std::optional<double> duration;
    std::optional<bool> disableActions;
    std::function<void()> completion;
    // Clock time at which the last animation added to this transaction ends.
    double latestEnd = -std::numeric_limits<double>::infinity();
};

struct TransactionStack {
    std::vector<Frame> frames;
    // The timer that commits the implicit transaction; a run-loop reset drops it, and the
    // implicit frame it was meant to commit is then discarded.
    std::shared_ptr<ns::Timer> implicitCommit;
};

TransactionStack& stack()
{
    static TransactionStack transactions;
    return transactions;
}

void scheduleCompletion(const Frame& frame)
{
    if (!frame.completion)
        return;
    // With no animation added, latestEnd is minus infinity and the delay is 0; an animation ending
    // 0.25 s from now gives a delay of 0.25.
    double delay = std::max(0.0, frame.latestEnd - ns::Clock::now());
    AnimationScheduler::schedule(delay, frame.completion);
}

void dropStaleImplicit()
{
    TransactionStack& s = stack();
    // A commit timer that is no longer valid while its frame remains (a run-loop reset) leaves a
    // stale frame, which is erased before anything else opens.
    if (!s.frames.empty() && s.frames.front().implicit && s.implicitCommit &&
        !s.implicitCommit->isValid()) {
        s.frames.erase(s.frames.begin());
        s.implicitCommit.reset();
    }
}

// The innermost open transaction, opening the implicit one when none is open.
Frame& current()
{
    ns::assertMainThread();
    dropStaleImplicit();
    TransactionStack& s = stack();
    if (s.frames.empty()) {
        Frame implicit;
        implicit.implicit = true;
        s.frames.push_back(std::move(implicit));
        // A one-shot timer with a zero interval commits the implicit frame on the run loop's next
        // pass.
        s.implicitCommit = ns::Timer::timerWithTimeInterval(
            0, ns::Timer::Repeats::No, [](ns::Timer&) { Transaction::flush(); });
        ns::RunLoop::main()->addTimer(s.implicitCommit, ns::kRunLoopCommonModes);
    }
    return s.frames.back();
}

void addAnimationEnding(double end)
{
    // Every open frame is raised, so an outer transaction also waits for the animations of those
    // nested in it.
    for (Frame& frame : stack().frames)
        frame.latestEnd = std::max(frame.latestEnd, end);
}

} // namespace

void Transaction::begin()
{
    ns::assertMainThread();
    dropStaleImplicit();
    stack().frames.push_back(Frame{});
}

void Transaction::commit()
{
    ns::assertMainThread();
    TransactionStack& s = stack();
    // The implicit frame is ended only by flush, so commit does nothing when it is the only frame
    // open.
    if (s.frames.empty() || s.frames.back().implicit)
        return;
    Frame frame = std::move(s.frames.back());
    s.frames.pop_back();
    scheduleCompletion(frame);
}

void Transaction::flush()
{
    ns::assertMainThread();
    TransactionStack& s = stack();
    if (s.frames.empty() || !s.frames.front().implicit)
        return;
    // Explicit transactions still open above the implicit one end with it.
    while (s.frames.size() > 1)
        commit();
    Frame frame = std::move(s.frames.front());
    s.frames.clear();
    if (s.implicitCommit) {
        s.implicitCommit->invalidate();
        s.implicitCommit.reset();
    }
    scheduleCompletion(frame);
}

double Transaction::animationDuration()
{
    // Frames are read innermost first; when no frame sets a duration, 0.25 s applies.
    for (auto frame = stack().frames.rbegin(); frame != stack().frames.rend(); ++frame) {
        if (frame->duration)
            return *frame->duration;
    }
    return kDefaultAnimationDuration;
}

void Transaction::setAnimationDuration(double seconds)
{
    // A negative duration is stored as 0.
    current().duration = std::max(0.0, seconds);
}

bool Transaction::disableActions()
{
    for (auto frame = stack().frames.rbegin(); frame != stack().frames.rend(); ++frame) {
        if (frame->disableActions)
            return *frame->disableActions;
    }
    return false;
}

void Transaction::setDisableActions(bool disable)
{
    current().disableActions = disable;
}

void Transaction::setCompletionBlock(std::function<void()> completion)
{
    current().completion = std::move(completion);
}

void Transaction::addImplicitAnimation()
{
    // This call opens the implicit transaction if none is open, so the animation has a frame to
    // wait on it.
    current();
    if (disableActions())
        return;
    addAnimationEnding(ns::Clock::now() + animationDuration());
}

void Transaction::noteAnimation(double seconds)
{
    // With no frame open, nothing waits for the animation, and the implicit transaction is not
    // opened for it.
    if (stack().frames.empty())
        return;
    dropStaleImplicit();
    addAnimationEnding(ns::Clock::now() + std::max(0.0, seconds));
}

} // namespace ui
