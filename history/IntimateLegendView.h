#pragma once

// The legend under the intimacy calendar: the colours of period, ovulation-window and safe days
// in the skin in force, and the three intimacy marks (no protection, condom, pill). The last mark
// and its label move to a second line when they would pass the screen's right edge. Main thread
// only.

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class IntimateLegendView : public ui::View {
    UI_CLASS(IntimateLegendView)

    IntimateLegendView();
    /// initWithFrame:: the legend laid out in the frame's coordinates.
    explicit IntimateLegendView(const ui::Rect& frame);
};
