/*
 * Draws the sliding strip in one pass: a tinted left half, a light right half, a circular well at
 * the middle where the knob sits, and the on and off labels, each drawn twice. The flags m_clip
 * and m_drawOnTint choose between two looks. The resting look is clipped to the visible window and
 * tinted only when on. The sliding look, set by the switch's useLayerMasking, draws the whole
 * strip under a mask.
 */
#include "framework/RoundSwitchToggleLayer.h"

#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/Path.h"
#include "coregraphics/StringDrawing.h"

namespace {

constexpr double kFontHeightFraction = 0.6;
constexpr double kOffHalfLevel = 0.963;
constexpr double kWellLevel = 0.42;
constexpr double kWellWidth = 1.0;
constexpr double kWellShadowBlur = 1.5;
constexpr double kWellShadowLevel = 0.2;
// Where the labels sit in their halves, as fractions of the well's diameter.
constexpr double kOnLabelShift = 0.15;
constexpr double kOffLabelShift = 0.86;
// The labels are drawn twice: an engraving one point off, then the label itself.
constexpr double kOnEngravingLevel = 0.45;
constexpr double kOffLabelLevel = 0.52;

// The top of a label of height `labelHeight` in a strip of height `height`, the floor taken
// in single precision.
double labelTop(double height, double labelHeight)
{
    // For example, a height of 27 and a label 20 high give floor(3.5) + 1 = 4.
    return static_cast<double>(std::floor(static_cast<float>((height - labelHeight) / 2))) + 1;
}

} // namespace

RoundSwitchToggleLayer::RoundSwitchToggleLayer(std::string onString, std::string offString,
                                               ui::Color onTintColor)
    : m_onTintColor(std::move(onTintColor)), m_onString(std::move(onString)),
      m_offString(std::move(offString))
{}

ui::Font RoundSwitchToggleLayer::labelFont() const
{
    return labelFontForHeight(bounds().size.height);
}

ui::Font RoundSwitchToggleLayer::labelFontForHeight(double height)
{
    // The font size is 0.6 of the height, rounded up: a height of 27 gives a 17-point bold system
    // font.
    return ui::Font::boldSystemFont(std::ceil(kFontHeightFraction * height));
}

void RoundSwitchToggleLayer::drawInContext(cg::Context& context)
{
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // The well is the height less 2, which is 25 for a height of 27. labelArea is each half's
    // width outside the well: for 129 wide, 64.5 − 12.5 = 52.
    const double well = height - 2;
    const double labelArea = width / 2 - well / 2;

    context.saveGState();
    if (m_clip) {
        // The window is the part of the strip over the switch, in strip coordinates. Subtracting
        // the strip's x moves it against the strip. For a 129 × 27 strip its width is 64.5 + 13.5
        // − 1.5 = 76.5, half a point less than a 77-point switch.
        const ui::Rect window(0.5 - frame().origin.x, 0, width / 2 + height / 2 - 1.5, height);
        context.beginPath();
        context.addPath(cg::Path::roundedRect(window, height / 2));
        context.clip();
    }
    if (m_drawOnTint) {
        context.setFillColor(m_onTintColor);
        context.fillRect(ui::Rect(0, 0, width / 2, height));
    }
    context.setFillColor(ui::Color::white(kOffHalfLevel, 1));
    // Using width − width / 2 makes the two halves meet exactly at the middle.
    context.fillRect(ui::Rect(width / 2, 0, width - width / 2, height));

    context.saveGState();
    context.setShadow(ui::Size{}, kWellShadowBlur, ui::Color::white(kWellShadowLevel, 1));
    context.setLineWidth(kWellWidth);
    context.setStrokeColor(ui::Color::white(kWellLevel, 1));
    // The well is centred at width / 2, where positionLayersAndMask centres the knob.
    context.strokeEllipseInRect(ui::Rect(width / 2 - well / 2, 1, well, well));
    context.restoreGState();

    const ui::Font font = labelFont();
    const ui::Size onSize = cg::sizeWithFont(m_onString, font);
    // The on label is centred in the left label area, then shifted right by 0.15 of the well's
    // diameter. The off label is centred in the right area and shifted by 0.86.
    const ui::Point on{kOnLabelShift * well + (labelArea - onSize.width) / 2,
                       labelTop(height, onSize.height)};
    context.setFillColor(ui::Color::white(kOnEngravingLevel, 1));
    // A dark copy is drawn one point higher, then the white label over it.
    cg::drawText(context, m_onString, ui::Point{on.x, on.y - 1}, font);
    context.setFillColor(ui::Color::whiteColor());
    cg::drawText(context, m_onString, on, font);

    const ui::Size offSize = cg::sizeWithFont(m_offString, font);
    const ui::Point off{kOffLabelShift * well + labelArea + (labelArea - offSize.width) / 2,
                        labelTop(height, offSize.height)};
    context.setFillColor(ui::Color::whiteColor());
    // The off label gets a white copy one point lower, then the grey label over it.
    cg::drawText(context, m_offString, ui::Point{off.x, off.y + 1}, font);
    context.setFillColor(ui::Color::white(kOffLabelLevel, 1));
    cg::drawText(context, m_offString, off, font);
    context.restoreGState();
}
