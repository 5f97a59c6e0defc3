// The personal-settings screen, opened from the plug-ins grid as a person opens it: the rows
// showing the stored preferences, the sheets that change them only with a network, the
// confirmation that switches pregnancy mode on and the form that alone switches it off, the
// upload of every change, and the way back to the grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/OneValueSettings.h"
#include "devserver/CycleServer.h"
#include "foundation/Format.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "settings/AppsController.h"
#include "settings/SettingController.h"
#include "settings/SudokuIconView.h"
#include "settings/TerminatePregnancyController.h"
#include "support/SettingsTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/ApplicationLifecycle.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;

namespace {

// Indices of the table rows in section 0. openRow sends any value other than the first two to the
// regularity sheet.
enum Row { kPregnancyRow, kGoalRow, kRegularityRow };

// These are the regularity-row subtitles the tests expect for stored levels 0, 1 and 2. The first
// test shows that level 7 also shows kVeryIrregular.
constexpr const char* kRegular = "规律（两次月经周期相差5天以内）";
constexpr const char* kIrregular = "不规律（两次月经周期相差5天以上15天以下）";
constexpr const char* kVeryIrregular = "极不规律（两次月经周期相差15天以上）";

// Changes one stored preference by reading, setting and saving it. The screen only shows the
// change after its next reload or notification. Setting must provide getFromSystem, setValue and
// saveToSystem.
template <class Setting> void save(int64_t value)
{
    Setting setting = Setting::getFromSystem();
    setting.setValue(value);
    setting.saveToSystem();
}

class SettingControllerTest : public settingstest::ScreenTest {
protected:
    SettingControllerTest()
    {
        // Every preference upload gets a status-0 reply unless a test points the client elsewhere,
        // as the failed-upload test does.
        pointed.server().reply(std::string(devserver::kUploadPreferencePath),
                               devserver::Reply::json("{\"status\":0}"));
    }

    void openSettings()
    {
        // The cast is null if the grid opens another kind of screen, and the assertion then ends
        // this helper with a fatal failure.
        screen = std::dynamic_pointer_cast<SettingController>(openFromGrid("个人"));
        ASSERT_TRUE(screen);
    }

    std::string subtitle(int row) const
    {
        // The detail label of the row's cell is the only place these tests read the displayed
        // value.
        return screen->tv()
            ->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0))
            ->detailTextLabel()
            ->text();
    }
    // Taps the row and answers the sheet it opened, or null.
    std::shared_ptr<ZolToolbarPickerController> openRow(int row)
    {
        automation::selectRow(screen->tv(), ui::IndexPath::forRow(row, 0));
        // Waiting for idle lets the tap's handling finish before the pickers are checked. A null
        // picker means the screen opened no sheet, as happens without a network.
        automation::waitForIdle();
        switch (row) {
        case kPregnancyRow: return screen->pregancyPicker() ? screen->pregController() : nullptr;
        case kGoalRow: return screen->goalPicker() ? screen->goalController() : nullptr;
        default: return screen->guilvPicker() ? screen->guilvController() : nullptr;
        }
    }
    static std::shared_ptr<ui::PickerView> pickerOf(const ZolToolbarPickerController& sheet)
    {
        // The sheet's content view is expected to be the picker. The cast returns null for any
        // other view.
        return std::dynamic_pointer_cast<ui::PickerView>(sheet.contentView());
    }
    static void tapItem(const std::shared_ptr<ui::BarButtonItem>& item)
    {
        // Taps the item's own button, then waits so its action has run before the caller checks
        // anything.
        ASSERT_TRUE(automation::tap(item->button()));
        automation::waitForIdle();
    }
    // Opens the row's sheet, turns it to `picked` and taps OK.
    void choose(int row, int picked)
    {
        auto sheet = openRow(row);
        // Without a sheet there is nothing to pick, so the helper stops here.
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(automation::pickRow(pickerOf(*sheet), picked));
        tapItem(sheet->toolbar()->okItem());
    }
    static void store(int64_t goal, int64_t level, int64_t pregnancy)
    {
        // All three preferences are written in this order: goal, regularity level, pregnancy.
        save<UserGoal>(goal);
        save<MenstruationGuiLv>(level);
        save<UserPregnancy>(pregnancy);
    }

    // Set by openSettings and null before it.
    std::shared_ptr<SettingController> screen;
};

