#pragma once

// The base of the app's charts: the margins and scales of a plot area and the drawing steps the
// charts are made of (title, legend, labelled horizontal grid, axes, bars with labels, a dotted
// line of values, the coloured bands of a month's cycle phases, day labels under the plot). It
// draws nothing itself: each chart overrides drawRect and calls the steps in its own order.
// The day charts of the record screen and the cycle and period length charts derive from it.
// Main thread only.
//
// Geometry: the base line is y0 = height - bottom margin; a day (or column) d sits at
// x(d) = left margin + d * widthDiv; a value v stands at y(v) = y0 - v * heightDiv.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace cg {
class Context;
} // namespace cg

class ZolChartView2 : public ui::View {
    UI_CLASS(ZolChartView2)

    /// A value of a dotted line; none breaks the line.
    using LineValue = std::optional<double>;

    /// The colours the charts share.
    static ui::Color titleColor();
    static ui::Color gridLabelColor();
    static ui::Color gridLineColor();
    static ui::Color plotAreaColor();
    static ui::Color periodBandColor();

    /// Margins 64, 15, 15, 15; no scales; a clear background.
    explicit ZolChartView2(const ui::Rect& frame = ui::Rect());

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);

    /// The text with its top-left corner at the origin, in the colour.
    void drawText(std::string_view text, const ui::Font& font, ui::Point origin,
                  cg::Context& context, const ui::Color& color);
    /// The same in black.
    void drawText(std::string_view text, const ui::Font& font, ui::Point origin,
                  cg::Context& context);
    /// The title, if set, bold 12 at (10, 10).
    void drawTitleByContext(cg::Context& context);
    /// A legend row at the top right, items laid from right to left: each text (system 12)
    /// ends 10 points from the right edge (the next 20 points left of the previous square),
    /// with an 8-point square of its colour before it.
    void drawLengendByColors(const std::vector<std::optional<ui::Color>>& colors,
                             const std::vector<std::string>& texts, cg::Context& context,
                             const ui::Color& textColor);
    void drawLengendByColors(const std::vector<std::optional<ui::Color>>& colors,
                             const std::vector<std::string>& texts, cg::Context& context);
    /// One labelled horizontal line per text, the first on the base line, each next one
    /// `interval` higher: the label (system 12) at (10, y + textOffset), the line from startX to
    /// endX.
    void drawHorizontalGridByTexts(const std::vector<std::string>& texts, double startPoint,
                                   double endPoint, double gridInterval, double textOffset,
                                   cg::Context& context);
    void drawHorizontalGridByTexts(const std::vector<std::string>& texts, double startPoint,
                                   double endPoint, double gridInterval, cg::Context& context);
    /// Across the whole width, labels without offset.
    void drawHorizontalGridByTexts(const std::vector<std::string>& texts, double interval,
                                   cg::Context& context);
    /// Both axes with their arrowheads, in black.
    void drawXYAxisByContext(cg::Context& context);
    /// One bar per value (its integer part): bar i at x = i * (plotInterval + 2 * plotWidth) +
    /// plotOffset, plotWidth wide, standing on the base line in colour i; label i above it and
    /// x label i under the base line, centred on the bar's right edge.
    void drawPlotsByValues(const std::vector<double>& values,
                           const std::vector<std::string>& labels, double plotOffset,
                           const std::vector<std::optional<ui::Color>>& colors,
                           const std::vector<std::string>& xAxisLabels, cg::Context& context);
    /// Labels from the values' integer parts.
    void drawPlotsByValues(const std::vector<double>& values, double plotOffset,
                           const std::vector<std::optional<ui::Color>>& colors,
                           const std::vector<std::string>& xAxisLabels, cg::Context& context);
    /// One colour for every bar.
    void drawPlotsByValues(const std::vector<double>& values, double plotOffset,
                           const std::optional<ui::Color>& color,
                           const std::vector<std::string>& xAxisLabels, cg::Context& context);
    /// A 6-point dot per value at (xValues[i], y0 - (value - base) * heightDiv + 1), each joined
    /// to the one before by a 2-point line; a missing value breaks the line.
    void drawLinesByValue(const std::vector<LineValue>& values, int32_t baseLineValue,
                          const std::vector<double>& xValues, const std::optional<ui::Color>& color,
                          cg::Context& context);
    void drawLinesByValue(const std::vector<LineValue>& values, const std::vector<double>& xValues,
                          const std::optional<ui::Color>& color, cg::Context& context);
    /// The bands of a day-phase dictionary: keys are days of the month as text, values the day
    /// type (0 none, 1 period, 2 ovulation window, 3 and others safe); a key closes the band
    /// that began at the key before it (day 0 for the first), from the top margin to the base
    /// line.
    void drawMenstruationBackground(cg::Context& context, const ns::Dictionary& mensruationDcit);
    /// The rectangle filled in the colour (nothing without one).
    void drawRectangle(const ui::Rect& rect, const std::optional<ui::Color>& color,
                       cg::Context& context);
    /// "%d" of each day in bold 12, black, centred on x(day), top at y0 + offset.
    void drawXAxisLabelsByValue(const std::vector<int32_t>& days, cg::Context& context,
                                double offset = 0);

    /// The day-phase dictionary's keys in numeric order.
    static std::vector<std::string> sortedDayKeys(const ns::Dictionary& dictionary);

    // The geometry, for the charts' owners and tests.
    double leftMargin() const { return m_leftMargin; }
    double rightMargin() const { return m_rightMargin; }
    double topMargin() const { return m_topMargin; }
    double bottomMargin() const { return m_bottomMargin; }
    double plotInterval() const { return m_plotInterval; }
    double plotWidth() const { return m_plotWidth; }
    double heightDiv() const { return m_heightDiv; }
    double widthDiv() const { return m_widthDiv; }
    /// y0.
    double baseLine() const;
    /// x(d).
    double columnX(double day) const { return m_leftMargin + day * m_widthDiv; }

protected:
    float m_leftMargin = 64;
    float m_rightMargin = 15;
    float m_topMargin = 15;
    float m_bottomMargin = 15;
    float m_plotInterval = 0;
    float m_plotWidth = 0;
    float m_heightDiv = 0;
    float m_widthDiv = 0;

private:
    std::optional<std::string> m_title;
};
