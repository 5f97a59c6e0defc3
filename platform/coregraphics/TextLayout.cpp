/*
 * Builds a pango layout from plain or attributed text under the shared font system's lock, then
 * settles how many lines are shown and the size they take. Both constructors end in finish, which
 * measures through pango, or, when fixed text metrics are set, in finishFixed, which computes the
 * lines from per-character advances and keeps the pango layout for drawing and hit-testing.
 * m_lineCount and m_size are set once by that finishing step. They bound what byteIndexAtPoint
 * accepts and how many lines show draws. Every pango call, the layout's release included, is made
 * with the font system's lock held.
 */
#include "coregraphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>

#include "coregraphics/AttributedString.h"
#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/Font.h"
#include "coregraphics/FontSystem.h"

namespace cg {

namespace {

using detail::AttrListPtr;
using detail::FontSystem;
using detail::LayoutIterPtr;

// The default font of an attributed text, as the platform's text frames use.
constexpr double kAttributedDefaultFontSize = 12;

// Only these three modes make finish ask pango for an ellipsis; the wrap and clip modes never do.
bool isTruncating(LineBreakMode mode)
{
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateTail ||
           mode == LineBreakMode::TruncateMiddle;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

// Only the low byte of the style is compared, so any higher bits do not change the choice; every
// value other than none or double draws a single line.
PangoUnderline underline(int32_t style)
{
    switch (style & 0xFF) {
    case kUnderlineStyleNone: return PANGO_UNDERLINE_NONE;
    case kUnderlineStyleDouble: return PANGO_UNDERLINE_DOUBLE;
    default: return PANGO_UNDERLINE_SINGLE;
    }
}

guint16 colorChannel(double value)
{
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// pango takes only valid UTF-8; damaged bytes become replacement characters instead of
// cutting the text short.
std::string validUTF8(std::string_view text)
{
    // Valid text is copied unchanged; otherwise the repaired copy that glib allocates is copied
    // into a std::string and then freed with g_free.
    if (g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::string(text);
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

void changeAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t begin, size_t end)
{
    // Span offsets are byte offsets into the UTF-8 string, as pango's attribute indices are.
    attribute->start_index = static_cast<guint>(begin);
    attribute->end_index = static_cast<guint>(end);
    // Replaces what earlier spans set over the range: later styling wins.
    pango_attr_list_change(list, attribute);
}

void addColor(PangoAttrList* list, const Color& color, size_t begin, size_t end)
{
    // The locals start as opaque black, which is what reaches pango if getRed leaves them
    // untouched.
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    color.getRed(&red, &green, &blue, &alpha);
    changeAttribute(
        list, pango_attr_foreground_new(colorChannel(red), colorChannel(green), colorChannel(blue)),
        begin, end);
    // Alpha goes in a separate attribute because pango's foreground attribute carries only red,
    // green and blue.
    changeAttribute(list, pango_attr_foreground_alpha_new(colorChannel(alpha)), begin, end);
}

// The glyphs of a valid UTF-8 text under fixed metrics: each UTF-16 code unit `advance` × the
// point size of the font at its byte offset.
template <class SizeAt>
std::vector<detail::FixedGlyph> fixedGlyphs(const std::string& text, double advance, SizeAt sizeAt)
{
    std::vector<detail::FixedGlyph> glyphs;
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
        auto character = static_cast<char32_t>(g_utf8_get_char(p));
        // A character beyond U+FFFF counts as two UTF-16 units, so at an advance of 0.5 and a size
        // of 12 it is 2 × 0.5 × 12 = 12 points wide.
        int units = character >= 0x10000 ? 2 : 1;
        // The offset passed to sizeAt is the byte offset of the character's first byte, which is
        // what span ranges use.
        glyphs.push_back({character, units * advance * sizeAt(size_t(p - begin))});
    }
    return glyphs;
}

} // namespace

void TextLayout::LayoutRelease::operator()(PangoLayout* layout) const
{
    // The unref takes the same lock as every other pango call, so releasing a layout is serialised
    // with them.
    auto guard = FontSystem::shared().lock();
    g_object_unref(layout);
}

TextLayout::TextLayout(std::string_view text, const Font& font, const TextLayoutOptions& options)
{
    FontSystem& fonts = FontSystem::shared();
    auto guard = fonts.lock();
    m_layout.reset(pango_layout_new(fonts.context()));
    std::string valid = validUTF8(text);
    pango_layout_set_text(m_layout.get(), valid.data(), static_cast<int>(valid.size()));
    pango_layout_set_font_description(m_layout.get(), fonts.description(font).get());
    // In fixed mode every character takes the one font's point size, and the spacing between lines
    // is 0.
    if (auto fixed = detail::fixedTextMetrics()) {
        double size = font.pointSize();
        finishFixed(fixedGlyphs(valid, fixed->advance, [size](size_t) { return size; }), 0,
                    options);
        return;
    }
    finish(options);
}

TextLayout::TextLayout(const AttributedString& text, const TextLayoutOptions& options)
{
    FontSystem& fonts = FontSystem::shared();
    auto guard = fonts.lock();
    m_layout.reset(pango_layout_new(fonts.context()));
    const std::string& string = text.string();
    pango_layout_set_text(m_layout.get(), string.data(), static_cast<int>(string.size()));
    pango_layout_set_font_description(
        m_layout.get(), fonts.description(Font::systemFont(kAttributedDefaultFontSize)).get());
    AttrListPtr attributes(pango_attr_list_new());
    // Black goes over the whole string first, so text without a colour span draws black; colour
    // spans then replace it over their own ranges.
    addColor(attributes.get(), Color::blackColor(), 0, string.size());
    std::optional<double> lineSpacing;
    for (const AttributedString::Span& span : text.spans()) {
        if (span.color)
            addColor(attributes.get(), *span.color, span.begin, span.end);
        if (span.font)
            changeAttribute(attributes.get(),
                            pango_attr_font_desc_new(fonts.description(*span.font).get()),
                            span.begin, span.end);
        if (span.underline)
            changeAttribute(attributes.get(), pango_attr_underline_new(underline(*span.underline)),
                            span.begin, span.end);
        // Only a non-empty span that starts at offset 0 sets the spacing for the whole layout, and
        // the last such span wins.
        if (span.lineSpacing && span.begin == 0 && span.end > 0)
            lineSpacing = span.lineSpacing;
    }
    pango_layout_set_attributes(m_layout.get(), attributes.get());
    if (lineSpacing)
        pango_layout_set_spacing(m_layout.get(),
                                 static_cast<int>(std::lround(*lineSpacing * PANGO_SCALE)));
    if (auto fixed = detail::fixedTextMetrics()) {
        // Later spans win where they overlap, as in the attribute list above.
        auto sizeAt = [&text](size_t offset) {
            double size = kAttributedDefaultFontSize;
            for (const AttributedString::Span& span : text.spans()) {
                if (span.font && offset >= span.begin && offset < span.end)
                    size = span.font->pointSize();
            }
            return size;
        };
        finishFixed(fixedGlyphs(string, fixed->advance, sizeAt), lineSpacing.value_or(0), options);
        return;
    }
    finish(options);
}

TextLayout::~TextLayout() = default;

// Called with the font system's lock held.
void TextLayout::finish(const TextLayoutOptions& options)
{
    PangoLayout* layout = m_layout.get();
    // Indexed by the alignment's integer value; the last two entries fall back to left, and
    // justification is turned on separately below.
    static constexpr PangoAlignment kAlignments[] = {PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER,
                                                     PANGO_ALIGN_RIGHT, PANGO_ALIGN_LEFT,
                                                     PANGO_ALIGN_LEFT};
    pango_layout_set_alignment(layout, kAlignments[static_cast<int>(options.alignment)]);
    pango_layout_set_justify(layout, options.alignment == TextAlignment::Justified);
    // A single clipped line is never wrapped; instead its measured width is cut to the option's
    // width at the end.
    bool singleClippedLine = options.maxLines == 1 && options.lineBreakMode == LineBreakMode::Clip;
    bool wraps = std::isfinite(options.width) && !singleClippedLine;
    if (wraps) {
        // A negative width counts as 0; the value is converted to pango units.
        pango_layout_set_width(layout,
                               static_cast<int>(std::max(0.0, options.width) * PANGO_SCALE));
        // CharWrap breaks between any characters; every other mode breaks at words and falls back
        // to characters only for a word that is longer than the line.
        pango_layout_set_wrap(layout, options.lineBreakMode == LineBreakMode::CharWrap
                                          ? PANGO_WRAP_CHAR
                                          : PANGO_WRAP_WORD_CHAR);
    }

    // Line bottoms are in points measured from the layout's top; the do-while records the first
    // line before it advances.
    auto lineBottoms = [layout] {
        std::vector<double> bottoms;
        LayoutIterPtr iter(pango_layout_get_iter(layout));
        do {
            int top = 0;
            int bottom = 0;
            pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
            bottoms.push_back(bottom / double(PANGO_SCALE));
        } while (pango_layout_iter_next_line(iter.get()));
        return bottoms;
    };
    std::vector<double> bottoms = lineBottoms();
    int total = static_cast<int>(bottoms.size());
    // The first line always counts, even when it is taller than the height: with bottoms 15, 30
    // and 45 and a height of 30, shown ends at 2.
    int shown = 1;
    // A hair of tolerance, so a height measured for n lines shows n lines.
    while (shown < total && bottoms[static_cast<size_t>(shown)] <= options.height + 1e-6)
        ++shown;
    if (options.maxLines > 0)
        shown = std::min(shown, options.maxLines);
    // The ellipsis needs a wrap width; a negative pango height limits the layout to that many
    // lines. Ellipsizing reflows the text, so the line count and bottoms are read again.
    if (shown < total && isTruncating(options.lineBreakMode) && wraps) {
        // The last line shown ends in an ellipsis for what is left out.
        pango_layout_set_ellipsize(layout, ellipsizeMode(options.lineBreakMode));
        pango_layout_set_height(layout, -shown);
        total = pango_layout_get_line_count(layout);
        shown = std::min(shown, total);
        bottoms = lineBottoms();
    }

    // Empty text yields no lines and a zero size, even though pango still reports one line for it.
    m_lineCount = pango_layout_get_character_count(layout) == 0 ? 0 : shown;
    if (m_lineCount == 0) {
        m_size = Size();
        return;
    }
    double width = 0;
    // The width is the widest logical extent among the shown lines only, so hidden lines do not
    // widen the result.
    for (int i = 0; i < m_lineCount; ++i) {
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr, &logical);
        width = std::max(width, logical.width / double(PANGO_SCALE));
    }
    if (singleClippedLine && std::isfinite(options.width))
        width = std::min(width, std::max(0.0, options.width));
    // The height is the bottom of the last shown line: with bottoms 15, 30 and 45 and two lines
    // shown, it is 30.
    m_size = Size{width, bottoms[static_cast<size_t>(m_lineCount - 1)]};
}

// Called with the font system's lock held; the pango layout stays for drawing.
void TextLayout::finishFixed(const std::vector<detail::FixedGlyph>& glyphs, double lineSpacing,
                             const TextLayoutOptions& options)
{
    // value_or supplies default-constructed metrics if none are set, so the arithmetic below
    // always has values.
    auto metrics = detail::fixedTextMetrics().value_or(testing::FixedTextMetrics::Metrics{});
    double lineHeight = metrics.ascent + metrics.descent;
    bool singleClippedLine = options.maxLines == 1 && options.lineBreakMode == LineBreakMode::Clip;
    bool wraps = std::isfinite(options.width) && !singleClippedLine;
    std::vector<double> widths =
        detail::fixedLineWidths(glyphs, wraps ? std::max(0.0, options.width) : INFINITY,
                                options.lineBreakMode == LineBreakMode::CharWrap);
    int total = static_cast<int>(widths.size());
    auto bottom = [&](int line) { return (line + 1) * lineHeight + line * lineSpacing; };
    // Zero lines only when fixedLineWidths returns no widths; otherwise the first line shows
    // regardless of the height.
    int shown = total == 0 ? 0 : 1;
    while (shown < total && bottom(shown) <= options.height + 1e-6)
        ++shown;
    if (options.maxLines > 0)
        shown = std::min(shown, options.maxLines);
    m_lineCount = shown;
    if (shown == 0) {
        m_size = Size();
        return;
    }
    double width = 0;
    for (int i = 0; i < shown; ++i)
        width = std::max(width, widths[static_cast<size_t>(i)]);
    // A truncated or clipped text stays within its width.
    bool cut = shown < total && isTruncating(options.lineBreakMode) && wraps;
    // Without a cut or a single clipped line, the widest line may exceed the option's width and is
    // kept as it is.
    if ((cut || singleClippedLine) && std::isfinite(options.width))
        width = std::min(width, std::max(0.0, options.width));
    m_size = Size{width, bottom(shown - 1)};
}

int TextLayout::missingGlyphCount() const
{
    auto guard = FontSystem::shared().lock();
    // Counts the glyphs that pango could not find in any font for this layout's text.
    return pango_layout_get_unknown_glyphs_count(m_layout.get());
}

std::optional<size_t> TextLayout::byteIndexAtPoint(Point point) const
{
    // Points with no lines or outside the measured size are refused before the lock is taken, so
    // hidden lines beyond the height never answer.
    if (m_lineCount == 0 || point.x < 0 || point.y < 0 || point.x > m_size.width ||
        point.y > m_size.height)
        return std::nullopt;
    auto guard = FontSystem::shared().lock();
    int index = 0;
    int trailing = 0;
    // Coordinates are scaled to pango units and truncated toward zero; the trailing flag is not
    // used, so the answer is always the character's first byte.
    if (!pango_layout_xy_to_index(m_layout.get(), static_cast<int>(point.x * PANGO_SCALE),
                                  static_cast<int>(point.y * PANGO_SCALE), &index, &trailing))
        return std::nullopt;
    return static_cast<size_t>(index);
}

void TextLayout::show(cairo_t* cr) const
{
    if (m_lineCount == 0)
        return;
    auto guard = FontSystem::shared().lock();
    LayoutIterPtr iter(pango_layout_get_iter(m_layout.get()));
    int index = 0;
    do {
        PangoRectangle logical;
        // Each line is placed at its logical x and baseline in layout coordinates, so the
        // transform already set on cr decides where the layout's top-left lands.
        pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
        double baseline = pango_layout_iter_get_baseline(iter.get()) / double(PANGO_SCALE);
        cairo_move_to(cr, logical.x / double(PANGO_SCALE), baseline);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter.get()));
    } while (++index < m_lineCount && pango_layout_iter_next_line(iter.get()));
    // Clears the current point left by cairo_move_to, so it does not join a path the caller builds
    // afterwards.
    cairo_new_path(cr);
}

} // namespace cg
