/*
 * Exercises the history list screen (HistoryController) with UI automation against the fixture's
 * development server. Each test seeds periods, opens the list, then taps rows, add and delete
 * buttons, the cycle-length wheel, the segment control and the edit guide overlay. It checks
 * alerts, HUD text, server requests and the stored cycle. The fixture helpers read the current
 * picker sheet's buttons, a row's cell, whether a spinner sits on the history view or its
 * navigation controller's view, and how many cycle-length requests the server logged. Scripted
 * replies and an unreachable address stand in for refused and failed requests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/CustomSegmentedControl.h"
#include "history/HistoryController.h"
#include "history/HistoryEditCover.h"
#include "history/HistoryTabelViewCell.h"
#include "history/ModifyMensController.h"
#include "home/UpdateSucceedView.h"
#include "home/UserGuideService.h"
#include "support/HistoryTesting.h"
#include "support/HomeTesting.h"
#include "support/UIKitTestSupport.h"
#include "testmain/NotificationSpy.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/PickerView.h"

namespace automation = ui::testing;
using historytest::kThreePeriods;
using historytest::Opening;

namespace {

class HistoryListTest : public historytest::HistoryFixture {
protected:
    // Returns null if the row has no cell or the cell is not a HistoryTabelViewCell.
    std::shared_ptr<HistoryTabelViewCell> cell(int row) const
    {
        return std::dynamic_pointer_cast<HistoryTabelViewCell>(
            history->histTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    // The message of the last alert shown, or "" when none is on screen.
    static std::string alertMessage()
    {
        // Returning "" when no alert is up lets the tables below use "" to mean that no alert is
        // expected.
        if (!automation::visibleAlert())
            return "";
        return automation::shownAlerts().back().message;
    }
    std::shared_ptr<ui::Button> okButton() const
    {
        // A sheet must be open; currentTool is otherwise empty.
        return history->currentTool()->toolbar()->okItem()->button();
    }
    std::shared_ptr<ui::Button> cancelButton() const
    {
        return history->currentTool()->toolbar()->cancelItem()->button();
    }
    bool spinnerShown() const
    {
        // The spinner may sit on either view, and the navigation controller may be absent, so both
        // are checked.
        auto navigation = history->navigationController();
        return ProgressHUD::HUDForView(*history->view()) ||
               (navigation && ProgressHUD::HUDForView(*navigation->view()));
    }
    void openWheel()
    {
        ASSERT_TRUE(automation::tap(history->cycleButton()));
        automation::waitForIdle();
        ASSERT_TRUE(history->currentTool());
    }
    size_t lengthRequests()
    {
        // Counts every cycle-length request the server has logged during this test.
        return pointed.server().requests(HistoryController::kModifyCycleLengthPath).size();
    }
};

} // namespace

TEST_F(HistoryListTest, each_period_has_its_dates_an_add_button_and_all_but_the_newest_a_delete)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    // The table starts at y 101 and is 145 points shorter than the view height.
    EXPECT_EQ(history->histTable()->frame(), ui::Rect(0, 101, 320, Utility::viewHeight() - 145));
    // Three periods, newest first.
    ASSERT_EQ(history->histTable()->numberOfRowsInSection(0), 3);
    struct Row {
        int row;
        const char* start;
        const char* end;
        bool deletable;
    } rows[] = {
        {0, "2015-05-29", "2015-06-03", false},
        {1, "2015-05-02", "2015-05-06", true},
        {2, "2015-04-02", "2015-04-07", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        auto row = cell(r.row);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->leftLabel()->text(), r.start);
        EXPECT_EQ(row->rightLabel()->text(), r.end);
        // Label centres at 80 and 240 split a 320-point width into quarters.
        EXPECT_DOUBLE_EQ(rz::centerX(*row->leftLabel()), 80);
        EXPECT_DOUBLE_EQ(rz::centerX(*row->rightLabel()), 240);
        // A 23-point button at x 149 is centred at 149 + 11.5 = 160.5, the middle of the screen.
        EXPECT_EQ(row->addButton()->frame(), ui::Rect(149, 30, 23, 23));
        // The tag carries the row index, so a single handler knows which period was tapped.
        EXPECT_EQ(row->addButton()->tag(), r.row);
        // Only row 0, the newest period, has no delete button.
        EXPECT_EQ(automation::isShown(*row->deleteButton()), r.deletable);
    }
    // Row 1 starts 54 points down the table.
    EXPECT_EQ(history->histTable()->rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).origin.y,
              54);
    writeScreen("history-list");
}

TEST_F(HistoryListTest, row_actions_wait_for_a_clock_judged_right)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    // Marks the device clock as wrong. Row actions then show a HUD message instead of acting.
    Utility::setUD(HistoryController::kIsTimeCorrectKey, 0);
    const std::string wrongDate = "手机日期错误，无法提交数据。请前往设置，更改本地时间。";
    struct Case {
        const char* action;
        std::function<automation::Result()> act;
    } cases[] = {
        {"row",
         [this] {
             // Taps the left part of the row, away from its buttons.
             return automation::tapAt(cell(1), ui::Point{40, 22});
         }},
        {"add", [this] { return automation::tap(cell(1)->addButton()); }},
        {"delete", [this] { return automation::tap(cell(1)->deleteButton()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(c.act());
        automation::waitForIdle();
        EXPECT_FALSE(automation::visibleAlert()) << "nothing is asked";
        EXPECT_EQ(hudText(), wrongDate);
        // The text is still up at 4.9 seconds and gone after 5.1 seconds.
        clock.advance(4.9);
        automation::waitForIdle();
        EXPECT_EQ(hudText(), wrongDate);
        clock.advance(0.2);
        automation::waitForIdle();
        EXPECT_EQ(hudText(), "") << "shown for 5 s";
    }
    EXPECT_EQ(homeTab()->topViewController(), history);
}

TEST_F(HistoryListTest, the_add_buttons_offer_a_period_between_two_rows_or_before_the_oldest)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    ASSERT_TRUE(automation::tap(cell(0)->addButton()));
    // Add on row 0 offers a period between row 1's start and row 0's start.
    EXPECT_EQ(alertMessage(), "在2015年05月02日至2015年05月29日之间添加经期。");
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), history);

    ASSERT_TRUE(automation::tap(cell(2)->addButton()));
    // Add on the oldest row offers one before its start.
    EXPECT_EQ(alertMessage(), "在2015年04月02日之前添加经期");
    ASSERT_TRUE(automation::chooseAlertButton("增加"));
    automation::waitForIdle();
    auto editor = std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
    ASSERT_TRUE(editor);
    // The editor opens in add mode on row 2, with no old start, an empty new period and all three
    // periods.
    EXPECT_EQ(editor->modifyType(), ModifyMensController::kAdd);
    EXPECT_EQ(editor->selectedIndex(), 2);
    EXPECT_FALSE(editor->oldStartDate());
    EXPECT_FALSE(editor->currentO()->startDate());
    EXPECT_EQ(editor->mensArray().size(), 3u);
    EXPECT_TRUE(history->segment()->isHidden());
}

TEST_F(HistoryListTest, a_delete_stores_the_cycle_tells_the_home_screen_then_rebuilds_the_list)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    ASSERT_TRUE(automation::tap(cell(1)->deleteButton()));
    EXPECT_EQ(alertMessage(), "你确定删除月经数据（2015年05月02日到2015年05月06日）吗？");
    ASSERT_TRUE(automation::chooseAlertButton("取消"));
    automation::waitForIdle();
    // Cancelling sends no delete request.
    EXPECT_TRUE(pointed.server().requests(HistoryController::kDeletePath).empty());

    // The stored cycle is replaced by the reply's before the list is rebuilt from it.
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    // The status is set to a value other than the one expected after the delete. Reading 21006
    // later then shows the stored cycle was replaced.
    stored->setStatus(21000);
    stored->persistence();
    std::vector<size_t> listSizeAtRefresh;
    // Records the list size each time the home-refresh notification posts. {3} means it posted
    // once, before the list shrank.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(HistoryController::kRefreshHomeScreenNotification), nullptr,
        [&](const ns::Notification&) { listSizeAtRefresh.push_back(history->mensArray().size()); });
    ASSERT_TRUE(automation::tap(cell(1)->deleteButton()));
    ASSERT_TRUE(automation::chooseAlertButton("删除"));
    waitForRequests(HistoryController::kDeletePath, 1);
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return history->mensArray().size() == 2; }));
    automation::waitForIdle();
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    // The delete names its period by start date.
    EXPECT_EQ(lastRequest(HistoryController::kDeletePath).formField("start_date"), "2015-05-02");
    EXPECT_EQ(listSizeAtRefresh, std::vector<size_t>{3});
    EXPECT_EQ(MenstruationService::sharedMenstruationService()->getSystemMenEx()->status(), 21006);
    EXPECT_EQ(history->histTable()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(cell(1)->leftLabel()->text(), "2015-04-02");
    EXPECT_EQ(hudText(), "删除月经成功");

    // The success text is gone after 2.1 seconds.
    clock.advance(2.1);
    automation::waitForIdle();
    EXPECT_EQ(hudText(), "") << "shown for 2 s";

    // A refused delete leaves everything as it was and says nothing.
    script(HistoryController::kDeletePath, R"({"status":10001})");
    ASSERT_TRUE(automation::tap(cell(1)->deleteButton()));
    ASSERT_TRUE(automation::chooseAlertButton("删除"));
    waitForRequests(HistoryController::kDeletePath, 2);
    clock.advance(3);
    automation::waitForIdle();
    EXPECT_EQ(history->mensArray().size(), 2u);
    EXPECT_EQ(hudText(), "");
}

TEST_F(HistoryListTest, the_wheel_offers_15_to_60_days_and_shows_a_length_once_the_server_took_it)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    openWheel();
    const auto& wheel = history->cyclePicker();
    // 46 rows = 60 − 15 + 1.
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), 46);
    // A 28-day cycle sits at row 28 − 15 = 13.
    EXPECT_EQ(wheel->selectedRowInComponent(0), 28 - 15);
    EXPECT_EQ(history->titleForRow(*wheel, 0, 0), "  15天");
    EXPECT_EQ(history->titleForRow(*wheel, 45, 0), "  60天");
    writeScreen("cycle-sheet");

    // Turning the wheel and cancelling changes nothing.
    ASSERT_TRUE(automation::pickRow(wheel, 7));
    EXPECT_EQ(history->cycleButton()->titleForState(ui::kControlStateNormal), "28 天   ");
    ASSERT_TRUE(automation::tap(cancelButton()));
    automation::waitForIdle();
    EXPECT_EQ(history->currentCycle(), 28);
    EXPECT_EQ(lengthRequests(), 0u);

    // Row 0 sends 15; the accepted reply shows it, with the success panel.
    openWheel();
    // Row 0 is 15 days.
    ASSERT_TRUE(automation::pickRow(history->cyclePicker(), 0));
    ASSERT_TRUE(automation::tap(okButton()));
    waitForRequests(HistoryController::kModifyCycleLengthPath, 1);
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return history->updateSucceedView()->superview() != nullptr; }));
    automation::waitForIdle();
    const auto sent = lastRequest(HistoryController::kModifyCycleLengthPath);
    EXPECT_EQ(sent.formField("cycle_length"), "15");
    // The new length is sent for the newest period's start date.
    EXPECT_EQ(sent.formField("start_date"), "2015-05-29");
    EXPECT_EQ(history->currentCycle(), 15);
    EXPECT_EQ(history->cycleButton()->titleForState(ui::kControlStateNormal), "15 天   ");
    EXPECT_EQ(MenstruationService::sharedMenstruationService()->getSystemMenEx()->cycle(), 15);
    EXPECT_EQ(events, std::vector<std::string>{HistoryController::kModifyCycleEvent});
    writeScreen("cycle-done");
    // The panel's button removes it from the screen.
    ASSERT_TRUE(automation::tap(history->updateSucceedView()->viewCharButton()));
    EXPECT_FALSE(history->updateSucceedView()->superview());
}

TEST_F(HistoryListTest, a_refused_or_failed_length_change_keeps_the_length_shown)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    struct Case {
        const char* reply; // null: the network fails
        const char* alert;
    } cases[] = {
        {R"({"status":10001})", ""},
        {R"({"status":4})", "手机日期错误，无法提交数据。请前往设置，更改本地时间。"},
        {nullptr, "联网失败，请检查网络设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "failure");
        if (c.reply)
            script(HistoryController::kModifyCycleLengthPath, c.reply);
        else
            pointed.pointAt("http://127.0.0.1:1");
        openWheel();
        // Row 20 is 35 days.
        ASSERT_TRUE(automation::pickRow(history->cyclePicker(), 20));
        ASSERT_TRUE(automation::tap(okButton()));
        // The spinner stays until the reply or the failure has been handled.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return !spinnerShown(); }));
        // Lets one second of fixture time pass before any alert is checked.
        clock.advance(1);
        automation::waitForIdle();
        EXPECT_EQ(alertMessage(), c.alert);
        if (automation::visibleAlert()) {
            ASSERT_TRUE(automation::chooseAlertButton(0));
        }
        automation::waitForIdle();
        // Each case runs on the same screen and must leave 28 both shown and stored.
        EXPECT_EQ(history->currentCycle(), 28);
        EXPECT_EQ(history->cycleButton()->titleForState(ui::kControlStateNormal), "28 天   ");
        EXPECT_FALSE(history->updateSucceedView()->superview());
    }
    EXPECT_EQ(MenstruationService::sharedMenstruationService()->getSystemMenEx()->cycle(), 28);
}

TEST_F(HistoryListTest, a_length_without_a_row_starts_the_wheel_at_the_nearest_end)
{
    seedPeriods({{80, 5, 70}, {3, 5, 28}});
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    openHistory(Opening::List);
    // 70 is above the wheel's 60, so the wheel starts at its last row, 45; 10 is below 15, so it
    // starts at row 0.
    for (auto [length, row] : {std::pair{70, 45}, std::pair{10, 0}}) {
        // Feeds one period straight to the parser with the cycle length under test, without going
        // to the server.
        history->parseHistoryList(
            ns::Dictionary{{"history_list", ns::Array{ns::Dictionary{{"start_date", "2015-05-29"},
                                                                     {"period_length", 5},
                                                                     {"cycle_length", length}}}}});
        openWheel();
        EXPECT_EQ(history->cyclePicker()->selectedRowInComponent(0), row) << length;
        ASSERT_TRUE(automation::tap(cancelButton()));
        automation::waitForIdle();
    }
}

TEST_F(HistoryListTest, a_sheet_dropped_by_a_segment_switch_hears_no_other_sheets_ok)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    openWheel();
    const auto sheet = history->currentTool();
    // Tapping the second segment drops the open sheet.
    ASSERT_TRUE(automation::tap(history->segment()->buttons()[1]));
    automation::waitForIdle();
    EXPECT_FALSE(sheet->view()->superview()) << "the switch takes the sheet away";
    EXPECT_FALSE(history->currentTool());

    // Another screen's sheet (the editor's) says OK: nothing is sent.
    auto other = ZolToolbarPickerController::initIconToolBarWithContentView(
        std::make_shared<ui::View>(ui::Rect(0, 0, 320, 200)));
    // The other sheet's OK is posted first, then the dropped sheet's. Neither one sends a length
    // request.
    ns::NotificationCenter::defaultCenter().post(ZolToolbarPickerController::kFormNotification,
                                                 other);
    ns::NotificationCenter::defaultCenter().post(ZolToolbarPickerController::kFormNotification,
                                                 sheet);
    automation::waitForIdle();
    EXPECT_EQ(lengthRequests(), 0u);
}

TEST_F(HistoryListTest, the_edit_guide_needs_an_account_and_its_holes_edit_or_add)
{
    // Clearing the shown flag makes the guide appear when the list opens.
    Utility::setUD(UserGuideService::kEditGuideShownKey, ns::Value());
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    const auto& guide = history->hec();
    // The guide covers the navigation controller's view, 20 points taller than the view height.
    ASSERT_EQ(guide->superview(), navigation()->view());
    EXPECT_EQ(guide->frame(), ui::Rect(0, 0, 320, Utility::viewHeight() + 20));
    writeScreen("history-guide");

    // The band shows the first row's dates, the circle its add button.
    ui::ImageRef shot = automation::renderScreenImage();
    // Brightness is the plain average of red, green and blue.
    auto brightness = [&shot](double x, double y) {
        const cg::Pixel pixel = uitest::pixelAt(shot, x, y);
        return (pixel.red + pixel.green + pixel.blue) / 3;
    };
    // The dark veil measures at most 255 / 5 + 4 = 55.
    EXPECT_LE(brightness(100, 178), 255 / 5 + 4) << "above the band";
    EXPECT_GE(brightness(20, 189), 200) << "the band, over the first row";
    EXPECT_LE(brightness(100, 202), 255 / 5 + 4) << "below the band, beside the circle";
    const ui::Rect addOnScreen =
        cell(0)->addButton()->convertRect(cell(0)->addButton()->bounds(), nullptr);
    // 101 (table) + 64 (bar) + 30 + 11.5 (button middle) = 206.5 on screen.
    EXPECT_DOUBLE_EQ(addOnScreen.origin.x + addOnScreen.size.width / 2, 160.5);
    EXPECT_DOUBLE_EQ(addOnScreen.origin.y + addOnScreen.size.height / 2, 206.5)
        << "the circle's centre, under a 64-point bar";
    // y 197 lies inside the circle, where the add button shows through brightly.
    EXPECT_GE(brightness(160.5, 197), 150) << "the add button shows through the circle";

    // Taps on the veil do nothing; the band edits the latest period without asking.
    ASSERT_TRUE(automation::tapAt(guide, ui::Point{160, 400}));
    EXPECT_EQ(guide->superview(), navigation()->view());
    // The band edits row 0 directly, with no alert, and stores the shown flag as 1.
    ASSERT_TRUE(automation::tapAt(guide, ui::Point{40, 189}));
    automation::waitForIdle();
    EXPECT_FALSE(guide->superview());
    EXPECT_EQ(Utility::getUD(UserGuideService::kEditGuideShownKey), ns::Value(1));
    auto editor = std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->modifyType(), ModifyMensController::kModify);
    EXPECT_EQ(editor->selectedIndex(), 0);
    EXPECT_EQ(editor->oldStartDate(), historytest::date(-3));

    // Shown again (the home screen's guide resets it), its circle asks to add below the latest.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Resetting the covers lets checkIfShowGuide put the guide up again.
    UserGuideService::resetHistoryLogCovers();
    history->checkIfShowGuide();
    // Tapping the circle raises the same add alert as row 0's add button.
    ASSERT_TRUE(automation::tapAt(guide, ui::Point{160.5, 206.5}));
    EXPECT_EQ(alertMessage(), "在2015年05月02日至2015年05月29日之间添加经期。");
    ASSERT_TRUE(automation::chooseAlertButton("取消"));

    // Without an account, no guide.
    UserGuideService::resetHistoryLogCovers();
    // With no registered account, checkIfShowGuide adds no guide.
    hometest::setRegistered(false);
    history->checkIfShowGuide();
    EXPECT_FALSE(guide->superview());
}

TEST_F(HistoryListTest, with_an_empty_list_the_guide_only_closes)
{
    Utility::setUD(UserGuideService::kEditGuideShownKey, ns::Value());
    // No periods are seeded, so the list is empty.
    openHistory(Opening::List);
    ASSERT_EQ(history->hec()->superview(), navigation()->view());
    // With nothing to edit, the guide's button only removes the guide: no alert and no new screen.
    ASSERT_TRUE(automation::tap(history->hec()->cycleButton()));
    automation::waitForIdle();
    EXPECT_FALSE(history->hec()->superview());
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_EQ(homeTab()->topViewController(), history);
}
