/*
 * Draws the basal-temperature chart. The setters store the values and ask for a redraw. drawRect
 * scales the columns from the points and the rows from the degree range. It then paints the plot
 * area, bands, title, grid, day labels and line, in that order.
 */
#include "history/charts/TemperatureChartView.h"

#include <utility>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Format.h"
#include "history/charts/DayChartLook.h"
#include "history/charts/SymptomChartView2.h"

TemperatureChartView::TemperatureChartView(const ui::Rect& frame) : ZolChartView2(frame)
{
    daychart::useDayChartMargins(m_leftMargin, m_rightMargin, m_topMargin, m_bottomMargin);
}

void TemperatureChartView::setPoints(std::vector<LineValue> points)
{
    m_points = std::move(points);
    setNeedsDisplay();
}

void TemperatureChartView::setMaxValue(int32_t value)
{
    m_maxValue = value;
    setNeedsDisplay();
}

void TemperatureChartView::setMinValue(int32_t value)
{
    m_minValue = value;
    setNeedsDisplay();
}

void TemperatureChartView::setDayNum(int32_t dayNum)
{
    m_dayNum = dayNum;
    setNeedsDisplay();
}

void TemperatureChartView::setMenstruationDict(ns::Dictionary dictionary)
{
    m_menstruationDict = std::move(dictionary);
    setNeedsDisplay();
}

std::vector<std::string> TemperatureChartView::degreeTexts(int32_t minValue, int32_t maxValue)
{
    std::vector<std::string> texts{""};
    // With minValue 35 and maxValue 38 the texts are "", "36°C", "37°C": the unlabelled base line
    // stands for 35 and no line is drawn for 38. When maxValue - minValue is 1 or less, only the
    // base line remains.
    for (int32_t degree = minValue + 1; degree < maxValue; ++degree)
        texts.push_back(ns::format("%d°C", degree));
    return texts;
}

void TemperatureChartView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const double plotWidthPoints = frame().size.width - m_leftMargin - m_rightMargin;
    // The owner gives one point a day; without points the month's days (or 28) set the scale.
    const size_t columns = !m_points.empty() ? m_points.size()
                           : m_dayNum > 0    ? static_cast<size_t>(m_dayNum)
                                             : SymptomChartView2::kDefaultDayNum;
    // Thirty points on a plot 250 wide give columns about 8.3 points wide.
    m_widthDiv = static_cast<float>(plotWidthPoints / static_cast<double>(columns));
    const double y0 = baseLine();
    drawRectangle(ui::Rect(m_leftMargin, m_topMargin, plotWidthPoints, y0 - m_topMargin),
                  plotAreaColor(), *context);
    drawMenstruationBackground(*context, m_menstruationDict);
    drawTitleByContext(*context);
    // This is skipped when the range is empty or reversed, which would divide by zero or go
    // negative. A range of 35 to 38 on a plot 180 high gives 60 points a degree.
    if (m_minValue < m_maxValue) {
        m_heightDiv = static_cast<float>((y0 - m_topMargin) / (m_maxValue - m_minValue));
        drawHorizontalGridByTexts(degreeTexts(m_minValue, m_maxValue), daychart::kGridStart,
                                  daychart::kGridEnd, m_heightDiv, daychart::kGridTextOffset,
                                  *context);
    }
    drawXAxisLabelsByValue(SymptomChartView2::labelDays(m_dayNum), *context);
    std::vector<double> xValues;
    xValues.reserve(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i)
        xValues.push_back(columnX(static_cast<double>(i + 1)));
    drawLinesByValue(m_points, m_minValue, xValues, ui::Color::whiteColor(), *context);
}
