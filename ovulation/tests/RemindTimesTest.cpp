/*
 * Tests the reminder-time screen opened from the hub, with four sections that each hold a switch
 * and a time row sharing a single time sheet. Switches and picks are written to user defaults at
 * once under the keys in kOnKeys and kTimeKeys; save then posts one notification per section with
 * its time, or an empty text when off, followed by the schedule notification after which the hub
 * rebuilds, while cancel posts nothing. SetUp opens the screen by tapping the hub's button, and
 * the helpers find a section's switch, pick a time through the sheet, and tap the save or cancel
 * bar button.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/RemindViewController.h"
#include "support/OvulationTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Switch.h"
#include "uikit/TableView.h"

namespace automation = ui::testing;
using Hub = OvulateGuessViewController;
using ns::testing::NotificationSpy;

namespace {

// Indexed by section, 0 to 3, in the order the screen lists the sections.
const char* const kOnKeys[] = {"More_Temp_Remind_on", "More_Cerv_Remind_on", "More_Prog_Remind_on",
                               "More_Spit_Remind_on"};
const char* const kTimeKeys[] = {"More_Temp_Remind_Time", "More_Cerv_Remind_Time",
                                 "More_Prog_Remind_Time", "More_Spit_Remind_Time"};

// The reminder screen opened from the hub's first reminder button, the hub under it.
class RemindTimesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovutest::resetToolkit();
        tab = std::make_unique<ovutest::PluginsTab>();
        tab->push(Hub::make());
        open();
    }

    void open()
    {
        // Matches the hub's first reminder button by tag 0, frame (189, 10, 45, 45) and a parent
        // whose y is 10; the screen it opens must then be a RemindViewController on top.
        ASSERT_TRUE(automation::tap(automation::findView([](const ui::View& view) {
            const auto panel = view.superview();
            return view.tag() == 0 && view.frame() == ui::Rect(189, 10, 45, 45) && panel &&
                   panel->frame().origin.y == 10;
        })));
        ASSERT_TRUE(automation::waitForIdle());
        screen = std::dynamic_pointer_cast<RemindViewController>(tab->top());
        ASSERT_TRUE(screen);
    }

    std::shared_ptr<ui::Switch> toggle(int section) const
    {
        // Row 0 of each section holds the switch; returns the first Switch in its content view, or
        // null when the cell or the switch is missing.
        auto cell = screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, section));
        if (!cell)
            return nullptr;
        for (const auto& view : cell->contentView()->subviews()) {
            if (auto found = std::dynamic_pointer_cast<ui::Switch>(view))
                return found;
        }
        return nullptr;
    }

    // Opens the time sheet of the section, turns the picker to the time and confirms.
    void pick(int section, int hour, int minute)
    {
        // Row 1 of the section opens the time sheet; the date in the picked value is fixed, and
        // the tests read only its hour and minute.
        ASSERT_TRUE(automation::selectRow(screen->tableView(), ui::IndexPath::forRow(1, section)));
        ASSERT_TRUE(automation::waitForIdle());
        ASSERT_TRUE(automation::pickDate(screen->datePicker(),
                                         ns::testing::localDate(2000, 1, 1, hour, minute)));
        ASSERT_TRUE(
            automation::tap(screen->currentPickerController()->toolbar()->okItem()->button()));
        ASSERT_TRUE(automation::waitForIdle());
    }

    void tapBarButton(bool save)
    {
        // Save takes the right-hand items and cancel the left-hand ones; the last item's custom
        // view is tapped.
        const auto& items = save ? screen->navigationItem()->rightBarButtonItems()
                                 : screen->navigationItem()->leftBarButtonItems();
        ASSERT_FALSE(items.empty());
        ASSERT_TRUE(automation::tap(items.back()->customView()));
        ASSERT_TRUE(automation::waitForIdle());
    }

    std::unique_ptr<ovutest::PluginsTab> tab;
    std::shared_ptr<RemindViewController> screen;
};

} // namespace

TEST_F(RemindTimesTest, opens_with_the_switches_off_and_the_default_times)
{
    const char* titles[] = {"基础体温", "宫颈黏液", "促黄体生成激素(LH)", "唾液结晶"};
    // Defaults are shown without a leading zero, as 8:54, while a picked time shows two digits, as
    // 07:05.
    const char* times[] = {"8:54", "9:42", "16:15", "20:24"};
    EXPECT_TRUE(automation::findByText("设置提醒时间"));
    for (int section = 0; section < 4; ++section) {
        EXPECT_TRUE(automation::findByText(titles[section])) << section;
        auto on = toggle(section);
        ASSERT_TRUE(on) << section;
        EXPECT_FALSE(on->isOn()) << section;
        ASSERT_TRUE(screen->timeLabel(section));
        EXPECT_EQ(screen->timeLabel(section)->text(), times[section]);
    }
    // One caption per section, four in all.
    EXPECT_EQ(automation::findAllByText("是否提醒").size(), 4u);
    EXPECT_TRUE(zol::testing::localizeMisses().empty());
    ovutest::render("ovulation-reminders");
}

TEST_F(RemindTimesTest, a_save_announces_every_method_to_the_hub_then_the_rebuild)
{
    NotificationSpy temperature(Hub::kTemperatureNotification);
    NotificationSpy cervix(Hub::kCervixNotification);
    NotificationSpy strip(Hub::kProgesteroneNotification);
    NotificationSpy spit(Hub::kSpitNotification);
    NotificationSpy schedule(Hub::kScheduleNotification);

    // Picking 7:05 shows "07:05"; turning sections 0 and 3 on posts nothing until save.
    pick(0, 7, 5);
    EXPECT_EQ(screen->timeLabel(0)->text(), "07:05");
    ASSERT_TRUE(automation::tap(toggle(0)));
    ASSERT_TRUE(automation::tap(toggle(3)));
    EXPECT_EQ(schedule.count(), 0u);
    EXPECT_EQ(temperature.count(), 0u) << "switches and picks post nothing";

    tapBarButton(true);
    // Each section must post exactly once; the helper returns the time its userInfo holds under
    // the key, or "-" when there is no notification or no userInfo.
    auto announced = [](const NotificationSpy& spy, const char* key) {
        EXPECT_EQ(spy.count(), 1u) << key;
        auto last = spy.last();
        return last && last->userInfo() ? last->userInfo()->get(key).stringValue() : "-";
    };
    EXPECT_EQ(announced(temperature, Hub::kTemperatureInfoKey), "07:05");
    // Sections left off announce an empty text; section 3, switched on, announces its default
    // 20:24.
    EXPECT_EQ(announced(cervix, Hub::kCervixInfoKey), "") << "off";
    EXPECT_EQ(announced(strip, Hub::kProgesteroneInfoKey), "");
    EXPECT_EQ(announced(spit, Hub::kSpitInfoKey), "20:24") << "on, at its default time";
    ASSERT_EQ(schedule.count(), 1u);
    // Exactly one rebuild, holding times for sections 0 and 3 and none for 1 and 2.
    EXPECT_EQ(tab->delegate()->home->rebuilds,
              (std::vector<ovutest::ReminderKeys>{{"07:05", std::nullopt, std::nullopt, "20:24"}}))
        << "the hub wrote the four keys before the one rebuild";
    // Section 1 was never touched, so save leaves its switch key absent.
    EXPECT_TRUE(Utility::getUD(kOnKeys[1]).isAbsent()) << "a save writes no untouched section";
    EXPECT_EQ(tab->top(), Hub::shared()) << "back on the hub";
}

TEST_F(RemindTimesTest, switches_and_picks_are_stored_at_once_and_cancel_posts_nothing)
{
    NotificationSpy schedule(Hub::kScheduleNotification);
    NotificationSpy temperature(Hub::kTemperatureNotification);

    // A pick writes the section's time key at once but leaves its switch key absent.
    pick(1, 7, 5);
    EXPECT_EQ(Utility::getUD(kTimeKeys[1]), ns::Value("07:05")) << "a pick, at once";
    EXPECT_TRUE(Utility::getUD(kOnKeys[1]).isAbsent()) << "a pick leaves the switch";
    ASSERT_TRUE(automation::tap(toggle(0)));
    EXPECT_EQ(Utility::getUD(kOnKeys[0]), ns::Value(true)) << "a switch, at once";
    // Turning a switch on also stores the time shown, here the default 8:54 for section 0.
    EXPECT_EQ(Utility::getUD(kTimeKeys[0]), ns::Value("8:54")) << "with the default shown";
    // Toggling on and off stores false rather than leaving the key absent, along with the default
    // 16:15.
    ASSERT_TRUE(automation::tap(toggle(2)));
    ASSERT_TRUE(automation::tap(toggle(2)));
    EXPECT_EQ(Utility::getUD(kOnKeys[2]), ns::Value(false)) << "off is stored too";
    EXPECT_EQ(Utility::getUD(kTimeKeys[2]), ns::Value("16:15"));
    EXPECT_TRUE(Utility::getUD(kOnKeys[3]).isAbsent()) << "an untouched section";

    // Cancel posts nothing and triggers no rebuild, yet the writes above stay in user defaults.
    tapBarButton(false);
    EXPECT_EQ(schedule.count(), 0u);
    EXPECT_EQ(temperature.count(), 0u);
    EXPECT_TRUE(tab->delegate()->home->rebuilds.empty());
    EXPECT_EQ(tab->top(), Hub::shared());

    // A new visit reads the stored keys: section 0 on at 8:54, section 1 off at 07:05, section 2
    // off.
    open();
    EXPECT_TRUE(toggle(0)->isOn()) << "the next visit shows the switch";
    EXPECT_EQ(screen->timeLabel(0)->text(), "8:54");
    EXPECT_FALSE(toggle(1)->isOn());
    EXPECT_EQ(screen->timeLabel(1)->text(), "07:05") << "and the pick";
    EXPECT_FALSE(toggle(2)->isOn());
}

TEST_F(RemindTimesTest, the_one_time_sheet_comes_back_in_place_on_every_tap)
{
    // The sheet exists before any tap and must be the same object on every visit.
    const auto sheet = screen->currentPickerController();
    // Sections 1, 3 and then 1 again check that the sheet comes back after it has closed.
    for (int section : {1, 3, 1}) {
        ASSERT_TRUE(automation::selectRow(screen->tableView(), ui::IndexPath::forRow(1, section)));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_EQ(screen->currentPickerController(), sheet) << "built once";
        ASSERT_EQ(sheet->view()->superview(), screen->view()) << section;
        // The sheet spans y 224 to 568, with its toolbar at the top and the content 44 below.
        EXPECT_EQ(sheet->view()->frame(), ui::Rect(0, 224, 320, 344)) << section;
        EXPECT_EQ(sheet->toolbar()->frame().origin.y, 0) << section;
        EXPECT_EQ(sheet->contentView()->frame().origin.y, 44) << section;
        // time_Status holds the section the sheet is editing.
        EXPECT_EQ(screen->time_Status(), section);
        // Section 1's default 9:42 and section 3's 20:24 must come back from the picker as
        // two-digit parts.
        const std::vector<std::string> shown = section == 1 ? std::vector<std::string>{"09", "42"}
                                                            : std::vector<std::string>{"20", "24"};
        EXPECT_EQ(MoreFunctionsTool::getTimeArrayFromThisDate(screen->datePicker()->date()), shown)
            << "the picker turned to the section's time";
        if (section == 3)
            ovutest::render("ovulation-reminder-time");
        // OK closes the sheet, which must then leave the view.
        ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_FALSE(sheet->view()->superview()) << "the sheet leaves when it closes";
    }
}
