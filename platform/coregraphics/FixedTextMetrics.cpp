#include "coregraphics/FixedTextMetrics.h"

#include <cmath>
#include <mutex>

#include "foundation/NoDestructor.h"

namespace cg {

namespace {

struct State {
    std::mutex mutex;
    std::optional<testing::FixedTextMetrics::Metrics> metrics;
};

State& state()
{
    // Never destroyed: layouts made during exit still ask.
    static ns::NoDestructor<State> instance;
    return *instance;
}

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0;
}

bool isLineBreak(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// Characters of the scripts written without spaces, between which lines may break.
bool isIdeographic(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Punctuation that never starts a line (closing marks) or never ends one (opening marks).
bool isClosing(char32_t c)
{
    switch (c) {
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF01:
    case 0xFF1F:
    case 0xFF09:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x300B:
    case 0x3009:
    case 0x201D:
    case 0x2019:
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '!':
    case '?': return true;
    default: return false;
    }
}

bool isOpening(char32_t c)
{
    switch (c) {
    case 0xFF08:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x300A:
    case 0x3008:
    case 0x201C:
    case 0x2018:
    case '(': return true;
    default: return false;
    }
}

// Whether a line may break between `before` and `after`.
bool breaksBetween(char32_t before, char32_t after, bool characterWrap)
{
    if (isSpace(after))
        return false;
    if (characterWrap || isSpace(before))
        return true;
    if (!isIdeographic(before) && !isIdeographic(after))
        return false;
    return !isClosing(after) && !isOpening(before);
}

// Breaks one paragraph (no line breaks inside) into lines; appends their widths.
void breakParagraph(const std::vector<detail::FixedGlyph>& glyphs, size_t begin, size_t end,
                    double width, bool characterWrap, std::vector<double>& widths)
{
    constexpr double kTolerance = 1e-6;
    size_t lineStart = begin;
    while (true) {
        double used = 0;      // width of the line up to `index`, spaces included
        double inked = 0;     // the same without trailing spaces
        size_t lastBreak = 0; // index of the first glyph after the last break opportunity
        double inkedAtBreak = 0;
        size_t index = lineStart;
        bool wrapped = false;
        for (; index < end; ++index) {
            const detail::FixedGlyph& glyph = glyphs[index];
            if (index > lineStart &&
                breaksBetween(glyphs[index - 1].character, glyph.character, characterWrap)) {
                lastBreak = index;
                inkedAtBreak = inked;
            }
            if (isSpace(glyph.character)) {
                used += glyph.width;
                continue;
            }
            if (used + glyph.width > width + kTolerance && index > lineStart) {
                wrapped = true;
                break;
            }
            used += glyph.width;
            inked = used;
        }
        if (!wrapped) {
            widths.push_back(inked);
            return;
        }
        // Back to the last break opportunity; a word too long for a line breaks where it is.
        size_t next = lastBreak > lineStart ? lastBreak : index;
        widths.push_back(lastBreak > lineStart ? inkedAtBreak : inked);
        while (next < end && isSpace(glyphs[next].character))
            ++next;
        if (next >= end)
            return;
        lineStart = next;
    }
}

} // namespace

namespace testing {

FixedTextMetrics::FixedTextMetrics(Metrics metrics)
{
    std::lock_guard lock(state().mutex);
    m_previous = state().metrics;
    state().metrics = metrics;
}

FixedTextMetrics::~FixedTextMetrics()
{
    std::lock_guard lock(state().mutex);
    state().metrics = m_previous;
}

} // namespace testing

namespace detail {

std::optional<testing::FixedTextMetrics::Metrics> fixedTextMetrics()
{
    std::lock_guard lock(state().mutex);
    return state().metrics;
}

std::vector<double> fixedLineWidths(const std::vector<FixedGlyph>& glyphs, double width,
                                    bool characterWrap)
{
    std::vector<double> widths;
    if (glyphs.empty())
        return widths;
    if (!std::isfinite(width))
        width = INFINITY;
    size_t paragraphStart = 0;
    for (size_t index = 0; index <= glyphs.size(); ++index) {
        if (index < glyphs.size() && !isLineBreak(glyphs[index].character))
            continue;
        breakParagraph(glyphs, paragraphStart, index, width, characterWrap, widths);
        // "\r\n" is one line break.
        if (index + 1 < glyphs.size() && glyphs[index].character == '\r' &&
            glyphs[index + 1].character == '\n')
            ++index;
        paragraphStart = index + 1;
    }
    return widths;
}

} // namespace detail

} // namespace cg
