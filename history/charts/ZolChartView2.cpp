/*
 * Supplies the drawing helpers the charts share: fixed colours, the base line, text, title,
 * legend, horizontal grid, axes, bars, dotted lines, cycle-phase bands and day labels. Each helper
 * draws into the context that a subclass's drawRect passes in. Vertical positions count up from
 * baseLine, and bars and line points scale values by m_heightDiv, which the caller sets before
 * drawing. Day positions go through columnX with the m_widthDiv the caller sets. A colour of none
 * makes the rectangle and line helpers draw nothing.
 */
#include "history/charts/ZolChartView2.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "coregraphics/Context.h"
#include "coregraphics/TextLayout.h"
#include "foundation/Format.h"
#include "framework/Skin.h"

namespace {

constexpr double kTitleLeft = 10;
constexpr double kTitleTop = 10;
constexpr double kGridLabelLeft = 10;
constexpr double kLegendRightGap = 10;
constexpr double kLegendSquare = 8;
constexpr double kLegendSquareGap = 6;
constexpr double kLegendItemGap = 20;
constexpr double kLegendSquareTop = 3;
// The arrowheads reach this far to each side of, and back from, their tip.
constexpr double kArrowhead = 5;
constexpr double kDotDiameter = 6;
constexpr double kLineWidth = 2;

// Turns 0–255 channels into the fractions ui::Color::rgb takes, so 255 becomes 1.0.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

// One line of text laid out once: measured (rounded up to whole points, as the toolkit's string
// measuring does) and drawn from the same layout.
class Text {
public:
    Text(std::string_view text, const ui::Font& font) : m_layout(text, font, oneLine())
    {
        // Sizes are rounded up, so a width of 23.2 measures 24; that is the width used to centre
        // and place the text.
        m_size = ui::Size{std::ceil(m_layout.size().width), std::ceil(m_layout.size().height)};
    }
    ui::Size size() const { return m_size; }
    void draw(cg::Context& context, ui::Point origin, const ui::Color& color) const
    {
        context.setFillColor(color);
        context.drawText(m_layout, origin);
    }

private:
    static cg::TextLayoutOptions oneLine()
    {
        cg::TextLayoutOptions options;
        options.maxLines = 1;
        return options;
    }

    cg::TextLayout m_layout;
    ui::Size m_size;
};

// Returns none when no skin is selected, which makes drawRectangle skip the band.
std::optional<ui::Color> skinColor(std::optional<ui::Color> (*pick)(const Skin&))
{
    const auto skin = Skin::selected();
    return skin ? pick(*skin) : std::nullopt;
}

// Type 1 gets the fixed period colour, 2 the skin's ovulation colour, and every other type the
// skin's safe colour; type 0 never reaches here.
std::optional<ui::Color> bandColor(int64_t type)
{
    if (type == 1)
        return ZolChartView2::periodBandColor();
    if (type == 2)
        return skinColor([](const Skin& skin) { return skin.themeOvuColor(); });
    return skinColor([](const Skin& skin) { return skin.themeSafeColor(); });
}

// The leading decimal number of a key ("10" → 10); 0 for a key without one.
int64_t dayOfKey(const std::string& key)
{
    return ns::Value(key).integerValue();
}

} // namespace

ui::Color ZolChartView2::titleColor()
{
    return rgb255(56, 56, 56);
}

ui::Color ZolChartView2::gridLabelColor()
{
    return rgb255(60, 60, 60);
}

ui::Color ZolChartView2::gridLineColor()
{
    return rgb255(195, 195, 195);
}

ui::Color ZolChartView2::plotAreaColor()
{
    return rgb255(245, 245, 245);
}

ui::Color ZolChartView2::periodBandColor()
{
    return rgb255(243, 99, 0);
}

ZolChartView2::ZolChartView2(const ui::Rect& frame) : ui::View(frame)
{
    // A clear background lets only what drawRect paints cover the views behind.
    setBackgroundColor(ui::Color::clearColor());
}

void ZolChartView2::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    setNeedsDisplay();
}

