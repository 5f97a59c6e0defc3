/*
 * Drives the pinch recognizer through its states from explicit calls rather than touches.
 * Beginning sets the scale to 1 and stamps the clock, each change measures velocity since the
 * previous one, and ending finishes and then resets. Changing or ending outside Began or Changed
 * does nothing.
 */
#include "uikit/PinchGestureRecognizer.h"

#include "foundation/Clock.h"

namespace ui {

bool PinchGestureRecognizer::beginPinch()
{
    if (!isEnabled() || state() != State::Possible || isAwaitingFailure())
        return false;
    m_scale = 1;
    m_velocity = 0;
    m_lastChange = ns::Clock::now();
    setState(State::Began);
    if (state() == State::Began)
        return true;
    reset(); // refused, or waiting on another recognizer that no fingers will settle
    return false;
}

void PinchGestureRecognizer::changePinch(double scale)
{
    if (state() != State::Began && state() != State::Changed)
        return;
    double now = ns::Clock::now();
    double elapsed = now - m_lastChange;
    // A scale going from 1 to 1.5 over 0.25 s gives 2 per second; zero elapsed time gives 0 rather
    // than a division by zero.
    m_velocity = elapsed > 0 ? (scale - m_scale) / elapsed : 0;
    m_lastChange = now;
    m_scale = scale;
    setState(State::Changed);
}

void PinchGestureRecognizer::endPinch()
{
    if (state() != State::Began && state() != State::Changed)
        return;
    setState(State::Ended);
    reset();
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_velocity = 0;
}

} // namespace ui
