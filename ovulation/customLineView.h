#pragma once

// The temperature line of the ovulation chart: one polyline per run of points (a run of fewer
// than two points draws nothing), 1 point wide, in its colour.

#include <optional>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class customLineView : public ui::View {
    UI_CLASS(customLineView)

    using Run = std::vector<ui::Point>;

    explicit customLineView(const ui::Rect& frame = ui::Rect());

    /// The runs; none draws nothing.
    const std::optional<std::vector<Run>>& pointArr() const { return m_pointArr; }
    void setPointArr(std::optional<std::vector<Run>> runs);
    const std::optional<ui::Color>& lineColor() const { return m_lineColor; }
    void setLineColor(std::optional<ui::Color> colour);

    void drawRect(const ui::Rect& rect) override;

private:
    std::optional<std::vector<Run>> m_pointArr;
    std::optional<ui::Color> m_lineColor;
};
