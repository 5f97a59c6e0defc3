#pragma once

// The classic skin's cycle clock: a grey ring inside the circle of days, a grey line along the
// top of the legend, and the days drawn as dots in their phase's colour (period, ovulation
// window, safe). The dots are drawn on the clock's own surface, under every subview; drawing
// also turns the arrow to today, so the arrow is right after the window's next display pass.
// Main thread only.

#include "home/BaseClockView.h"

class ClockView : public BaseClockView {
    UI_CLASS(ClockView)

    using BaseClockView::initWithFrame;
    /// The shared clock, then the ring beneath everything and the separator line on top.
    void initWithFrame(const ui::Rect& frame) override;
    /// Reads the stored record again, draws a dot for every day and turns the arrow to today.
    /// Draws nothing without clock data.
    void drawRect(const ui::Rect& rect) override;

    /// The ring's and the separator line's colour.
    static ui::Color ringColor();
    /// The colour of a day's dot.
    static ui::Color dotColor(DayType type);
};
