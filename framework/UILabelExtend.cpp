/*
 * Keeps an optional attributed copy of the label's text and draws it instead of the plain text.
 * Every styling call first checks that the copy exists, and range calls also check the range
 * against the label's current text. They then edit the copy and mark the label for redraw. Keyword
 * styling finds occurrences in the plain text through searchKeywordRangeInThisString and applies
 * font and colour to the chosen ones.
 */
#include "framework/UILabelExtend.h"

#include <string>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

UILabelExtend::UILabelExtend(const ui::Rect& frame) : ui::Label(frame) {}

UILabelExtend::UILabelExtend(const ui::Rect& frame, std::string_view andText) : ui::Label(frame)
{
    setText(std::string(andText));
    // The copy starts unstyled from the same text, so range checks against the label's text also
    // fit the copy.
    m_extendArr = cg::AttributedString(std::string(andText));
}

void UILabelExtend::setExtendArr(std::optional<cg::AttributedString> extendArr)
{
    m_extendArr = std::move(extendArr);
    // A new copy, or none, changes what drawRect draws, so a redraw is requested.
    setNeedsDisplay();
}

bool UILabelExtend::acceptsRange(int64_t index, int64_t length) const
{
    // A negative length would reach back before the index; it is refused like any range that
    // leaves the text.
    auto textLength = static_cast<int64_t>(ns::text::utf16Length(text()));
    // Example, text "abcde" of length 5: (2, 3) is accepted since 3 ≤ 5 - 2, (2, 4) is refused,
    // and (5, 0) is refused because the index must lie below the length. Subtracting the index
    // instead of adding the length avoids overflow for a huge length.
    return index >= 0 && index < textLength && length >= 0 && length <= textLength - index;
}

void UILabelExtend::setLineSpace(float lineSpace)
{
    if (!m_extendArr)
        return;
    m_extendArr->setLineSpacing(cg::TextRange{0, m_extendArr->length()}, lineSpace);
    setNeedsDisplay();
}

void UILabelExtend::setTextColor(const ui::Color& color, int64_t fromIndex, int64_t length)
{
    if (!m_extendArr || !acceptsRange(fromIndex, length))
        return;
    // The range is checked against the label's text but applied to the copy; the two agree while
    // the copy was made from that text.
    m_extendArr->setForegroundColor(cg::TextRange{fromIndex, length}, color);
    setNeedsDisplay();
}

void UILabelExtend::setFont(const ui::Font& font, int64_t formIndex, int64_t length)
{
    if (!m_extendArr || !acceptsRange(formIndex, length))
        return;
    m_extendArr->setFont(cg::TextRange{formIndex, length}, font);
    setNeedsDisplay();
}

void UILabelExtend::setStyle(int32_t style, int64_t formIndex, int64_t length)
{
    if (!m_extendArr || !acceptsRange(formIndex, length))
        return;
    m_extendArr->setUnderlineStyle(cg::TextRange{formIndex, length}, style);
    setNeedsDisplay();
}

void UILabelExtend::setTextWithFont(const ui::Font& font, const ui::Color& andColor)
{
    if (!m_extendArr)
        return;
    cg::TextRange all{0, m_extendArr->length()};
    m_extendArr->setFont(all, font);
    m_extendArr->setForegroundColor(all, andColor);
    setNeedsDisplay();
}

void UILabelExtend::setKeyWordText(std::string_view keyword, int32_t byCustom,
                                   const ui::Font& andFont, const ui::Color& andColor)
{
    if (!m_extendArr)
        return;
    // Occurrences are found in the label's plain text, and their UTF-16 ranges are applied to the
    // copy.
    std::vector<cg::TextRange> found = searchKeywordRangeInThisString(text(), keyword);
    if (found.empty())
        return;
    std::vector<cg::TextRange> chosen;
    // Example, keyword found at 0, 5 and 9: kLastOccurrence picks 9, kAllOccurrences all three, 1
    // picks 5, and 3 picks none, though a redraw is still requested.
    if (byCustom == kLastOccurrence)
        chosen.push_back(found.back());
    else if (byCustom == kAllOccurrences)
        chosen = found;
    else if (byCustom >= 0 && static_cast<size_t>(byCustom) < found.size())
        chosen.push_back(found[static_cast<size_t>(byCustom)]);
    for (const cg::TextRange& range : chosen) {
        m_extendArr->setFont(range, andFont);
        m_extendArr->setForegroundColor(range, andColor);
    }
    setNeedsDisplay();
}

std::vector<cg::TextRange> UILabelExtend::searchKeywordRangeInThisString(std::string_view text,
                                                                         std::string_view byKeyword)
{
    std::vector<cg::TextRange> ranges;
    const std::u16string subject = ns::text::toUTF16(text);
    const std::u16string keyword = ns::text::toUTF16(byKeyword);
    if (subject.empty() || keyword.empty())
        return ranges;
    // Each search starts after the previous occurrence in the text itself, so that characters
    // on both sides of an earlier occurrence never join into a new one.
    size_t from = 0;
    while (from < subject.size()) {
        size_t position = subject.find(keyword, from);
        if (position == std::u16string::npos)
            break;
        auto location = static_cast<int64_t>(position);
        auto length = static_cast<int64_t>(keyword.size());
        ns::log("%@的第%d位置: %d 长度为%d", std::string(byKeyword),
                static_cast<int>(ranges.size()), location, length);
        ranges.push_back(cg::TextRange{location, length});
        // Example: text "aaaa" with keyword "aa" finds 0, then searches from 2 and finds 2, then
        // from = 4 ends the loop, giving two ranges.
        from = position + keyword.size();
    }
    return ranges;
}

void UILabelExtend::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    // With no text, no copy or no context nothing is drawn, not even the label's plain text.
    if (text().empty() || !m_extendArr || !context)
        return;
    double height = bounds().size.height;
    // The text frame is laid out in a y-up space whose rectangle covers the bounds.
    context->saveGState();
    // Example, height 40: translating by 40 then flipping y maps y-up 0 to the view's bottom and
    // 40 to its top.
    context->translateCTM(0, height);
    context->scaleCTM(1, -1);
    cg::drawTextFrame(*context, *m_extendArr, ui::Rect(0, 0, bounds().size.width, height));
    // Restoring keeps the flip from reaching later drawing in the same context.
    context->restoreGState();
}
