#include "uikit/TapGestureRecognizer.h"

#include <cmath>

namespace ui {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    m_start = locationInView(nullptr);
    if (int(numberOfTouches()) > m_touchesRequired)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (state() != State::Possible)
        return;
    Point now = locationInView(nullptr);
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) > kAllowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible)
        return;
    int taps = 0;
    for (const auto& touch : touches)
        taps = std::max(taps, touch->tapCount());
    if (taps >= m_tapsRequired && int(numberOfTouches()) >= m_touchesRequired)
        setState(State::Ended);
    else
        setState(State::Failed);
}

} // namespace ui
