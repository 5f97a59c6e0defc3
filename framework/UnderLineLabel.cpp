/*
 * Draws a line under, or through, each wrapped line of a label's text, then lets the label draw
 * the text itself. drawRect measures one line's height and the top of the text block, then walks
 * the text's spaces to find where each line breaks. Each line's words become one segment, as wide
 * as those words and placed by the label's alignment. The setters only store a flag or offset and
 * ask for a redraw, so a change shows at the next drawRect.
 */
#include "framework/UnderLineLabel.h"

#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Text.h"

namespace {

// Stroke width, in points, of every underline or strike line.
constexpr double kLineWidth = 1.5;
// Lines are measured unbounded in both directions while the label walks its words.
constexpr double kUnbounded = 9999;

struct Segment {
    ui::Point from;
    ui::Point to;
};

// Width of a UTF-16 run, converted and measured with word wrap inside the given size.
double textWidth(const std::u16string& text, const ui::Font& font, ui::Size within)
{
    return cg::sizeWithFont(ns::text::fromUTF16(text), font, within, cg::LineBreakMode::WordWrap)
        .width;
}

} // namespace

UnderLineLabel::UnderLineLabel(const ui::Rect& frame) : ui::Label(frame) {}

void UnderLineLabel::setShouldStrikeOut(bool strikeOut)
{
    m_shouldStrikeOut = strikeOut;
    setNeedsDisplay();
}

void UnderLineLabel::setShouldUnderline(bool underline)
{
    m_shouldUnderline = underline;
    setNeedsDisplay();
}

void UnderLineLabel::setUnderLineOffset(int32_t offset)
{
    m_underLineOffset = offset;
    setNeedsDisplay();
}

void UnderLineLabel::drawRect(const ui::Rect& rect)
{
    cg::Context* context = cg::currentContext();
    if (context && (m_shouldUnderline || m_shouldStrikeOut)) {
        const ui::Font& labelFont = font();
        double width = frame().size.width;
        double height = frame().size.height;
        ui::Size box{width, height};
        // Height of one line, taken from a single character in the label's font; each further
        // segment is drawn this far below the previous one.
        auto lineHeight = static_cast<int>(
            cg::sizeWithFont("a", labelFont, box, cg::LineBreakMode::WordWrap).height);
        // Top of the text block when it is centred vertically: a 40-point frame holding 20 points
        // of text gives a top of 10.
        auto top = static_cast<int>(
            (height -
             cg::sizeWithFont(text(), labelFont, box, cg::LineBreakMode::WordWrap).height) *
            0.5);
        // Lifts every segment by a third of a line so it crosses the letters: with lineHeight 20,
        // a top of 10 becomes 4.
        if (m_shouldStrikeOut)
            top -= lineHeight / 3;

        std::vector<Segment> segments;
        auto addLine = [&](const std::u16string& part, int line) {
            double partWidth = textWidth(part, labelFont, ui::Size{width, kUnbounded});
            double left = 0;
            if (textAlignment() == ui::TextAlignment::Center)
                left = static_cast<int>((width - partWidth) * 0.5);
            else if (textAlignment() == ui::TextAlignment::Right)
                left = static_cast<int>(width - partWidth);
            // Lines count from 1, so the first segment sits at the bottom of the first text line:
            // top 10, lineHeight 20 and offset 0 give y 29.
            double y = top + line * lineHeight - 1 + m_underLineOffset;
            segments.push_back(Segment{ui::Point{left, y}, ui::Point{left + partWidth, y}});
        };

        // Walks the words as the label wraps them: a line breaks at the last space before the
        // words that no longer fit.
        const std::u16string characters = ns::text::toUTF16(text());
        const auto count = static_cast<int64_t>(characters.size());
        int64_t lineStart = 0;
        int64_t lastFittingSpace = 0;
        int line = 1;
        for (int64_t i = 0; i < count; ++i) {
            if (characters[size_t(i)] == u' ') {
                std::u16string upToHere =
                    characters.substr(size_t(lineStart), size_t(i - lineStart));
                auto fitted = static_cast<float>(
                    textWidth(upToHere, labelFont, ui::Size{kUnbounded, kUnbounded}));
                // A space whose preceding words fit within the width less one point becomes the
                // latest break; the first space that does not fit closes the line at the previous
                // break.
                if (fitted < width - 1) {
                    lastFittingSpace = i;
                } else {
                    // Not even the line's first word fits: an empty part.
                    std::u16string part =
                        lastFittingSpace < lineStart
                            ? std::u16string()
                            : characters.substr(size_t(lineStart),
                                                size_t(lastFittingSpace - lineStart));
                    addLine(part, line);
                    ++line;
                    // The next line starts just after the break space, so the words past it are
                    // measured again from there.
                    lineStart = lastFittingSpace + 1;
                }
            }
            // The last character closes the final line with whatever follows the last break; empty
            // text never enters the loop and adds no segment.
            if (i == count - 1) {
                std::u16string rest =
                    lineStart < count ? characters.substr(size_t(lineStart)) : std::u16string();
                addLine(rest, line);
            }
        }

        // Saving and restoring the state keeps this stroke colour and width out of the label's own
        // text drawing.
        context->saveGState();
        context->setStrokeColor(textColor());
        context->setLineWidth(kLineWidth);
        context->beginPath();
        for (const Segment& segment : segments) {
            context->moveToPoint(segment.from);
            context->addLineToPoint(segment.to);
        }
        context->strokePath();
        context->restoreGState();
    }
    // The text is drawn last, over the lines.
    ui::Label::drawRect(rect);
}
