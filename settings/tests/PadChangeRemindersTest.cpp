// The pad-change reminder screen, opened from the plug-ins grid as a person opens it: what it
// shows with nothing stored, the hour checks, the rebuild asked for each accepted change and the
// reminders that rebuild schedules.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/CycleNotification.h"
#include "core/MenstruationObject.h"
#include "core/TowelNotificationSetting.h"
#include "core/Utility.h"
#include "foundation/DateFormatter.h"
#include "foundation/Format.h"
#include "foundation/TimeZone.h"
#include "framework/RoundSwitch.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/HomeViewController.h"
#include "home/ReminderRebuildQueue.h"
#include "settings/AppsController.h"
#include "settings/SudokuIconView.h"
#include "settings/SwitchTowelNotificationController.h"
#include "support/SettingsTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Application.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/LocalNotification.h"
#include "uikit/NavigationController.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;

namespace {

using Row = SwitchTowelNotificationController::Row;

// User-defaults key of the pad-change setting. It holds an array of first hour, last hour,
// interval in hours and the on flag, for example {9, 18, 3, true}.
constexpr const char* kStored = "TowelNotificationSetting";
// Text shown while the reminders are being rebuilt after an accepted change.
constexpr const char* kUpdating = "正在更新提醒...";

class PadChangeTest : public settingstest::ScreenTest {
protected:
    // The grid, then its "提醒" icon.
    void openReminders()
    {
        openGrid();
        tapReminderIcon();
    }
    void tapReminderIcon()
    {
        // The cast yields null, and the assertion ends the helper, if the icon opens a screen of
        // any other class.
        screen = std::dynamic_pointer_cast<SwitchTowelNotificationController>(tapGridIcon("提醒"));
        ASSERT_TRUE(screen);
    }

    std::shared_ptr<ui::TableViewCell> cell(int row) const
    {
        return screen->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    std::string value(int row) const { return cell(row)->detailTextLabel()->text(); }

    // Selecting a row lays the picker sheet over the screen. currentController returns that sheet
    // and stays set after the sheet closes, which the cancel check relies on.
    void openSheet(int row)
    {
        ASSERT_TRUE(automation::selectRow(screen->tv(), ui::IndexPath::forRow(row, 0)));
        ASSERT_TRUE(automation::waitForIdle());
        ASSERT_TRUE(screen->currentController());
    }
    void tapSheet(const std::shared_ptr<ui::BarButtonItem>& item)
    {
        ASSERT_TRUE(automation::tap(item->button()));
        automation::waitForIdle();
    }
    // Opens the row's sheet, turns the wheel to `pickedRow` and taps OK.
    void pick(int row, int pickedRow)
    {
        openSheet(row);
        // Turns the single wheel to the given row before OK. Rows map to hours as row + 7 on the
        // hour wheels and row + 2 on the interval wheel.
        ASSERT_TRUE(automation::pickRow(screen->currentPicker(), pickedRow));
        tapSheet(screen->currentController()->toolbar()->okItem());
    }
    void tapSwitch()
    {
        ASSERT_TRUE(automation::tap(screen->onoffswitch()));
        automation::waitForIdle();
    }
    // Number of rebuild requests the home screen has received; each accepted change must add
    // exactly one.
    int rebuildRequests() const { return appDelegate->home->rebuildRequests; }

    std::shared_ptr<SwitchTowelNotificationController> screen;
};

} // namespace

TEST_F(PadChangeTest, the_reminder_icon_opens_it_with_the_defaults_and_sheets_at_their_rows)
{
    openReminders();
    EXPECT_EQ(screen->nibName(), std::optional<std::string>("SwitchTowelNotificationController"));
    EXPECT_EQ(navigationTitle(*screen), "更换卫生巾提醒");
    EXPECT_FALSE(tabbarShown());
    // With nothing stored the switch is off, and reminders run from 9 to 18 every 3 hours.
    EXPECT_FALSE(screen->onoffswitch()->isOn());
    // The switch sits inside its row's content view.
    EXPECT_EQ(screen->onoffswitch()->superview(), cell(Row::kSwitchRow)->contentView());
    EXPECT_EQ(value(Row::kStartRow), "9:00");
    EXPECT_EQ(value(Row::kEndRow), "18:00");
    EXPECT_EQ(value(Row::kIntervalRow), "3 小时");
    EXPECT_TRUE(automation::findByTextContaining("建议每隔2小时更换一次卫生巾"));
    writeScreen("pad-change");

    struct Sheet {
        int row;
        const char* title;
        int preselected;
        int rows;
        const char* first;
        const char* last;
    };
    // The preselected rows follow the current values. 9:00 is row 2 of 7:00 to 21:00, 18:00 is row
    // 11, and 3 hours is row 1 of 2 to 8 hours.
    const Sheet sheets[] = {
        {Row::kStartRow, "提醒开始时间", 2, 15, "7:00", "21:00"},
        {Row::kEndRow, "提醒结束时间", 11, 15, "7:00", "21:00"},
        {Row::kIntervalRow, "时间间隔", 1, 7, "2小时", "8小时"},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.title);
        openSheet(sheet.row);
        auto picker = screen->currentPicker();
        EXPECT_EQ(screen->currentController()->view()->superview(), screen->view());
        EXPECT_TRUE(automation::findByText(sheet.title)) << "the sheet's title";
        EXPECT_EQ(picker->selectedRowInComponent(0), sheet.preselected);
        EXPECT_EQ(picker->numberOfRowsInComponent(0), sheet.rows);
        EXPECT_EQ(screen->titleForRow(*picker, 0, 0), sheet.first);
        EXPECT_EQ(screen->titleForRow(*picker, sheet.rows - 1, 0), sheet.last);
        if (sheet.row == Row::kStartRow)
            writeScreen("pad-change-start");
        // A cancelled sheet changes nothing.
        ASSERT_TRUE(automation::pickRow(picker, 0));
        tapSheet(screen->currentController()->toolbar()->cancelItem());
        // Cancel also takes the sheet's view off the screen.
        EXPECT_FALSE(screen->currentController()->view()->superview());
    }
    EXPECT_EQ(value(Row::kStartRow), "9:00");
    EXPECT_EQ(value(Row::kIntervalRow), "3 小时");
    EXPECT_TRUE(Utility::getUD(kStored).isAbsent());
    EXPECT_EQ(rebuildRequests(), 0) << "loading and cancelling rebuild nothing";

