#pragma once

// A button whose touch area reaches `margin` points beyond its bounds on every side (a negative
// margin shrinks it), for small buttons that must still be easy to hit. Main thread only.

#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"

class AaButton : public ui::Button {
    UI_CLASS(AaButton)

    using ui::Button::Button;

    double margin() const { return m_margin; }
    void setMargin(double margin) { m_margin = margin; }

    /// Whether the point lies within the bounds grown by the margin.
    bool pointInside(ui::Point point, const ui::Event* event) const override;

private:
    double m_margin = 0;
};
