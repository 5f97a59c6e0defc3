/*
 * Draws the bars of the length chart. setChartData stores both lists and asks for a redraw.
 * drawRect sets the day scale from the cycles and turns each list into a series with seriesOf. It
 * then draws the period bars with their dates, the cycle bars beside them, and a line over each
 * list. maxDays and dayScale are static and need no instance.
 */
#include "history/charts/ZolChartScrollContentView.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Format.h"
#include "framework/Skin.h"

namespace {

constexpr int64_t kShortestScale = 28;

struct Series {
    std::vector<double> values;
    std::vector<ZolChartView2::LineValue> lineValues;
    std::vector<std::string> labels;
    std::vector<std::optional<ui::Color>> colors;
    std::vector<double> xValues;
};

// The bars of one list, row i in slot i; `centre` places the bar's centre within its slot, in
// bar widths. A zero length (or a row without it) stands as the placeholder.
Series seriesOf(const MenArray& rows,
                const MenstruationObject::Number& (MenstruationObject::*length)() const,
                double placeholder, const std::optional<ui::Color>& colour,
                const ui::Color& placeholderColour, double centre)
{
    const std::string placeholderLabel = zol::localize("0");
    Series series;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A null row reads as one without the number.
        const MenstruationObject::Number days =
            rows[i] ? ((*rows[i]).*length)() : MenstruationObject::Number();
        // Zero and a missing number both fall back to the placeholder height, label and colour.
        const bool known = days.value_or(0) != 0;
        const double value = known ? static_cast<double>(*days) : placeholder;
        const double index = static_cast<double>(i);
        series.values.push_back(value);
        series.lineValues.push_back(value);
        series.labels.push_back(known ? ns::format("%d", static_cast<int>(*days))
                                      : placeholderLabel);
        series.colors.push_back(known ? colour : placeholderColour);
        // The bar centre is drawPlotsByValues' left edge plus half a bar: for i = 2 the period bar
        // spans 110 to 130, centre 30 + 4.5 * 20 = 120.
        series.xValues.push_back(index * ZolChartScrollContentView::kPlotInterval +
                                 (2 * index + centre) * ZolChartScrollContentView::kPlotWidth);
    }
    return series;
}

} // namespace

ZolChartScrollContentView::ZolChartScrollContentView(const ui::Rect& frame) : ZolChartView2(frame)
{
    // drawPlotsByValues places bars with these values, so the bars meet the line points computed
    // in seriesOf.
    m_plotInterval = static_cast<float>(kPlotInterval);
    m_plotWidth = static_cast<float>(kPlotWidth);
}

void ZolChartScrollContentView::setChartData(MenArray cycles, MenArray periods)
{
    m_cycleChartData = std::move(cycles);
    m_periodChartData = std::move(periods);
    setNeedsDisplay();
}

int64_t ZolChartScrollContentView::maxDays(const MenArray& cycles)
{
    int64_t longest = kShortestScale;
    // Null rows are skipped and a missing cycle counts as 0: cycles of 30 and 35 give 35, and
    // cycles all of 26 give 28.
    for (const auto& row : cycles) {
        if (row)
            longest = std::max<int64_t>(longest, row->cycle().value_or(0));
    }
    return longest;
}

double ZolChartScrollContentView::dayScale(double height, double bottomMargin,
                                           const MenArray& cycles)
{
    // A frame 300 high with bottom margin 40 over a longest cycle of 35 gives (300 - 40 - 90) / 35
    // ≈ 4.9 points a day.
    return (height - bottomMargin - kHeadroom) / static_cast<double>(maxDays(cycles));
}

void ZolChartScrollContentView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    m_heightDiv =
        static_cast<float>(dayScale(frame().size.height, m_bottomMargin, m_cycleChartData));
    const auto skin = Skin::selected();
    // With no skin selected both colours are none, so known bars and both lines go undrawn while
    // placeholders still show in grey.
    const std::optional<ui::Color> periodColor = skin ? skin->themeBloodColor() : std::nullopt;
    const std::optional<ui::Color> cycleColor = skin ? skin->themeSafeColor() : std::nullopt;

    // The two lists may differ in length: each draws its own rows, and the dates under the
    // slots are the period rows'.
    const Series periods = seriesOf(m_periodChartData, &MenstruationObject::bloodDuration,
                                    kPeriodPlaceholder, periodColor, ui::Color::grayColor(), 0.5);
    const Series cycles = seriesOf(m_cycleChartData, &MenstruationObject::cycle, kCyclePlaceholder,
                                   cycleColor, ui::Color::lightGrayColor(), 1.5);
    const std::string dateFormat = zol::localize("M/d");
    std::vector<std::string> dateLabels;
    for (const auto& row : m_periodChartData) {
        // A period row without a start date leaves an empty label, which drawPlotsByValues skips.
        // Each date is centred at the period bar's right edge, between the pair.
        dateLabels.push_back(row && row->startDate() ? zol::formatTo(*row->startDate(), dateFormat)
                                                     : std::string());
    }
    drawPlotsByValues(periods.values, periods.labels, 0, periods.colors, dateLabels, *context);
    drawPlotsByValues(cycles.values, cycles.labels, kPlotWidth, cycles.colors, {}, *context);
    drawLinesByValue(periods.lineValues, periods.xValues, periodColor, *context);
    drawLinesByValue(cycles.lineValues, cycles.xValues, cycleColor, *context);
}
