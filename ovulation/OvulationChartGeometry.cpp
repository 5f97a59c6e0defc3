/*
 * Turns a cycle and its daily records into chart positions. layOut derives the cycle's dates
 * through a MenstruationObject and splits the 275-point day axis into period, first safe,
 * ovulation and second safe segments. column maps a record's date to a day column of that Layout.
 * plotTemperatures and plotStates then place markers per band: temperatures go on a scale
 * stretched to their extremes and are joined into runs of line. Every plot call takes the Layout
 * that layOut made for the same cycle, since columns, widths and lifts all come from its
 * cycleLength.
 */
#include "ovulation/OvulationChartGeometry.h"

#include <algorithm>
#include <charconv>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "ovulation/MoreFunctionsTool.h"

namespace {

using Band = OvulationChartGeometry::Band;

// One row of the state table: a band, a state text matched exactly (case and spaces count) and the
// row's offset in points. The temperature band has no rows, so stateBottom never finds a state for
// it.
struct StateOffset {
    Band band;
    const char* state;
    float offset;
};

// How far above its band's bottom each state's row lies (before the marker's lift).
constexpr StateOffset kStateOffsets[] = {
    {Band::Mucus, "Dry", -64},    {Band::Mucus, "Sticky", -48},  {Band::Mucus, "Creamy", -32},
    {Band::Mucus, "Watery", -16}, {Band::Mucus, "Egg White", 0}, {Band::Strip, "P1", -47},
    {Band::Strip, "P2", -47},     {Band::Strip, "N1", -25},      {Band::Strip, "N2", -25},
    {Band::Strip, "I1", -3},      {Band::Strip, "I2", -3},       {Band::Saliva, "leaf", -47},
    {Band::Saliva, "mix", -25},   {Band::Saliva, "spot", -3},
};

// The whole points of a column, as the chart's lifts use them (integer division).
int wholeColumn(int cycleLength)
{
    // For a 28-day cycle this is 275 / 28 = 9, not 9.82. A cycle of 0 or less gives 0 instead of
    // dividing by zero.
    return cycleLength > 0 ? static_cast<int>(OvulationChartGeometry::kDayAxisWidth) / cycleLength
                           : 0;
}

// Numbers are taken as they are and texts only when they parse whole; any other value, such as
// null, gives none.
std::optional<float> temperatureOf(const ns::Value& value)
{
    if (value.isNumber())
        return static_cast<float>(value.doubleValue());
    if (!value.isString())
        return std::nullopt;
    // Only a text that is a number as a whole: anything else would count as 0 and stretch the
    // scale down to it.
    const std::string& text = value.asString();
    float number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

} // namespace

float OvulationChartGeometry::Layout::markerLeft(int column) const
{
    // Column 0 starts at x 40, two points right of the axis start; with 28 columns of 9.82, column
    // 27 starts at about 305.2.
    return kFirstMarkerLeft + static_cast<float>(column) * columnWidth;
}

float OvulationChartGeometry::bandBottom(Band band)
{
    switch (band) {
    case Band::Temperature: return kTemperatureBottom;
    case Band::Mucus: return kMucusBottom;
    case Band::Strip: return kStripBottom;
    case Band::Saliva: return kSalivaBottom;
    }
    // Reached only for a value outside the four enumerators.
    return kTemperatureBottom;
}

OvulationChartGeometry::Layout OvulationChartGeometry::layOut(const Cycle& cycle)
{
    Layout layout;
    // A cycle length of 0 falls back to the period, so a record with only a period still gets
    // columns. The copy kept in the layout is the one column() measures from.
    layout.cycle = cycle;
    if (layout.cycle.cycle == 0)
        layout.cycle.cycle = cycle.period;
    const int64_t days = layout.cycle.cycle;
    const int64_t period = std::max<int64_t>(cycle.period, 0);

    // The cycle's dates as the record derives them.
    MenstruationObject record;
    // The start, cycle and period are set first, since the four dates read below are derived from
    // the record.
    record.setStartDate(cycle.startDate);
    record.setCycle(days);
    record.setBloodDuration(period);
    const ns::Date start = cycle.startDate;
    const ns::Date bloodEnd = *record.bloodEndDate();
    const ns::Date ovulationStart = *record.ovulationStartDate();
    const ns::Date ovulationEnd = *record.ovulationEndDate();
    auto text = [](ns::Date date) { return MoreFunctionsTool::getMMddFromThisDate(date); };
    layout.dateTexts = {text(start), text(ovulationStart), text(ovulationEnd),
                        text(*record.calculatedEndDate())};
    // Every segment starts at the axis' left edge with width 0, which is what a cycle without days
    // keeps.
    layout.segmentLefts.fill(kDayAxisLeft);
    if (days <= 0) {
        // No day to draw: no columns, no markers, empty segments.
        layout.dateTexts[1].clear();
        layout.dateTexts[2].clear();
        layout.ovulationStartLabelLeft = kStartLabelLeft;
        layout.ovulationEndLabelLeft = kStartLabelLeft;
        return layout;
    }

    int64_t ovulation = zol::daysBetweenDate_Zol(ovulationStart, ovulationEnd);
    int64_t safe1 = zol::daysBetweenDate_Zol(start, ovulationStart) - period;
    // An ovulation window that would start inside the period is drawn right after it instead. Its
    // texts restart at the period's end and keep the window's length, and the first safe phase
    // gets no days.
    if (safe1 <= 0) {
        layout.dateTexts[1] = text(bloodEnd);
        layout.dateTexts[2] = text(zol::dateByAddingDay(bloodEnd, static_cast<int>(ovulation)));
        safe1 = 0;
    }
    if (ovulation <= 0) {
        layout.dateTexts[2] = text(bloodEnd);
        ovulation = 0;
    }
    // The second safe phase takes the days left over, clamped at 0 so its width is never negative.
    const int64_t safe2 = std::max<int64_t>(days - period - safe1 - ovulation, 0);

    const float n = static_cast<float>(days);
    const float unit = kDayAxisWidth / n;
    layout.cycleLength = static_cast<int>(days);
    layout.columnWidth = unit;
    layout.markerSize = unit * 0.5f;
    // Example: 28 days, period 5, and ovulation starting 12 days in and lasting 7 give safe1 7 and
    // safe2 9 with a unit of 9.82. The segments start at 38, 87.1, 155.9 and 224.6, and the last
    // ends at 313.
    const std::array<int64_t, 4> phases{period, safe1, ovulation, safe2};
    float left = kDayAxisLeft;
    for (size_t i = 0; i < phases.size(); ++i) {
        layout.segmentLefts[i] = left;
        layout.segmentWidths[i] = static_cast<float>(phases[i]) * kDayAxisWidth / n;
        left += layout.segmentWidths[i];
    }
    // Measured from 0 plus 25, not from the axis' left edge: in the example above, 12 * 9.82 + 25
    // = 142.9, and the end label is at 19 * 9.82 + 25 = 211.6.
    layout.ovulationStartLabelLeft = static_cast<float>(safe1 + period) * kDayAxisWidth / n + 25;
    layout.ovulationEndLabelLeft =
        static_cast<float>(ovulation + safe1 + period) * kDayAxisWidth / n + 25;
    return layout;
}

std::optional<int> OvulationChartGeometry::column(const Layout& layout, const ns::Value& day)
{
    if (layout.cycleLength <= 0 || !day.isString())
        return std::nullopt;
    auto date = MoreFunctionsTool::getDateFromThisDateString(day.asString());
    if (!date)
        return std::nullopt;
    const int d = zol::daysBetweenDate_Zol(layout.cycle.startDate, *date);
    // The day right after the last column is drawn in it; days further out have no place.
    if (d < 0 || d > layout.cycleLength)
        return std::nullopt;
    // With 28 columns, the cycle's own first day is column 0, day 28 maps to column 27, and day 29
    // gets none.
    return std::min(d, layout.cycleLength - 1);
}

OvulationChartGeometry::Temperatures
OvulationChartGeometry::plotTemperatures(const Layout& layout, const std::vector<ns::Value>& values,
                                         const std::vector<ns::Value>& days)
{
    struct Reading {
        int column;
        float value;
    };
    std::vector<Reading> readings;
    // Values and days pair by index, and the longer list's extra entries are ignored. A reading is
    // kept only when both its temperature and its column exist.
    for (size_t k = 0; k < values.size() && k < days.size(); ++k) {
        auto value = temperatureOf(values[k]);
        auto place = column(layout, days[k]);
        if (value && place)
            readings.push_back({*place, *value});
    }

    Temperatures plotted;
    // The scale always covers at least 35 to 37 and widens to any reading beyond that. The extra
    // 0.1 keeps the highest reading just under the band's top.
    float high = 37.0f;
    float low = 35.0f;
    for (const Reading& reading : readings) {
        high = std::max(high, reading.value);
        low = std::min(low, reading.value);
    }
    const float range = (high + 0.1f) - low;
    plotted.low = low;
    plotted.high = high + 0.1f;
    // Lowers each marker by half its height, so that its centre shows the value.
    const float lift = static_cast<float>(wholeColumn(layout.cycleLength)) * 0.5f * 0.5f;
    std::vector<Point> centres;
    for (const Reading& reading : readings) {
        // Example: with low 35 and high 37, a reading of 36.5 in a 28-day cycle gives 121.5 - 72 *
        // 1.5 / 2.1 + 2.25 ≈ 72.3.
        const float bottom =
            kTemperatureBottom - kTemperatureBandHeight * (reading.value - low) / range + lift;
        const float left = layout.markerLeft(reading.column);
        plotted.markers.push_back({reading.column, left, bottom});
        centres.push_back({left + layout.markerSize / 2, bottom - layout.markerSize / 2});
    }

    // The line joins the days in day order, whatever the order of the rows.
    std::stable_sort(centres.begin(), centres.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
    plotted.centres = centres;
    if (centres.size() < 2)
        return plotted;
    // Neighbours more than one and a half columns apart break the line, so a single skipped day
    // splits it; in a 28-day cycle the limit is 14.7 points.
    const float limit = 1.5f * (kDayAxisWidth / static_cast<float>(layout.cycleLength));
    std::vector<Point> run;
    Point previous = centres.front();
    for (size_t i = 1; i < centres.size(); ++i) {
        const Point current = centres[i];
        // A break closes the current run even when it is empty. Columns 3, 4 and 7 give one run
        // holding the 3–4 segment and one empty run.
        if (current.x - previous.x > limit) {
            plotted.runs.push_back(run);
            run.clear();
        } else {
            // Each segment adds both of its ends, so a point inside a run appears twice.
            run.push_back(previous);
            run.push_back(current);
        }
        previous = current;
    }
    plotted.runs.push_back(run);
    return plotted;
}

std::optional<float> OvulationChartGeometry::stateBottom(Band band, std::string_view state,
                                                         int cycleLength)
{
    for (const StateOffset& entry : kStateOffsets) {
        // Example: mucus "Sticky" in a 28-day cycle gives 245 - 9 * 0.5 - 48 = 192.5.
        if (entry.band == band && state == entry.state)
            return bandBottom(band) - static_cast<float>(wholeColumn(cycleLength)) * 0.5f +
                   entry.offset;
    }
    return std::nullopt;
}

std::vector<OvulationChartGeometry::Marker>
OvulationChartGeometry::plotStates(Band band, const Layout& layout,
                                   const std::vector<ns::Value>& values,
                                   const std::vector<ns::Value>& days)
{
    std::vector<Marker> markers;
    for (size_t k = 0; k < values.size() && k < days.size(); ++k) {
        // Only text states can match the table, so other values are skipped before their day is
        // parsed.
        if (!values[k].isString())
            continue;
        auto place = column(layout, days[k]);
        auto bottom = stateBottom(band, values[k].asString(), layout.cycleLength);
        if (place && bottom)
            markers.push_back({*place, layout.markerLeft(*place), *bottom});
    }
    return markers;
}
