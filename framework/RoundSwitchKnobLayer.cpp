/*
 * Draws the knob on demand. setGripped stores a flag and asks for a redraw. Drawing strokes a grey
 * rim, then fills the disc with a vertical gradient that ends darker at the bottom while gripped,
 * and adds a thin highlight ring inside it.
 */
#include "framework/RoundSwitchKnobLayer.h"

#include "coregraphics/Context.h"
#include "coregraphics/Gradient.h"

namespace {

constexpr double kInset = 2;
constexpr double kRimWidth = 1.5;
constexpr double kRimLevel = 0.62;
constexpr double kTopLevel = 0.82;
constexpr double kBottomLevel = 0.996;
constexpr double kGrippedBottomLevel = 0.894;
// The highlight ring between two ellipses inside the rim.
constexpr double kRingOuterInset = 0.5;
constexpr double kRingInnerInset = 1.5;
constexpr double kRingBottomAlpha = 0.5;

} // namespace

void RoundSwitchKnobLayer::setGripped(bool gripped)
{
    m_gripped = gripped;
    setNeedsDisplay();
}

void RoundSwitchKnobLayer::drawInContext(cg::Context& context)
{
    // The 2-point inset means a 29-point knob, as layout makes it for a 27-point switch, gets a
    // 25-point disc.
    const ui::Rect disc = bounds().inset(kInset, kInset);
    const double height = bounds().size.height;

    context.setLineWidth(kRimWidth);
    context.setStrokeColor(ui::Color::white(kRimLevel, 1));
    context.strokeEllipseInRect(disc);

    context.saveGState();
    // The shadow is turned off only inside this saved state, so the face and the ring cast none.
    context.setShadow(ui::Size{}, 0, std::nullopt);
    context.beginPath();
    context.addEllipseInRect(disc);
    context.clip();
    const cg::Gradient face({ui::Color::white(kTopLevel, 1),
                             ui::Color::white(m_gripped ? kGrippedBottomLevel : kBottomLevel, 1)},
                            {0, 1});
    // The gradient runs over the whole layer height, from the top level at y 0 to the bottom level
    // at the layer's bottom edge.
    context.drawLinearGradient(face, ui::Point{0, 0}, ui::Point{0, height}, 0);

    context.beginPath();
    context.addEllipseInRect(disc.inset(kRingOuterInset, kRingOuterInset));
    context.addEllipseInRect(disc.inset(kRingInnerInset, kRingInnerInset));
    // The even-odd clip leaves only the 1-point band between the ellipses inset 0.5 and 1.5. There
    // the white ring fades to half alpha at the bottom.
    context.eoClip();
    const cg::Gradient ring({ui::Color::white(1, 1), ui::Color::white(1, kRingBottomAlpha)},
                            {0, 1});
    context.drawLinearGradient(ring, ui::Point{0, 0}, ui::Point{0, height}, 0);
    context.restoreGState();
}
