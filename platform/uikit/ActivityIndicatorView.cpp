/*
 * A spinner whose frame side follows its style and whose hidden state follows start, stop and
 * hidesWhenStopped. drawRect paints twelve round-capped spokes around the centre, each more opaque
 * than the one before.
 */
#include "uikit/ActivityIndicatorView.h"

#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

namespace ui {

namespace {

double sideFor(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), m_style(style)
{
    // Starts hidden because it is not yet animating and hidesWhenStopped starts true.
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style)
{
    m_style = style;
    Rect f = frame();
    // Keeps the origin and resizes in place, so switching White to WhiteLarge grows the frame from
    // 20 to 37 points down and to the right.
    setFrame(Rect(f.origin, Size{sideFor(style), sideFor(style)}));
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const
{
    if (m_color)
        return *m_color;
    return m_style == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Hidden only while both hiding and stopped; turning hiding off shows a stopped spinner.
    setHidden(hides && !m_animating);
}

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    return Size{sideFor(m_style), sideFor(m_style)};
}

void ActivityIndicatorView::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    Rect b = bounds();
    // The shorter side sets the radius: a 37 by 37 view gives radius 18.5 and a line width of 3.7.
    double radius = std::min(b.size.width, b.size.height) / 2;
    Point centre{b.midX(), b.midY()};
    Color ink = color();
    context->setLineCap(cg::Context::LineCap::Round);
    context->setLineWidth(radius / 5);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Spokes are π/6 (30°) apart; spoke 0 has dx 0 and dy -1.
        double angle = spoke * M_PI / 6;
        double dx = std::sin(angle);
        double dy = -std::cos(angle);
        // Alpha runs from 0.25 of the colour's own alpha at spoke 0 to the full alpha at spoke 11;
        // spoke 5 gets 0.25 + 0.75·5/11 ≈ 0.59.
        context->setStrokeColor(ink.withAlpha(ink.alpha() * (0.25 + 0.75 * spoke / 11.0)));
        context->beginPath();
        // Each spoke runs from 45% to 85% of the radius, leaving the centre empty.
        context->moveToPoint(Point{centre.x + dx * radius * 0.45, centre.y + dy * radius * 0.45});
        context->addLineToPoint(
            Point{centre.x + dx * radius * 0.85, centre.y + dy * radius * 0.85});
        context->strokePath();
    }
}

} // namespace ui
