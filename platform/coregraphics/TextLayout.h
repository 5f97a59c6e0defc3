#pragma once

// A text laid out in lines: plain text in one font, or an attributed string, wrapped within a
// width with a line-break mode, limited in lines or height, aligned. Measures the text and
// draws it through Context::drawText. Built on pango with the system font's Chinese glyphs.

#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "coregraphics/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace cg {

class AttributedString;
class Font;

namespace detail {
struct FixedGlyph;
} // namespace detail

/// How text breaks into lines and what happens to text that does not fit (the platform's
/// values).
enum class LineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

/// Horizontal alignment of lines within the layout's width (the platform's values).
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

struct TextLayoutOptions {
    /// Lines wrap at this width; infinity breaks lines only at line breaks.
    double width = std::numeric_limits<double>::infinity();
    /// Lines that would end below this height are left out; the first line always stays.
    double height = std::numeric_limits<double>::infinity();
    /// The most lines shown; 0 for no limit. A single clipped line does not wrap.
    int maxLines = 0;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;
};

class TextLayout {
public:
    /// Plain text in one font; damaged UTF-8 sequences show as replacement characters.
    TextLayout(std::string_view text, const Font& font, const TextLayoutOptions& options = {});
    /// Spans without a font use the 12-point system font, without a colour black.
    explicit TextLayout(const AttributedString& text, const TextLayoutOptions& options = {});
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    /// The box of the lines shown, in points: the widest line and the lines' total height.
    Size size() const { return m_size; }
    /// How many lines are shown.
    int lineCount() const { return m_lineCount; }
    /// How many characters no installed font could draw (shown as boxes); 0 for every text
    /// the system font covers.
    int missingGlyphCount() const;

    /// The UTF-8 byte offset of the character under the point (in the box's coordinates); none
    /// when the point is beside every line or beyond the last one. Under fixed text metrics the
    /// offset still follows the real glyphs.
    std::optional<size_t> byteIndexAtPoint(Point point) const;

    /// Draws the lines shown with the box's top-left corner at cr's user-space origin, in
    /// cr's source unless the text carries colours. Used by Context::drawText.
    void show(cairo_t* cr) const;

private:
    struct LayoutRelease {
        void operator()(PangoLayout* layout) const;
    };
    void finish(const TextLayoutOptions& options);
    void finishFixed(const std::vector<detail::FixedGlyph>& glyphs, double lineSpacing,
                     const TextLayoutOptions& options);

    std::unique_ptr<PangoLayout, LayoutRelease> m_layout;
    Size m_size;
    int m_lineCount = 0;
};

} // namespace cg