TEST_F(SettingControllerTest, the_rows_show_the_stored_values_and_the_sheets_start_on_them)
{
    // The screenshot below captures this state: goal 1, regular, pregnancy 1.
    store(1, 0, 1);
    openSettings();
    EXPECT_EQ(navigationTitle(*screen), "个人");
    EXPECT_FALSE(tabbarShown());
    // With no tab bar, the table spans the full 548-point height under the navigation bar.
    EXPECT_EQ(screen->tv()->frame(), ui::Rect(0, 0, 320, 548));
    writeScreen("settings");

    struct Case {
        int64_t goal, level, pregnancy;
        const char* goalText;
        const char* levelText;
        const char* pregnancyText;
        // Which row the pregnancy sheet starts on. A stored 0 selects row 0, while 1 and -1 both
        // select row 1.
        int pregnancyRow;
    };
    // The third case shows that a stored -1 reads like 1, giving the same subtitle and sheet row.
    // The fourth shows that level 7 reads like level 2.
    const Case cases[] = {
        {1, 0, 1, "避孕", kRegular, "不适用", 1},
        {0, 1, 0, "怀孕", kIrregular, "已开启", 0},
        {0, 2, -1, "怀孕", kVeryIrregular, "不适用", 1},
        {0, 7, 1, "怀孕", kVeryIrregular, "不适用", 1},
    };
    for (const Case& stored : cases) {
        SCOPED_TRACE(stored.levelText);
        store(stored.goal, stored.level, stored.pregnancy);
        // store writes behind the screen's back, so the rows are reloaded before they are read.
        screen->reloadTable();
        EXPECT_EQ(subtitle(kPregnancyRow), stored.pregnancyText);
        EXPECT_EQ(subtitle(kGoalRow), stored.goalText);
        EXPECT_EQ(subtitle(kRegularityRow), stored.levelText);

        const struct {
            int row;
            int64_t selected;
            size_t rows;
        } sheets[] = {{kPregnancyRow, stored.pregnancyRow, 2},
                      {kGoalRow, stored.goal == 1 ? 1 : 0, 2},
                      {kRegularityRow, stored.level, 3}};
        for (const auto& expected : sheets) {
            auto sheet = openRow(expected.row);
            ASSERT_TRUE(sheet) << expected.row;
            auto picker = pickerOf(*sheet);
            EXPECT_EQ(picker->numberOfRowsInComponent(0), static_cast<int>(expected.rows));
            // A level without a row of its own (7) leaves the wheel on its last row.
            if (expected.selected < static_cast<int64_t>(expected.rows)) {
                EXPECT_EQ(picker->selectedRowInComponent(0), expected.selected) << expected.row;
            }
            EXPECT_FALSE(tabbarShown()) << "the sheet leaves the tab bar as it was";
            // Cancel closes each sheet so the next row can open, and it saves nothing, which the
            // check after the loop relies on.
            tapItem(sheet->toolbar()->cancelItem());
        }
    }
    EXPECT_TRUE(preferenceUploads().empty()) << "looking changes nothing";

    // The end of pregnancy, announced by the form, shows on the pregnancy row.
    store(0, 0, 0);
    screen->reloadTable();
    ASSERT_EQ(subtitle(kPregnancyRow), "已开启");
    // Only the notification posted next makes the screen re-read. The check after it shows the row
    // following the newly stored 1.
    save<UserPregnancy>(1);
    ns::NotificationCenter::defaultCenter().post(SettingController::kPregnancyIsOverNotification);
    EXPECT_EQ(subtitle(kPregnancyRow), "不适用");
    expectNoMisses();
}

