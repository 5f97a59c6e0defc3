/*
 * Each setter stores its value and reports an animatable change. Rendering draws the base content,
 * then the gradient clipped to the bounds, with the unit points mapped onto them. The type is not
 * read.
 */
#include "uikit/GradientLayer.h"

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"

namespace ui {

void GradientLayer::setColors(std::vector<Color> colors)
{
    m_colors = std::move(colors);
    animatableChange();
}

void GradientLayer::setLocations(std::vector<double> locations)
{
    m_locations = std::move(locations);
    animatableChange();
}

void GradientLayer::setStartPoint(Point point)
{
    m_startPoint = point;
    animatableChange();
}

void GradientLayer::setEndPoint(Point point)
{
    m_endPoint = point;
    animatableChange();
}

void GradientLayer::renderContent(cg::Context& context)
{
    Layer::renderContent(context);
    Rect b = bounds();
    if (m_colors.empty() || b.isEmpty())
        return;
    std::vector<double> locations;
    // Locations are used only when there is one per colour; otherwise an empty list is passed.
    if (m_locations.size() == m_colors.size())
        locations = m_locations;
    cg::Gradient gradient(m_colors, locations);
    // For example, with bounds at origin (10, 20) and size 100 by 50, the default end (0.5, 1)
    // lands at (60, 70).
    auto place = [&](Point unit) {
        return Point{b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height};
    };
    context.saveGState();
    context.clipToRect(b);
    context.drawLinearGradient(gradient, place(m_startPoint), place(m_endPoint),
                               cg::kGradientDrawsBeforeStartLocation |
                                   cg::kGradientDrawsAfterEndLocation);
    context.restoreGState();
}

} // namespace ui
