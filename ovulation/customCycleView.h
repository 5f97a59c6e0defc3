#pragma once

// A marker of the ovulation chart: a small filled circle (a third of the view's width in
// radius) in its colour, black when it has none.

#include <optional>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class customCycleView : public ui::View {
    UI_CLASS(customCycleView)

    explicit customCycleView(const ui::Rect& frame = ui::Rect());

    const std::optional<ui::Color>& cycleColor() const { return m_cycleColor; }
    void setCycleColor(std::optional<ui::Color> colour);

    void drawRect(const ui::Rect& rect) override;

private:
    std::optional<ui::Color> m_cycleColor;
};
