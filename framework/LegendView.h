#pragma once

// The one-line legend of the cycle's phases under the home screen's cycle clock: period,
// ovulation window and ordinary (safe) days, each a small dot in its colour, or the skin's own
// small picture where the skin has one, followed by its name. Built once, for the skin in force.
// Main thread only.

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class LegendView : public ui::View {
    UI_CLASS(LegendView)

    /// initWithFrame:: the three entries spread over the frame's width (a third each, the last
    /// 12 points further right).
    explicit LegendView(const ui::Rect& frame = ui::Rect());
};
