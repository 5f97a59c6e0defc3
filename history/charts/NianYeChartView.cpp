/*
 * Draws the cervical-mucus chart on the day-chart frame. The setters store the days and their
 * grades and ask for a redraw. The frame's drawRect sets the column width and then calls
 * drawCustomViewByContext here, which scales the rows, lays the labelled grid and places the dots.
 */
#include "history/charts/NianYeChartView.h"

#include <utility>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "history/charts/DayChartLook.h"

namespace {

// One more row than there are grades, so that the top grade stays below the plot's top.
constexpr double kRows = 6;
constexpr const char* kGradeTitles[] = {"干", "粘稠状", "奶油色状", "蛋清状", "稀薄"};

} // namespace

NianYeChartView::NianYeChartView(const ui::Rect& frame) : SymptomChartView2(frame)
{
    daychart::useDayChartMargins(m_leftMargin, m_rightMargin, m_topMargin, m_bottomMargin);
}

void NianYeChartView::setNianYeDateArray(std::vector<ns::Date> dates)
{
    m_nianYeDateArray = std::move(dates);
    setNeedsDisplay();
}

void NianYeChartView::setNianYeArray(std::vector<double> grades)
{
    m_nianYeArray = std::move(grades);
    setNeedsDisplay();
}

void NianYeChartView::drawCustomViewByContext(cg::Context& context)
{
    const double height = frame().size.height;
    // The plot height is split into six rows: a plot 180 points high gives 30 points a row, so
    // grade 5 sits 150 points above the base line.
    m_heightDiv = static_cast<float>((height - m_topMargin - m_bottomMargin) / kRows);
    std::vector<std::string> texts{""};
    for (const char* title : kGradeTitles)
        texts.push_back(zol::localize(title));
    drawHorizontalGridByTexts(texts, daychart::kGridStart, daychart::kGridEnd, m_heightDiv,
                              daychart::kGridTextOffset, context);
    const double y0 = baseLine();
    context.setFillColor(ui::Color::whiteColor());
    for (size_t i = 0; i < m_nianYeDateArray.size() && i < m_nianYeArray.size(); ++i) {
        const double left = columnX(zol::dayValue(m_nianYeDateArray[i]));
        // Grade g sits g rows up, on the grid line of its title, and the dot is centred there; the
        // loop pairs the lists by index and stops at the shorter one.
        const double top = y0 - m_nianYeArray[i] * m_heightDiv - kDotDiameter / 2;
        context.fillEllipseInRect(ui::Rect(left, top, kDotDiameter, kDotDiameter));
    }
}
