#pragma once

// Recognizes taps: the finger goes down and comes up again within 10 points of where it went
// down, as the tapCount'th tap of a quick series. It ends (recognizes) when the finger lifts.

#include "uikit/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    /// How far the finger may stray before the tap fails, in points.
    static constexpr double kAllowableMovement = 10;

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    bool yieldsToControls() const override { return m_tapsRequired == 1 && m_touchesRequired == 1; }

    std::string className() const override { return "UITapGestureRecognizer"; }

private:
    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    Point m_start;
};

} // namespace ui
