/*
 * Recognizes a long press by starting a one-shot timer once the required number of touches is
 * down. It fails when extra touches arrive, when the touch strays too far from where it started,
 * or when the finger lifts before the timer fires. The timer's callback moves a recognizer that is
 * still Possible to Began. Later moves report Changed, and lifting reports Ended. Ending,
 * cancelling, resetting and destruction all stop the timer so it does not outlive the press.
 */
#include "uikit/LongPressGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Timer.h"

namespace ui {

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    stopTimer();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    // Only a recognizer still Possible after the base handling goes on.
    if (state() != State::Possible)
        return;
    // More fingers than required fails at once, while fewer just waits. For example, with two
    // required, the first touch waits and a third touch fails.
    if (int(numberOfTouches()) > m_touchesRequired) {
        stopTimer();
        setState(State::Failed);
        return;
    }
    if (int(numberOfTouches()) < m_touchesRequired)
        return;
    // Movement is measured from this location, taken when the required touches are all down.
    m_start = locationInView(nullptr);
    stopTimer();
    // The timer captures only a weak reference, so a pending timer does not keep a destroyed
    // recognizer alive.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // A microsecond early: the clock's seconds since 1970 round to a few tenths of a
    // microsecond, and a press held for exactly the duration (a manual clock moved on in steps)
    // must count.
    m_timer = ns::Timer::scheduledTimerWithTimeInterval(
        std::max(0.0, m_minimumPressDuration - 1e-6), ns::Timer::Repeats::No, [weak](ns::Timer&) {
            auto recognizer = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
            if (!recognizer)
                return;
            // Dropped before anything else so that later stopTimer calls do not touch a timer that
            // has already fired.
            recognizer->m_timer.reset();
            // Begins only if nothing failed or ended the press meanwhile and a finger is still
            // down.
            if (recognizer->state() == State::Possible && recognizer->numberOfTouches() > 0)
                recognizer->setState(State::Began);
        });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    // Once begun, every move reports Changed, with no limit on movement.
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        return;
    }
    if (state() != State::Possible)
        return;
    Point now = locationInView(nullptr);
    // Straight-line distance from the start. A move of (6, 8) is 10 points, which the default of
    // 10 still allows because the test is strictly greater.
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) > m_allowableMovement) {
        stopTimer();
        setState(State::Failed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    stopTimer();
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible && !isAwaitingFailure())
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    stopTimer();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    stopTimer();
}

void LongPressGestureRecognizer::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

} // namespace ui
