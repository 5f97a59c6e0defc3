/*
 * Draws a flat bar: the track color fills the bounds, then the progress color fills the fraction
 * of the width given by the progress. Each setter marks the view for redraw, and the Redraw
 * content mode repaints it when resized.
 */
#include "uikit/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"

namespace ui {

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 150, kHeight)), m_style(style)
{
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(double progress)
{
    setProgress(progress, false);
}

void ProgressView::setProgress(double progress, bool)
{
    // Non-finite values become 0, and others are clamped to 0…1, so 1.7 gives 1 and -0.2 gives 0.
    // The animated flag is ignored.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(std::optional<Color> color)
{
    m_progressTint = std::move(color);
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<Color> color)
{
    m_trackTint = std::move(color);
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size) const
{
    // Keeps the current width and the fixed height, whatever size is proposed.
    return Size{bounds().size.width, kHeight};
}

void ProgressView::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    Rect b = bounds();
    // Without a track tint, the Bar style's track is clear and the default style's is light gray.
    Color track = m_trackTint.value_or(m_style == ProgressViewStyle::Bar ? Color::clearColor()
                                                                         : Color::white(0.72));
    context->setFillColor(track);
    context->fillRect(b);
    context->setFillColor(m_progressTint.value_or(Color::rgb(0, 0.478, 1)));
    // A 150-wide bar at progress 0.4 fills 60 points.
    context->fillRect(Rect(b.origin.x, b.origin.y, b.size.width * m_progress, b.size.height));
}

} // namespace ui
