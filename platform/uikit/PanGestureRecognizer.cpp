/*
 * Tracks a drag in root-view coordinates, keeping the origin, the previous and the current touch
 * points with their timestamps. touchesBegan sets all three points to the touch-down location;
 * each touchesMoved shifts current into previous before reading the new location. The gesture
 * begins once enough touches have moved past the hysteresis distance, then reports Changed on
 * later moves. Translation, velocity and setTranslation convert the stored root points into the
 * caller's view on demand, and reset returns every point and time to zero.
 */
#include "uikit/PanGestureRecognizer.h"

#include <cmath>

#include "uikit/Event.h"
#include "uikit/View.h"

namespace ui {

namespace {

// A null view means root coordinates, so the point is returned unconverted.
Point inView(Point rootPoint, const View* view)
{
    if (!view)
        return rootPoint;
    const View* root = const_cast<View*>(view)->rootView();
    return view->convertPointFromView(rootPoint, root);
}

} // namespace

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point current = inView(m_current, view);
    Point origin = inView(m_origin, view);
    // Both points are converted before subtracting, so the difference is measured in the view's
    // own coordinates.
    return Point{current.x - origin.x, current.y - origin.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point current = inView(m_current, view);
    // Places the origin so that, at the current point, translationInView(view) would return
    // `translation`; passing zero restarts counting from here.
    Point origin{current.x - translation.x, current.y - translation.y};
    if (!view) {
        m_origin = origin;
        return;
    }
    const View* root = const_cast<View*>(view)->rootView();
    // Converts the new origin back from the view into root coordinates, the system in which
    // m_origin is kept.
    m_origin = view->convertPoint(origin, root);
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    double elapsed = m_currentTime - m_previousTime;
    // Before a second move both times are equal, and a zero or negative interval gives zero
    // velocity rather than a division by zero.
    if (elapsed <= 0)
        return Point{};
    Point current = inView(m_current, view);
    Point previous = inView(m_previous, view);
    // Divides the last single step by its interval: moving 3 points in 0.01 time units gives 300
    // per unit.
    return Point{(current.x - previous.x) / elapsed, (current.y - previous.y) / elapsed};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    // The origin, previous and current points all start at the touch-down point, so translation
    // and velocity begin at zero.
    m_origin = m_previous = m_current = locationInView(nullptr);
    m_previousTime = m_currentTime = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    m_previous = m_current;
    m_previousTime = m_currentTime;
    m_current = locationInView(nullptr);
    m_currentTime = event.timestamp();
    if (state() == State::Possible) {
        // The distance must strictly exceed the hysteresis: from (0,0), a move to (6,8) is exactly
        // 10 and stays Possible, while (6,9) is about 10.8 and begins.
        if (int(numberOfTouches()) >= m_minimumTouches &&
            std::hypot(m_current.x - m_origin.x, m_current.y - m_origin.y) > kHysteresis)
            setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    // A lift before the pan ever began fails the gesture instead of ending it.
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else if (state() == State::Possible)
        setState(State::Failed);
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_origin = m_previous = m_current = Point{};
    m_previousTime = m_currentTime = 0;
}

} // namespace ui
