#pragma once

// A label of one centred line with a black underline at the bottom of the text, as wide as the
// text, whatever the label's own colour and alignment (the late-period prompt's link). Main
// thread only.

#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"

class UnderlineUILabel : public ui::Label {
    UI_CLASS(UnderlineUILabel)

    explicit UnderlineUILabel(const ui::Rect& frame = ui::Rect());

    /// The label's text, then the underline.
    void drawRect(const ui::Rect& rect) override;
};
