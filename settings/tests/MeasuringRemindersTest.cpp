// The reminder menu, pushed by class name over the plug-ins grid, and the measuring-time screen
// it opens: the defaults, a picked time, the switches' messages, and settings that schedule
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CeSuanSetting.h"
#include "core/Utility.h"
#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "framework/ProgressHUD.h"
#include "framework/RoundSwitch.h"
#include "framework/TabbarNavigationController.h"
#include "framework/TableViewFooter.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "framework/ZolViewController.h"
#include "settings/CesuanNotificationController.h"
#include "settings/NotificationController.h"
#include "settings/SwitchTowelNotificationController.h"
#include "support/SettingsTesting.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/LocalNotification.h"
#include "uikit/NavigationController.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;

namespace {

using Section = CesuanNotificationController::Section;
using Row = CesuanNotificationController::Row;

// User-defaults key of the measuring setting. Its value is an array of four items: the temperature
// section's flag and its time in seconds after midnight, then the nianYe section's flag and time.
constexpr const char* kStored = "CeSuanSetting";

// The scheduled local notifications, one line each.
std::vector<std::string> scheduled()
{
    // Each fire date is formatted as month-day hour:minute. Two lists are equal only if every
    // reminder fires at the same minute with the same text.
    ns::DateFormatter formatter;
    formatter.setDateFormat("MM-dd HH:mm");
    std::vector<std::string> lines;
    for (const auto& notification :
         ui::Application::sharedApplication()->scheduledLocalNotifications())
        lines.push_back(formatter.stringFromDate(*notification.fireDate()) + " " +
                        notification.alertBody());
    return lines;
}

class MeasuringTest : public settingstest::ScreenTest {
protected:
    // Members are constructed before this body runs, so the zone and locale members below are
    // already set up when the fire date is made.
    MeasuringTest()
    {
        // A reminder already scheduled, which nothing here may change.
        ui::LocalNotification reminder;
        reminder.setFireDate(ns::testing::localDate(2015, 6, 3, 8));
        reminder.setAlertBody("月经来了吗？记得更新哦~");
        // Tests snapshot scheduled() and compare it later. This entry keeps the list non-empty, so
        // a screen that cleared every notification would also be caught.
        ui::Application::sharedApplication()->scheduleLocalNotification(reminder);
    }

    // The grid, and the menu pushed over it by class name.
    void openMenu()
    {
        openGrid();
        // Made by class name and pushed without animation onto the second tab's stack over the
        // grid.
        auto pushed = ZolViewController::controllerInstance("NotificationController");
        menu = std::dynamic_pointer_cast<NotificationController>(pushed);
        ASSERT_TRUE(menu);
        tabs[1]->pushViewController(menu, false);
        ASSERT_TRUE(automation::waitForIdle());
    }
    // The menu's second row.
    void openMeasuring()
    {
        openMenu();
        // Row 0 of section 1 is the measuring entry; section 0 holds the pad-change entry, as the
        // first test's openings show.
        ASSERT_TRUE(automation::selectRow(menu->tv(), ui::IndexPath::forRow(0, 1)));
        ASSERT_TRUE(automation::waitForIdle());
        screen = std::dynamic_pointer_cast<CesuanNotificationController>(topScreen());
        ASSERT_TRUE(screen);
    }

    // Reads the detail text of a section's time row, which the screen formats from the stored
    // seconds.
    std::string timeShown(int section) const
    {
        return screen->tv()
            ->cellForRowAtIndexPath(ui::IndexPath::forRow(Row::kTimeRow, section))
            ->detailTextLabel()
            ->text();
    }
    std::shared_ptr<RoundSwitch> switchOf(int section) const
    {
        // Any section other than the temperature one maps to the nianYe switch.
        return section == Section::kTemperatureSection ? screen->temperatureSwitch()
                                                       : screen->nianYeSwitch();
    }
    // The HUD on the navigation controller's view, or null.
    std::shared_ptr<ProgressHUD> hud() const { return automation::findFirst<ProgressHUD>(); }
    void letMessagesGo()
    {
        // Moving the clock 2.1 s must be enough for any message to leave. No HUD may remain
        // afterwards, so the next step sees only its own.
        advance(2.1);
        automation::waitForIdle();
        ASSERT_FALSE(hud());
    }

