/*
 * Draws a label's plain or attributed text in its bounds, building a fresh text layout each time
 * it measures or draws. Every setter ends in changed(), which only asks for a redraw. drawRect
 * draws into the bounds, using the highlighted or dimmed color, an optional shadow and a font
 * shrunk to fit when that is turned on. Keyed coding stores and restores the text, font, colors,
 * shadow and layout options.
 */
#include "uikit/Label.h"

#include <cmath>
#include <limits>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Value.h"

namespace ui {

namespace {

[[maybe_unused]] const bool g_codingRegistered =
    (ns::registerCodingClass<Label>("UILabel", {"UIView"}), true);

} // namespace

Label::Label(const Rect& frame) : View(frame)
{
    // The content mode is Redraw, so the text is drawn again whenever the bounds change instead of
    // being stretched.
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

void Label::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    View::encodeWithCoder(coder);
    coder.encodeObject(ns::Value(m_text), "UIText");
    coder.encodeObject(ns::Value(m_font.fontName()), "UIFontName");
    coder.encodeDouble(m_font.pointSize(), "UIFontPointSize");
    encodeColor(coder, m_textColor, "UITextColor");
    encodeColor(coder, m_highlightedTextColor, "UIHighlightedColor");
    encodeColor(coder, m_shadowColor, "UIShadowColor");
    coder.encodeObject(ns::Value(ns::Array{m_shadowOffset.width, m_shadowOffset.height}),
                       "UIShadowOffset");
    coder.encodeInt(static_cast<int>(m_alignment), "UITextAlignment");
    coder.encodeInt(m_numberOfLines, "UINumberOfLines");
    coder.encodeInt(static_cast<int>(m_lineBreakMode), "UILineBreakMode");
    coder.encodeBool(!m_enabled, "UIDisabled");
}

void Label::initWithCoder(ns::KeyedUnarchiver& coder)
{
    View::initWithCoder(coder);
    m_text = coder.decodeObjectForKey("UIText").stringValue();
    // Without a stored font name, the current font is kept.
    if (coder.containsValueForKey("UIFontName")) {
        m_font = Font::withName(coder.decodeObjectForKey("UIFontName").stringValue(),
                                coder.decodeDoubleForKey("UIFontPointSize"));
    }
    // A missing text color falls back to black, while the optional colors stay empty.
    m_textColor = decodeColor(coder, "UITextColor").value_or(Color::blackColor());
    m_highlightedTextColor = decodeColor(coder, "UIHighlightedColor");
    m_shadowColor = decodeColor(coder, "UIShadowColor");
    ns::Value offset = coder.decodeObjectForKey("UIShadowOffset");
    // The offset is taken only from a two-element array; anything else keeps the current offset.
    if (const ns::Array* pair = offset.ifArray(); pair && pair->size() == 2)
        m_shadowOffset = Size{(*pair)[0].doubleValue(), (*pair)[1].doubleValue()};
    int alignment = coder.decodeIntForKey("UITextAlignment");
    // An out-of-range alignment or line-break value keeps the current setting.
    if (alignment >= 0 && alignment <= static_cast<int>(TextAlignment::Natural))
        m_alignment = static_cast<TextAlignment>(alignment);
    // A missing key means one line, while a stored 0 means unlimited lines.
    m_numberOfLines =
        coder.containsValueForKey("UINumberOfLines") ? coder.decodeIntForKey("UINumberOfLines") : 1;
    int lineBreak = coder.decodeIntForKey("UILineBreakMode");
    if (lineBreak >= 0 && lineBreak <= static_cast<int>(LineBreakMode::TruncateMiddle))
        m_lineBreakMode = static_cast<LineBreakMode>(lineBreak);
    m_enabled = !coder.decodeBoolForKey("UIDisabled");
    changed();
}

void Label::changed()
{
    setNeedsDisplay();
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    // Setting plain text drops the attributed text, so layout goes back to the plain path.
    m_attributedText.reset();
    changed();
}

void Label::setAttributedText(std::optional<cg::AttributedString> text)
{
    // Keeps m_text equal to the attributed string; clearing the attributed text leaves m_text as
    // it was.
    if (text)
        m_text = text->string();
    m_attributedText = std::move(text);
    changed();
}

namespace {

// The UTF-16 length of the UTF-8 text's first `bytes` bytes.
int64_t utf16Length(const std::string& text, size_t bytes)
{
    // Worked count: "é" (C3 A9) is 1 unit, while a four-byte character starting with F0 is 2
    // units, a surrogate pair.
    int64_t units = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

cg::AttributedString Label::styledText(const Font& font, const Color& color) const
{
    // Precondition: the attributed text is set, since makeLayout calls this only then.
    const cg::AttributedString& own = *m_attributedText;
    const std::string& string = own.string();
    cg::AttributedString styled(string);
    // The label's font and color cover the whole text first, and the spans override them where
    // they apply.
    cg::TextRange all{0, styled.length()};
    styled.setFont(all, font);
    styled.setForegroundColor(all, color);
    // The text's own styles go on top, in their order, so that later ones still win.
    for (const cg::AttributedString::Span& span : own.spans()) {
        // Span offsets are UTF-8 byte positions, so they are converted to UTF-16 ranges here.
        int64_t begin = utf16Length(string, span.begin);
        cg::TextRange range{begin, utf16Length(string, span.end) - begin};
        if (span.color)
            styled.setForegroundColor(range, *span.color);
        if (span.font)
            styled.setFont(range, *span.font);
        if (span.underline)
            styled.setUnderlineStyle(range, *span.underline);
        if (span.lineSpacing)
            styled.setLineSpacing(range, *span.lineSpacing);
    }
    return styled;
}

cg::TextLayout Label::makeLayout(const cg::TextLayoutOptions& options, const Font& font,
                                 const Color& color) const
{
    if (m_attributedText)
        return cg::TextLayout(styledText(font, color), options);
    return cg::TextLayout(m_text, font, options);
}

void Label::setFont(const Font& font)
{
    m_font = font;
    changed();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    changed();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = std::move(color);
    changed();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    changed();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    changed();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count becomes 0, meaning unlimited.
    m_numberOfLines = std::max(0, lines);
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    changed();
}

void Label::setShadowColor(std::optional<Color> color)
{
    m_shadowColor = std::move(color);
    changed();
}

void Label::setShadowOffset(Size offset)
{
    m_shadowOffset = offset;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSize = adjusts;
    changed();
}

void Label::setMinimumFontSize(double size)
{
    m_minimumFontSize = std::max(0.0, size);
    changed();
}

void Label::setMinimumScaleFactor(double factor)
{
    // Kept within 0 to 1; 0 means the minimum font size applies instead.
    m_minimumScaleFactor = std::clamp(factor, 0.0, 1.0);
    changed();
}

Font Label::fittedFont(double width) const
{
    // Shrinking applies only to single-line, non-empty text with adjusting turned on.
    if (!m_adjustsFontSize || m_numberOfLines != 1 || m_text.empty())
        return m_font;
    // The scale factor wins over the minimum font size, and with neither set the minimum is the
    // font size itself, so nothing shrinks.
    double minimum = m_font.pointSize();
    if (m_minimumScaleFactor > 0)
        minimum = m_font.pointSize() * m_minimumScaleFactor;
    else if (m_minimumFontSize > 0)
        minimum = m_minimumFontSize;
    Font font = m_font;
    // Worked shrink: at 17 points with a factor of 0.5, the minimum is 8.5, and the size steps 17,
    // 16, … 9, 8.5 until the text fits the width.
    while (font.pointSize() > minimum && cg::sizeWithFont(m_text, font).width > width)
        font = font.withSize(std::max(minimum, font.pointSize() - 1));
    return font;
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const
{
    // Empty text gives a zero-sized rectangle at the bounds' origin.
    if (m_text.empty())
        return Rect(bounds.origin, Size{});
    cg::TextLayoutOptions options;
    options.width = bounds.size.width;
    options.height = bounds.size.height;
    options.maxLines = lines;
    options.lineBreakMode = m_lineBreakMode;
    cg::TextLayout layout = makeLayout(options, fittedFont(bounds.size.width), m_textColor);
    Size size = layout.size();
    return Rect(bounds.origin,
                Size{std::min(std::ceil(size.width), bounds.size.width), std::ceil(size.height)});
}

void Label::drawTextInRect(const Rect& rect)
{
    cg::Context* context = cg::currentContext();
    if (!context || m_text.empty() || rect.isEmpty())
        return;
    cg::TextLayoutOptions options;
    options.width = rect.size.width;
    options.height = rect.size.height;
    options.maxLines = m_numberOfLines;
    options.lineBreakMode = m_lineBreakMode;
    options.alignment = m_alignment;
    Color color = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    // A disabled label keeps 44% of the color's alpha, so opaque text becomes alpha 0.44.
    if (!m_enabled)
        color = color.withAlpha(color.alpha() * 0.44);
    cg::TextLayout layout = makeLayout(options, fittedFont(rect.size.width), color);
    // Centers the text vertically and pins it to the top when it is taller than the rectangle;
    // floor puts the line on a whole point.
    double top = rect.origin.y + std::max(0.0, (rect.size.height - layout.size().height) / 2);
    // Saving and restoring the state keeps the fill color and shadow from leaking into later
    // drawing.
    context->saveGState();
    context->setFillColor(color);
    if (m_shadowColor)
        context->setShadow(m_shadowOffset, 0, m_shadowColor);
    context->drawText(layout, Point{rect.origin.x, std::floor(top)});
    context->restoreGState();
}

void Label::drawRect(const Rect&)
{
    drawTextInRect(bounds());
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return Size{};
    cg::TextLayoutOptions options;
    // A single line is measured with no width limit.
    if (m_numberOfLines != 1 && size.width > 0)
        options.width = size.width;
    options.maxLines = m_numberOfLines;
    options.lineBreakMode = m_numberOfLines == 1 ? LineBreakMode::Clip : m_lineBreakMode;
    // The size uses the unshrunk font, so it reports the space the full-size text needs.
    cg::TextLayout layout = makeLayout(options, m_font, m_textColor);
    return Size{std::ceil(layout.size().width), std::ceil(layout.size().height)};
}

std::optional<std::string> Label::automationText() const
{
    // The accessibility label stands in only when there is no text.
    if (m_text.empty() && !accessibilityLabel().empty())
        return accessibilityLabel();
    return m_text;
}

std::string Label::description() const
{
    std::string text = View::description();
    // Drops the base description's last character, then appends the text and a closing '>' in its
    // place.
    text.pop_back();
    return text + "; text = '" + m_text + "'>";
}

} // namespace ui
