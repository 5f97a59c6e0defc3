/*
 * Draws a round progress indicator into the current context. Each setter stores its value and asks
 * for a redraw. drawRect paints either a ring or a pie; both start at the top and sweep progress ×
 * 2π.
 */
#include "framework/RoundProgressView.h"

#include <numbers>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

namespace {

constexpr double kSide = 37;
constexpr double kPieLineWidth = 2;
constexpr double kRingLineWidth = 5;
// The angle of the top of the circle, where both sweeps start.
constexpr double kTop = -std::numbers::pi / 2;

} // namespace

RoundProgressView::RoundProgressView() : RoundProgressView(ui::Rect(0, 0, kSide, kSide)) {}

RoundProgressView::RoundProgressView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
}

void RoundProgressView::setProgress(float progress)
{
    m_progress = progress;
    setNeedsDisplay();
}

void RoundProgressView::setAnnular(bool annular)
{
    m_annular = annular;
    setNeedsDisplay();
}

void RoundProgressView::setProgressTintColor(const ui::Color& color)
{
    m_progressTintColor = color;
    setNeedsDisplay();
}

void RoundProgressView::setBackgroundTintColor(const ui::Color& color)
{
    m_backgroundTintColor = color;
    setNeedsDisplay();
}

void RoundProgressView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    // With no current context nothing is drawn.
    if (!context)
        return;
    const ui::Rect all = bounds();
    const ui::Point center{all.size.width / 2, all.size.height / 2};
    // For example, progress 0.25 gives π/2, so the arc runs from the top to the rightmost point.
    const double sweep = static_cast<double>(m_progress) * 2 * std::numbers::pi;
    if (m_annular) {
        // The radius is inset by half the line width so the ring stays inside the view. A 37-point
        // side gives radius 16, with the stroke's outer edge at 18.5.
        const double radius = (all.size.width - kRingLineWidth) / 2;
        context->setLineWidth(kRingLineWidth);
        context->setLineCap(cg::Context::LineCap::Round);
        context->beginPath();
        context->addArc(center, radius, kTop, kTop + 2 * std::numbers::pi, false);
        context->setStrokeColor(m_backgroundTintColor);
        context->strokePath();
        context->beginPath();
        context->addArc(center, radius, kTop, kTop + sweep, false);
        context->setStrokeColor(m_progressTintColor);
        context->strokePath();
        return;
    }
    // The disc is inset 2 points and stroked 2 wide, so on a 37-point side its rim ends 1 point
    // from the edge. The tints colour only the disc and its rim.
    const ui::Rect circle = all.inset(2, 2);
    context->setFillColor(m_backgroundTintColor);
    context->setStrokeColor(m_progressTintColor);
    context->setLineWidth(kPieLineWidth);
    context->fillEllipseInRect(circle);
    context->strokeEllipseInRect(circle);
    // The wedge is always white. It is filled from the centre with radius (width − 4) / 2, which
    // is 16.5 for 37.
    context->setFillColor(ui::Color::whiteColor());
    context->beginPath();
    context->moveToPoint(center);
    context->addArc(center, (all.size.width - 4) / 2, kTop, kTop + sweep, false);
    context->closePath();
    context->fillPath();
}
