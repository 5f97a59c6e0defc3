/*
 * Tests the picker wheel, and the date picker built on it, in two ways: as a user drives them,
 * with taps and drags through a touch driver, and as code drives them, with selectRow, pickRow and
 * setDate. Each test then checks the selected rows, the delegate's log or rendered pixels. Two
 * small sources feed the plain picker. One has a long and a short wheel and logs each selection;
 * the other has narrow fixed-width wheels of white boxes. Each test starts from a reset toolkit, a
 * visible key window and a fixed default time zone, and the date tests build their expected dates
 * with at in that zone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Calendar.h"
#include "foundation/Testing.h"
#include "foundation/UserDefaults.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/DatePicker.h"
#include "uikit/Label.h"
#include "uikit/PickerView.h"
#include "uikit/Rendering.h"
#include "uikit/TouchDriver.h"
#include "uikit/Window.h"

using namespace ui;

namespace {

// Serves two wheels, 40 rows titled "day n" and 3 rows titled "unit n", and is its own delegate.
// It records each user selection as a (row, component) pair in picked, so tests can tell user
// picks from selections made in code.
class Lengths : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int numberOfRowsInComponent(PickerView&, int component) override
    {
        return component == 0 ? 40 : 3;
    }
    std::optional<std::string> titleForRow(PickerView&, int row, int component) override
    {
        return (component == 0 ? "day " : "unit ") + std::to_string(row);
    }
    void didSelectRow(PickerView&, int row, int component) override
    {
        picked.push_back({row, component});
    }
    std::vector<std::pair<int, int>> picked;
};

// Two narrow wheels whose rows are white boxes, as the app's sheets draw them.
class Boxes : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int numberOfRowsInComponent(PickerView&, int) override { return 5; }
    // Widths of 60 and 80 make both wheels narrower than the picker, so the test can check where
    // they are placed.
    std::optional<double> widthForComponent(PickerView&, int component) override
    {
        return component == 0 ? 60 : 80;
    }
    // Returns a new white Label for every row, ignoring the reusable view passed in; the white
    // fill is what the selection lines must still be drawn over.
    ViewRef viewForRow(PickerView&, int row, int, ViewRef) override
    {
        auto box = std::make_shared<Label>();
        box->setText(std::to_string(row));
        box->setBackgroundColor(Color::whiteColor());
        return box;
    }
};

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
    // Holds the default time zone at one named zone for each test, so the local dates built by at
    // and the dates the picker shows agree whatever zone the machine runs in.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
};

// Builds a local date in the fixture's default zone; hour and minute default to midnight.
ns::Date at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return ns::testing::localDate(year, month, day, hour, minute);
}

} // namespace

TEST_F(PickerTest, taps_and_drags_turn_a_wheel_and_tell_the_delegate)
{
    auto source = std::make_shared<Lengths>();
    auto picker = std::make_shared<PickerView>(Rect(0, 100, 320, 216));
    picker->setDataSource(source);
    picker->setDelegate(source);
    window->addSubview(picker);
    // Selecting day 28 puts the band on row 28, which leaves row 30 two rows below it and still
    // inside the 216-point view.
    picker->selectRow(28, 0, false);
    EXPECT_TRUE(source->picked.empty()) << "selecting from code tells no one";
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 40);
    EXPECT_EQ(picker->rowSizeForComponent(0), (Size{147.5, 32}));

    // The row two below the band, in the first wheel.
    window->layoutIfNeeded();
    // layoutIfNeeded above lays out the wheels before the row's view is looked up; the row is a
    // Label carrying the source's title.
    auto label = std::dynamic_pointer_cast<Label>(picker->viewForRow(30, 0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "day 30");
    // Converts the row's frame to window coordinates because the touch driver works in the
    // window's space; tapping its centre turns the wheel to that row.
    Rect row = label->convertRect(label->bounds(), window.get());
    TouchDriver driver(window);
    driver.tap(Point{row.midX(), row.midY()});
    EXPECT_EQ(picker->selectedRowInComponent(0), 30);

    // Dragging the second wheel up by two rows turns it two rows on.
    driver.drag(Point{250, 208}, Point{250, 208 - 64}, 8);
    // The drag starts at y 208, the band's middle (100 + 216 / 2), at x 250 over the second wheel.
    // 64 points is two rows of the 32-point height asserted above, so row 0 becomes row 2.
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    driver.drag(Point{250, 208}, Point{250, 100}, 8); // past the end: the last row
    // The second wheel has only 3 rows, so a 108-point drag still stops on row 2. Landing on the
    // row already selected adds nothing to picked, which is why the log below holds just two
    // entries.
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_EQ(source->picked, (std::vector<std::pair<int, int>>{{30, 0}, {2, 1}}));

    // pickRow acts like a user pick: the out-of-range row 99 is clamped to the last row, 39, and
    // unlike selectRow it tells the delegate.
    picker->pickRow(99, 0);
    EXPECT_EQ(picker->selectedRowInComponent(0), 39);
    EXPECT_EQ(source->picked.back(), std::make_pair(39, 0));
}

TEST_F(PickerTest, narrow_wheels_sit_centred_under_the_selection_lines)
{
    auto source = std::make_shared<Boxes>();
    auto picker = std::make_shared<PickerView>(Rect(0, 0, 320, 216));
    picker->setDataSource(source);
    picker->setDelegate(source);
    picker->setBackgroundColor(Color::whiteColor());
    picker->selectRow(2, 0, false);
    picker->selectRow(2, 1, false);
    window->addSubview(picker);
    window->layoutIfNeeded();
    // 60 + 5 + 80 points wide together, in the middle of 320.
    EXPECT_EQ(picker->viewForRow(2, 0)->frame().origin.x, 87.5);
    // The 145 points leave 175 spare, and half of that, 87.5, is the first wheel's x. The second
    // wheel starts after the first wheel's 60 points and the 5-point gap, at 87.5 + 65 = 152.5.
    EXPECT_EQ(picker->viewForRow(2, 1)->frame().origin.x, 152.5);

    // The lines above and below the selected row cross the rows' white boxes too.
    ImageRef shot = renderToImage(*picker);
    // 108 is the middle of the 216-point picker, so top is the upper edge of the selected row.
    // Sampling a quarter point below it lands on the line; three points below lands inside the
    // row.
    const double top = 108 - PickerView::kDefaultRowHeight / 2;
    // x 20 and 300 fall outside both wheels, x 100 inside the first box (87.5 to 147.5) and x 200
    // inside the second (152.5 to 232.5). The line must therefore cross the boxes as well as the
    // background.
    for (double x : {20.0, 100.0, 200.0, 300.0}) {
        EXPECT_FALSE(uitest::near(uitest::pixelAt(shot, x, top + 0.25), uitest::rgb(255, 255, 255)))
            << "no line at x " << x;
        EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, x, top + 3), uitest::rgb(255, 255, 255)));
    }
    // With the indicator off, the same spot over a white box must stay white.
    picker->setShowsSelectionIndicator(false);
    shot = renderToImage(*picker);
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot, 100, top + 0.25), uitest::rgb(255, 255, 255)));
}

TEST_F(PickerTest, a_date_pickers_wheels_speak_the_apps_language)
{
    // An English device whose user chose Chinese for the app; then English for it too.
    ns::Locale::ScopedCurrent english(ns::Locale("en_US"));
    // Each case gives the app language, the text expected for row 8 of the month wheel (the ninth
    // month) and the text of the first wheel's selected row for the date set below.
    struct Case {
        const char* language;
        const char* month;
        const char* firstWheelsRow;
    };
    for (const Case& c : {Case{"zh-Hans", "9月", "2015年"}, Case{"en", "September", "June"}}) {
        // Writes the app's language list under the AppleLanguages preference, which the new picker
        // is expected to follow rather than the en_US device locale.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{std::string(c.language)},
                                                            "AppleLanguages");
        auto picker = std::make_shared<DatePicker>();
        picker->setDatePickerMode(DatePickerMode::Date);
        picker->setDate(at(2015, 6, 15));
        window->addSubview(picker);
        window->layoutIfNeeded();
        const auto& wheels = picker->pickerView();
        // The Chinese order puts the year first and the month second; the English order puts the
        // month first.
        const int monthWheel = std::string(c.language) == "en" ? 0 : 1;
        auto month = std::dynamic_pointer_cast<Label>(wheels->viewForRow(8, monthWheel));
        ASSERT_TRUE(month) << c.language;
        EXPECT_EQ(month->text(), c.month);
        // In Chinese the first wheel is the year, so its selected row reads the year; in English
        // it is the month, so it reads the month of the date set above.
        auto first = std::dynamic_pointer_cast<Label>(
            wheels->viewForRow(wheels->selectedRowInComponent(0), 0));
        EXPECT_EQ(first->text(), c.firstWheelsRow);
        // A locale set on the picker still wins.
        picker->setLocale(ns::Locale("en_US"));
        window->layoutIfNeeded();
        // After the English locale is set, the first wheel holds the 12 months in both cases, so
        // the picker's own locale overrides the app language.
        EXPECT_EQ(wheels->numberOfRowsInComponent(0), 12) << "month, day, year";
        picker->removeFromSuperview();
    }
}

TEST_F(PickerTest, a_date_picker_turns_its_wheels_within_its_bounds)
{
    auto picker = std::make_shared<DatePicker>();
    // zh_CN orders the wheels year, month, day, so component 1 is the month and component 2 the
    // day.
    picker->setLocale(ns::Locale("zh_CN"));
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(at(2015, 1, 10));
    picker->setMaximumDate(at(2015, 6, 15));
    picker->setDate(at(2015, 3, 31));
    window->addSubview(picker);
    uitest::EventLog events;
    events.watch(*picker, kControlEventValueChanged);
    const auto& wheels = picker->pickerView();
    EXPECT_EQ(wheels->numberOfComponents(), 3) << "year, month, day";
    // Month rows count from 0 for January, so row 2 is March, which has 31 day rows.
    EXPECT_EQ(wheels->selectedRowInComponent(1), 2);
    EXPECT_EQ(wheels->numberOfRowsInComponent(2), 31);
    window->layoutIfNeeded();
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(wheels->viewForRow(2, 1))->text(), "3月");

    wheels->pickRow(3, 1); // April has no 31st: the 30th
    EXPECT_EQ(picker->date(), at(2015, 4, 30));
    EXPECT_EQ(wheels->numberOfRowsInComponent(2), 30);

    wheels->pickRow(11, 1); // December is past the maximum
    // The clamp goes to the maximum date itself, not to the last day of an allowed month.
    EXPECT_EQ(picker->date(), at(2015, 6, 15));
    wheels->pickRow(0, 1); // January the 15th is within
    // The day 15 carried over from the clamped date is kept when only the month changes.
    EXPECT_EQ(picker->date(), at(2015, 1, 15));
    wheels->pickRow(4, 2); // the 5th is before the minimum
    EXPECT_EQ(picker->date(), at(2015, 1, 10));
    // Each of the four pickRow calls fired one value-changed event, including the two whose dates
    // were clamped.
    EXPECT_EQ(events.events().size(), 4u);

    picker->setDate(at(2014, 1, 1)); // from code: clamped, no event
    EXPECT_EQ(picker->date(), at(2015, 1, 10));
    EXPECT_EQ(events.events().size(), 4u);
}

TEST_F(PickerTest, a_date_picker_in_time_and_count_down_modes)
{
    auto picker = std::make_shared<DatePicker>();
    picker->setLocale(ns::Locale("en_US"));
    picker->setDatePickerMode(DatePickerMode::Time);
    // A 15-minute interval leaves minute rows 0, 15, 30 and 45, so 9:30 sits on hour row 9 and
    // minute row 2.
    picker->setMinuteInterval(15);
    picker->setDate(at(2015, 6, 1, 9, 30));
    const auto& wheels = picker->pickerView();
    EXPECT_EQ(wheels->numberOfRowsInComponent(1), 4);
    EXPECT_EQ(wheels->selectedRowInComponent(0), 9);
    EXPECT_EQ(wheels->selectedRowInComponent(1), 2);
    // Hour row 21 and minute row 3 give 21:45 on the same day.
    wheels->pickRow(21, 0);
    wheels->pickRow(3, 1);
    EXPECT_EQ(picker->date(), at(2015, 6, 1, 21, 45));

    // Changing mode rebuilds the wheels for the same date, so the first wheel now shows June at
    // row 5.
    picker->setDatePickerMode(DatePickerMode::Date);
    EXPECT_EQ(wheels->selectedRowInComponent(0), 5) << "month first in English";

    picker->setDatePickerMode(DatePickerMode::CountDownTimer);
    picker->setMinuteInterval(1);
    // 90 minutes and 30 seconds is 5430 seconds; the duration keeps only whole minutes, 5400.
    picker->setCountDownDuration(90 * 60 + 30);
    EXPECT_EQ(picker->countDownDuration(), 90 * 60);
    // Hour row 2 sets two hours and keeps the 30 minutes, giving 9000 seconds. Minute row 5 then
    // replaces the minutes, giving 7500 seconds.
    wheels->pickRow(2, 0);
    EXPECT_EQ(picker->countDownDuration(), 2 * 3600 + 30 * 60);
    wheels->pickRow(5, 1);
    EXPECT_EQ(picker->countDownDuration(), 2 * 3600 + 5 * 60);
}
