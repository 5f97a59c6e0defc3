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
#include "history/charts/LengthSlots.h"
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

const cg::Pixel kPlotGrey = rgb(245, 245, 245);
const cg::Pixel kPeriod = rgb(243, 99, 0);
// The classic skin's ovulation and safe colours.
const cg::Pixel kOvulation = rgb(247, 235, 0);
const cg::Pixel kSafe = rgb(184, 208, 0);
const cg::Pixel kWhite = rgb(255, 255, 255);

class ChartViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        Skin::useClassic();
    }

    static ui::ImageRef render(ui::View& view) { return ui::renderToImage(view, 1); }

    // How many pixels of the image inside the rectangle (points, scale 1) pass the test.
    static int count(const ui::ImageRef& image, const ui::Rect& area,
                     const std::function<bool(cg::Pixel)>& test)
    {
        int found = 0;
        for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                found += test(image->bitmap()->pixel(x, y)) ? 1 : 0;
        }
        return found;
    }
    static bool dark(cg::Pixel pixel)
    {
        return pixel.alpha > 200 && pixel.red < 100 && pixel.green < 100 && pixel.blue < 100;
    }

    static std::shared_ptr<MenstruationObject> row(const std::string& day, int64_t period,
                                                   int64_t cycle)
    {
        auto made = std::make_shared<MenstruationObject>();
        made->setStartDate(zol::toDateWithFormat(day, "yyyy-MM-dd"));
        made->setBloodDuration(period);
        made->setCycle(cycle);
        return made;
    }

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
            EXPECT_TRUE(near(pixelAt(image, chart->columnX(band.day), 80), band.colour, 2))
                << "day " << band.day << " of " << ns::Value(c.phases).description();
        }
    }
}

TEST_F(ChartViewsTest, day_labels_run_every_five_days_and_a_month_of_0_days_scales_to_28)
{
    EXPECT_EQ(SymptomChartView2::labelDays(31), (std::vector<int32_t>{1, 6, 11, 16, 21, 26, 31}));
    EXPECT_EQ(SymptomChartView2::labelDays(30), (std::vector<int32_t>{1, 6, 11, 16, 21, 26}));
    EXPECT_TRUE(SymptomChartView2::labelDays(0).empty());

    auto chart = std::make_shared<SymptomChartView2>(ui::Rect(0, 0, 320, 150));
    chart->setMenstruationDict(ns::Dictionary{{"14", 1}});
    auto image = render(*chart);
    EXPECT_NEAR(chart->widthDiv(), 241.0 / 28, 1e-4);
    EXPECT_TRUE(near(pixelAt(image, chart->columnX(14) - 2, 80), kPeriod));
    EXPECT_TRUE(near(pixelAt(image, chart->columnX(14) + 2, 80), kPlotGrey));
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
    const Case cases[] = {{{36.5, std::nullopt, 36.7}, false}, {{36.5, 36.6, 36.7}, true}};
    for (const Case& c : cases) {
        auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 150));
        chart->setPoints(c.points);
        chart->setMinValue(35);
        chart->setMaxValue(38);
        chart->setDayNum(3);
        const auto image = render(*chart);
        const double y0 = chart->baseLine();
        auto at = [&](size_t i) {
            return ui::Point{chart->columnX(double(i + 1)),
                             y0 - (*c.points[i] - 35) * chart->heightDiv() + 1};
        };
        EXPECT_TRUE(near(pixelAt(image, at(0).x, at(0).y), kWhite));
        EXPECT_TRUE(near(pixelAt(image, at(2).x, at(2).y), kWhite));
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
    EXPECT_EQ(TemperatureChartView::degreeTexts(35, 38),
              (std::vector<std::string>{"", "36°C", "37°C"}));
    const cg::Pixel gridLine = rgb(195, 195, 195);
    for (auto [low, high, lines] : {std::tuple{35, 38, true}, std::tuple{0, 0, false}}) {
        auto chart = std::make_shared<TemperatureChartView>(ui::Rect(0, 0, 320, 150));
        chart->setMinValue(low);
        chart->setMaxValue(high);
        chart->setDayNum(30);
        const auto image = render(*chart);
        const int found =
            count(image, ui::Rect(0, 0, 320, 150), [&](cg::Pixel p) { return near(p, gridLine); });
        EXPECT_EQ(found > 0, lines) << low << "-" << high;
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
    EXPECT_TRUE(marked(5, y0 - 70)) << "unprotected on the upper row";
    EXPECT_FALSE(marked(5, y0 - 35));
    EXPECT_TRUE(marked(15, y0 - 35)) << "a condom on the protected row";
    EXPECT_FALSE(marked(15, y0 - 70));

    auto mucus = std::make_shared<NianYeChartView>(ui::Rect(0, 150, 320, 150));
    mucus->setDayNum(30);
    mucus->setNianYeDateArray({fifth});
    mucus->setNianYeArray({4});
    image = render(*mucus);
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
    const Case cases[] = {
        {27, 28, {"", "10", "20", ""}},
        {45, 45, {"", "10", "20", "30", "40", ""}},
    };
    for (const Case& c : cases) {
        const MenArray cycles{row("2015-01-01", 5, 26), row("2015-01-27", 4, c.longest)};
        EXPECT_EQ(lengthchart::maxDays(cycles), c.maxDays);
        EXPECT_EQ(ChangduZhouqiChartView::gridTexts(c.maxDays), c.grid);
        auto chart = std::make_shared<ChangduZhouqiChartView>(ui::Rect(0, 10, 320, 310));
        chart->setCycleChartData(cycles);
        chart->setPeriodChartData(cycles);
        render(*chart);
        EXPECT_NEAR(chart->heightDiv(), 205.0 / c.maxDays, 1e-4);
    }
}