double ZolChartView2::baseLine() const
{
    // A frame 250 high with bottom margin 15 puts the base line at y 235; bars, grid lines and
    // dots are all measured up from it.
    return frame().size.height - m_bottomMargin;
}

void ZolChartView2::drawText(std::string_view text, const ui::Font& font, ui::Point origin,
                             cg::Context& context, const ui::Color& color)
{
    Text(text, font).draw(context, origin, color);
}

void ZolChartView2::drawText(std::string_view text, const ui::Font& font, ui::Point origin,
                             cg::Context& context)
{
    drawText(text, font, origin, context, ui::Color::blackColor());
}

void ZolChartView2::drawTitleByContext(cg::Context& context)
{
    // Without a title nothing is drawn.
    if (m_title)
        drawText(*m_title, ui::Font::boldSystemFont(12), ui::Point{kTitleLeft, kTitleTop}, context,
                 titleColor());
}

void ZolChartView2::drawLengendByColors(const std::vector<std::optional<ui::Color>>& colors,
                                        const std::vector<std::string>& texts, cg::Context& context,
                                        const ui::Color& textColor)
{
    // Items go right to left, the first text rightmost. In a frame 320 wide, a 40-point text spans
    // 270 to 310, its square 256 to 264, and the next item ends at 236.
    double right = frame().size.width - kLegendRightGap;
    const ui::Font font = ui::Font::systemFont(12);
    for (size_t i = 0; i < texts.size(); ++i) {
        const Text text(texts[i], font);
        const double x = right - text.size().width;
        text.draw(context, ui::Point{x, 0}, textColor);
        // A text without a colour gets no square but still keeps its space.
        if (i < colors.size())
            drawRectangle(ui::Rect(x - kLegendSquareGap - kLegendSquare, kLegendSquareTop,
                                   kLegendSquare, kLegendSquare),
                          colors[i], context);
        right = x - kLegendSquareGap - kLegendSquare - kLegendItemGap;
    }
}

void ZolChartView2::drawLengendByColors(const std::vector<std::optional<ui::Color>>& colors,
                                        const std::vector<std::string>& texts, cg::Context& context)
{
    drawLengendByColors(colors, texts, context, ui::Color::blackColor());
}

void ZolChartView2::drawHorizontalGridByTexts(const std::vector<std::string>& texts,
                                              double startPoint, double endPoint,
                                              double gridInterval, double textOffset,
                                              cg::Context& context)
{
    const double y0 = baseLine();
    const ui::Font font = ui::Font::systemFont(12);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Line i lies i intervals above the base line: with interval 30, index 0 is the base line
        // and index 2 is 60 points up.
        const double y = y0 - static_cast<double>(i) * gridInterval;
        // An empty text still draws its line, only without a label.
        if (!texts[i].empty())
            Text(texts[i], font)
                .draw(context, ui::Point{kGridLabelLeft, y + textOffset}, gridLabelColor());
        context.setStrokeColor(gridLineColor());
        context.setLineWidth(1);
        context.beginPath();
        context.moveToPoint(ui::Point{startPoint, y});
        context.addLineToPoint(ui::Point{endPoint, y});
        context.strokePath();
    }
}

void ZolChartView2::drawHorizontalGridByTexts(const std::vector<std::string>& texts,
                                              double startPoint, double endPoint,
                                              double gridInterval, cg::Context& context)
{
    drawHorizontalGridByTexts(texts, startPoint, endPoint, gridInterval, 0, context);
}

void ZolChartView2::drawHorizontalGridByTexts(const std::vector<std::string>& texts,
                                              double interval, cg::Context& context)
{
    // This overload spans the whole width, with labels level with each line.
    drawHorizontalGridByTexts(texts, 0, frame().size.width, interval, 0, context);
}

