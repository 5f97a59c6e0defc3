/*
 * Draws the record screen's intimacy chart on the base chart's day columns: two labeled grid rows
 * and one icon per recorded date, placed by the date's day of the month. Each setter asks for a
 * redraw.
 */
#include "history/charts/HasSexChartView.h"

#include <utility>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "history/charts/DayChartLook.h"
#include "uikit/Image.h"

namespace {

// Draws the image with its left edge on the day's column and its middle on the row.
void drawIcons(HasSexChartView& chart, cg::Context& context, const std::vector<ns::Date>& dates,
               const char* imageName, double rowY)
{
    // A missing image draws nothing for that list; each icon keeps its image's own size.
    const ui::ImageRef image = ui::Image::named(imageName);
    if (!image)
        return;
    const ui::Size size = image->size();
    for (const ns::Date& date : dates) {
        image->drawInRect(context, ui::Rect(chart.columnX(zol::dayValue(date)),
                                            rowY - size.height / 2, size.width, size.height));
    }
}

} // namespace

HasSexChartView::HasSexChartView(const ui::Rect& frame) : SymptomChartView2(frame)
{
    daychart::useDayChartMargins(m_leftMargin, m_rightMargin, m_topMargin, m_bottomMargin);
}

void HasSexChartView::setHasSexDateArray(std::vector<ns::Date> dates)
{
    m_hasSexDateArray = std::move(dates);
    setNeedsDisplay();
}

void HasSexChartView::setCondomDateArray(std::vector<ns::Date> dates)
{
    m_condomDateArray = std::move(dates);
    setNeedsDisplay();
}

void HasSexChartView::setMedicineDateArray(std::vector<ns::Date> dates)
{
    m_medicineDateArray = std::move(dates);
    setNeedsDisplay();
}

void HasSexChartView::drawCustomViewByContext(cg::Context& context)
{
    // Rows are kRowHeight apart: unprotected icons sit 70 points above the base line, and condom
    // and pill icons share the row 35 points above it.
    m_heightDiv = static_cast<float>(kRowHeight);
    drawHorizontalGridByTexts({"", zol::localize("保护"), zol::localize("未保护")},
                              daychart::kGridStart, daychart::kGridEnd, kRowHeight,
                              daychart::kGridTextOffset, context);
    const double y0 = baseLine();
    drawIcons(*this, context, m_hasSexDateArray, "intimate_chart", y0 - 2 * kRowHeight);
    drawIcons(*this, context, m_condomDateArray, "condom_chart", y0 - kRowHeight);
    // Pill icons are drawn after condom icons, so on a day with both, the pill icon is drawn over
    // the condom one.
    drawIcons(*this, context, m_medicineDateArray, "medicine_chart", y0 - kRowHeight);
}
