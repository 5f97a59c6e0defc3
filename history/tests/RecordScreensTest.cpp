/*
 * Drives the records list and its per-item calendars through the UI automation layer, against the
 * fixture's cycle server and clock. Each test builds its screen with openList or openCalendar:
 * these push the list by its registered name, then tap a row's edit button. settle then pumps the
 * loop until the month request's spinner is gone. Rows are reached through row and days through
 * tapItem. Marks are read back through markOf from the calendar's own data source, and uploads and
 * lastRequest read the server log that openList clears. A test must settle after every month
 * change before it reads marks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolViewController.h"
#include "history/IntimacyPopUp.h"
#include "history/RecordCalendarController.h"
#include "history/RecordGraphControllerInterface.h"
#include "history/RecordListViewController.h"
#include "history/SymtomCell.h"
#include "home/HomeViewController.h"
#include "home/UpdateSucceedView.h"
#include "support/HistoryTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"

namespace automation = ui::testing;
using historytest::date;
using historytest::day;
using historytest::kThreePeriods;

namespace {

// A stand-in for the per-cycle graph: it keeps what it was given.
class StandInGraph : public ZolViewController, public RecordGraphControllerInterface {
public:
    // Only a weak reference is kept, so the test locks it to check that the list passed itself.
    void setDelegate(std::weak_ptr<RecordListViewController> list) override { delegate = list; }
    void setTag(int32_t value) override { tag = value; }
    std::weak_ptr<RecordListViewController> delegate;
    // Starts at -1 so a test can tell whether the list ever called setTag.
    int32_t tag = -1;
};

class RecordScreensTest : public historytest::HistoryFixture {
protected:
    // Today is Monday 15 June 2015.
    void SetUp() override
    {
        // The base setup runs first, so the clock moves from the base fixture's start.
        HistoryFixture::SetUp();
        // Moves the fixture clock forward fourteen whole days; day() and date() offsets count from
        // the midnight this gives.
        clock.advance(14 * 86400.0);
    }

    // The plug-ins grid's way in: the list made by name and pushed with the tab bar hidden.
    void openList()
    {
        // show() runs only once, so reopening the list reuses the same home screen.
        if (!home)
            show();
        // Only the screens' own requests count from here on.
        pointed.server().clearLog();
        list = ui::ClassRegistry::make<RecordListViewController>("RecordListViewController");
        // A null result means no class is registered under that name, and the rest of the helper
        // is skipped.
        ASSERT_TRUE(list) << "the list is registered under its name";
        // The tab bar is hidden before the push; the first test checks that it shows again after
        // going back.
        homeTab()->hideTabbar();
        homeTab()->pushViewController(list, true);
        automation::waitForIdle();
    }
    std::shared_ptr<SymtomCell> row(int index) const
    {
        // Scrolls without animation and flushes the display so the row's cell exists before it is
        // asked for.
        list->tv()->scrollToRowAtIndexPath(ui::IndexPath::forRow(index, 0),
                                           ui::TableViewScrollPosition::Middle, false);
        automation::flushDisplay();
        // The cast yields null for rows that are not symptom cells, such as the empty rows at the
        // end.
        return std::dynamic_pointer_cast<SymtomCell>(
            list->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }
    // The item's calendar opened from its row, this month's values fetched.
    void openCalendar(int index)
    {
        openList();
        ASSERT_TRUE(automation::tap(row(index)->editButton()));
        // The edit button pushes the calendar only after a short delay, so the clock must move
        // before the wait.
        clock.advance(0.1);
        automation::waitForIdle();
        calendar =
            std::dynamic_pointer_cast<RecordCalendarController>(homeTab()->topViewController());
        ASSERT_TRUE(calendar);
        settle();
    }
    // Until the month's reply came back and the calendar reloaded (the spinner goes then).
    void settle()
    {
        // Each pass moves the clock 0.1 s; if the home tab's HUD never goes away, the assertion
        // fails and the helper stops.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] {
            clock.advance(0.1);
            return !ProgressHUD::HUDForView(*homeTab()->view());
        })) << "the month came back and the calendar reloaded";
        automation::waitForIdle();
    }
    int markOf(ns::Date localDay) const
    {
        const auto& monthView = calendar->monthView();
        const ns::Date first = monthView->currentTile()->datesArray()[0];
        // The current tile's first date is the top-left cell, which may belong to the previous
        // month.
        const long index =
            std::lround((CalendarPickerView::toCalendarDate(localDay)->timeIntervalSince1970() -
                         first.timeIntervalSince1970()) /
                        86400);
        // Reads the marks from the controller's own data-source method, so they match what the
        // tiles draw; .at throws if the day lies outside the tile.
        return calendar->calendarMonthView(*monthView, first, first).at(static_cast<size_t>(index));
    }
    void tapItem(ns::Date localDay)
    {
        ASSERT_TRUE(historytest::tapDay(*calendar->monthView(), localDay));
    }
    std::shared_ptr<ui::Button> barButton(bool right) const
    {
        // The last item of either side is used. Tests tap the right one to save and the left one
        // to cancel.
        const auto& items = right ? calendar->navigationItem()->rightBarButtonItems()
                                  : calendar->navigationItem()->leftBarButtonItems();
        return std::dynamic_pointer_cast<ui::Button>(items.back()->customView());
    }
    std::string calendarMessage() const
    {
        auto hud = ProgressHUD::HUDForView(*calendar->view());
        // Joins the label and the details text; gives an empty string when the calendar's view has
        // no HUD.
        return hud ? hud->labelText() + hud->detailsLabelText() : "";
    }
    size_t uploads()
    {
        // Counts every upload request logged since openList last cleared the log.
        return pointed.server().requests(RecordCalendarController::kUploadPath).size();
    }

    std::shared_ptr<RecordListViewController> list;
    std::shared_ptr<RecordCalendarController> calendar;
};

} // namespace

TEST_F(RecordScreensTest, the_grid_opens_the_list_of_28_items_whose_buttons_open_their_screens)
{
    // The graph button then builds a StandInGraph, so the test can read the tag and delegate it
    // was given.
    ui::ClassRegistry::registerClass<StandInGraph>(RecordListViewController::kGraphClass);
    openList();
    // 32 rows in all, which is 28 items plus 4 empty rows.
    EXPECT_EQ(list->tv()->numberOfRowsInSection(0), 32) << "28 items and 4 empty rows";
    EXPECT_EQ(list->symptomNames().front(), "has_sex");
    EXPECT_EQ(list->symptomNames().back(), "pharyngolaryngitis");
    EXPECT_EQ(list->symptomArray()[3], "经血色浅");
    auto first = row(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "          亲密时刻");
    EXPECT_EQ(first->titleImage()->frame().origin.x, 5);
    EXPECT_EQ(first->editButton()->frame(), ui::Rect(220, 0, 48, 44));
    EXPECT_EQ(first->graphButton()->tag(), 0);
    writeScreen("records");
    // Row 30 is one of the empty rows, so it is not a symptom cell.
    EXPECT_FALSE(std::dynamic_pointer_cast<SymtomCell>(
        list->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(30, 0))));

    // A row itself does nothing; its buttons open their screens a moment later.
    ASSERT_TRUE(automation::tapAt(row(3), ui::Point{60, 22}));
    ASSERT_TRUE(automation::tap(row(3)->editButton()));
    automation::waitForIdle();
    // Right after the tap the list is still on top; the calendar arrives only once the clock moves
    // 0.1 s.
    EXPECT_EQ(homeTab()->topViewController(), list);
    clock.advance(0.1);
    automation::waitForIdle();
    auto opened =
        std::dynamic_pointer_cast<RecordCalendarController>(homeTab()->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pageTitle(), "经血色浅");
    EXPECT_EQ(opened->symptomName(), "bright_red_blood");
    EXPECT_EQ(opened->tag(), 3);
    EXPECT_EQ(opened->delegate(), list);
    EXPECT_EQ(opened->monthView()->selectedImageName(), "S_bright_red_blood");
    calendar = opened;
    // Waits for the calendar's month request to finish before it is popped.
    settle();
    homeTab()->popViewControllerAnimated(false);
    automation::waitForIdle();

    ASSERT_TRUE(automation::tap(row(5)->graphButton()));
    clock.advance(0.1);
    automation::waitForIdle();
    auto graph = std::dynamic_pointer_cast<StandInGraph>(homeTab()->topViewController());
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->tag, 5);
    EXPECT_EQ(graph->delegate.lock(), list);
    homeTab()->popViewControllerAnimated(false);
    automation::waitForIdle();

    // Going back from the list returns to home, and the tab bar is shown again.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);
    EXPECT_TRUE(tabbarShown());
}

TEST_F(RecordScreensTest, a_symptom_calendar_toggles_days_in_cycles_and_saves_every_day_gathered)
{
    seedPeriods(kThreePeriods);
    // Values go to the server before the calendar opens, so they can only arrive through the month
    // reply.
    storeDayValue(day(-10), "acne", "1");
    storeDayValue(day(-12), "acne", "0");
    openCalendar(10);
    EXPECT_EQ(calendar->symptomName(), "acne");

    // The month request names the symptom and the month number, 6 for June.
    const auto asked = lastRequest(RecordCalendarController::kMonthPath);
    EXPECT_EQ(asked.formField("symptom"), "acne");
    EXPECT_EQ(asked.formField("month"), "6");
    EXPECT_EQ(markOf(date(-10)), 1);
    EXPECT_EQ(markOf(date(-12)), 0);
    EXPECT_EQ(historytest::describe(calendar->monthView()->menArray()),
              (std::vector<std::string>{day(-30) + "/4/27", day(-3) + "/5/28"}))
        << "the reply's cycles, without forecasts";

    // Each tap toggles a day; twice is back to 0.
    tapItem(date(-2));
    EXPECT_EQ(markOf(date(-2)), 1);
    tapItem(date(-2));
    EXPECT_EQ(markOf(date(-2)), 0);
    // Days -2 and -5 are now 0 and 1; both are gathered for the save.
    tapItem(date(-5));
    EXPECT_EQ(markOf(date(-5)), 1);
    writeScreen("record-symptom");

    tapItem(date(1));
    EXPECT_EQ(calendarMessage(), "未来日期，不能记录");
    EXPECT_EQ(markOf(date(1)), 0);
    // Lets the message HUD time out before the next tap.
    clock.advance(2.1);
    automation::waitForIdle();

    // April before the first period: no cycle, no mark.
    ASSERT_TRUE(automation::tap(calendar->monthView()->leftArrow()));
    automation::waitForIdle();
    settle();
    ASSERT_TRUE(automation::tap(calendar->monthView()->leftArrow()));
    automation::waitForIdle();
    settle();
    tapItem(date(-62));
    EXPECT_EQ(calendarMessage(), "无月经周期，不能记录");
    EXPECT_EQ(markOf(date(-62)), 0);
    clock.advance(2.1);
    automation::waitForIdle();
    // 15 June minus 55 days is 21 April, a day inside the first seeded cycle; the server check
    // below uses that date.
    tapItem(date(-55));
    EXPECT_EQ(markOf(date(-55)), 1);

    // Every day gathered since the screen opened, in date order, unchanged ones too.
    ASSERT_TRUE(automation::tap(barButton(true)));
    waitForRequests(RecordCalendarController::kUploadPath, 1);
    const auto sent = lastRequest(RecordCalendarController::kUploadPath);
    EXPECT_EQ(sent.formField("symptom"), "acne");
    // Sorted by date and including untouched fetched days: -12 keeps 0, -10 keeps 1, and -2 was
    // toggled back to 0.
    EXPECT_EQ(sent.formField("record_date"),
              day(-55) + "," + day(-12) + "," + day(-10) + "," + day(-5) + "," + day(-2));
    EXPECT_EQ(sent.formField("symptom_value"), "1,0,1,1,0");
    // The success panel is attached only after the server's reply.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return calendar->recordSucceedView()->superview() != nullptr; }));
    automation::waitForIdle();
    // The month view stays disabled while the success panel is shown.
    EXPECT_FALSE(calendar->monthView()->isUserInteractionEnabled());
    // Reads the server's stored value for 21 April directly, confirming the upload was applied.
    EXPECT_EQ(cycles.record(devserver::kDemoToken,
                            std::chrono::sys_days(std::chrono::year(2015) / 4 / 21), "acne"),
              "1");
    writeScreen("record-saved");

    // The panel's other-record button pops the calendar back to the list.
    ASSERT_TRUE(automation::tap(calendar->recordSucceedView()->recordOther()));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), list);
}

TEST_F(RecordScreensTest,
       the_intimacy_calendar_chooses_in_the_popup_and_sends_nothing_before_the_save)
{
    seedPeriods(kThreePeriods);
    storeDayValue(day(-6), "has_sex", "2");
    openCalendar(0);
    // An empty image name means the calendar draws intimacy marks instead of a symptom image.
    EXPECT_EQ(calendar->monthView()->selectedImageName(), "") << "the intimacy marks";
    EXPECT_EQ(markOf(date(-6)), 2);
    tapItem(date(-4));
    // A tap on this calendar opens the choice popup instead of toggling, and the month view is
    // locked meanwhile.
    ASSERT_TRUE(calendar->popUp()->isShown());
    EXPECT_FALSE(calendar->monthView()->isUserInteractionEnabled());
    // The popup's shadow view is centred in the view height less the 44-point bar.
    EXPECT_EQ(rz::top(*calendar->popUp()->shadowView()),
              (Utility::viewHeight() - 44) / 2 - rz::height(*calendar->popUp()->shadowView()) / 2);
    writeScreen("record-intimacy");
    // Choosing this option sets the tapped day's mark to 3 and closes the popup.
    ASSERT_TRUE(automation::tapText("   避孕药"));
    EXPECT_FALSE(calendar->popUp()->isShown());
    EXPECT_EQ(markOf(date(-4)), 3);

    tapItem(date(-6));
    EXPECT_EQ(markOf(date(-6)), 0) << "a marked day is cleared by one tap";
    EXPECT_EQ(calendarMessage(), "已经移除，再次点击记录");
    // Neither choosing nor clearing sends anything; only the save uploads.
    EXPECT_EQ(uploads(), 0u);

    ASSERT_TRUE(automation::tap(barButton(true)));
    waitForRequests(RecordCalendarController::kUploadPath, 1);
    const auto sent = lastRequest(RecordCalendarController::kUploadPath);
    EXPECT_EQ(sent.formField("record_date"), day(-6) + "," + day(-4));
    // Day -6 is sent as 0 because it was cleared, and day -4 as 3 from the popup.
    EXPECT_EQ(sent.formField("symptom_value"), "0,3");
}

TEST_F(RecordScreensTest, nothing_gathered_saves_nothing_and_a_refused_save_keeps_the_marks)
{
    // No period at all: the month holds nothing to send.
    openCalendar(7);
    ASSERT_TRUE(automation::tap(barButton(true)));
    automation::waitForIdle();
    // With nothing gathered, the panel shows at once and no upload is made.
    EXPECT_TRUE(calendar->recordSucceedView()->superview()) << "the panel at once";
    EXPECT_EQ(uploads(), 0u);

    seedPeriods(kThreePeriods);
    // Pops back to home so openList pushes a fresh list and clears the request log again.
    homeTab()->popToRootViewControllerAnimated(false);
    automation::waitForIdle();
    openCalendar(7);
    tapItem(date(-1));
    // A scripted status of 1 makes the server refuse the next upload.
    script(RecordCalendarController::kUploadPath, R"({"status":1})");
    ASSERT_TRUE(automation::tap(barButton(true)));
    waitForRequests(RecordCalendarController::kUploadPath, 1);
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return hudText() == "通信失败，请重试"; }));
    // After a refusal there is no panel, the mark stays, and the month view stays usable.
    EXPECT_FALSE(calendar->recordSucceedView()->superview());
    EXPECT_EQ(markOf(date(-1)), 1);
    EXPECT_TRUE(calendar->monthView()->isUserInteractionEnabled());
    // Lets the failure HUD time out before the cancel tap.
    clock.advance(2.1);
    automation::waitForIdle();

    // Cancelling drops the changes: the list says so, nothing is sent.
    ASSERT_TRUE(automation::tap(barButton(false)));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), list);
    EXPECT_EQ(hudText(), "取消记录");
    // Still only the refused upload: cancelling sends nothing.
    EXPECT_EQ(uploads(), 1u);
}
