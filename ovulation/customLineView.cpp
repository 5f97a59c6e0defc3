/*
 * Draws the chart's temperature line. Each run in the optional list becomes one polyline 1 point
 * wide, in the line colour or black when none is set. Setting the runs or the colour schedules a
 * redraw, and with no list or no context nothing is drawn.
 */
#include "ovulation/customLineView.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "framework/UIView+DrawBaseShape.h"

customLineView::customLineView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
}

void customLineView::setPointArr(std::optional<std::vector<Run>> runs)
{
    m_pointArr = std::move(runs);
    setNeedsDisplay();
}

void customLineView::setLineColor(std::optional<ui::Color> colour)
{
    m_lineColor = colour;
    setNeedsDisplay();
}

void customLineView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context || !m_pointArr)
        return;
    for (const Run& run : *m_pointArr) {
        // A run of one point has no segment to draw, so it is skipped while the other runs still
        // draw.
        if (run.size() < 2)
            continue;
        context->setStrokeColor(m_lineColor.value_or(ui::Color::blackColor()));
        drawbaseshape::drawLineFromPoints(*this, run, 1, false);
    }
}