    // Times are shown against this zone and the zh_CN locale, which gives the day-half prefix that
    // the times test checks.
    ns::TimeZone::ScopedDefault zone{*ns::TimeZone::named("Asia/Shanghai")};
    ns::Locale::ScopedCurrent locale{ns::Locale("zh_CN")};
    std::shared_ptr<NotificationController> menu;
    std::shared_ptr<CesuanNotificationController> screen;
};

} // namespace

TEST_F(MeasuringTest, the_menu_lists_both_reminders_and_opens_each_without_the_tab_bar)
{
    openMenu();
    EXPECT_EQ(navigationTitle(*menu), "提醒");
    EXPECT_TRUE(automation::findByText("更换卫生巾"));
    EXPECT_TRUE(automation::findByText("排卵期测算"));
    EXPECT_TRUE(automation::findByText("量多时提醒，防漏，防止细菌大量滋生"));
    EXPECT_TRUE(automation::findByText("通过基础体温，宫颈粘液等体征测算排卵起，准确率95%"));
    EXPECT_EQ(menu->tv()->backgroundColor(), UITableViewEx::skinBackgroundColor());
    writeScreen("reminders-menu");

    struct Opening {
        int section;
        const char* screen;
        const char* title;
    };
    // Section 0 opens the pad-change screen and section 1 the measuring screen. Each is loaded
    // from an interface file named after its class, and has its own title.
    const Opening openings[] = {
        {0, "SwitchTowelNotificationController", "更换卫生巾提醒"},
        {1, "CesuanNotificationController", "排卵期测算"},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.screen);
        ASSERT_TRUE(automation::selectRow(menu->tv(), ui::IndexPath::forRow(0, opening.section)));
        ASSERT_TRUE(automation::waitForIdle());
        auto opened = topScreen();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->className(), opening.screen);
        EXPECT_EQ(opened->nibName(), std::optional<std::string>(opening.screen));
        EXPECT_EQ(navigationTitle(*opened), opening.title);
        EXPECT_FALSE(tabbarShown());
        // By the time the next screen is on top, the menu's selection must already be cleared, so
        // coming back shows no highlighted row.
        EXPECT_FALSE(menu->tv()->indexPathForSelectedRow()) << "the menu's row deselected";
        ASSERT_TRUE(automation::goBack());
        automation::waitForIdle();
        EXPECT_EQ(topScreen(), menu);
    }
    expectNoMisses();
}

TEST_F(MeasuringTest, the_times_show_with_the_day_half_and_a_picked_time_is_stored_in_seconds)
{
    const std::vector<std::string> before = scheduled();
    openMeasuring();
    EXPECT_FALSE(screen->temperatureSwitch()->isOn());
    EXPECT_FALSE(screen->nianYeSwitch()->isOn());
    // With nothing stored, the defaults are 7:30 and 21:00, each shown with its day-half prefix.
    EXPECT_EQ(timeShown(Section::kTemperatureSection), "上午7:30");
    EXPECT_EQ(timeShown(Section::kNianYeSection), "下午9:00");
    EXPECT_TRUE(automation::findByText("基础体温测量"));
    EXPECT_TRUE(automation::findByText("宫颈粘液检测"));
    EXPECT_EQ(automation::findAllByText("应该设置在什么时间").size(), 2u);
    writeScreen("measuring");

    struct Pick {
        int section;
        int hour, minute;
        const char* advice;
        ns::Array stored;
        const char* shown;
    };
    // Stored times are seconds after midnight. 6:45 is 6×3600 + 45×60 = 24300, and 22:15 is 79200
    // + 900 = 80100. The first pick leaves the nianYe default of 21:00 = 75600, and the second
    // keeps the first pick's 24300.
    const Pick picks[] = {
        {Section::kTemperatureSection,
         6,
         45,
         "这是你起床的时间吗？测量体温只能在刚醒还没起的时候哦~",
         {false, 24300.0, false, 75600.0},
         "上午6:45"},
        {Section::kNianYeSection,
         22,
         15,
         "建议选择睡前沐浴后，这样观测最明显~",
         {false, 24300.0, false, 80100.0},
         "下午10:15"},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.shown);
        ASSERT_TRUE(automation::selectRow(screen->tv(),
                                          ui::IndexPath::forRow(Row::kTimeRow, pick.section)));
        ASSERT_TRUE(automation::waitForIdle());
        auto sheet = screen->currentController();
        ASSERT_TRUE(sheet);
        // The sheet is added as a subview of the screen's own view rather than presented, so its
        // removal is checked through its superview.
        EXPECT_EQ(sheet->view()->superview(), screen->view()) << "laid over the screen";
        auto picker = pick.section == Section::kTemperatureSection ? screen->temperaturePicker()
                                                                   : screen->nianYePicker();
        ASSERT_TRUE(picker);
        // While a sheet is up, only the tapped section's picker exists.
        EXPECT_FALSE(pick.section == Section::kTemperatureSection ? screen->nianYePicker()
                                                                  : screen->temperaturePicker());
        EXPECT_EQ(picker->datePickerMode(), ui::DatePickerMode::Time);
        if (pick.section == Section::kTemperatureSection) {
            EXPECT_EQ(picker->date(), ns::testing::localDate(2015, 6, 1, 7, 30))
                << "today at the stored time";
            writeScreen("measuring-time");
        }
        ASSERT_TRUE(automation::pickDate(
            picker, ns::testing::localDate(2015, 6, 1, pick.hour, pick.minute)));
        // Only OK stores the picked time; each section then shows its own advice in the HUD.
        ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
        automation::waitForIdle();
        // After OK the sheet's view is taken off the screen.
        EXPECT_FALSE(sheet->view()->superview());
        EXPECT_EQ(Utility::getUD(kStored), ns::Value(pick.stored));
        EXPECT_EQ(timeShown(pick.section), pick.shown);
        ASSERT_TRUE(hud());
        EXPECT_EQ(hud()->detailsLabelText(), pick.advice) << "a long message";
        letMessagesGo();
    }
    // The screen is usable again once its sheet has gone.
    ASSERT_TRUE(automation::tap(switchOf(Section::kTemperatureSection)));
    automation::waitForIdle();
    // The tap reaches the switch and turns the stored temperature flag on, yet no notification is
    // added or removed.
    EXPECT_TRUE(CeSuanSetting::getFromSystem().temperatureEnable());
    EXPECT_EQ(scheduled(), before) << "the measuring times schedule nothing";
}

