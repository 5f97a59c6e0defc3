#pragma once

// Text metrics that a test can count by hand. While a FixedTextMetrics lives, every text layout
// measures each UTF-16 code unit as `advance` × its font's point size wide and every line as
// `ascent` + `descent` points tall, whatever the font; lines wrap by the same rules as the real
// layout (at spaces, between Chinese characters, inside a word too long for a line, at line
// breaks). Fonts report the fixed ascender, descender and line height. Drawing keeps the real
// glyphs, so screenshots look as they always do; only measurements change. Tests of thresholds
// ("a text 200 points tall takes this layout, 201 that one") use it; one scope at a time.

#include <optional>
#include <vector>

namespace cg::testing {

class FixedTextMetrics {
public:
    struct Metrics {
        /// The width of one UTF-16 code unit, as a fraction of the font's point size.
        double advance = 0.5;
        /// Above and below the baseline, in points, for every font.
        double ascent = 15;
        double descent = 5;
    };

    explicit FixedTextMetrics(Metrics metrics);
    FixedTextMetrics() : FixedTextMetrics(Metrics{}) {}
    ~FixedTextMetrics();
    FixedTextMetrics(const FixedTextMetrics&) = delete;
    FixedTextMetrics& operator=(const FixedTextMetrics&) = delete;

private:
    std::optional<Metrics> m_previous;
};

} // namespace cg::testing

namespace cg::detail {

/// The metrics in force, or none for the real ones. Safe from any thread.
std::optional<testing::FixedTextMetrics::Metrics> fixedTextMetrics();

} // namespace cg::detail

namespace cg::detail {

/// One character of a text measured under fixed metrics.
struct FixedGlyph {
    char32_t character = 0;
    double width = 0;
};

/// The widths of the lines a text of these glyphs breaks into within `width` (infinity: only at
/// line breaks), by the real layout's rules; `characterWrap` breaks anywhere. Spaces where a line
/// wraps take no room. Answers no lines for an empty text.
std::vector<double> fixedLineWidths(const std::vector<FixedGlyph>& glyphs, double width,
                                    bool characterWrap);

} // namespace cg::detail