TEST_F(ChartViewsTest, the_length_content_is_a_slot_a_start_date_and_opens_at_its_right_end)
{
    struct Case {
        int cycles;
        int periods;
        size_t slots;
        double width;
        double offset;
    };
    const Case cases[] = {
        {3, 3, 3, 242, 1},
        {10, 10, 10, 550, 309},
        // Two cycles without a period row still get their slots and can be scrolled to.
        {10, 8, 10, 550, 309},
    };
    for (const Case& c : cases) {
        MenArray cycles;
        MenArray periods;
        ns::Date start = *zol::toDateWithFormat("2014-01-01", "yyyy-MM-dd");
        for (int i = 0; i < c.cycles; ++i, start = zol::dateByAddingDay(start, 30)) {
            const std::string day = zol::formatTo(start, "yyyy-MM-dd");
            cycles.push_back(row(day, 0, 30));
            if (i < c.periods)
                periods.push_back(row(day, 5, 0));
        }
        auto chart = std::make_shared<ChangduZhouqiChartView>(ui::Rect(0, 10, 320, 310));
        chart->setCycleChartData(cycles);
        chart->setPeriodChartData(periods);
        EXPECT_EQ(chart->scrollView()->frame(), ui::Rect(64, 0, 241, 310));
        const auto& content = chart->contentView();
        ASSERT_EQ(content->slots().size(), c.slots);
        EXPECT_EQ(content->frame().size.width, c.width);
        EXPECT_EQ(chart->scrollView()->contentSize().width, c.width);
        EXPECT_EQ(chart->scrollView()->contentOffset().x, c.offset) << c.cycles << "/" << c.periods;
        for (size_t i = size_t(c.periods); i < c.slots; ++i) {
            EXPECT_FALSE(content->slots()[i].periodLength);
            EXPECT_EQ(content->slots()[i].cycleLength, 30);
        }
    }
}

TEST_F(ChartViewsTest, slots_pair_rows_by_start_date_whatever_their_order)
{
    const MenArray cycles{row("2015-02-01", 0, 29), row("2015-01-01", 0, 31)};
    const MenArray periods{row("2015-01-01", 5, 0), row("2015-03-02", 4, 0)};
    const auto slots = lengthchart::slotsOf(cycles, periods);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(zol::formatTo(*slots[0].startDate, "yyyy-MM-dd"), "2015-01-01");
    EXPECT_EQ(slots[0].periodLength, 5);
    EXPECT_EQ(slots[0].cycleLength, 31);
    EXPECT_FALSE(slots[1].periodLength);
    EXPECT_EQ(slots[1].cycleLength, 29);
    EXPECT_EQ(slots[2].periodLength, 4);
    EXPECT_FALSE(slots[2].cycleLength);
}

TEST_F(ChartViewsTest, zero_and_missing_lengths_stand_as_grey_placeholders)
{
    // Slot 0: a period of 0 days and a cycle of 0 days; slot 1: a cycle with no period row.
    const MenArray cycles{row("2015-01-01", 0, 0), row("2015-02-01", 0, 30)};
    const MenArray periods{row("2015-01-01", 0, 0)};
    auto content = std::make_shared<ZolChartScrollContentView>(ui::Rect(0, 0, 241, 310));
    content->setChartData(cycles, periods);
    const auto image = render(*content);
    const double y0 = content->baseLine();
    const double day = content->heightDiv();
    ASSERT_NEAR(day, 205.0 / 30, 1e-4);
    const cg::Pixel grey = rgb(128, 128, 128);
    const cg::Pixel lightGrey = rgb(170, 170, 170);
    struct Probe {
        double x;
        double days;
        cg::Pixel colour;
    };
    for (const Probe& probe : {Probe{3, 4.5, grey}, Probe{37, 27.5, lightGrey},
                               Probe{58, 4.5, grey}, Probe{92, 29.5, kSafe}}) {
        EXPECT_TRUE(near(pixelAt(image, probe.x, y0 - probe.days * day), probe.colour, 3))
            << "x " << probe.x;
    }
    EXPECT_FALSE(near(pixelAt(image, 3, y0 - 6 * day), grey, 3)) << "5 days tall";
}

} // namespace
