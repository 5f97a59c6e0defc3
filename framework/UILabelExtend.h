#pragma once

// A label that draws a styled copy of its text (extendArr): colour, font and underline for
// ranges given by position or found by a keyword, and line spacing for the whole text. It lays
// the styled text out as a text frame from its top left, wrapping within its width; the label's
// own text drawing, alignment and line count play no part. Ranges count UTF-16 code units.
// A label made without text has no styled copy: styling does nothing and it draws nothing.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "coregraphics/AttributedString.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"

class UILabelExtend : public ui::Label {
    UI_CLASS(UILabelExtend)

    /// The largest signed 32-bit value: setKeyWordText then takes the last occurrence.
    static constexpr int32_t kLastOccurrence = INT32_MAX;
    /// setKeyWordText takes every occurrence.
    static constexpr int32_t kAllOccurrences = -1;

    /// The plain label, without a styled copy.
    explicit UILabelExtend(const ui::Rect& frame = ui::Rect());
    /// The label with the text, and the styled copy made from it.
    UILabelExtend(const ui::Rect& frame, std::string_view andText);

    using ui::Label::setFont;
    using ui::Label::setTextColor;

    /// A line spacing over the whole styled text.
    void setLineSpace(float lineSpace);
    /// Styles the range, when it lies within the label's text: index ≥ 0, index below the
    /// text's length, length ≥ 0 and index + length not beyond the end. Else nothing changes.
    void setTextColor(const ui::Color& color, int64_t fromIndex, int64_t length);
    void setFont(const ui::Font& font, int64_t formIndex, int64_t length);
    /// An underline style (cg::UnderlineStyle values).
    void setStyle(int32_t style, int64_t formIndex, int64_t length);
    /// The font and colour over the whole styled text.
    void setTextWithFont(const ui::Font& font, const ui::Color& andColor);
    /// The font and colour over the chosen occurrences of the keyword in the label's text:
    /// kLastOccurrence the last, kAllOccurrences all, 0 to count - 1 that one, any other value
    /// none.
    void setKeyWordText(std::string_view keyword, int32_t byCustom, const ui::Font& andFont,
                        const ui::Color& andColor);
    /// The occurrences of the keyword in the text, left to right, each searched for after the
    /// end of the one before (so they never overlap); none for an empty text or keyword.
    static std::vector<cg::TextRange> searchKeywordRangeInThisString(std::string_view text,
                                                                     std::string_view byKeyword);

    /// Draws the styled copy as a text frame in the bounds, when the label has text.
    void drawRect(const ui::Rect& rect) override;

    const std::optional<cg::AttributedString>& extendArr() const { return m_extendArr; }
    void setExtendArr(std::optional<cg::AttributedString> extendArr);

private:
    /// Whether the range lies within the label's current text.
    bool acceptsRange(int64_t index, int64_t length) const;

    std::optional<cg::AttributedString> m_extendArr;
};
