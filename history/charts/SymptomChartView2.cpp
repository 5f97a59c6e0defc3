/*
 * Provides the frame shared by the day charts. The setters store the month's day types and its
 * length and request a redraw. drawRect sets the column width, then paints the title, plot area,
 * bands and day labels, and finally hands over to the subclass hook.
 */
#include "history/charts/SymptomChartView2.h"

#include <utility>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

namespace {

constexpr int32_t kLabelStep = 5;

} // namespace

SymptomChartView2::SymptomChartView2(const ui::Rect& frame) : ZolChartView2(frame) {}

void SymptomChartView2::setMenstruationDict(ns::Dictionary dictionary)
{
    m_menstruationDict = std::move(dictionary);
    setNeedsDisplay();
}

void SymptomChartView2::setDayNum(int32_t dayNum)
{
    m_dayNum = dayNum;
    setNeedsDisplay();
}

std::vector<int32_t> SymptomChartView2::labelDays(int32_t dayNum)
{
    std::vector<int32_t> days;
    // dayNum 30 gives 1, 6, 11, 16, 21, 26; 0 or less gives none.
    for (int32_t day = 1; day <= dayNum; day += kLabelStep)
        days.push_back(day);
    return days;
}

void SymptomChartView2::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const double width = frame().size.width;
    const double plotWidthPoints = width - m_leftMargin - m_rightMargin;
    // With left and right margins adding to 70 and a frame 320 wide, dayNum 0 gives 250 / 28 ≈ 8.9
    // points a column.
    m_widthDiv = static_cast<float>(plotWidthPoints / (m_dayNum != 0 ? m_dayNum : kDefaultDayNum));
    drawTitleByContext(*context);
    drawRectangle(ui::Rect(m_leftMargin, m_topMargin, plotWidthPoints, baseLine() - m_topMargin),
                  plotAreaColor(), *context);
    drawMenstruationBackground(*context, m_menstruationDict);
    drawXAxisLabelsByContext(*context);
    // This runs last, so the chart's own marks lie over the bands and labels, and it can rely on
    // m_widthDiv already being set.
    drawCustomViewByContext(*context);
}

void SymptomChartView2::drawXAxisLabelsByContext(cg::Context& context)
{
    drawXAxisLabelsByValue(labelDays(m_dayNum), context);
}

void SymptomChartView2::drawCustomViewByContext(cg::Context&) {}