TEST_F(SettingControllerTest, without_a_network_a_row_says_so_for_two_seconds_and_opens_nothing)
{
    openSettings();
    // Zero reachability flags for every target make each row's network check fail.
    sc::NetworkConditions::setFlagsForAllTargets(0);
    for (int row : {kPregnancyRow, kGoalRow, kRegularityRow}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(openRow(row)) << "no sheet";
        EXPECT_TRUE(automation::findByText(SettingController::kNoNetworkMessage));
        // The message is checked at 1.5 s and again at 2.5 s, which brackets its two-second
        // display.
        advance(1.5);
        EXPECT_TRUE(automation::findByText(SettingController::kNoNetworkMessage)) << "still shown";
        advance(1);
        automation::waitForIdle();
        EXPECT_FALSE(automation::findByText(SettingController::kNoNetworkMessage));
    }
    EXPECT_TRUE(preferenceUploads().empty());
}

TEST_F(SettingControllerTest, a_new_goal_or_regularity_is_saved_uploaded_and_announced)
{
    // Pregnancy is stored as 1, so every upload in this test carries "1" for pregnancy.
    store(0, 0, 1);
    openSettings();
    auto goalSheet = openRow(kGoalRow);
    ASSERT_TRUE(goalSheet);
    writeScreen("settings-goal");
    tapItem(goalSheet->toolbar()->cancelItem());

    struct Case {
        int row;
        int picked;
        const char* message;
        const char* target;
        const char* regularity;
        const char* shown;
    };
    // The cases build on each other. After the goal becomes 1, the regularity uploads carry target
    // "1", and the final goal change carries regularity "1" from the case before it.
    const Case cases[] = {
        {kGoalRow, 1, "目标，修改成功", "1", "0", "避孕"},
        {kRegularityRow, 2, "月经是否规律，修改成功", "1", "2", kVeryIrregular},
        {kRegularityRow, 1, "月经是否规律，修改成功", "1", "1", kIrregular},
        {kGoalRow, 0, "目标，修改成功", "0", "1", "怀孕"},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.shown);
        // Clearing the log makes preferenceUploads count only this change's upload.
        pointed.server().clearLog();
        choose(change.row, change.picked);
        EXPECT_EQ(subtitle(change.row), change.shown);
        EXPECT_TRUE(automation::findByText(change.message));
        // The upload arrives asynchronously, so the main loop runs until exactly one has been
        // recorded.
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return preferenceUploads().size() == 1; }));
        const auto upload = preferenceUploads().front();
        EXPECT_EQ(upload.formField("target"), change.target);
        EXPECT_EQ(upload.formField("regularity"), change.regularity);
        EXPECT_EQ(upload.formField("pregnancy"), "1");
        // This waits past the two-second toast so the next case can look for its own message.
        advance(2.5);
        automation::waitForIdle();
        EXPECT_FALSE(automation::findByText(change.message)) << "gone after 2 s";
    }
    // The stored values end as the last two cases left them: goal 0 and level 1.
    EXPECT_EQ(UserGoal::getFromSystem().value(), 0);
    EXPECT_EQ(MenstruationGuiLv::getFromSystem().value(), 1);
}

