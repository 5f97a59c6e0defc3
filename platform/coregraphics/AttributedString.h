#pragma once

// A text with styled ranges (colour, font, underline, line spacing), as a text label lays it
// out and draws it. Ranges count UTF-16 code units, as the platform's strings do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coregraphics/Color.h"
#include "coregraphics/Font.h"

namespace cg {

/// A range of UTF-16 code units.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;

    bool operator==(const TextRange&) const = default;
};

/// Underline styles (the platform's values).
enum UnderlineStyle : int32_t {
    kUnderlineStyleNone = 0x00,
    kUnderlineStyleSingle = 0x01,
    kUnderlineStyleThick = 0x02,
    kUnderlineStyleDouble = 0x09,
};

class AttributedString {
public:
    /// One styled span, in UTF-8 byte offsets of the text. Later spans win where they overlap.
    struct Span {
        size_t begin = 0;
        size_t end = 0;
        std::optional<Color> color;
        std::optional<Font> font;
        std::optional<int32_t> underline;
        std::optional<double> lineSpacing;
    };

    /// The text; damaged UTF-8 sequences become replacement characters.
    explicit AttributedString(std::string text = std::string());

    const std::string& string() const { return m_text; }
    /// The length in UTF-16 code units.
    int64_t length() const { return m_length; }

    // Each styling call answers false, changing nothing, when the range is not within the
    // text.
    bool setForegroundColor(TextRange range, const Color& color);
    bool setFont(TextRange range, const Font& font);
    bool setUnderlineStyle(TextRange range, int32_t style);
    /// Extra space between lines; a layout uses the spacing that covers its first character.
    bool setLineSpacing(TextRange range, double spacing);

    const std::vector<Span>& spans() const { return m_spans; }

private:
    std::optional<Span> spanFor(TextRange range) const;

    std::string m_text;
    int64_t m_length = 0;
    std::vector<Span> m_spans;
};

} // namespace cg