void ZolChartView2::drawXYAxisByContext(cg::Context& context)
{
    // Two strokes are drawn: an L from the plot's top-left down to the base line and across to the
    // right margin, with an arrowhead at each free end.
    const double left = m_leftMargin;
    const double top = m_topMargin;
    const double right = frame().size.width - m_rightMargin;
    const double y0 = baseLine();
    context.setStrokeColor(ui::Color::blackColor());
    context.setLineWidth(1);
    context.beginPath();
    context.moveToPoint(ui::Point{left - kArrowhead, top + kArrowhead});
    context.addLineToPoint(ui::Point{left, top});
    context.addLineToPoint(ui::Point{left + kArrowhead, top + kArrowhead});
    context.moveToPoint(ui::Point{left, top});
    context.addLineToPoint(ui::Point{left, y0});
    context.addLineToPoint(ui::Point{right, y0});
    context.moveToPoint(ui::Point{right - kArrowhead, y0 - kArrowhead});
    context.addLineToPoint(ui::Point{right, y0});
    context.addLineToPoint(ui::Point{right - kArrowhead, y0 + kArrowhead});
    context.strokePath();
}

void ZolChartView2::drawPlotsByValues(const std::vector<double>& values,
                                      const std::vector<std::string>& labels, double plotOffset,
                                      const std::vector<std::optional<ui::Color>>& colors,
                                      const std::vector<std::string>& xAxisLabels,
                                      cg::Context& context)
{
    const double y0 = baseLine();
    const ui::Font labelFont = ui::Font::systemFont(14);
    const ui::Font xLabelFont = ui::Font::boldSystemFont(12);
    for (size_t i = 0; i < values.size(); ++i) {
        const double index = static_cast<double>(i);
        // Bars come in pairs per slot: with interval 15, width 20 and offset 0, bar 2 starts at 30
        // + 80 = 110, and an offset of one width puts a second list right beside it.
        const double x = index * m_plotInterval + 2 * index * m_plotWidth + plotOffset;
        // Values are truncated to whole days, so 4.7 stands 4 days tall, and 0 gives a bar of no
        // height with its label on the base line.
        const double height = std::trunc(values[i]) * m_heightDiv;
        drawRectangle(ui::Rect(x, y0 - height, m_plotWidth, height),
                      i < colors.size() ? colors[i] : std::nullopt, context);
        // Missing or empty labels are skipped; colours past the list's end count as none, so those
        // bars are not drawn.
        if (i < labels.size() && !labels[i].empty()) {
            const Text label(labels[i], labelFont);
            // The label is centred over the bar, with its bottom on the bar's top.
            label.draw(context,
                       ui::Point{x + m_plotWidth / 2 - label.size().width / 2,
                                 y0 - height - label.size().height},
                       titleColor());
        }
        if (i < xAxisLabels.size() && !xAxisLabels[i].empty()) {
            const Text label(xAxisLabels[i], xLabelFont);
            // The label is centred on the bar's right edge, just below the base line.
            label.draw(context, ui::Point{x + m_plotWidth - label.size().width / 2, y0},
                       titleColor());
        }
    }
}

void ZolChartView2::drawPlotsByValues(const std::vector<double>& values, double plotOffset,
                                      const std::vector<std::optional<ui::Color>>& colors,
                                      const std::vector<std::string>& xAxisLabels,
                                      cg::Context& context)
{
    std::vector<std::string> labels;
    labels.reserve(values.size());
    for (double value : values)
        labels.push_back(ns::format("%d", static_cast<int>(std::trunc(value))));
    drawPlotsByValues(values, labels, plotOffset, colors, xAxisLabels, context);
}

void ZolChartView2::drawPlotsByValues(const std::vector<double>& values, double plotOffset,
                                      const std::optional<ui::Color>& color,
                                      const std::vector<std::string>& xAxisLabels,
                                      cg::Context& context)
{
    // One colour is repeated for every bar.
    drawPlotsByValues(values, plotOffset,
                      std::vector<std::optional<ui::Color>>(values.size(), color), xAxisLabels,
                      context);
}