TEST_F(SettingControllerTest, pregnancy_mode_goes_on_after_asking_and_off_only_through_the_form)
{
    openSettings();
    struct Case {
        const char* name;
        int64_t stored;
        int picked;
        bool asks;
        int button; // the alert's button chosen
        int64_t saved;
        bool uploaded;
        bool announced;
        bool formPresented;
    };
    // Stored 0 means pregnant, while 1 and -1 mean not. Button 1 confirms and 0 cancels.
    // Cancelling keeps 1 and uploads nothing. Choosing "not pregnant" while pregnant saves nothing
    // and presents the form instead. Re-choosing the current value still uploads but announces
    // nothing.
    const Case cases[] = {
        {"not pregnant, pregnant confirmed", 1, 0, true, 1, 0, true, true, false},
        {"not pregnant, pregnant cancelled", 1, 0, true, 0, 1, false, false, false},
        {"the server's -1, pregnant confirmed", -1, 0, true, 1, 0, true, true, false},
        {"pregnant, not pregnant chosen", 0, 1, false, 0, 0, false, false, true},
        {"not pregnant kept", 1, 1, false, 0, 1, true, false, false},
        {"pregnant kept", 0, 0, false, 0, 0, true, false, false},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        save<UserPregnancy>(step.stored);
        screen->reloadTable();
        pointed.server().clearLog();
        automation::shownAlerts();
        // A fresh spy for each step makes the count start at zero.
        ns::testing::NotificationSpy announcements(SettingController::kPregnancyNotification);
        choose(kPregnancyRow, step.picked);
        // nullptr stands for a step in which no confirmation alert may appear.
        answerAlert(step.asks ? SettingController::kConfirmPregnancyMessage : nullptr,
                    {"取消", "是的，确认"}, step.button);
        EXPECT_EQ(UserPregnancy::getFromSystem().value(), step.saved);
        expectPregnancyUpload(step.uploaded ? std::optional<int64_t>(step.saved) : std::nullopt);
        EXPECT_EQ(announcements.count(), step.announced ? 1u : 0u);
        EXPECT_EQ(static_cast<bool>(automation::findByText("是否怀孕，修改成功")), step.announced);
        // The subtitle follows the saved value: 0 shows the "on" text and anything else shows the
        // not-applicable text.
        EXPECT_EQ(subtitle(kPregnancyRow), step.saved == 0 ? "已开启" : "不适用");
        if (step.formPresented) {
            auto navigation = screen->updateNavigationController();
            ASSERT_TRUE(navigation);
            EXPECT_EQ(screen->presentedViewController(), navigation);
            auto form = std::dynamic_pointer_cast<TerminatePregnancyController>(
                navigation->topViewController());
            ASSERT_TRUE(form);
            EXPECT_FALSE(form->bFreeLimits());
            // The form is dismissed without animation, so the next step starts with nothing
            // presented.
            screen->dismissViewControllerAnimated(false);
        } else {
            EXPECT_FALSE(screen->presentedViewController());
        }
        // This lets this step's success toast expire before the next step checks for one.
        advance(2.5);
        automation::waitForIdle();
    }
}

TEST_F(SettingControllerTest, a_failed_upload_alerts_and_the_new_value_stays)
{
    // Uploads are sent to a local port where the connection fails, as the alert checked below
    // confirms.
    pointed.pointAt("http://127.0.0.1:1");
    store(0, 0, 1);
    openSettings();
    choose(kGoalRow, 1);
    ASSERT_TRUE(
        ns::testing::runMainLoopUntil([] { return automation::visibleAlert() != nullptr; }));
    EXPECT_EQ(automation::shownAlerts().back().message, "联网失败，请检查网络设置");
    // The new goal stays stored and shown even though its upload failed.
    EXPECT_EQ(UserGoal::getFromSystem().value(), 1);
    EXPECT_EQ(subtitle(kGoalRow), "避孕");
}

TEST_F(SettingControllerTest, the_background_and_the_back_item_return_the_tab_to_the_grid)
{
    openSettings();
    // A screen above the settings goes as well.
    screen->showHelp();
    automation::waitForIdle();
    // The help screen must be on top, so the background move is shown to close more than one
    // screen.
    ASSERT_EQ(topScreen()->className(), "HelpController");
    // Entering the background pops both help and settings back to the grid and brings the tab bar
    // back.
    ui::ApplicationLifecycle::enterBackground();
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());
    ui::ApplicationLifecycle::enterForeground();

    openSettings();
    ASSERT_TRUE(
        automation::tap(screen->navigationItem()->leftBarButtonItems().back()->customView()));
    automation::waitForIdle();
    EXPECT_EQ(topScreen(), grid);
    EXPECT_TRUE(tabbarShown());
}

} // namespace
