#pragma once

// Recognizes taps: the finger goes down and comes up again within 10 points of where it went
// down, as the tapCount'th tap of a quick series. It ends (recognizes) when the finger lifts on
// the tap that completes the series; after an earlier tap of the series it waits up to
// kMaximumTapInterval of clock time for the next one, and fails when none comes.

#include <memory>

#include "uikit/GestureRecognizer.h"

namespace ns {
class Timer;
}

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    /// How far the finger may stray before the tap fails, in points.
    static constexpr double kAllowableMovement = 10;
    /// How long after a tap the next tap of a series may come, in seconds.
    static constexpr double kMaximumTapInterval = 0.35;

    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;
    bool yieldsToControls() const override { return m_tapsRequired == 1 && m_touchesRequired == 1; }

    std::string className() const override { return "UITapGestureRecognizer"; }

protected:
    bool continuesAfterTouches() const override { return m_seriesTimer != nullptr; }

private:
    void stopWaiting();

    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    Point m_start;
    // Taps of the series so far, while waiting for the next one.
    int m_tapsSoFar = 0;
    std::shared_ptr<ns::Timer> m_seriesTimer;
};

} // namespace ui
