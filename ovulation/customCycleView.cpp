/*
 * Draws one chart marker: a transparent view that fills and strokes a circle centred in its
 * bounds, with a radius of a third of its width. It uses its own colour, or black when none is
 * set, and each colour change schedules a redraw.
 */
#include "ovulation/customCycleView.h"

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "framework/UIView+DrawBaseShape.h"

customCycleView::customCycleView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
}

void customCycleView::setCycleColor(std::optional<ui::Color> colour)
{
    m_cycleColor = colour;
    setNeedsDisplay();
}

void customCycleView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const ui::Color colour = m_cycleColor.value_or(ui::Color::blackColor());
    context->setStrokeColor(colour);
    context->setFillColor(colour);
    const float width = static_cast<float>(bounds().size.width);
    const float height = static_cast<float>(bounds().size.height);
    // A view 12 points wide and 12 high gets a circle of radius 4 centred at (6, 6).
    drawbaseshape::drawCircleWithCenter(*this, ui::Point{width / 2, height / 2}, width / 3.0f,
                                        false);
}
