#pragma once

// Where everything of the ovulation chart goes, computed without views (in single precision, as
// the chart always did): for a cycle, the day columns, the four phase segments (period, first
// safe phase, ovulation window, second safe phase) and the date texts under each band; for the
// days' records, the markers' columns and heights in each band and the runs of the temperature
// line. The chart view (OvulationGraphView) applies it. The day axis runs from x 38 to 313;
// the bands' bottoms are fixed (temperature 121.5, mucus 245, LH 355, saliva 465).
//
// Records that have no place are left out: a day before the cycle's start or more than one day
// after its last column (the day right after it is drawn in the last column), a temperature
// that is not a number, a state that is none of the band's. A cycle without days (cycle and
// period lengths 0) has no columns. The temperature line joins the days in day order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Value.h"

class OvulationChartGeometry {
public:
    OvulationChartGeometry() = delete;

    enum class Band { Temperature, Mucus, Strip, Saliva };

    static constexpr float kDayAxisLeft = 38;
    static constexpr float kDayAxisWidth = 275;
    static constexpr float kFirstMarkerLeft = 40;
    static constexpr float kTemperatureBottom = 121.5f;
    static constexpr float kMucusBottom = 245;
    static constexpr float kStripBottom = 355;
    static constexpr float kSalivaBottom = 465;
    /// How much higher than its bottom a temperature band's top lies.
    static constexpr float kTemperatureBandHeight = 72;
    /// The x of the date labels at the start and at the end of a band.
    static constexpr float kStartLabelLeft = 35;
    static constexpr float kEndLabelLeft = 287.5f;

    /// A cycle: its first day and its lengths in days (a cycle of 0 counts as its period).
    struct Cycle {
        ns::Date startDate;
        int64_t cycle = 0;
        int64_t period = 0;
    };

    struct Layout {
        /// The day columns (and markers per band).
        int cycleLength = 0;
        /// 275 / cycle length; 0 without columns.
        float columnWidth = 0;
        /// The markers' side: half a column.
        float markerSize = 0;
        /// Left edges and widths of the period, first safe, ovulation and second safe segments.
        std::array<float, 4> segmentLefts{};
        std::array<float, 4> segmentWidths{};
        /// The left edges of the ovulation start and end labels.
        float ovulationStartLabelLeft = 0;
        float ovulationEndLabelLeft = 0;
        /// "MM-dd" of the cycle's start, ovulation start, ovulation end and end.
        std::array<std::string, 4> dateTexts;
        /// The cycle laid out (its cycle length replaced by the period when it was 0).
        Cycle cycle;

        /// The left edge of the markers of the column.
        float markerLeft(int column) const;
    };

    struct Point {
        float x = 0;
        float y = 0;
        bool operator==(const Point&) const = default;
    };

    /// A marker to show: its column and the frame (left, bottom - size, size, size).
    struct Marker {
        int column = 0;
        float left = 0;
        float bottom = 0;
        bool operator==(const Marker&) const = default;
    };

    struct Temperatures {
        std::vector<Marker> markers;
        /// The markers' centres, in day order.
        std::vector<Point> centres;
        /// The runs of the line: each holds its segments' end points in pairs.
        std::vector<std::vector<Point>> runs;
        /// The temperatures at the band's bottom and top.
        float low = 35.0f;
        float high = 37.1f;
    };

    /// Lays out the cycle.
    static Layout layOut(const Cycle& cycle);
    /// The column of a record's day ("yyyy-MM-dd"); none when it has no place.
    static std::optional<int> column(const Layout& layout, const ns::Value& day);
    /// The markers of the temperatures (numbers or numeric texts; the null object for none)
    /// recorded on the days, index for index, and the line through them.
    static Temperatures plotTemperatures(const Layout& layout, const std::vector<ns::Value>& values,
                                         const std::vector<ns::Value>& days);
    /// The markers of a mucus, LH or saliva band for the states recorded on the days.
    static std::vector<Marker> plotStates(Band band, const Layout& layout,
                                          const std::vector<ns::Value>& values,
                                          const std::vector<ns::Value>& days);
    /// The bottom of a state's marker in its band; none for a state the band does not know.
    static std::optional<float> stateBottom(Band band, std::string_view state, int cycleLength);
    /// The bottom of the band's period segment.
    static float bandBottom(Band band);
};
