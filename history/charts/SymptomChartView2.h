#pragma once

// The frame of the record screen's day charts: one month wide, one column a day, a grey plot
// area with the month's cycle-phase bands, day labels every five days from the 1st, and a hook
// (drawCustomViewByContext) where each chart draws its own marks. Main thread only.

#include <cstdint>
#include <vector>

#include "history/charts/ZolChartView2.h"

class SymptomChartView2 : public ZolChartView2 {
    UI_CLASS(SymptomChartView2)

    /// The scale's days when dayNum is 0.
    static constexpr int32_t kDefaultDayNum = 28;

    explicit SymptomChartView2(const ui::Rect& frame = ui::Rect());

    /// widthDiv for the month, the title, the plot area, the bands, the day labels, then the
    /// chart's own marks.
    void drawRect(const ui::Rect& rect) override;
    /// Labels for days 1, 6, 11, ... up to dayNum; none when dayNum is 0.
    void drawXAxisLabelsByContext(cg::Context& context);
    /// The chart's own marks; nothing here.
    virtual void drawCustomViewByContext(cg::Context& context);

    /// Days of the month as text → day type (see drawMenstruationBackground).
    const ns::Dictionary& menstruationDict() const { return m_menstruationDict; }
    void setMenstruationDict(ns::Dictionary dictionary);
    /// Days in the month; 0 scales the chart to 28 days.
    int32_t dayNum() const { return m_dayNum; }
    void setDayNum(int32_t dayNum);

    /// The days 1, 6, 11, ... up to `dayNum`.
    static std::vector<int32_t> labelDays(int32_t dayNum);

private:
    ns::Dictionary m_menstruationDict;
    int32_t m_dayNum = 0;
};
