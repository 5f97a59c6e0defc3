/*
 * These tests drive an MCCalendarMonthView through the ui::testing automation layer. Each one
 * builds the calendar with showCalendar, which attaches a recording delegate and a fixed-marks
 * data source. It then taps arrows or cells, or calls the view's setters, and checks the
 * delegate's call log, the month label, the tile frames and the rendered images. The fixture turns
 * on instant animations in SetUp, so a slide ends on waitForIdle; one test turns them off and
 * steps the base fixture's clock itself. The tests expect March 2015 as the first month shown, and
 * one treats 18 March as today.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "foundation/Testing.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "support/MonthCalendarTesting.h"
#include "testmain/Testing.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace automation = ui::testing;
using mctest::calendarDate;
using mctest::cellCentre;
using mctest::describe;
using Calls = std::vector<std::string>;

namespace {

// The calendar at the top of a plain screen: its tiles start 45 points down.
constexpr double kTilesTop = 45;

// Holds one calendar per test. delegate and marks are made fresh for each fixture instance.
// showCalendar must run before tapCell or any use of calendar, since calendar starts empty.
class MonthViewTest : public mctest::MonthCalendarTest {
protected:
    // Instant animations let a month slide finish inside waitForIdle. The slide-timing test sets
    // them back to false so it can step the clock.
    void SetUp() override { automation::setInstantAnimations(true); }

    // sundayFirst picks the first weekday column. Delegate and data source are attached before
    // show, so the first layout already has them. A second call replaces calendar, as the
    // neighbouring-month cases do in their loop.
    void showCalendar(bool sundayFirst = true)
    {
        calendar = MCCalendarMonthView::create(sundayFirst);
        calendar->setDelegate(delegate);
        calendar->setDataSource(marks);
        show(calendar);
    }

    // Cells count row by row from 0 across the current tile. With Sunday first, March 2015 opens
    // on a Sunday, so cell 9 is 10 March and cell 32 is 2 April. The ASSERT returns only from this
    // helper, so the caller goes on after a failed tap.
    void tapCell(int index)
    {
        ASSERT_TRUE(automation::tapAt(calendar->currentTile(), cellCentre(index)));
    }

    // Logs each callback as a string such as "should 2015-04-01 00:00 animated". Setting refuse
    // makes it decline month changes, which shows up as a lone "should" entry.
    std::shared_ptr<mctest::RecordingDelegate> delegate =
        std::make_shared<mctest::RecordingDelegate>();
    // One mark per cell index, 50 in all, every one 0 until a test sets entries to 1 or 2 before
    // reload. asked logs each date range the calendar requests.
    std::shared_ptr<mctest::FixedMarks> marks =
        std::make_shared<mctest::FixedMarks>(std::vector<int>(50, 0));
    std::shared_ptr<MCCalendarMonthView> calendar;
};

// Picks the header's weekday labels from the view's direct subviews. Only labels whose frame
// starts at y 29 count, so the order returned is the order in which the view added them.
std::vector<std::string> weekdayNames(const MCCalendarMonthView& view)
{
    std::vector<std::string> names;
    for (const ui::ViewRef& subview : view.subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(subview);
        if (label && label->frame().origin.y == 29)
            names.push_back(label->text());
    }
    return names;
}

// A period record with a 28-day cycle and 5 bleeding days from start, the form the cycle-mode
// tests pass to setMenArray.
std::shared_ptr<MenstruationObject> cycleFrom(ns::Date start)
{
    auto record = std::make_shared<MenstruationObject>();
    record->setStartDate(start);
    record->setCycle(28);
    record->setBloodDuration(5);
    return record;
}

} // namespace

TEST_F(MonthViewTest, shows_the_current_month_under_a_header_of_arrows_and_weekdays)
{
    showCalendar();
    // The height is 44 for the header plus the 221-point tile box: five 44-point rows and one
    // extra point.
    EXPECT_EQ(calendar->frame(), ui::Rect(0, 0, 320, 265)) << "March 2015 has five rows";
    EXPECT_EQ(calendar->tileBox()->frame(), ui::Rect(0, 44, 320, 221));
    EXPECT_EQ(calendar->monthYear()->text(), "March 2015");
    EXPECT_EQ(calendar->monthYear()->frame(), ui::Rect(40, 6, 240, 26));
    EXPECT_EQ(calendar->leftArrow()->frame(), ui::Rect(0, 0, 48, 38));
    EXPECT_EQ(calendar->rightArrow()->frame(), ui::Rect(275, 0, 48, 38));
    EXPECT_TRUE(automation::findByAccessibilityLabel("Previous Month"));
    EXPECT_TRUE(automation::findByAccessibilityLabel("Next Month"));
    EXPECT_TRUE(automation::findByAccessibilityLabel("Wednesday"));
    EXPECT_EQ(weekdayNames(*calendar),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(calendar->currentTile()->monthDate(), calendarDate(2015, 3, 1));
    // Nothing is asked of the data source until reload or a slide makes a tile.
    EXPECT_TRUE(marks->asked.empty()) << "the data source waits for the first reload";
    // An empty missedNames shows that every image the view looked up by name was found.
    EXPECT_TRUE(ui::Image::missedNames().empty());
    writeScreen("MonthView-plain.png");

    auto mondayFirst = MCCalendarMonthView::create(false);
    EXPECT_EQ(weekdayNames(*mondayFirst),
              (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    // From Monday, 1 March falls in the seventh column after six February days, so 37 cells need
    // six rows: 44 + 264 + 1 = 309.
    EXPECT_EQ(mondayFirst->frame().size.height, 44 + 6 * 44 + 1) << "six rows from Monday";
}

TEST_F(MonthViewTest, the_arrows_slide_months_asking_then_telling_the_delegate)
{
    showCalendar();
    ASSERT_TRUE(automation::tap(calendar->rightArrow()));
    // The delegate is asked first, then warned, then told. All three come within the tap, before
    // the slide ends.
    EXPECT_EQ(delegate->calls,
              (Calls{"should 2015-04-01 00:00 animated", "will 2015-04-01 00:00 animated",
                     "did-change 2015-04-01 00:00 animated"}));
    EXPECT_EQ(calendar->monthYear()->text(), "April 2015");
    // A Sunday-first April 2015 grid opens on Sunday 29 March, since 1 April is a Wednesday. Its
    // 33 days round up to five rows, ending on Saturday 2 May.
    EXPECT_EQ(marks->asked, Calls{"2015-03-29 00:00 to 2015-05-02 00:00"});
    automation::waitForIdle();
    // Once the slide ends, the outgoing tile is gone and only the new tile sits in the tile box, 1
    // point down.
    EXPECT_FALSE(calendar->oldTile());
    EXPECT_EQ(calendar->currentTile()->superview(), calendar->tileBox());
    EXPECT_EQ(calendar->tileBox()->subviews().size(), 1u);
    EXPECT_EQ(calendar->currentTile()->frame(), ui::Rect(0, 1, 320, 220));
    EXPECT_EQ(calendar->frame().size.height, 264);

    delegate->calls.clear();
    ASSERT_TRUE(automation::tap(calendar->leftArrow()));
    automation::waitForIdle();
    ASSERT_TRUE(automation::tap(calendar->leftArrow()));
    EXPECT_EQ(delegate->calls,
              (Calls{"should 2015-03-01 00:00 animated", "will 2015-03-01 00:00 animated",
                     "did-change 2015-03-01 00:00 animated", "should 2015-02-01 00:00 animated",
                     "will 2015-02-01 00:00 animated", "did-change 2015-02-01 00:00 animated"}));
    EXPECT_EQ(calendar->monthYear()->text(), "February 2015");
    automation::waitForIdle();
    // February 2015 opens on a Sunday and has 28 days, so it fills exactly four rows.
    EXPECT_EQ(calendar->frame().size.height, 44 + 4 * 44) << "February 2015 fills four rows";
}

TEST_F(MonthViewTest, a_refused_month_change_leaves_month_label_and_selection)
{
    showCalendar();
    // Selects 10 March before the delegate starts refusing.
    tapCell(9);
    delegate->refuse = true;
    delegate->calls.clear();

    ASSERT_TRUE(automation::tap(calendar->rightArrow()));
    EXPECT_EQ(delegate->calls, Calls{"should 2015-04-01 00:00 animated"});
    // A refused change starts no slide.
    EXPECT_FALSE(calendar->isAnimating());

    // A tap on 2 April: the month stays, the tapped cell keeps the grey highlight of another
    // month's day, no day of March is selected, and a second tap on it reports nothing.
    const auto selection = calendar->currentTile()->selectedImageView();
    tapCell(32);
    tapCell(32);
    EXPECT_EQ(delegate->calls,
              (Calls{"should 2015-04-01 00:00 animated", "should 2015-04-01 00:00 animated"}));
    EXPECT_EQ(calendar->monthYear()->text(), "March 2015");
    EXPECT_EQ(calendar->monthDate(), calendarDate(2015, 3, 1));
    EXPECT_FALSE(calendar->dateSelected());
    // Cell 32 is row 4, column 4 (32 = 4 × 7 + 4). With 46-point columns and 44-point rows, the
    // highlight sits at x 184 and y 176 − 1.
    EXPECT_EQ(selection->frame().origin, (ui::Point{4 * 46, 4 * 44 - 1}));
    ASSERT_TRUE(selection->image());
    EXPECT_EQ(selection->image()->bitmap(),
              ui::Image::named("MonthKit.bundle/Images/calendar/Month Calendar Date Tile Gray.png")
                  ->bitmap());
    EXPECT_EQ(selection->superview(), calendar->currentTile());

    // Once the delegate lets the month change, a tap still moves there and selects the day.
    delegate->refuse = false;
    delegate->calls.clear();
    tapCell(33);
    EXPECT_EQ(calendar->monthYear()->text(), "April 2015");
    EXPECT_EQ(describe(calendar->dateSelected()), "2015-04-03 00:00");
    // The tap now gets the full sequence: should, will, did-select and did-change.
    EXPECT_EQ(delegate->calls.size(), 4u);
}

TEST_F(MonthViewTest, a_tap_on_a_neighbouring_months_day_moves_there_and_selects_it)
{
    // Each case names a first-weekday setting and a cell outside the month shown. It lists the
    // delegate calls expected in order, and the date then selected.
    struct Case {
        const char* what;
        bool sundayFirst;
        int cell;
        Calls calls;
        const char* selected;
    };
    const Case cases[] = {
        {"2 April, trailing", true, 32,
         Calls{"should 2015-04-01 00:00 animated", "will 2015-04-01 00:00 animated",
               "did-select 2015-04-02 00:00", "did-change 2015-04-02 00:00 animated"},
         "2015-04-02 00:00"},
        {"25 February, leading from Monday", false, 2,
         Calls{"should 2015-02-01 00:00 animated", "will 2015-02-01 00:00 animated",
               "did-select 2015-02-25 00:00", "did-change 2015-02-25 00:00 animated"},
         "2015-02-25 00:00"},
    };
    // Each case shows a new calendar and clears the shared delegate log, so the calls checked are
    // that case's alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->calls.clear();
        showCalendar(c.sundayFirst);
        tapCell(c.cell);
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(describe(calendar->dateSelected()), c.selected);
        automation::waitForIdle();
        // The selection is checked both right after the tap and after the slide has ended, so it
        // survives the tile swap.
        EXPECT_EQ(describe(calendar->dateSelected()), c.selected);
    }
}

TEST_F(MonthViewTest, selecting_a_date_switches_months_at_once_without_choosing)
{
    showCalendar();
    // A day of the month shown is selected with no delegate traffic at all.
    calendar->selectDate(calendarDate(2015, 3, 12));
    EXPECT_TRUE(delegate->calls.empty()) << "a day of the month shown";
    EXPECT_EQ(describe(calendar->dateSelected()), "2015-03-12 00:00");

    calendar->selectDate(ns::testing::localDate(2015, 5, 20, 15));
    // The did-change call carries the time passed in (15:00), while dateSelected is cut to
    // midnight.
    EXPECT_EQ(delegate->calls,
              (Calls{"should 2015-05-01 00:00 animated", "will 2015-05-01 00:00 animated",
                     "did-change 2015-05-20 15:00"}));
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_EQ(calendar->monthYear()->text(), "May 2015");
    EXPECT_EQ(describe(calendar->dateSelected()), "2015-05-20 00:00");
    // May 2015 opens on a Friday, so five leading cells plus 31 days make 36, which is six rows.
    // That gives 6 × 44 + 1 = 265 for the tile box and 44 + 265 = 309 for the view.
    EXPECT_EQ(calendar->tileBox()->frame(), ui::Rect(0, 44, 320, 265)) << "May 2015: six rows";
    EXPECT_EQ(calendar->frame().size.height, 309);
    EXPECT_EQ(calendar->tileBox()->subviews().size(), 1u);

    delegate->refuse = true;
    delegate->calls.clear();
    // With refuse set, selectDate stops after the question and the month label stays on May.
    calendar->selectDate(calendarDate(2015, 7, 1));
    EXPECT_EQ(delegate->calls, Calls{"should 2015-07-01 00:00 animated"});
    EXPECT_EQ(calendar->monthYear()->text(), "May 2015");
}

TEST_F(MonthViewTest, modes_bounds_and_marks_reach_the_tiles_made_after_they_are_set)
{
    showCalendar();
    tapCell(9);
    calendar->setMenstruationCalendar(true);
    calendar->setPickerCalendar(true);
    calendar->setMinDate(calendarDate(2015, 3, 2));
    calendar->setMaxDate(calendarDate(2015, 3, 20));
    calendar->setMenArray({cycleFrom(ns::testing::localDate(2015, 3, 16))});
    // The setters only store values; the tile already on screen keeps its old modes until a new
    // tile is built.
    EXPECT_FALSE(calendar->currentTile()->menstruationCalendar());
    EXPECT_FALSE(calendar->currentTile()->pickerCalendar());

    calendar->reload();
    const auto& tiles = calendar->currentTile();
    // reload builds a new tile for the month shown and asks for its whole grid. For March 2015
    // that is 35 cells, Sunday 1 March to Saturday 4 April.
    EXPECT_EQ(marks->asked, Calls{"2015-03-01 00:00 to 2015-04-04 00:00"});
    EXPECT_EQ(calendar->beginDate(), calendarDate(2015, 3, 1));
    EXPECT_EQ(tiles->marks().size(), 50u);
    EXPECT_TRUE(tiles->menstruationCalendar());
    EXPECT_TRUE(tiles->pickerCalendar());
    EXPECT_EQ(tiles->minDate(), calendarDate(2015, 3, 2));
    EXPECT_EQ(tiles->maxDate(), calendarDate(2015, 3, 20));
    EXPECT_EQ(tiles->menArray().size(), 1u);
    EXPECT_FALSE(calendar->dateSelected()) << "reload clears the selection";
    EXPECT_EQ(calendar->tileBox()->subviews().size(), 1u);

    // Turned off before the arrow tap, so the tile made by the slide gets false while the picker
    // mode carries over.
    calendar->setMenstruationCalendar(false);
    ASSERT_TRUE(automation::tap(calendar->rightArrow()));
    EXPECT_FALSE(calendar->currentTile()->menstruationCalendar());
    EXPECT_TRUE(calendar->currentTile()->pickerCalendar());
}

TEST_F(MonthViewTest, a_slide_lasts_the_fade_and_the_move_and_takes_no_touches_meanwhile)
{
    // With real animation timing, the test moves the fixture's clock by hand to watch the slide
    // run.
    automation::setInstantAnimations(false);
    showCalendar();
    ASSERT_TRUE(automation::tap(calendar->rightArrow()));
    EXPECT_TRUE(calendar->isAnimating());
    EXPECT_FALSE(calendar->isUserInteractionEnabled());
    ASSERT_TRUE(calendar->oldTile());
    EXPECT_EQ(calendar->oldTile()->monthDate(), calendarDate(2015, 3, 1));
    writeScreen("MonthView-mid-slide.png");

    automation::tap(calendar->rightArrow());
    // The view takes no touches during the slide, so the second tap adds no delegate calls beyond
    // the first three.
    EXPECT_EQ(delegate->calls.size(), 3u) << "a second arrow tap reaches nothing";

    // The slide is still running at 0.49 s and has ended by 0.51 s. Each clock step needs
    // drainMainLoop for the completion to run.
    clock.advance(0.49);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(calendar->isAnimating());
    clock.advance(0.02);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(calendar->isAnimating());
    EXPECT_TRUE(calendar->isUserInteractionEnabled());
    EXPECT_FALSE(calendar->oldTile());
    EXPECT_EQ(calendar->tileBox()->subviews().size(), 1u);
}

TEST_F(MonthViewTest, days_are_read_out_and_tapped_as_accessibility_elements)
{
    // Mark 1 on cell 9, 10 March, which is read out as "Has Events".
    marks->marks[9] = 1;
    showCalendar();
    calendar->reload();
    ASSERT_EQ(calendar->currentTile()->accessibilityElementCount(), 50);
    auto tenth = automation::findElementByText("Tuesday, March 10, 2015");
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->accessibilityValue(), "Has Events");
    EXPECT_EQ(tenth->accessibilityTraits(), ui::kAccessibilityTraitButton);
    // Cell 9 is row 1, column 2. So x is 2 × 46, and y adds the 44-point header, the tile's
    // 1-point offset and one 44-point row before the 12 − 6 within the row.
    EXPECT_EQ(tenth->accessibilityFrame(), ui::Rect(92, 44 + 1 + 44 + 12 - 6, 47, 45));
    EXPECT_EQ(automation::findElementByText("Wednesday, March 11, 2015")->accessibilityValue(),
              "No Events");
    EXPECT_EQ(calendar->currentTile()->indexOfAccessibilityElement(*tenth), 9);

    ASSERT_TRUE(automation::tap(tenth));
    EXPECT_EQ(delegate->calls, Calls{"did-select 2015-03-10 00:00"});
    // Tapping another month's day element moves to April and selects the day, as a cell tap does.
    ASSERT_TRUE(automation::tapText("Thursday, April 2, 2015"));
    EXPECT_EQ(describe(calendar->dateSelected()), "2015-04-02 00:00");
}

TEST_F(MonthViewTest, mark_one_draws_the_owners_image_or_else_intimate)
{
    struct Case {
        const char* name;
        const char* drawn;
        const char* notDrawn;
    };
    // The case with an empty image name expects "intimate"; a named image replaces it. Mark 2
    // draws "intimate_con" in both cases.
    const Case cases[] = {
        {"", "intimate", "intimate_pill"},
        {"intimate_pill", "intimate_pill", "intimate"},
    };
    marks->marks[4] = 1;
    marks->marks[5] = 2;
    showCalendar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name must be set before reload, which builds the tile that draws the marks.
        calendar->setSelectedImageName(c.name);
        calendar->reload();
        const ui::ImageRef screen = render();
        // Cell 4 is in the first row, so its top-left is 4 × 46 across and at the tiles' top.
        const ui::Point fifth{4 * 46, kTilesTop};
        EXPECT_TRUE(mctest::showsImageAt(screen, ui::Image::named(c.drawn), fifth));
        EXPECT_FALSE(mctest::showsImageAt(screen, ui::Image::named(c.notDrawn), fifth));
        EXPECT_TRUE(mctest::showsImageAt(screen, ui::Image::named("intimate_con"),
                                         ui::Point{5 * 46, kTilesTop}));
    }
    writeScreen("MonthView-marks.png");
}

TEST_F(MonthViewTest, the_cycle_mode_draws_each_skins_tiles)
{
    // Each entry pairs a trace name with the Skin function that switches to that skin.
    const std::pair<const char*, std::shared_ptr<Skin> (*)()> skins[] = {
        {"classic", &Skin::useClassic},
        {"makeup", &Skin::useMakeup},
    };
    showCalendar();
    calendar->setMenstruationCalendar(true);
    calendar->setMenArray({cycleFrom(ns::testing::localDate(2015, 2, 16)),
                           cycleFrom(ns::testing::localDate(2015, 3, 16))});
    for (const auto& [name, use] : skins) {
        SCOPED_TRACE(name);
        // The skin is switched before reload so the rebuilt tile draws with it.
        use();
        calendar->reload();
        const ui::ImageRef screen = render();
        // 16 March (cell 15) starts a period; today, the 18th, is one of its days.
        const ui::Rect bottomStrip(0, 34, 46, 10);
        // Cell 15 (16 March) is row 2, column 1, and cell 17 (18 March) is row 2, column 3. Each
        // starts at 2 × 44 below the tiles' top.
        EXPECT_TRUE(mctest::showsImageAt(screen, zol::tImageNamed("calendar_tile_blood"),
                                         ui::Point{46, 2 * 44 + kTilesTop}, bottomStrip));
        EXPECT_TRUE(mctest::showsImageAt(screen,
                                         zol::tImageNamed("calendar_tile_full_screen_blood"),
                                         ui::Point{3 * 46, 2 * 44 + kTilesTop}, bottomStrip));
        writeScreen(std::string("MonthView-cycle-") + name + ".png");
    }
    EXPECT_TRUE(ui::Image::missedNames().empty());
}
