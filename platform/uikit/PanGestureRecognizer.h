#pragma once

// Recognizes a drag: it begins once the finger has moved more than 10 points from where it went
// down, changes with each move after, and ends when the finger lifts. The translation counts
// from the touch-down point until the action resets it.

#include "uikit/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    /// How far the finger moves before the pan begins, in points.
    static constexpr double kHysteresis = 10;

    /// The distance moved since the touch went down (or the last setTranslation), in the
    /// view's coordinate system (null: the root view's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    /// Points per second over the last move, by the clock service.
    Point velocityInView(const View* view) const;
    int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

    std::string className() const override { return "UIPanGestureRecognizer"; }

private:
    int m_minimumTouches = 1;
    // The point the translation counts from, in root coordinates.
    Point m_origin;
    Point m_previous;
    double m_previousTime = 0;
    Point m_current;
    double m_currentTime = 0;
};

} // namespace ui