void ZolChartView2::drawLinesByValue(const std::vector<LineValue>& values, int32_t baseLineValue,
                                     const std::vector<double>& xValues,
                                     const std::optional<ui::Color>& color, cg::Context& context)
{
    // Without a colour neither dots nor segments are drawn.
    if (!color)
        return;
    context.setFillColor(*color);
    context.setStrokeColor(*color);
    context.setLineWidth(kLineWidth);
    const double y0 = baseLine();
    std::optional<ui::Point> previous;
    for (size_t i = 0; i < values.size() && i < xValues.size(); ++i) {
        // A missing value draws no dot and breaks the line, so the next dot starts a new segment.
        if (!values[i]) {
            previous.reset();
            continue;
        }
        // The y is the value's height above baseLineValue, one point lower: with base 35,
        // heightDiv 60 and value 36.5 the dot is at y0 - 89.
        const ui::Point point{xValues[i], y0 - (*values[i] - baseLineValue) * m_heightDiv + 1};
        context.fillEllipseInRect(ui::Rect(point.x - kDotDiameter / 2, point.y - kDotDiameter / 2,
                                           kDotDiameter, kDotDiameter));
        // A dot at x 0 counts as none, so that nothing is joined to the left edge.
        if (previous && previous->x != 0) {
            context.beginPath();
            context.moveToPoint(*previous);
            context.addLineToPoint(point);
            context.strokePath();
        }
        // previous is kept even at x 0, so the segment from such a dot to the next is the one
        // skipped.
        previous = point;
    }
}

void ZolChartView2::drawLinesByValue(const std::vector<LineValue>& values,
                                     const std::vector<double>& xValues,
                                     const std::optional<ui::Color>& color, cg::Context& context)
{
    drawLinesByValue(values, 0, xValues, color, context);
}

std::vector<std::string> ZolChartView2::sortedDayKeys(const ns::Dictionary& dictionary)
{
    std::vector<std::string> keys = dictionary.keys();
    // Keys sort by their day numbers, with ties broken by text: "10", "2", "9" become "2", "9",
    // "10", where plain text order would put "10" first.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const int64_t left = dayOfKey(a);
        const int64_t right = dayOfKey(b);
        return left != right ? left < right : a < b;
    });
    return keys;
}

void ZolChartView2::drawMenstruationBackground(cg::Context& context,
                                               const ns::Dictionary& mensruationDcit)
{
    const double top = m_topMargin;
    const double y0 = baseLine();
    // Each key's type colours the span from the previous key's day to its own, starting from day
    // 0. Keys 5 of type 1 and 12 of type 3 give a period band up to day 5's column, then a
    // safe-colour band up to day 12's.
    int64_t previous = 0;
    for (const std::string& key : sortedDayKeys(mensruationDcit)) {
        const int64_t day = dayOfKey(key);
        const int64_t type = mensruationDcit.get(key).integerValue();
        // Type 0 leaves its span empty but still moves the start of the next band.
        if (type != 0) {
            // Both ends are truncated the same way, so one band's end is exactly the next band's
            // start.
            const double from = std::trunc(columnX(static_cast<double>(previous)));
            const double to = std::trunc(columnX(static_cast<double>(day)));
            drawRectangle(ui::Rect(from, top, to - from, y0 - top), bandColor(type), context);
        }
        previous = day;
    }
}

void ZolChartView2::drawRectangle(const ui::Rect& rect, const std::optional<ui::Color>& color,
                                  cg::Context& context)
{
    // A colour of none draws nothing, which is how colours from a missing skin drop out.
    if (!color)
        return;
    context.setFillColor(*color);
    context.fillRect(rect);
}

void ZolChartView2::drawXAxisLabelsByValue(const std::vector<int32_t>& days, cg::Context& context,
                                           double offset)
{
    const double y0 = baseLine();
    const ui::Font font = ui::Font::boldSystemFont(12);
    for (int32_t day : days) {
        const Text label(ns::format("%d", day), font);
        // Each label is centred on the day's column, offset points below the base line.
        label.draw(context, ui::Point{columnX(day) - label.size().width / 2, y0 + offset},
                   ui::Color::blackColor());
    }
}
