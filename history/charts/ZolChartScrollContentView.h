#pragma once

// The scrolling content of the cycle and period length chart: for each slot (one start date) a
// period bar and a cycle bar side by side, 55 points a slot, each labelled with its length, the
// start date under the pair, and a line joining the period bars' tops and another the cycle
// bars'. A missing or zero length stands as a grey placeholder labelled "0" (5 days for a
// period, 28 for a cycle). It shares the chart frame's height, day scale and base line.
// Main thread only.

#include <vector>

#include "core/MenstruationService.h"
#include "history/charts/LengthSlots.h"
#include "history/charts/ZolChartView2.h"

class ZolChartScrollContentView : public ZolChartView2 {
    UI_CLASS(ZolChartScrollContentView)

    /// The gap between two slots and the width of one bar.
    static constexpr double kPlotInterval = 15;
    static constexpr double kPlotWidth = 20;
    /// The width of one slot: two bars and the gap.
    static constexpr double kSlotWidth = kPlotInterval + 2 * kPlotWidth;
    /// The heights of the placeholders, in days.
    static constexpr double kPeriodPlaceholder = 5;
    static constexpr double kCyclePlaceholder = 28;
    /// The points above the bars left free of the scale.
    static constexpr double kHeadroom = 90;

    explicit ZolChartScrollContentView(const ui::Rect& frame = ui::Rect());

    /// The bars, their labels and the two lines.
    void drawRect(const ui::Rect& rect) override;

    /// The cycles and periods drawn; the slots follow them.
    const MenArray& cycleChartData() const { return m_cycleChartData; }
    const MenArray& periodChartData() const { return m_periodChartData; }
    void setChartData(MenArray cycles, MenArray periods);
    const std::vector<lengthchart::Slot>& slots() const { return m_slots; }

    /// The points a day for a chart of this height over these cycles.
    static double dayScale(double height, double bottomMargin, const MenArray& cycles);

private:
    MenArray m_cycleChartData;
    MenArray m_periodChartData;
    std::vector<lengthchart::Slot> m_slots;
};
