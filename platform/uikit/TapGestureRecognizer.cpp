/*
 * Follows a tap series across touch callbacks: touchesBegan fails on too many fingers or on a tap
 * that does not continue the running series, touchesMoved fails once the finger strays too far,
 * and touchesEnded ends, fails or starts a one-shot timer that waits for the next tap. That timer
 * is the shared state: while it is set, continuesAfterTouches reports true, and stopWaiting
 * cancels it from the destructor, from reset and from each new touch.
 */
#include "uikit/TapGestureRecognizer.h"

#include <cmath>

#include "foundation/Timer.h"

namespace ui {

TapGestureRecognizer::~TapGestureRecognizer()
{
    stopWaiting();
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Read before stopWaiting clears the timer: a pending timer means this touch is the next tap
    // of a running series.
    bool continuing = m_seriesTimer != nullptr;
    stopWaiting();
    GestureRecognizer::touchesBegan(touches, event);
    m_start = locationInView(nullptr);
    if (int(numberOfTouches()) > m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    // The next tap of a series counts on from the last; a finger that starts a new series
    // ends this one.
    if (continuing) {
        for (const auto& touch : touches) {
            // Example: after one tap m_tapsSoFar is 1; a new touch with tapCount 1 starts a fresh
            // series instead of being the second tap, so the recognizer fails.
            if (touch->tapCount() <= m_tapsSoFar) {
                setState(State::Failed);
                return;
            }
        }
    }
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (state() != State::Possible)
        return;
    Point now = locationInView(nullptr);
    // Straight-line distance from the start point: moving 6 right and 8 down gives 10, which still
    // passes, since only more than kAllowableMovement fails.
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) > kAllowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible || isAwaitingFailure())
        return;
    int taps = 0;
    // The highest tap count among the lifted touches tells how far the series got.
    for (const auto& touch : touches)
        taps = std::max(taps, touch->tapCount());
    if (int(numberOfTouches()) < m_touchesRequired) {
        setState(State::Failed);
    } else if (taps >= m_tapsRequired) {
        setState(State::Ended);
    } else {
        m_tapsSoFar = taps;
        // A weak reference keeps the timer from holding the recognizer alive; if the recognizer is
        // gone when the timer fires, nothing happens.
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        m_seriesTimer = ns::Timer::scheduledTimerWithTimeInterval(
            kMaximumTapInterval, ns::Timer::Repeats::No, [weak](ns::Timer&) {
                auto recognizer = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
                if (!recognizer)
                    return;
                // Cleared before failing, so continuesAfterTouches already reports false once the
                // series is over.
                recognizer->m_seriesTimer.reset();
                if (recognizer->state() == State::Possible)
                    recognizer->setState(State::Failed); // the series gave up
            });
    }
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    // Cancels any pending series timer so it cannot fail the next gesture.
    stopWaiting();
    m_tapsSoFar = 0;
}

void TapGestureRecognizer::stopWaiting()
{
    if (m_seriesTimer)
        m_seriesTimer->invalidate();
    m_seriesTimer.reset();
}

} // namespace ui
