/*
 * Measures and draws text by building one TextLayout per call from options that the caller's
 * arguments fill in. The one-line variants set maxLines to 1, and the constrained variants pass
 * the constraint's width and height and the break mode. Each size answered is the layout's size
 * rounded up by roundedUp. Drawing goes through Context::drawText at the layout's top-left origin,
 * while drawTextFrame first flips the CTM so the lines of an attributed text run down from the top
 * of a y-up rectangle.
 */
#include "coregraphics/StringDrawing.h"

#include <cmath>

#include "coregraphics/AttributedString.h"
#include "coregraphics/Context.h"
#include "coregraphics/Font.h"

namespace cg {

namespace {

// Each side is ceiled separately, so 10.2 × 14.6 becomes 11 × 15, and a size that is already whole
// stays as it is.
Size roundedUp(Size size)
{
    return Size{std::ceil(size.width), std::ceil(size.height)};
}

} // namespace

Size sizeWithFont(std::string_view text, const Font& font)
{
    TextLayoutOptions options;
    options.maxLines = 1;
    return roundedUp(TextLayout(text, font, options).size());
}

Size sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode)
{
    TextLayoutOptions options;
    options.width = constraint.width;
    options.height = constraint.height;
    options.lineBreakMode = mode;
    return roundedUp(TextLayout(text, font, options).size());
}

// Only the width and maxLines are set here, so the break mode alone decides whether the one line
// is truncated or clipped at that width.
Size sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode)
{
    TextLayoutOptions options;
    options.width = width;
    options.maxLines = 1;
    options.lineBreakMode = mode;
    return roundedUp(TextLayout(text, font, options).size());
}

Size drawText(Context& context, std::string_view text, Point point, const Font& font)
{
    TextLayoutOptions options;
    options.maxLines = 1;
    TextLayout layout(text, font, options);
    context.drawText(layout, point);
    return roundedUp(layout.size());
}

Size drawText(Context& context, std::string_view text, const Rect& rect, const Font& font,
              LineBreakMode mode, TextAlignment alignment)
{
    // The standardized rectangle supplies both the wrap limits and the drawing origin, so the two
    // always agree.
    Rect area = rect.standardized();
    TextLayoutOptions options;
    options.width = area.width();
    options.height = area.height();
    options.lineBreakMode = mode;
    options.alignment = alignment;
    TextLayout layout(text, font, options);
    context.drawText(layout, area.origin);
    return roundedUp(layout.size());
}

Size sizeOfAttributedString(const AttributedString& text, Size constraint)
{
    TextLayoutOptions options;
    options.width = constraint.width;
    options.height = constraint.height;
    return roundedUp(TextLayout(text, options).size());
}

void drawTextFrame(Context& context, const AttributedString& text, const Rect& rect)
{
    Rect area = rect.standardized();
    TextLayoutOptions options;
    options.width = area.width();
    options.height = area.height();
    TextLayout layout(text, options);
    // The frame's top is its maximum y; flipping there gives a y-down space for the lines.
    context.saveGState();
    // Translate first, then scale: for an area from y = 10 to y = 60, user (0, 0) lands at (minX,
    // 60) and y grows downward, so a line bottom measured as 15 sits at y = 45.
    context.translateCTM(area.minX(), area.maxY());
    context.scaleCTM(1, -1);
    context.drawText(layout, Point{0, 0});
    // Restoring undoes the flip, so later drawing keeps the caller's y-up space; unlike drawText,
    // no size is answered.
    context.restoreGState();
}

} // namespace cg
