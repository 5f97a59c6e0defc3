/*
 * Draws the outline. Everything is clipped to a pill of the layer's bounds. A gloss band is
 * painted inside its own saved state, and the rim is then stroked with a faint shadow. The outer
 * saved state keeps the pill clip and the shadow from leaking out of this drawing.
 */
#include "framework/RoundSwitchOutlineLayer.h"

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/Path.h"

namespace {

// The gloss: a band over the lower half, inset at the sides, its top corners rounded.
constexpr double kGlossSideInset = 0.05;
constexpr double kGlossTop = 0.5;
constexpr double kGlossHeight = 0.5;
constexpr double kGlossCornerRadius = 0.3;
constexpr double kGlossTopAlpha = 0.14;
constexpr double kGlossBottomAlpha = 0.5;
// The rim.
constexpr double kRimShift = 0.5;
constexpr double kRimWidth = 0.5;
constexpr double kRimLevel = 0.6;
constexpr double kShadowBlur = 2;
constexpr double kShadowLevel = 0.1;

} // namespace

void RoundSwitchOutlineLayer::drawInContext(cg::Context& context)
{
    const ui::Rect bounds = this->bounds();
    const ui::Rect frame = this->frame();
    const double height = bounds.size.height;

    context.saveGState();
    context.beginPath();
    // The corner radius is half the height, so the ends are full semicircles.
    context.addPath(cg::Path::roundedRect(bounds, height / 2));
    context.clip();

    context.saveGState();
    // For 77 × 27 the band starts at x 3.85 and y 13.5, is 69.3 wide and 13.5 high, and has
    // 8.1-point top corners. Its side inset comes from the frame's width and its width from the
    // bounds.
    const ui::Rect gloss(frame.size.width * kGlossSideInset, frame.size.height * kGlossTop,
                         bounds.size.width - frame.size.width * 2 * kGlossSideInset,
                         bounds.size.height * kGlossHeight);
    context.beginPath();
    context.addPath(
        cg::Path::roundedRect(gloss, cg::kRectCornerTopLeft | cg::kRectCornerTopRight,
                              ui::Size{height * kGlossCornerRadius, height * kGlossCornerRadius}));
    context.clip();
    const cg::Gradient glossFill(
        {ui::Color::rgb(1, 1, 1, kGlossTopAlpha), ui::Color::rgb(1, 1, 1, kGlossBottomAlpha)},
        {0, 1});
    // The gradient spans only the band, from alpha 0.14 at its top to 0.5 at its bottom.
    context.drawLinearGradient(glossFill, ui::Point{0, gloss.minY()}, ui::Point{0, gloss.maxY()},
                               0);
    // Restoring drops the gloss clip but keeps the pill clip for the rim.
    context.restoreGState();

    context.setShadow(ui::Size{0, 1}, kShadowBlur,
                      ui::Color::rgb(kShadowLevel, kShadowLevel, kShadowLevel, 1));
    context.setLineWidth(kRimWidth);
    context.setStrokeColor(ui::Color::white(kRimLevel, 1));
    // The rim is shifted half a point left and drawn 0.5 wide; the pill clip cuts off any part of
    // the stroke that falls outside the bounds.
    const cg::Path rim = cg::Path::roundedRect(bounds.offset(-kRimShift, 0), height / 2);
    // The same path is stroked twice, which lays the rim and its shadow down twice over.
    for (int pass = 0; pass < 2; ++pass) {
        context.beginPath();
        context.addPath(rim);
        context.strokePath();
    }
    context.restoreGState();
}
