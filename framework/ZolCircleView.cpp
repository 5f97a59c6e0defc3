/*
 * Draws a circle in one colour, stroked and optionally filled, and draws nothing while no colour
 * is set.
 */
#include "framework/ZolCircleView.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

ZolCircleView::ZolCircleView(Fill fill, std::optional<ui::Color> color)
    : m_solid(fill == Fill::Solid), m_color(std::move(color))
{
    setBackgroundColor(ui::Color::clearColor());
}

void ZolCircleView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context || !m_color)
        return;
    // The one-point inset keeps the stroke inside the bounds: a 20 × 20 view gives an 18 × 18
    // circle at (1, 1).
    const ui::Rect circle(1, 1, bounds().size.width - 2, bounds().size.height - 2);
    context->setLineWidth(1);
    context->setStrokeColor(*m_color);
    context->strokeEllipseInRect(circle);
    if (m_solid) {
        context->setFillColor(*m_color);
        context->fillEllipseInRect(circle);
    }
}
