#pragma once

// Measuring and drawing text the way the UI toolkit's string drawing does (sizes rounded up to
// whole points, text in the context's fill colour, top-left origin), and drawing an attributed
// text as a text frame in a y-up space.

#include <string_view>

#include "coregraphics/Geometry.h"
#include "coregraphics/TextLayout.h"

namespace cg {

class AttributedString;
class Context;
class Font;

/// The size of the text on one line in the font.
Size sizeWithFont(std::string_view text, const Font& font);
/// The size of the text wrapped within the width of the constraint; lines below its height are
/// left out (the first line always stays), the last one shown truncated in the truncating
/// modes.
Size sizeWithFont(std::string_view text, const Font& font, Size constraint, LineBreakMode mode);
/// The size of the text on one line within the width, truncated or clipped by the mode.
Size sizeWithFont(std::string_view text, const Font& font, double width, LineBreakMode mode);

/// Draws the text on one line with its top-left corner at the point; answers its size.
Size drawText(Context& context, std::string_view text, Point point, const Font& font);
/// Draws the text wrapped within the rectangle, aligned, leaving out lines that do not fit
/// (the first line always drawn); answers the size drawn.
Size drawText(Context& context, std::string_view text, const Rect& rect, const Font& font,
              LineBreakMode mode = LineBreakMode::WordWrap,
              TextAlignment alignment = TextAlignment::Left);

/// The size an attributed text takes wrapped within the width of the constraint (rounded up).
Size sizeOfAttributedString(const AttributedString& text, Size constraint);
/// Lays the attributed text out in the rectangle of a y-up user space, as a text frame: the
/// first line at the rectangle's top (maximum y), lines wrapping at its width, glyphs upright
/// in that space. Lines that do not fit the rectangle are left out.
void drawTextFrame(Context& context, const AttributedString& text, const Rect& rect);

} // namespace cg
