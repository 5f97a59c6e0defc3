/*
 * Keeps text as valid UTF-8 and maps styling ranges given in UTF-16 code units onto UTF-8 byte
 * spans. The constructor repairs the text and counts its UTF-16 length with the same walk that
 * spanFor uses. Each setter converts its range through spanFor and appends a span carrying only
 * its own attribute. Spans are never merged; they pile up in call order.
 */
#include "coregraphics/AttributedString.h"

#include <algorithm>

#include <glib.h>

namespace cg {

namespace {

// Length of the UTF-8 sequence led by the byte (1 for stray continuation bytes).
size_t sequenceLength(unsigned char lead)
{
    // Only the lead byte decides the length; the caller clips it to the bytes that remain.
    // Example: 0xE4 gives 3.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Walks the text, counting UTF-16 units: characters beyond the basic plane take two.
template <class Visit> void forEachCharacter(const std::string& text, const Visit& visit)
{
    size_t offset = 0;
    int64_t units = 0;
    // The walk visits each character start with its byte offset and the units before it, then
    // visits once more at the end. That last visit lets a range ending at the full length find its
    // end. Example: for "a😀" the visits are (0,0), (1,1) and (5,3).
    while (offset < text.size()) {
        size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[offset])),
                                 text.size() - offset);
        visit(offset, units);
        offset += length;
        // Four-byte sequences lie beyond the basic plane and take a surrogate pair, so they count
        // as 2.
        units += length == 4 ? 2 : 1;
    }
    visit(offset, units);
}

// Damaged UTF-8 becomes replacement characters, so offsets and layout agree on the text.
std::string validUTF8(std::string text)
{
    // Valid text is returned untouched; otherwise g_utf8_make_valid puts in replacement characters
    // and its buffer is copied and freed.
    if (g_utf8_validate_len(text.data(), text.size(), nullptr))
        return text;
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

} // namespace

AttributedString::AttributedString(std::string text) : m_text(validUTF8(std::move(text)))
{
    // The final visit is at the end, so m_length ends as the total number of units.
    forEachCharacter(m_text, [this](size_t, int64_t units) { m_length = units; });
}

std::optional<AttributedString::Span> AttributedString::spanFor(TextRange range) const
{
    // Comparing the length with m_length − location avoids the overflow that location + length
    // could reach.
    if (range.location < 0 || range.length < 0 || range.location > m_length ||
        range.length > m_length - range.location)
        return std::nullopt;
    Span span;
    int64_t end = range.location + range.length;
    bool beginFound = false;
    bool endFound = false;
    // An offset inside a surrogate pair rounds to the character holding it.
    forEachCharacter(m_text, [&](size_t offset, int64_t units) {
        if (!beginFound && units >= range.location) {
            span.begin = offset;
            beginFound = true;
        }
        if (!endFound && units >= end) {
            span.end = offset;
            endFound = true;
        }
    });
    return span;
}

bool AttributedString::setForegroundColor(TextRange range, const Color& color)
{
    std::optional<Span> span = spanFor(range);
    if (!span)
        return false;
    span->color = color;
    // Spans are appended and never merged, so a later call over the same text overrides an earlier
    // one.
    m_spans.push_back(*span);
    return true;
}

bool AttributedString::setFont(TextRange range, const Font& font)
{
    std::optional<Span> span = spanFor(range);
    if (!span)
        return false;
    span->font = font;
    m_spans.push_back(*span);
    return true;
}

bool AttributedString::setUnderlineStyle(TextRange range, int32_t style)
{
    std::optional<Span> span = spanFor(range);
    if (!span)
        return false;
    span->underline = style;
    m_spans.push_back(*span);
    return true;
}

bool AttributedString::setLineSpacing(TextRange range, double spacing)
{
    std::optional<Span> span = spanFor(range);
    if (!span)
        return false;
    span->lineSpacing = spacing;
    m_spans.push_back(*span);
    return true;
}

} // namespace cg
