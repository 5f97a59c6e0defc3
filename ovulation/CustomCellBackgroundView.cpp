/*
 * Draws a cell background shaped by its place in the section, filling and stroking with the stored
 * colours, clear when unset; each setter asks for a redraw. For the top and bottom places it draws
 * a square strip kRadius high at the flat end, then clips that strip out and draws a full rounded
 * rectangle over the rest, so only the far corners are rounded.
 */
#include "ovulation/CustomCellBackgroundView.h"

#include <numbers>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

namespace {

// The corner radius, which is also the height of the square strip at a row's flat end.
constexpr double kRadius = 10;
constexpr double kLineWidth = 1;

// The rounded rectangle from the middle of the right side through the four corners.
void addRoundedRect(cg::Context& context, const ui::Rect& rect)
{
    const double left = rect.origin.x;
    const double top = rect.origin.y;
    const double right = left + rect.size.width;
    const double bottom = top + rect.size.height;
    context.beginPath();
    // Starting midway down the right side, each arc rounds one corner, bottom right, bottom left,
    // top left, top right; closing returns to the start.
    context.moveToPoint(ui::Point{right, top + rect.size.height / 2});
    context.addArcToPoint(ui::Point{right, bottom}, ui::Point{left, bottom}, kRadius);
    context.addArcToPoint(ui::Point{left, bottom}, ui::Point{left, top}, kRadius);
    context.addArcToPoint(ui::Point{left, top}, ui::Point{right, top}, kRadius);
    context.addArcToPoint(ui::Point{right, top}, ui::Point{right, bottom}, kRadius);
    context.closePath();
}

void fillAndStrokeRounded(cg::Context& context, const ui::Rect& rect)
{
    addRoundedRect(context, rect);
    context.fillPath();
    // The path is rebuilt for the stroke, so it does not rely on a path left over after filling.
    addRoundedRect(context, rect);
    context.strokePath();
}

void strokeLines(cg::Context& context, std::initializer_list<ui::Point> points)
{
    context.beginPath();
    bool first = true;
    for (ui::Point point : points) {
        if (first)
            context.moveToPoint(point);
        else
            context.addLineToPoint(point);
        first = false;
    }
    context.strokePath();
}

} // namespace

CustomCellBackgroundView::CustomCellBackgroundView(const ui::Rect& frame) : ui::View(frame)
{
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
}

void CustomCellBackgroundView::setBorderColor(std::optional<ui::Color> colour)
{
    m_borderColor = colour;
    setNeedsDisplay();
}

void CustomCellBackgroundView::setFillColor(std::optional<ui::Color> colour)
{
    m_fillColor = colour;
    setNeedsDisplay();
}

void CustomCellBackgroundView::setPosition(int32_t position)
{
    m_position = position;
    setNeedsDisplay();
}

void CustomCellBackgroundView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const ui::Rect whole(0, 0, w, h);
    context->setFillColor(m_fillColor.value_or(ui::Color::clearColor()));
    context->setStrokeColor(m_borderColor.value_or(ui::Color::clearColor()));
    context->setLineWidth(kLineWidth);

    switch (m_position) {
    // With a 40-point-high cell, the strip covers y 30 to 40 and the rounded shape is clipped to y
    // 0 to 30.
    case kTop:
        // Square bottom with its line; the rounded top clipped above the bottom strip.
        context->fillRect(ui::Rect(0, h - kRadius, w, kRadius));
        strokeLines(*context, {{0, h - kRadius}, {0, h}, {w, h}, {w, h - kRadius}});
        context->saveGState();
        context->clipToRect(ui::Rect(0, 0, w, h - kRadius));
        fillAndStrokeRounded(*context, whole);
        context->restoreGState();
        break;
    case kMiddle:
        context->fillRect(whole);
        strokeLines(*context, {{0, 0}, {0, h}, {w, h}, {w, 0}});
        break;
    case kBottom:
        context->fillRect(ui::Rect(0, 0, w, kRadius));
        // Two separate strokes leave the strip's top edge undrawn, so only the side walls meet the
        // row above.
        strokeLines(*context, {{0, kRadius}, {0, 0}});
        strokeLines(*context, {{w, 0}, {w, kRadius}});
        context->saveGState();
        context->clipToRect(ui::Rect(0, kRadius, w, h));
        fillAndStrokeRounded(*context, whole);
        context->restoreGState();
        break;
    default: fillAndStrokeRounded(*context, whole); break;
    }
}
