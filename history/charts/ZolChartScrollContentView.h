#pragma once

// The scrolling content of the cycle and period length chart: row i of the period list and row
// i of the cycle list stand side by side in slot i (55 points a slot), paired by position, not
// by date; each bar is labelled with its length, the period row's start date stands under the
// pair, and a line joins the period bars' tops and another the cycle bars'. A zero length stands
// as a grey placeholder labelled "0" (5 days for a period, 28 for a cycle). It shares the chart
// frame's height, day scale and base line. Main thread only.

#include <cstdint>

#include "core/MenstruationService.h"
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

    /// The cycles and periods drawn, each list in reply order.
    const MenArray& cycleChartData() const { return m_cycleChartData; }
    const MenArray& periodChartData() const { return m_periodChartData; }
    void setChartData(MenArray cycles, MenArray periods);

    /// The days the chart's height stands for: the longest cycle of the list, at least 28.
    static int64_t maxDays(const MenArray& cycles);
    /// The points a day for a chart of this height over these cycles.
    static double dayScale(double height, double bottomMargin, const MenArray& cycles);

private:
    MenArray m_cycleChartData;
    MenArray m_periodChartData;
};
