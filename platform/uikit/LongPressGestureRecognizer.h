#pragma once

// Recognizes a press held in place: it begins once the finger has stayed down for
// minimumPressDuration of clock time without straying more than allowableMovement points,
// changes as the finger moves after that, and ends when the finger lifts. Lifting or straying
// before the time is up fails it. The press is timed on the main run loop, so a test moves a
// manual clock on and pumps the loop.

#include <memory>

#include "uikit/GestureRecognizer.h"

namespace ns {
class Timer;
}

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    /// How long the finger must stay down unless a recognizer says otherwise, in seconds.
    static constexpr double kDefaultMinimumPressDuration = 1.0;
    static constexpr double kDefaultAllowableMovement = 10;

    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches < 1 ? 1 : touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

    std::string className() const override { return "UILongPressGestureRecognizer"; }

private:
    void stopTimer();

    double m_minimumPressDuration = kDefaultMinimumPressDuration;
    double m_allowableMovement = kDefaultAllowableMovement;
    int m_touchesRequired = 1;
    Point m_start;
    std::shared_ptr<ns::Timer> m_timer;
};

} // namespace ui