TEST_F(MeasuringTest, each_switch_stores_its_flag_and_says_what_it_means)
{
    const std::vector<std::string> before = scheduled();
    openMeasuring();
    struct Step {
        int section;
        bool on;
        const char* message;
        ns::Array stored;
    };
    // Each step toggles one switch from the previous state. 27000 is the default 7:30 and 75600
    // the default 21:00, so only the flags change between steps.
    const Step steps[] = {
        {Section::kTemperatureSection,
         true,
         "从今晚开始，就要天天提醒你测量体温了。现在就去购买体温计，做好准备吧~",
         {true, 27000.0, false, 75600.0}},
        {Section::kTemperatureSection,
         false,
         "您关闭了测量基础体温的提醒",
         {false, 27000.0, false, 75600.0}},
        {Section::kNianYeSection,
         true,
         "从今天开始，就要天天提醒你观测宫颈粘液了。如果还不知道怎样观测，赶快阅读下面的“帮助”哦~",
         {false, 27000.0, true, 75600.0}},
        {Section::kNianYeSection,
         false,
         "您关闭了观测宫颈粘液的提醒",
         {false, 27000.0, false, 75600.0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        ASSERT_TRUE(automation::tap(switchOf(step.section)));
        automation::waitForIdle();
        EXPECT_EQ(Utility::getUD(kStored), ns::Value(step.stored));
        ASSERT_TRUE(hud());
        // Long messages go in the details text, short ones in the main text.
        EXPECT_EQ(step.on ? hud()->detailsLabelText() : hud()->labelText(), step.message);
        // A switch stores its flag only; the scheduled reminders, including the constructor's,
        // stay as they were.
        EXPECT_EQ(scheduled(), before);
        letMessagesGo();
    }

    // Building the switch rows again sends no change.
    Utility::setUD(kStored, ns::Value());
    screen->tv()->reloadData();
    automation::waitForIdle();
    EXPECT_TRUE(Utility::getUD(kStored).isAbsent());
    EXPECT_FALSE(hud());

    // The question mark under a section opens the help page.
    auto footer = automation::findFirst<TableViewFooter>();
    ASSERT_TRUE(footer);
    // The footer's button pushes the help page over the measuring screen.
    ASSERT_TRUE(automation::tap(footer->button()));
    automation::waitForIdle();
    auto help = topScreen();
    ASSERT_TRUE(help);
    EXPECT_NE(help, screen);
    EXPECT_TRUE(help->view()->subviews().empty()) << "a page of no content of its own";
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Back returns to the measuring screen.
    EXPECT_EQ(topScreen(), screen);
}
