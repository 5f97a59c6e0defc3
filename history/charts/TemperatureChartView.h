#pragma once

// The basal-temperature chart of the record screen: a month of days over the month's cycle-phase
// bands, a grid line for every whole degree between minValue and maxValue labelled "%d°C", and
// the day's temperatures as white dots joined by a line that breaks on days without one.
// Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "history/charts/ZolChartView2.h"

class TemperatureChartView : public ZolChartView2 {
    UI_CLASS(TemperatureChartView)

    /// Margins 60, 10, 40, 15.
    explicit TemperatureChartView(const ui::Rect& frame = ui::Rect());

    /// The plot area and bands, the title, the degree grid (only when minValue < maxValue), the
    /// day labels and the line.
    void drawRect(const ui::Rect& rect) override;

    /// One entry a day of the month, day 1 first: °C, or none for a day without a value.
    const std::vector<LineValue>& points() const { return m_points; }
    void setPoints(std::vector<LineValue> points);
    /// The grid's whole degrees: the base line stands for minValue, the plot's top for maxValue.
    int32_t maxValue() const { return m_maxValue; }
    void setMaxValue(int32_t value);
    int32_t minValue() const { return m_minValue; }
    void setMinValue(int32_t value);
    /// Days in the month.
    int32_t dayNum() const { return m_dayNum; }
    void setDayNum(int32_t dayNum);
    /// Days of the month as text → day type (see drawMenstruationBackground).
    const ns::Dictionary& menstruationDict() const { return m_menstruationDict; }
    void setMenstruationDict(ns::Dictionary dictionary);

    /// The grid's texts for the degrees: "" then "%d°C" from minValue + 1 to maxValue - 1.
    static std::vector<std::string> degreeTexts(int32_t minValue, int32_t maxValue);

private:
    std::vector<LineValue> m_points;
    int32_t m_maxValue = 0;
    int32_t m_minValue = 0;
    int32_t m_dayNum = 0;
    ns::Dictionary m_menstruationDict;
};
