#pragma once

// Recognizes two fingers pinching: the scale is the distance between them relative to where
// they started, the velocity its change per second of clock time. The touch driver has one
// finger, so a pinch is driven through this recognizer's own calls (ui::testing::pinch does it
// as a person would: begin, a few changes, end); it passes through the same states and sends
// the same actions as a pinch of real fingers.

#include "uikit/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
public:
    /// The scale since the pinch began (1 at the start).
    double scale() const { return m_scale; }
    /// Setting the scale resets the starting distance (actions often set it back to 1).
    void setScale(double scale) { m_scale = scale; }
    /// Scale per second over the last change.
    double velocity() const { return m_velocity; }

    /// The fingers come down and start to move: the pinch begins at scale 1. False when it
    /// cannot begin (disabled, refused by its delegate or view, or already under way).
    bool beginPinch();
    /// The fingers have moved apart or together to `scale`.
    void changePinch(double scale);
    /// The fingers lift: the pinch ends, and the recognizer is ready for the next one.
    void endPinch();

    void reset() override;

    std::string className() const override { return "UIPinchGestureRecognizer"; }

private:
    double m_scale = 1;
    double m_velocity = 0;
    double m_lastChange = 0;
};

} // namespace ui
