/*
 * Renders each history chart view offscreen and checks pixel colours, or counts of matching
 * pixels, at points taken from the views' own geometry (columnX, baseLine, heightDiv, widthDiv).
 * It also checks the views' static helpers for labels, grid texts and scale. Before every test the
 * fixture resets the toolkit and switches to the classic skin, so the colour constants below match
 * what is drawn. For the fixture's lifetime it holds the default time zone at Asia/Shanghai, so
 * dates parsed as yyyy-MM-dd land on the intended days. The length chart's scrolling content is
 * also drawn on its own through drawLengths, so its bars can be probed without the scroll view
 * around it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "coregraphics/Bitmap.h"
#include "foundation/Error.h"
#include "foundation/TimeZone.h"
#include "framework/Skin.h"
#include "history/charts/ChangduZhouqiChartView.h"
#include "history/charts/HasSexChartView.h"
#include "history/charts/NianYeChartView.h"
#include "history/charts/SymptomChartView2.h"
#include "history/charts/TemperatureChartView.h"
#include "history/charts/ZolChartScrollContentView.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Rendering.h"
#include "uikit/ScrollView.h"

namespace {

using uitest::near;
using uitest::pixelAt;
using uitest::rgb;

// The plot's background: the tests expect it wherever no band, line or mark is drawn.
const cg::Pixel kPlotGrey = rgb(245, 245, 245);
const cg::Pixel kPeriod = rgb(243, 99, 0);
// The classic skin's ovulation and safe colours.
const cg::Pixel kOvulation = rgb(247, 235, 0);
const cg::Pixel kSafe = rgb(184, 208, 0);
const cg::Pixel kWhite = rgb(255, 255, 255);

// Each test builds its views afresh, renders them once and reads pixels from that image; no view
// is shared between tests.
class ChartViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toolkit is reset first so that the skin chosen next applies to a clean state.
        uitest::resetToolkit();
        Skin::useClassic();
    }

    // Scale 1 makes one point one pixel, so view coordinates can be used directly as pixel
    // coordinates.
    static ui::ImageRef render(ui::View& view) { return ui::renderToImage(view, 1); }

    // How many pixels of the image inside the rectangle (points, scale 1) pass the test.
    static int count(const ui::ImageRef& image, const ui::Rect& area,
                     const std::function<bool(cg::Pixel)>& test)
    {
        int found = 0;
        // The bounds are truncated to int and the rectangle is half-open. For example, a 16 × 14
        // rectangle at x 100 covers x 100 to 115.
        for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                found += test(image->bitmap()->pixel(x, y)) ? 1 : 0;
        }
        return found;
    }
    // Opaque and dark in every channel; the tests use it to find label text under the plot.
    static bool dark(cg::Pixel pixel)
    {
        return pixel.alpha > 200 && pixel.red < 100 && pixel.green < 100 && pixel.blue < 100;
    }

    // Builds one row of input: its start date comes from a yyyy-MM-dd string, the period length
    // goes in bloodDuration and the cycle length in cycle.
    static std::shared_ptr<MenstruationObject> row(const std::string& day, int64_t period,
                                                   int64_t cycle)
    {
        auto made = std::make_shared<MenstruationObject>();
        made->setStartDate(zol::toDateWithFormat(day, "yyyy-MM-dd"));
        made->setBloodDuration(period);
        made->setCycle(cycle);
        return made;
    }

    // The length chart's content drawn in a 241 × 310 frame.
    struct DrawnLengths {
        ui::ImageRef image;
        double baseLine;
        double day;
        // The pixel `days` above the base line.
        cg::Pixel at(double x, double days) const
        {
            // y grows downward, so days are subtracted from the base line. With day = 205/31 ≈
            // 6.61, a point 4.5 days up is baseLine − 29.8.
            return pixelAt(image, x, baseLine - days * day);
        }
    };
    // Draws only the content view, in a 241 × 310 frame. baseLine and heightDiv are read after
    // rendering.
    static DrawnLengths drawLengths(const MenArray& cycles, const MenArray& periods)
    {
        auto content = std::make_shared<ZolChartScrollContentView>(ui::Rect(0, 0, 241, 310));
        content->setChartData(cycles, periods);
        auto image = render(*content);
        return DrawnLengths{image, content->baseLine(), content->heightDiv()};
    }

    // Restored when the fixture is destroyed, so the zone does not leak into other tests.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
};

TEST_F(ChartViewsTest, phase_bands_close_at_their_keys_in_numeric_order_and_type_0_leaves_a_gap)
{
    struct Band {
        double day;
        cg::Pixel colour;
    };
    struct Case {
        ns::Dictionary phases;
        std::vector<Band> seen;
    };
    // Each key closes the band begun at the previous key, or at day 0, in its value's colour: 1
    // period, 2 ovulation, 3 safe, 0 plot grey. In the first case "9" → 1 makes days 4 to 9
    // period, probed at 6.5. In the second case nothing is drawn after the last key, so day 20
    // stays grey.
    const Case cases[] = {
        {ns::Dictionary{{"4", 0}, {"9", 1}, {"14", 3}, {"24", 2}, {"30", 3}},
         {{2, kPlotGrey}, {6.5, kPeriod}, {11.5, kSafe}, {19, kOvulation}, {27, kSafe}}},
        // Taken as text, "10" would come before "9" and the period band would be lost.
        {ns::Dictionary{{"10", 2}, {"9", 1}}, {{4.5, kPeriod}, {9.5, kOvulation}, {20, kPlotGrey}}},
        {ns::Dictionary{{"5", 1}, {"12", 0}, {"20", 3}},
         {{2.5, kPeriod}, {8.5, kPlotGrey}, {16, kSafe}}},
    };
    for (const Case& c : cases) {
        auto chart = std::make_shared<SymptomChartView2>(ui::Rect(0, 0, 320, 150));
        chart->setDayNum(30);
        chart->setMenstruationDict(c.phases);
        const auto image = render(*chart);
        for (const Band& band : c.seen) {
            // y 80 lies inside the plot of a 150-point-tall chart; a tolerance of 2 allows for
            // blending.
            EXPECT_TRUE(near(pixelAt(image, chart->columnX(band.day), 80), band.colour, 2))
                << "day " << band.day << " of " << ns::Value(c.phases).description();
        }
    }
}

TEST_F(ChartViewsTest, day_labels_run_every_five_days_and_a_month_of_0_days_scales_to_28)
{
    // Labels start at day 1 and step by five while they stay within the month, so 31 is labelled
    // and 30 is not.
    EXPECT_EQ(SymptomChartView2::labelDays(31), (std::vector<int32_t>{1, 6, 11, 16, 21, 26, 31}));
    EXPECT_EQ(SymptomChartView2::labelDays(30), (std::vector<int32_t>{1, 6, 11, 16, 21, 26}));
    EXPECT_TRUE(SymptomChartView2::labelDays(0).empty());

    // No setDayNum here, so the chart holds 0 days and widthDiv falls back to 241 points over 28
    // days, ≈ 8.61 each.
    auto chart = std::make_shared<SymptomChartView2>(ui::Rect(0, 0, 320, 150));
    chart->setMenstruationDict(ns::Dictionary{{"14", 1}});
    auto image = render(*chart);
    EXPECT_NEAR(chart->widthDiv(), 241.0 / 28, 1e-4);
    // "14" → 1 closes the period band at day 14: two points to the left is period, two to the
    // right is background.
    EXPECT_TRUE(near(pixelAt(image, chart->columnX(14) - 2, 80), kPeriod));
    EXPECT_TRUE(near(pixelAt(image, chart->columnX(14) + 2, 80), kPlotGrey));
    // A 14-point strip just under the base line; labelDays(0) is empty, so no dark pixels are
    // expected in it.
    const ui::Rect underPlot(0, chart->baseLine() + 1, 320, 14);
    EXPECT_EQ(count(image, underPlot, dark), 0) << "no day labels";

    chart->setDayNum(31);
    image = render(*chart);
    EXPECT_GT(count(image, ui::Rect(chart->columnX(31) - 8, chart->baseLine() + 1, 16, 14), dark),
              0)
        << "the 31st is labelled";
}

TEST_F(ChartViewsTest, temperatures_are_white_dots_joined_only_between_consecutive_days)
{
    struct Case {
        std::vector<ZolChartView2::LineValue> points;
        bool joined;
    };
    // The first case has no reading on day 2, so days 1 and 3 are dots with no line between them.
    // The second case has all three days.
    const Case cases[] = {{{36.5, std::nullopt, 36.7}, false}, {{36.5, 36.6, 36.7}, true}};
    for (const Case& c : cases) {
        auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 150));
        chart->setPoints(c.points);
        chart->setMinValue(35);
        chart->setMaxValue(38);
        chart->setDayNum(3);
        const auto image = render(*chart);
        const double y0 = chart->baseLine();
        // Day i + 1's column, and its height above the 35° minimum scaled by heightDiv, moved one
        // point down.
        auto at = [&](size_t i) {
            return ui::Point{chart->columnX(double(i + 1)),
                             y0 - (*c.points[i] - 35) * chart->heightDiv() + 1};
        };
        EXPECT_TRUE(near(pixelAt(image, at(0).x, at(0).y), kWhite));
        EXPECT_TRUE(near(pixelAt(image, at(2).x, at(2).y), kWhite));
        // The point a straight line from day 1 to day 3 would pass through; it must stay
        // background when day 2 is missing.
        const ui::Point middle{(at(0).x + at(2).x) / 2, (at(0).y + at(2).y) / 2};
        if (c.joined) {
            EXPECT_TRUE(near(pixelAt(image, at(1).x, at(1).y), kWhite));
        } else {
            EXPECT_TRUE(near(pixelAt(image, middle.x, middle.y), kPlotGrey)) << "no line";
        }
    }
}

TEST_F(ChartViewsTest, the_degree_grid_runs_between_the_whole_degrees_and_is_left_out_when_empty)
{
    // A blank at the lowest degree, then one label per whole degree below the maximum.
    EXPECT_EQ(TemperatureChartView::degreeTexts(35, 38),
              (std::vector<std::string>{"", "36°C", "37°C"}));
    const cg::Pixel gridLine = rgb(195, 195, 195);
    // 35–38 must draw grid lines; 0–0 is the empty range and must draw none.
    for (auto [low, high, lines] : {std::tuple{35, 38, true}, std::tuple{0, 0, false}}) {
        auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 150));
        chart->setMinValue(low);
        chart->setMaxValue(high);
        chart->setDayNum(30);
        const auto image = render(*chart);
        const int found =
            count(image, ui::Rect(0, 0, 320, 150), [&](cg::Pixel p) { return near(p, gridLine); });
        EXPECT_EQ(found > 0, lines) << low << "-" << high;
        // 95 points over 3 degrees gives ≈ 31.67 per degree. It is compared as float, and is 0
        // when the range is empty.
        EXPECT_EQ(chart->heightDiv(), lines ? float((135.0 - 40) / 3) : 0.0f);
    }
}

TEST_F(ChartViewsTest, day_marks_sit_on_their_rows)
{
    const ns::Date fifth = *zol::toDateWithFormat("2015-06-05", "yyyy-MM-dd");
    auto intimacy = std::make_shared<HasSexChartView>(ui::Rect(0, 0, 320, 150));
    intimacy->setDayNum(30);
    intimacy->setHasSexDateArray({fifth});
    intimacy->setCondomDateArray({zol::dateByAddingDay(fifth, 10)});
    auto image = render(*intimacy);
    const double y0 = intimacy->baseLine();
    auto marked = [&](double day, double rowY) {
        // Beside the row's grid line, inside the 14-point icon.
        return !near(pixelAt(image, intimacy->columnX(day) + 8, rowY + 3), kPlotGrey, 6);
    };
    // Unprotected days mark the row 70 points above the base line; condom days mark the row 35
    // above.
    EXPECT_TRUE(marked(5, y0 - 70)) << "unprotected on the upper row";
    EXPECT_FALSE(marked(5, y0 - 35));
    EXPECT_TRUE(marked(15, y0 - 35)) << "a condom on the protected row";
    EXPECT_FALSE(marked(15, y0 - 70));

    auto mucus = std::make_shared<NianYeChartView>(ui::Rect(0, 150, 320, 150));
    mucus->setDayNum(30);
    mucus->setNianYeDateArray({fifth});
    mucus->setNianYeArray({4});
    image = render(*mucus);
    // Grade 4 at 95/6 ≈ 15.83 points a grade sits ≈ 63.3 points above the base line. Eight points
    // lower is background.
    const double grade = mucus->baseLine() - 4 * mucus->heightDiv();
    EXPECT_NEAR(mucus->heightDiv(), 95.0 / 6, 1e-4);
    EXPECT_TRUE(near(pixelAt(image, mucus->columnX(5) + 5, grade), kWhite));
    EXPECT_TRUE(near(pixelAt(image, mucus->columnX(5) + 5, grade + 8), kPlotGrey));
}

TEST_F(ChartViewsTest, the_length_chart_scales_to_the_longest_cycle_with_a_line_every_ten_days)
{
    struct Case {
        int64_t longest;
        int64_t maxDays;
        std::vector<std::string> grid;
    };
    // A longest cycle of 27 gives 28 days of scale, and 45 gives 45. The grid has a blank at each
    // end and a label every ten days between.
    const Case cases[] = {
        {27, 28, {"", "10", "20", ""}},
        {45, 45, {"", "10", "20", "30", "40", ""}},
    };
    for (const Case& c : cases) {
        const MenArray cycles{row("2015-01-01", 5, 26), row("2015-01-27", 4, c.longest)};
        EXPECT_EQ(ZolChartScrollContentView::maxDays(cycles), c.maxDays);
        EXPECT_EQ(ChangduZhouqiChartView::gridTexts(c.maxDays), c.grid);
        auto chart = std::make_shared<ChangduZhouqiChartView>(ui::Rect(0, 10, 320, 310));
        chart->setCycleChartData(cycles);
        chart->setPeriodChartData(cycles);
        // The image is not used; the render comes before heightDiv is read.
        render(*chart);
        // 205 points over maxDays, for example 205/28 ≈ 7.32 per day.
        EXPECT_NEAR(chart->heightDiv(), 205.0 / c.maxDays, 1e-4);
    }
}

TEST_F(ChartViewsTest, the_length_content_is_as_wide_as_the_period_rows_and_opens_at_its_right_end)
{
    struct Case {
        int cycles;
        int periods;
        double width;
        double offset;
    };
    // Each period row adds 55 points: 10 rows give 550 and 8 give 440. Three rows still give 242.
    // The offset is width − 241, the scroll view's width, so the right end is in view.
    const Case cases[] = {
        {3, 3, 242, 1},
        {10, 10, 550, 309},
        // Cycle rows beyond the period rows widen nothing.
        {10, 8, 440, 199},
    };
    for (const Case& c : cases) {
        MenArray cycles;
        MenArray periods;
        ns::Date start = *zol::toDateWithFormat("2014-01-01", "yyyy-MM-dd");
        // Rows start 30 days apart. Cycle rows have no period, and period rows have no cycle.
        for (int i = 0; i < c.cycles; ++i, start = zol::dateByAddingDay(start, 30)) {
            const std::string day = zol::formatTo(start, "yyyy-MM-dd");
            cycles.push_back(row(day, 0, 30));
            if (i < c.periods)
                periods.push_back(row(day, 5, 0));
        }
        auto chart = std::make_shared<ChangduZhouqiChartView>(ui::Rect(0, 10, 320, 310));
        chart->setCycleChartData(cycles);
        chart->setPeriodChartData(periods);
        // The scroll view sits 64 points in, 241 wide, at the full 310-point height.
        EXPECT_EQ(chart->scrollView()->frame(), ui::Rect(64, 0, 241, 310));
        const auto& content = chart->contentView();
        EXPECT_EQ(content->frame().size.width, c.width);
        EXPECT_EQ(chart->scrollView()->contentSize().width, c.width);
        EXPECT_EQ(chart->scrollView()->contentOffset().x, c.offset) << c.cycles << "/" << c.periods;
    }
}

TEST_F(ChartViewsTest, length_rows_pair_by_position_and_extra_cycle_bars_lie_past_the_width)
{
    // Paired by place in the lists, not by date: the cycle of 1 February stands beside the
    // period of 1 January. Three cycles, two periods: the third cycle bar stands alone in slot
    // 2, past the 110 points of content the two period rows give.
    const auto drawn =
        drawLengths({row("2015-02-01", 0, 29), row("2015-01-01", 0, 31), row("2015-03-01", 0, 30)},
                    {row("2015-01-01", 5, 0), row("2015-03-02", 4, 0)});
    // The longest cycle is 31 days, so the scale is 205/31 points a day.
    ASSERT_NEAR(drawn.day, 205.0 / 31, 1e-4);
    struct Probe {
        double x;
        double days;
        bool filled;
        cg::Pixel colour;
    };
    // Slots are 55 points wide. In each slot the period bar is probed about 10 points in and the
    // cycle bar about 30 in. A probe just under the length must be filled, and one just over it
    // must not.
    const Probe probes[] = {
        // Slot 0: the 5-day period, beside it the 29-day cycle.
        {10, 4.5, true, kPeriod},
        {10, 6, false, kPeriod},
        {30, 28.5, true, kSafe},
        {30, 30, false, kSafe},
        // Slot 1: the 4-day period, beside it the 31-day cycle.
        {65, 3.5, true, kPeriod},
        {65, 5, false, kPeriod},
        {85, 30.5, true, kSafe},
        // Slot 2: no period row, not even a placeholder; the third cycle.
        {120, 2, false, rgb(128, 128, 128)},
        {140, 29.5, true, kSafe},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(near(drawn.at(probe.x, probe.days), probe.colour, 3), probe.filled)
            << "x " << probe.x << ", " << probe.days << " days up";
    }
}

TEST_F(ChartViewsTest, zero_lengths_stand_as_grey_placeholders)
{
    // Slot 0: a period of 0 days and a cycle of 0 days; slot 1: a cycle alone.
    const auto drawn =
        drawLengths({row("2015-01-01", 0, 0), row("2015-02-01", 0, 30)}, {row("2015-01-01", 0, 0)});
    // The only nonzero cycle is 30 days, so it sets the scale.
    ASSERT_NEAR(drawn.day, 205.0 / 30, 1e-4);
    const cg::Pixel grey = rgb(128, 128, 128);
    const cg::Pixel lightGrey = rgb(170, 170, 170);
    // A period of 0 days still draws a grey bar 5 days tall.
    EXPECT_TRUE(near(drawn.at(3, 4.5), grey, 3)) << "the period's placeholder";
    EXPECT_FALSE(near(drawn.at(3, 6), grey, 3)) << "5 days tall";
    // A cycle of 0 days draws a lighter grey bar 28 days tall.
    EXPECT_TRUE(near(drawn.at(37, 27.5), lightGrey, 3)) << "the cycle's, 28 days";
    EXPECT_TRUE(near(drawn.at(92, 29.5), kSafe, 3));
    // x 58 is slot 1's period bar position. There is only one period row, so slot 1 has no bar
    // there, not even a placeholder.
    EXPECT_FALSE(near(drawn.at(58, 2), grey, 3)) << "none where there is no period row";
}

} // namespace