    // The back button brings the grid and its tab bar back.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // The back button returns to the grid.
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());
    expectNoMisses();
}

TEST_F(PadChangeTest, a_first_hour_after_the_last_or_a_last_hour_before_the_first_is_refused)
{
    openReminders();
    struct Case {
        const char* what;
        int row;
        int pickedRow;
        const char* alert; // null: accepted
        ns::Array stored;  // afterwards (empty: nothing stored yet)
    };
    // Row 12 is 19:00 and row 1 is 8:00, both refused against the defaults 9 and 18. Row 11 is
    // 18:00, an equal hour, which is accepted. Row 14 is 21:00, and interval rows 0, 3 and 6 are
    // 2, 5 and 8 hours. Order matters: after the third case the first hour is 18, so the fourth
    // picks a last hour equal to it, and later cases build on the stored values.
    const Case cases[] = {
        {"first 19 after the last 18",
         Row::kStartRow,
         12,
         "您的开始时间19:00比结束时间18:00晚，提醒无法设置。",
         {}},
        {"last 8 before the first 9",
         Row::kEndRow,
         1,
         "您的结束时间8:00比开始时间9:00早，提醒无法设置。",
         {}},
        {"first equal to the last", Row::kStartRow, 11, nullptr, {18, 18, 3, false}},
        {"last equal to the first", Row::kEndRow, 11, nullptr, {18, 18, 3, false}},
        {"last 21", Row::kEndRow, 14, nullptr, {18, 21, 3, false}},
        {"interval 2", Row::kIntervalRow, 0, nullptr, {18, 21, 2, false}},
        {"interval 5", Row::kIntervalRow, 3, nullptr, {18, 21, 5, false}},
        {"interval 8", Row::kIntervalRow, 6, nullptr, {18, 21, 8, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const int before = rebuildRequests();
        automation::shownAlerts();
        pick(test.row, test.pickedRow);
        if (test.alert) {
            // A refused hour shows an alert with one button and neither stores, rebuilds nor shows
            // the update text.
            ASSERT_TRUE(automation::visibleAlert());
            EXPECT_EQ(automation::shownAlerts().back().message, test.alert);
            EXPECT_EQ(automation::shownAlerts().back().buttonTitles,
                      std::vector<std::string>{"知道了"});
            ASSERT_TRUE(automation::chooseAlertButton(0));
            automation::waitForIdle();
            EXPECT_EQ(rebuildRequests(), before);
            EXPECT_FALSE(automation::findByText(kUpdating));
        } else {
            EXPECT_FALSE(automation::visibleAlert());
            EXPECT_EQ(rebuildRequests(), before + 1) << "one rebuild a change";
            EXPECT_TRUE(automation::findByText(kUpdating));
        }
        // Both refused cases run first, so at that point nothing has been stored yet.
        if (test.stored.size() == 0)
            EXPECT_TRUE(Utility::getUD(kStored).isAbsent());
        else
            EXPECT_EQ(Utility::getUD(kStored), ns::Value(test.stored));
        const auto setting = TowelNotificationSetting::getFromSystem();
        // The rows must show what the stored setting, or its defaults, holds, so a refused pick
        // leaves them unchanged.
        EXPECT_EQ(value(Row::kStartRow), ns::format("%d:00", int(setting.startTimeInHour())));
        EXPECT_EQ(value(Row::kEndRow), ns::format("%d:00", int(setting.endTimeInHour())));
        EXPECT_EQ(value(Row::kIntervalRow), ns::format("%d 小时", int(setting.intervalInHour())));
        // The update message stays for a second.
        advance(0.9);
        // At 0.9 s the update text is present only after an accepted pick; at 1.1 s in all it must
        // be gone.
        EXPECT_EQ(automation::findByText(kUpdating) != nullptr, !test.alert);
        advance(0.2);
        automation::waitForIdle();
        EXPECT_FALSE(automation::findByText(kUpdating));
    }
}

TEST_F(PadChangeTest, the_switch_stores_each_change_and_asks_for_one_rebuild)
{
    openReminders();
    struct Step {
        bool on;
        const char* message;
    };
    // Each tap toggles the switch. The stored array keeps the default 9, 18 and 3, and only its
    // last item follows the switch.
    const Step steps[] = {{true, "正在开启提醒..."}, {false, "正在关闭提醒..."}};
    int requests = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        tapSwitch();
        EXPECT_EQ(screen->onoffswitch()->isOn(), step.on);
        EXPECT_EQ(Utility::getUD(kStored), ns::Value(ns::Array{9, 18, 3, step.on}));
        EXPECT_EQ(rebuildRequests(), ++requests);
        EXPECT_TRUE(automation::findByText(step.message));
        // At 1.9 s the text still shows; 0.2 s later, 2.1 s in all, it must be gone.
        advance(1.9);
        EXPECT_TRUE(automation::findByText(step.message)) << "shown for 2 s";
        advance(0.2);
        automation::waitForIdle();
        EXPECT_FALSE(automation::findByText(step.message));
    }

    // Redrawing the switch's row, or a screen loading the stored state, sends no change.
    tapSwitch();
    ASSERT_EQ(rebuildRequests(), ++requests);
    screen->tv()->reloadData();
    automation::waitForIdle();
    EXPECT_TRUE(screen->onoffswitch()->isOn());
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // A fresh screen from the grid reads the stored flag and shows the switch on without adding a
    // request.
    tapReminderIcon();
    EXPECT_TRUE(screen->onoffswitch()->isOn());
    EXPECT_EQ(rebuildRequests(), requests);
}

TEST_F(PadChangeTest, switched_on_it_schedules_the_first_three_days_hours_still_ahead)
{
    ns::TimeZone::ScopedDefault zone(*ns::TimeZone::named("Asia/Shanghai"));
    // Wednesday 10 June 2015, 10:30, the first day of a period.
    clock.set(ns::testing::localDate(2015, 6, 10, 10, 30));
    MenstruationObject record;
    record.setStartDate(ns::testing::localDate(2015, 6, 10));
    record.setCycle(28);
    record.setBloodDuration(5);
    record.setStatus(21006);
    record.persistence();
    std::atomic<int> rebuilds{0};
    // The queue's work becomes a direct call to setupNotifications plus a counter the test can
    // poll.
    ReminderRebuildQueue::setWorkForTesting([&rebuilds] {
        CycleNotification::setupNotifications();
        ++rebuilds;
    });
    appDelegate->home->rebuilder = std::make_shared<HomeViewController>();

    openReminders();
    tapSwitch();
    ASSERT_EQ(rebuildRequests(), 1);
    // The clock is moved by the home screen's reminder delay before waiting for the work to run
    // once.
    advance(HomeViewController::kReminderDelay);
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return rebuilds == 1; }));

    ns::DateFormatter formatter;
    formatter.setDateFormat("MM-dd HH:mm");
    std::vector<std::string> padChanges;
    for (const auto& notification :
         ui::Application::sharedApplication()->scheduledLocalNotifications()) {
        // Other reminders are filtered out by their alert body; a reminder with no sound is listed
        // as "no sound".
        if (notification.alertBody() == "更换卫生巾的时间到了！")
            padChanges.push_back(formatter.stringFromDate(*notification.fireDate()) + " " +
                                 notification.soundName().value_or("no sound"));
    }
    // With hours 9 to 18 every 3 hours, the reminder times are 9, 12, 15 and 18. At 10:30 on the
    // first day 9:00 has passed, leaving three, then all four on each of the next two days, ten in
    // all with the named sound.
    std::vector<std::string> expected = {"06-10 12:00 jingqi2.wav", "06-10 15:00 jingqi2.wav",
                                         "06-10 18:00 jingqi2.wav"};
    for (const char* day : {"06-11", "06-12"})
        for (const char* time : {"09:00", "12:00", "15:00", "18:00"})
            expected.push_back(std::string(day) + " " + time + " jingqi2.wav");
    EXPECT_EQ(padChanges, expected);
}
