#include "history/charts/ZolChartScrollContentView.h"

#include <utility>

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Format.h"
#include "framework/Skin.h"

namespace {

struct Series {
    std::vector<double> values;
    std::vector<ZolChartView2::LineValue> lineValues;
    std::vector<std::string> labels;
    std::vector<std::optional<ui::Color>> colors;
    std::vector<double> xValues;
};

} // namespace

ZolChartScrollContentView::ZolChartScrollContentView(const ui::Rect& frame) : ZolChartView2(frame)
{
    m_plotInterval = static_cast<float>(kPlotInterval);
    m_plotWidth = static_cast<float>(kPlotWidth);
}

void ZolChartScrollContentView::setChartData(MenArray cycles, MenArray periods)
{
    m_cycleChartData = std::move(cycles);
    m_periodChartData = std::move(periods);
    m_slots = lengthchart::slotsOf(m_cycleChartData, m_periodChartData);
    setNeedsDisplay();
}

double ZolChartScrollContentView::dayScale(double height, double bottomMargin,
                                           const MenArray& cycles)
{
    return (height - bottomMargin - kHeadroom) / static_cast<double>(lengthchart::maxDays(cycles));
}

void ZolChartScrollContentView::drawRect(const ui::Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    m_heightDiv =
        static_cast<float>(dayScale(frame().size.height, m_bottomMargin, m_cycleChartData));
    const auto skin = Skin::selected();
    const std::optional<ui::Color> periodColor = skin ? skin->themeBloodColor() : std::nullopt;
    const std::optional<ui::Color> cycleColor = skin ? skin->themeSafeColor() : std::nullopt;
    const std::string placeholderLabel = zol::localize("0");
    const std::string dateFormat = zol::localize("M/d");

    Series periods;
    Series cycles;
    std::vector<std::string> dateLabels;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const lengthchart::Slot& slot = m_slots[i];
        const double index = static_cast<double>(i);
        auto add = [&](Series& series, const std::optional<int64_t>& length, double placeholder,
                       const std::optional<ui::Color>& colour, const ui::Color& placeholderColour,
                       double centre) {
            const bool known = length && *length != 0;
            const double value = known ? static_cast<double>(*length) : placeholder;
            series.values.push_back(value);
            series.lineValues.push_back(value);
            series.labels.push_back(known ? ns::format("%d", static_cast<int>(*length))
                                          : placeholderLabel);
            series.colors.push_back(known ? colour : placeholderColour);
            series.xValues.push_back(index * kPlotInterval + centre * kPlotWidth);
        };
        add(periods, slot.periodLength, kPeriodPlaceholder, periodColor, ui::Color::grayColor(),
            2 * index + 0.5);
        add(cycles, slot.cycleLength, kCyclePlaceholder, cycleColor, ui::Color::lightGrayColor(),
            2 * index + 1.5);
        dateLabels.push_back(slot.startDate ? zol::formatTo(*slot.startDate, dateFormat)
                                            : std::string());
    }
    drawPlotsByValues(periods.values, periods.labels, 0, periods.colors, dateLabels, *context);
    drawPlotsByValues(cycles.values, cycles.labels, kPlotWidth, cycles.colors, {}, *context);
    drawLinesByValue(periods.lineValues, periods.xValues, periodColor, *context);
    drawLinesByValue(cycles.lineValues, cycles.xValues, cycleColor, *context);
}
