/*
 * Drives MCCalendarMonthTiles for March 2015 through taps, drags and direct selection, and checks
 * what it reports and draws. showTiles builds the tiles with the chosen first weekday and marks,
 * points their target at a Taps object and shows them; Taps collects each report as a vector of
 * day numbers. cellOnScreen maps a cell index to its 46 × 44 rectangle on screen, one point lower
 * than in the tiles. The cycle tests give the tiles MenstruationObject records and check, for each
 * day type, that the right tile image is drawn and that today's number stays readable in both
 * skins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "support/MonthCalendarTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace automation = ui::testing;
using mctest::calendarDate;
using mctest::cellCentre;
using mctest::describe;
using Report = std::vector<int32_t>;
using uitest::pixelAt;

namespace {

// What the tiles send their target.
class Taps : public ns::Object {
public:
    // A day of the shown month is reported as one number; a neighbouring month's day comes as two,
    // the second being 0 for February and 2 for April in the cases below.
    void tile(const std::vector<int32_t>& day) { reports.push_back(day); }
    std::vector<Report> reports;
};

// The tiles of March 2015 (from a Sunday: five rows, 221 points; from a Monday: six rows and the
// six last days of February in front) alone on a plain screen, at their own frame (0, 1).
class MonthTilesTest : public mctest::MonthCalendarTest {
protected:
    // Builds a fresh tiles view on every call, so a test can rebuild it between cases.
    void showTiles(bool sundayFirst, std::vector<int> marks = {})
    {
        tiles = std::make_shared<MCCalendarMonthTiles>(calendarDate(2015, 3, 1), std::move(marks),
                                                       sundayFirst);
        tiles->setTarget(taps, &Taps::tile);
        show(tiles);
    }

    ui::Rect cellOnScreen(int index) const
    {
        // Index 9, for example, gives column 2 and row 1: (92, 45).
        return ui::Rect((index % 7) * 46, (index / 7) * 44 + 1, 46, 44);
    }

    std::shared_ptr<Taps> taps = std::make_shared<Taps>();
    std::shared_ptr<MCCalendarMonthTiles> tiles;
};

// The relative luminance of an opaque pixel (0 black, 1 white), for contrast ratios.
double relativeLuminance(cg::Pixel pixel)
{
    // Linearises an sRGB channel: 255 gives 1, and 128 gives about ((0.502 + 0.055) / 1.055)^2.4 ≈
    // 0.216.
    auto linear = [](uint8_t channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel.red) + 0.7152 * linear(pixel.green) + 0.0722 * linear(pixel.blue);
}

std::shared_ptr<MenstruationObject> cycleFrom(ns::Date start)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(start);
    // Each record describes a 28-day cycle with 5 bleeding days from its start date.
    record->setCycle(28);
    record->setBloodDuration(5);
    return record;
}

} // namespace

TEST_F(MonthTilesTest, a_tap_names_the_day_and_month_of_its_cell)
{
    struct Case {
        const char* what;
        bool sundayFirst;
        ui::Point point;
        Report report;
        const char* selected;
    };
    const Case cases[] = {
        {"the first", true, cellCentre(0), {1}, "2015-03-01 00:00"},
        {"a Saturday", true, cellCentre(6), {7}, "2015-03-07 00:00"},
        {"the last row", true, cellCentre(30), {31}, "2015-03-31 00:00"},
        {"the next month", true, cellCentre(32), {2, 2}, "none"},
        {"the strip under the last row", true, {10, 220.5}, {29}, "2015-03-29 00:00"},
        {"the previous month", false, cellCentre(2), {25, 0}, "none"},
        {"the first from Monday", false, cellCentre(6), {1}, "2015-03-01 00:00"},
        {"the last from Monday", false, cellCentre(36), {31}, "2015-03-31 00:00"},
        {"the next month from Monday", false, cellCentre(41), {5, 2}, "none"},
        {"the strip from Monday", false, {300, 264.5}, {5, 2}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taps->reports.clear();
        showTiles(c.sundayFirst);
        ASSERT_TRUE(automation::tapAt(tiles, c.point));
        EXPECT_EQ(taps->reports, std::vector<Report>{c.report});
        EXPECT_EQ(describe(tiles->dateSelected()), c.selected);
        // The highlight covers the cell, one point above it, wherever the tap fell inside.
        const auto column = static_cast<int>(c.point.x / 46);
        // The row is clamped to the last row, 4 or 5, matching the strip taps below the grid.
        const int row = std::min(static_cast<int>(c.point.y / 44), c.sundayFirst ? 4 : 5);
        // The highlight is one point taller and wider than the cell and starts one point above it;
        // for cell 28 that is (0, 175, 47, 45).
        EXPECT_EQ(tiles->selectedImageView()->frame(), ui::Rect(column * 46, row * 44 - 1, 47, 45));
        EXPECT_EQ(tiles->selectedImageView()->superview(), tiles);
    }
}

TEST_F(MonthTilesTest, a_finger_lifted_off_the_grid_or_a_repeated_tap_reports_nothing)
{
    showTiles(true);
    ASSERT_TRUE(automation::dragFrom(tiles, cellCentre(0), ui::Size{0, -30}));
    ASSERT_TRUE(automation::dragFrom(tiles, cellCentre(30), ui::Size{0, 30}));
    // The three drags end above the grid, below it and past its right edge.
    ASSERT_TRUE(automation::dragFrom(tiles, cellCentre(6), ui::Size{40, 0}));
    EXPECT_TRUE(taps->reports.empty());
    EXPECT_FALSE(tiles->selectedImageView()->superview());

    // A 3-point drag stays inside the 10th's cell, so it is reported; the two taps after it hit
    // the selected day and add no reports.
    ASSERT_TRUE(automation::dragFrom(tiles, cellCentre(9), ui::Size{0, 3}));
    ASSERT_TRUE(automation::tapAt(tiles, cellCentre(9)));
    ASSERT_TRUE(automation::tapAt(tiles, cellCentre(9)));
    EXPECT_EQ(taps->reports, std::vector<Report>{{10}}) << "the finger was lifted on the 10th";
}

TEST_F(MonthTilesTest, bounds_that_cross_ignore_every_tap_and_others_limit_none)
{
    showTiles(true);
    tiles->setMinDate(calendarDate(2015, 3, 20));
    // Here the minimum lies after the maximum.
    tiles->setMaxDate(calendarDate(2015, 3, 10));
    ns::testing::LogCapture log;
    ASSERT_TRUE(automation::tapAt(tiles, cellCentre(14)));
    EXPECT_TRUE(taps->reports.empty());
    EXPECT_FALSE(tiles->selectedImageView()->superview());
    EXPECT_FALSE(tiles->dateSelected());

    tiles->setMaxDate(calendarDate(2015, 3, 25));
    // Once the bounds no longer cross, a day below the minimum is still reported, and a single log
    // line is written.
    ASSERT_TRUE(automation::tapAt(tiles, cellCentre(2)));
    EXPECT_EQ(taps->reports, std::vector<Report>{{3}}) << "a day below the minimum is tapped";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"day in touch down:3"});
}

TEST_F(MonthTilesTest, selecting_a_day_places_the_highlight_without_reporting)
{
    showTiles(true);
    struct Case {
        int day;
        ui::Point origin;
    };
    // A day that ends a row stands in the last column of the row before the next position.
    const Case cases[] = {{10, {92, 43}}, {7, {276, -1}}, {28, {276, 131}}, {1, {0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        tiles->selectDay(c.day);
        EXPECT_EQ(tiles->selectedImageView()->frame(), ui::Rect(c.origin.x, c.origin.y, 47, 45));
        EXPECT_EQ(tiles->dateSelected(), calendarDate(2015, 3, c.day));
        EXPECT_DOUBLE_EQ(tiles->selectedImageView()->alpha(), 0.7);
    }
    EXPECT_TRUE(taps->reports.empty());

    // Today is 18 March; selecting it gives the today view a different shadow offset from any
    // other day.
    tiles->selectDay(18);
    EXPECT_EQ(tiles->currentDay()->shadowOffset(), (ui::Size{0, 1})) << "today's look";
    tiles->selectDay(19);
    EXPECT_EQ(tiles->currentDay()->shadowOffset(), (ui::Size{0, -1}));
}

TEST_F(MonthTilesTest, marks_shorter_than_the_grid_leave_the_later_cells_unmarked)
{
    // A mark of 3 at index 1 puts the pill on the 2nd; index 0 holds 0 and shows none, and cells
    // past the end of the marks get nothing.
    showTiles(true, {0, 3});
    ASSERT_TRUE(automation::tapAt(tiles, cellCentre(30)));
    EXPECT_EQ(taps->reports, std::vector<Report>{{31}});
    tiles->selectDay(20);
    const ui::ImageRef screen = render();
    EXPECT_TRUE(mctest::showsImageAt(screen, ui::Image::named("intimate_pill"), {46, 1}));
    for (int cell : {0, 2, 30, 34})
        EXPECT_FALSE(mctest::showsImageAt(screen, ui::Image::named("intimate_pill"),
                                          cellOnScreen(cell).origin))
            << cell;
    // The test expects 2 accessibility elements.
    EXPECT_EQ(tiles->accessibilityElementCount(), 2);
}

TEST_F(MonthTilesTest, the_cycle_mode_tiles_each_day_by_its_type_and_marks_today)
{
    showTiles(true);
    tiles->setMenstruationCalendar(true);
    // The two records make 16 to 20 March a period again; these asserts make sure the service
    // agrees before any drawing is checked.
    tiles->setMenArray({cycleFrom(ns::testing::localDate(2015, 2, 16)),
                        cycleFrom(ns::testing::localDate(2015, 3, 16))});
    tiles->setNeedsDisplay();
    const ns::Dictionary types =
        MenstruationService::sharedMenstruationService()->dataForYear(2015, 3, tiles->menArray());
    // The service's result is keyed by day number as text.
    const auto typeOf = [&](int day) { return types.get(std::to_string(day)).integerValue(); };
    ASSERT_EQ(typeOf(16), MenstruationObject::kPeriodDay);
    ASSERT_EQ(typeOf(18), MenstruationObject::kPeriodDay);
    ASSERT_EQ(typeOf(5), MenstruationObject::kOvulationDay);
    ASSERT_EQ(typeOf(10), MenstruationObject::kSafeDay);

    const ui::ImageRef screen = render();
    struct Case {
        int day;
        const char* tile;
    };
    const Case cases[] = {
        {16, "calendar_tile_blood"},      {5, "calendar_tile_ovulation"},
        {10, "calendar_tile_safe"},       {18, "calendar_tile_full_screen_blood"},
        {33, "Month Calendar Date Tile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        EXPECT_TRUE(mctest::showsImageAt(screen, ui::Image::named(c.tile),
                                         cellOnScreen(c.day - 1).origin, ui::Rect(0, 34, 46, 10)));
    }
    // Today's cell: "今天" in black at the top, the number in white below it.
    const ui::Rect today = cellOnScreen(17);
    // The darkest pixel in the top strip must be near black, and the brightest in the number area
    // near white.
    EXPECT_LT(mctest::darkestIn(screen, ui::Rect(today.origin.x + 8, today.origin.y + 3, 30, 8)),
              60);
    EXPECT_GT(
        mctest::brightestIn(screen, ui::Rect(today.origin.x + 8, today.origin.y + 18, 30, 12)),
        240);
    const ui::Rect sixteenth = cellOnScreen(15);
    EXPECT_LT(mctest::darkestIn(screen,
                                ui::Rect(sixteenth.origin.x + 8, sixteenth.origin.y + 18, 30, 12)),
              60)
        << "other days' numbers are black";
    EXPECT_TRUE(ui::Image::missedNames().empty());
    writeScreen("MonthTiles-cycle.png");
}

TEST_F(MonthTilesTest, todays_number_stands_out_on_its_tile_in_both_skins)
{
    // Today is 18 March. Each record puts it on one day type; none leaves it plain.
    struct Case {
        const char* name;
        std::optional<ns::Date> cycleStart;
        int64_t type;
        const char* tile;
    };
    // Each start date is chosen so that 18 March lands on the wanted day type; the assert at 771
    // checks this before anything is drawn.
    const Case cases[] = {
        {"plain", std::nullopt, 0, nullptr},
        {"period", ns::testing::localDate(2015, 3, 16), MenstruationObject::kPeriodDay,
         "calendar_tile_full_screen_blood"},
        {"ovulation", ns::testing::localDate(2015, 3, 1), MenstruationObject::kOvulationDay,
         "calendar_tile_full_screen_ovulation"},
        {"safe", ns::testing::localDate(2015, 2, 23), MenstruationObject::kSafeDay,
         "calendar_tile_full_screen_safe"},
    };
    const ui::Rect today = cellOnScreen(17);
    const ui::Rect number(today.origin.x + 8, today.origin.y + 18, 30, 12);
    for (const bool makeup : {false, true}) {
        makeup ? Skin::useMakeup() : Skin::useClassic();
        for (const Case& c : cases) {
            const std::string name = std::string(makeup ? "makeup-" : "classic-") + c.name;
            SCOPED_TRACE(name);
            showTiles(true);
            tiles->setMenstruationCalendar(true);
            if (c.cycleStart)
                tiles->setMenArray({cycleFrom(*c.cycleStart)});
            tiles->setNeedsDisplay();
            const ns::Dictionary types =
                MenstruationService::sharedMenstruationService()->dataForYear(2015, 3,
                                                                              tiles->menArray());
            ASSERT_EQ(types.get("18").integerValue(), c.type);

            const ui::ImageRef screen = render();
            writeScreen("MonthTiles-today-" + name + ".png");
            if (!c.tile) {
                EXPECT_TRUE(mctest::showsImageAt(screen,
                                                 ui::Image::named("Month Calendar Date Tile"),
                                                 today.origin, ui::Rect(0, 34, 46, 10)));
                EXPECT_LT(mctest::darkestIn(screen, number), 60) << "a black number";
                continue;
            }
            const ui::ImageRef tile = zol::tImageNamed(c.tile);
            ASSERT_TRUE(tile);
            EXPECT_TRUE(mctest::showsImageAt(screen, tile, today.origin, ui::Rect(0, 34, 46, 10)));
            EXPECT_GT(mctest::brightestIn(screen, number), 240) << "a white number";
            // White on the tile, wherever the number may stand, at 3:1 or more.
            double lightest = 0;
            for (double y = 12; y < 40; y += 0.5) {
                for (double x = 3; x < 43; x += 0.5)
                    lightest = std::max(lightest, relativeLuminance(pixelAt(tile, x, y)));
            }
            // White has luminance 1, so the ratio is 1.05 over (lightest + 0.05); a lightest value
            // of 0.3 gives exactly 3.0.
            EXPECT_GE(1.05 / (lightest + 0.05), 3.0);
        }
    }
}

TEST_F(MonthTilesTest, the_plain_mode_lights_todays_tile)
{
    showTiles(false);
    const ui::ImageRef screen = render();
    // 18 March stands in cell 23 from Monday; its tile is drawn 5 points down.
    ui::Point todayTile = cellOnScreen(23).origin;
    todayTile.y += 5;
    EXPECT_TRUE(mctest::showsImageAt(
        screen, ui::Image::named("MonthKit.bundle/Images/calendar/Month Calendar Today Tile.png"),
        todayTile, ui::Rect(0, 30, 46, 10)));
    const ui::Rect leading = cellOnScreen(0);
    // Cell 0 holds 23 February, whose number is expected to have no pixel darker than 100.
    EXPECT_GT(
        mctest::darkestIn(screen, ui::Rect(leading.origin.x + 8, leading.origin.y + 14, 30, 14)),
        100)
        << "February's days are grey";
    writeScreen("MonthTiles-plain-monday.png");
}
