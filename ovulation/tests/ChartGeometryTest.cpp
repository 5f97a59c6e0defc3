/*
 * Checks the layout arithmetic of the ovulation chart: the cycle's four phase segments, the date
 * labels and column positions, and where temperature and state records land as markers and line
 * runs. Layouts come from march(), a cycle starting 1 March 2015 in the Shanghai time zone, so day
 * strings map to fixed columns. Values are passed as ns::Value lists built by texts(), where a
 * null pointer becomes a Null value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/TimeZone.h"
#include "ovulation/OvulationChartGeometry.h"
#include "testmain/Testing.h"

using Geometry = OvulationChartGeometry;
using Band = Geometry::Band;

namespace {

constexpr float kTolerance = 0.01f;

class ChartGeometryTest : public ::testing::Test {
protected:
    // Dates are local, so the zone is fixed to keep day strings and columns the same on every
    // machine.
    void SetUp() override { ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai")); }

    static Geometry::Layout march(int64_t cycle = 28, int64_t period = 5)
    {
        return Geometry::layOut({ns::testing::localDate(2015, 3, 1), cycle, period});
    }
    static std::vector<ns::Value> texts(std::initializer_list<const char*> values)
    {
        std::vector<ns::Value> list;
        for (const char* value : values)
            list.push_back(value ? ns::Value(std::string(value)) : ns::Value(ns::Null()));
        return list;
    }
};

} // namespace

// The 275-point plot spread over 28 days gives columns 275 / 28 ≈ 9.82 wide. The segments are the
// 5-day period (49.11), 4 days before the window (39.29), a 10-day window (98.21) and the last 9
// days (88.39), laid end to end from x = 38.
TEST_F(ChartGeometryTest, a_28_day_cycle_with_a_5_day_period)
{
    const Geometry::Layout layout = march();
    EXPECT_EQ(layout.cycleLength, 28);
    const float widths[] = {49.11f, 39.29f, 98.21f, 88.39f};
    const float lefts[] = {38, 87.11f, 126.39f, 224.61f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(layout.segmentWidths[i], widths[i], kTolerance) << i;
        EXPECT_NEAR(layout.segmentLefts[i], lefts[i], kTolerance) << i;
    }
    // Each window label sits 13 points left of its segment: 126.39 − 13 = 113.39 and 224.61 − 13 =
    // 211.61.
    EXPECT_NEAR(layout.ovulationStartLabelLeft, 113.39f, kTolerance);
    EXPECT_NEAR(layout.ovulationEndLabelLeft, 211.61f, kTolerance);
    // The four dates are day 0, day 5 + 4 = 9, day 19, and day 28, which is the day after the last
    // column.
    EXPECT_EQ(layout.dateTexts, (std::array<std::string, 4>{"03-01", "03-10", "03-20", "03-29"}));
    // A marker is half a column wide (9.82 / 2), and markers step one column per day.
    EXPECT_NEAR(layout.markerSize, 4.91f, kTolerance);
    EXPECT_NEAR(layout.markerLeft(0), 40, kTolerance);
    EXPECT_NEAR(layout.markerLeft(3), 40 + 3 * 9.82f, kTolerance);
}

TEST_F(ChartGeometryTest, values_land_at_their_heights)
{
    const Geometry::Layout layout = march();
    const auto plotted = Geometry::plotTemperatures(layout, texts({"35.0", "37.0"}),
                                                    texts({"2015-03-01", "2015-03-02"}));
    ASSERT_EQ(plotted.markers.size(), 2u);
    // 35.0 and 37.0 sit 68.57 points apart, which is 72 × 2 / 2.1, so the scale here spans 2.1
    // degrees upward from 35.0.
    EXPECT_NEAR(plotted.markers[0].bottom, 123.75f, kTolerance);
    EXPECT_NEAR(plotted.markers[1].bottom, 55.18f, kTolerance);
    EXPECT_EQ(plotted.markers[1].column, 1);

    struct Case {
        Band band;
        const char* state;
        float bottom;
    };
    // The state bands lie below the temperatures: mucus states are 32 points apart, strip states
    // 22 apart and saliva states 44 apart. 2015-03-05 is column 4.
    const Case cases[] = {{Band::Mucus, "Dry", 176.5f},    {Band::Mucus, "Egg White", 240.5f},
                          {Band::Strip, "P1", 303.5f},     {Band::Strip, "I2", 347.5f},
                          {Band::Saliva, "leaf", 413.5f},  {Band::Saliva, "spot", 457.5f},
                          {Band::Mucus, "Creamy", 208.5f}, {Band::Strip, "N2", 325.5f}};
    for (const Case& c : cases) {
        const auto markers =
            Geometry::plotStates(c.band, layout, texts({c.state}), texts({"2015-03-05"}));
        ASSERT_EQ(markers.size(), 1u) << c.state;
        EXPECT_NEAR(markers[0].bottom, c.bottom, kTolerance) << c.state;
        EXPECT_EQ(markers[0].column, 4) << c.state;
    }
}

// A reading of 37.5 raises the top of the scale to 37.6. Bottoms follow 121.5 − 72 × (t − low) /
// (high − low) + 2.25, so 37.5 lands at about 54.52.
TEST_F(ChartGeometryTest, a_high_temperature_widens_the_scale)
{
    const auto plotted = Geometry::plotTemperatures(march(), texts({"35.0", "37.5"}),
                                                    texts({"2015-03-01", "2015-03-02"}));
    EXPECT_NEAR(plotted.low, 35.0f, kTolerance);
    EXPECT_NEAR(plotted.high, 37.6f, kTolerance);
    EXPECT_NEAR(plotted.markers[0].bottom, 121.5f + 2.25f, kTolerance) << "35.0 at the bottom";
    EXPECT_NEAR(plotted.markers[1].bottom, 121.5f - 72 * 2.5f / 2.6f + 2.25f, kTolerance);
    // Numbers are read as temperatures just like texts, while a Null value is dropped together
    // with its day.
    const auto numbers = Geometry::plotTemperatures(
        march(), {ns::Value(36.0), ns::Value(ns::Null())}, texts({"2015-03-01", "2015-03-02"}));
    EXPECT_EQ(numbers.markers.size(), 1u) << "numbers read as temperatures; null is none";
}

TEST_F(ChartGeometryTest, the_line_breaks_at_a_missing_day_and_joins_in_day_order)
{
    struct Case {
        const char* what;
        std::vector<ns::Value> days;
        std::vector<size_t> runSizes; // points per run (two per segment)
    };
    // Points are sorted by day before they are joined. Days 0–2 make two segments (four points),
    // and day 4, cut off by the missing day 3, starts a run with no segment and so no points. A
    // single value yields no runs at all.
    const Case cases[] = {
        {"days 0, 1, 2 and 4",
         texts({"2015-03-01", "2015-03-02", "2015-03-03", "2015-03-05"}),
         {4, 0}},
        {"the same days out of order",
         texts({"2015-03-03", "2015-03-05", "2015-03-01", "2015-03-02"}),
         {4, 0}},
        {"one value", texts({"2015-03-04"}), {}},
    };
    for (const Case& c : cases) {
        std::vector<ns::Value> values(c.days.size(), ns::Value(std::string("36.5")));
        const auto plotted = Geometry::plotTemperatures(march(), values, c.days);
        std::vector<size_t> sizes;
        for (const auto& run : plotted.runs)
            sizes.push_back(run.size());
        EXPECT_EQ(sizes, c.runSizes) << c.what;
        EXPECT_EQ(plotted.markers.size(), c.days.size()) << c.what;
        if (!plotted.runs.empty()) {
            // x rises along the run, which shows that the out-of-order input was sorted.
            EXPECT_LT(plotted.runs[0].front().x, plotted.runs[0].back().x) << c.what;
        }
    }
}

TEST_F(ChartGeometryTest, records_without_a_place_are_left_out)
{
    const Geometry::Layout layout = march();
    struct Case {
        const char* what;
        const char* day;
        std::optional<int> column;
    };
    // A day one past the last column still maps onto the last column. A day two past, a day before
    // the start, or a date not zero-padded like 2015-3-5 has no column.
    const Case cases[] = {
        {"the first day", "2015-03-01", 0},
        {"the last day", "2015-03-28", 27},
        {"the day after the last column", "2015-03-29", 27},
        {"two days past the last column", "2015-03-30", std::nullopt},
        {"the day before the start", "2015-02-28", std::nullopt},
        {"not a day", "2015-3-5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::column(layout, ns::Value(std::string(c.day))), c.column) << c.what;

    // Empty and non-numeric texts are skipped rather than read as 0, so the low end of the scale
    // stays at 35.0.
    const auto temperatures = Geometry::plotTemperatures(
        layout, texts({"", "abc", "36.5"}), texts({"2015-03-01", "2015-03-02", "2015-03-03"}));
    ASSERT_EQ(temperatures.markers.size(), 1u) << "texts that are not numbers are ignored";
    EXPECT_NEAR(temperatures.low, 35.0f, kTolerance) << "and do not stretch the scale to 0";
    EXPECT_TRUE(
        Geometry::plotStates(Band::Mucus, layout, texts({"Foggy"}), texts({"2015-03-02"})).empty())
        << "a state outside the table stays hidden";
    EXPECT_TRUE(
        Geometry::plotStates(Band::Saliva, layout, texts({"Dry"}), texts({"2015-03-02"})).empty())
        << "another band's state";
}

TEST_F(ChartGeometryTest, short_and_empty_cycles)
{
    // A cycle of 0 falls back to the period, so all 275 points go to the first segment, and the
    // end date 03-06 is day 5.
    const Geometry::Layout fiveDays = march(0, 5);
    EXPECT_EQ(fiveDays.cycleLength, 5) << "a cycle of 0 is its period";
    EXPECT_EQ(fiveDays.cycle.cycle, 5);
    EXPECT_NEAR(fiveDays.segmentWidths[0], 275, kTolerance);
    EXPECT_EQ(fiveDays.dateTexts[3], "03-06");

    // A period that reaches the ovulation window: no first safe phase, the window right after.
    const Geometry::Layout overlapping = march(20, 8);
    EXPECT_NEAR(overlapping.segmentWidths[1], 0, kTolerance);
    // An 8-day period in a 20-day cycle starts the window at x = 38 + 8 × 13.75 = 148.
    EXPECT_NEAR(overlapping.segmentLefts[2], 38 + 8 * 275.0f / 20, kTolerance);
    EXPECT_EQ(overlapping.dateTexts[1], "03-09") << "the period's end";
    EXPECT_EQ(overlapping.dateTexts[2], "03-19");

    // With no cycle and no period, every width is zero, no day has a column and nothing plots.
    const Geometry::Layout empty = march(0, 0);
    EXPECT_EQ(empty.cycleLength, 0);
    EXPECT_EQ(empty.columnWidth, 0);
    EXPECT_EQ(empty.segmentWidths, (std::array<float, 4>{}));
    EXPECT_FALSE(Geometry::column(empty, ns::Value(std::string("2015-03-01"))));
    EXPECT_TRUE(
        Geometry::plotTemperatures(empty, texts({"36.5"}), texts({"2015-03-01"})).markers.empty());
}
