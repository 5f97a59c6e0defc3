#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/Utility.h"
#include "foundation/KeyedArchiver.h"
#include "framework/CustomTabBar.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolViewController.h"
#include "history/CustomSegmentedControl.h"
#include "history/HistoryController.h"
#include "history/LogViewCover.h"
#include "history/charts/ChangduZhouqiChartView.h"
#include "history/charts/ZolChartScrollContentView.h"
#include "home/HomeViewController.h"
#include "support/HistoryTesting.h"
#include "support/HomeTesting.h"
#include "support/UIKitTestSupport.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationItem.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using historytest::date;
using historytest::describe;
using historytest::kThreePeriods;
using historytest::Opening;

namespace {

// Only cycle and bloodDuration are set, because these two values are what stabilityOverview is
// asked to judge here.
std::shared_ptr<MenstruationObject> period(int cycle, int blood)
{
    auto entry = std::make_shared<MenstruationObject>();
    entry->setCycle(cycle);
    entry->setBloodDuration(blood);
    return entry;
}

// The intimacy calendar page as the history screen sees it: a month calendar it feeds.
class StandInCalendarPage : public ZolViewController, public CalendarViewControllerInterface {
public:
    // The month view is made only when the view loads, so monthView() returns null until the
    // page's view has been requested.
    void viewDidLoad() override
    {
        ZolViewController::viewDidLoad();
        m_monthView = MCCalendarMonthView::create(true);
        m_monthView->setMenstruationCalendar(true);
        view()->addSubview(m_monthView);
    }
    // Counts appearances so a test can confirm that the history passes its own appearance on to
    // the page.
    void viewDidAppear(bool) override { ++appearances; }
    // Held weakly so the page does not keep the history alive; tests compare parent.lock() with
    // the history itself.
    void setParent(std::weak_ptr<ZolViewController> value) override { parent = std::move(value); }
    std::shared_ptr<MCCalendarMonthView> monthView() const override { return m_monthView; }

    std::weak_ptr<ZolViewController> parent;
    int appearances = 0;

private:
    std::shared_ptr<MCCalendarMonthView> m_monthView;
};

// Adds the calendar-page registration and three readers over the screen under test to the shared
// history fixture.
class HistoryScreenTest : public historytest::HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Runs after HistoryFixture::SetUp and before any openHistory call, so the page the
        // history makes for this class name is a StandInCalendarPage that the tests can cast to.
        ui::ClassRegistry::registerClass<StandInCalendarPage>(
            HistoryController::kCalendarPageClass);
    }

    std::shared_ptr<CustomSegmentedControl> segment() const { return history->segment(); }
    std::shared_ptr<ui::Button> segmentButton(int index) const
    {
        // at() throws on an index past the control's buttons instead of reading beyond them; the
        // tests use 0 for the calendar, 1 for the chart and 2 for the list.
        return segment()->buttons().at(static_cast<size_t>(index));
    }
    // Which of the three contents is in the screen's view: "calendar", "chart", "list".
    std::string shownContent() const
    {
        // A content counts only if its superview is the history's own view. When several are
        // attached, their names are joined with "+" (for example "calendar+list"), so a view left
        // behind by a segment switch makes the comparison fail.
        std::string shown;
        auto note = [&](const ui::ViewRef& content, const char* name) {
            if (content && content->superview() == history->view())
                shown += shown.empty() ? name : std::string("+") + name;
        };
        note(history->calendarViewController()->view(), "calendar");
        note(history->chartView(), "chart");
        note(history->editView(), "list");
        return shown;
    }
};

} // namespace

TEST(HistoryOverview, the_two_latest_periods_are_judged_by_cycle_then_period_length)
{
    // A plain TEST has no fixture, so the toolkit is reset here by hand.
    hometest::resetToolkit();
    // A is the newest period and B the one before it; text is the exact overview expected for that
    // pair.
    struct Case {
        int cycleA, cycleB, periodA, periodB;
        const char* text;
    } cases[] = {
        {28, 30, 5, 5, "最近2个月，您的月经周期稳定， 月经长度稳定。"},
        {35, 34, 5, 5, "最近2个月，您的月经周期都偏长， 月经长度稳定，请注意调养。"},
        {24, 25, 5, 5, "最近2个月，您的月经周期稳定， 月经长度稳定。"},
        {24, 24, 5, 6, "最近2个月，您的月经周期都偏短， 月经长度稳定，请注意调养。"},
        {31, 24, 5, 5, "最近2个月，您的月经周期不稳定， 月经长度稳定，请注意调养。"},
        {28, 30, 3, 3, "最近2个月，您的月经周期稳定， 月经长度都偏短，请注意调养。"},
        {35, 34, 3, 4, "最近2个月，您的月经周期都偏长， 月经长度稳定，请注意调养。"},
        {28, 29, 8, 9, "最近2个月，您的月经周期稳定， 月经长度都偏长，请注意调养。"},
        {28, 29, 3, 6, "最近2个月，您的月经周期稳定， 月经长度不稳定，请注意调养。"},
    };
    for (const Case& c : cases) {
        // The expected text is used as the trace label, so a failing row names itself.
        SCOPED_TRACE(c.text);
        // Only the two latest count: an older third period changes nothing.
        MenArray newestFirst{period(c.cycleA, c.periodA), period(c.cycleB, c.periodB),
                             period(60, 12)};
        // By the table, cycles 28/30 and 24/25 read as stable, 35/34 as both long, 24/24 as both
        // short, and 31/24 as unstable. Period lengths 3/3 read as both short, 8/9 as both long,
        // 3/6 as unstable, and 3/4 as stable.
        EXPECT_EQ(HistoryController::stabilityOverview(newestFirst), c.text);
    }
    // With fewer than two periods the result is a single space, not an empty string.
    EXPECT_EQ(HistoryController::stabilityOverview({period(28, 5)}), " ");
    EXPECT_EQ(HistoryController::stabilityOverview({}), " ");
}

TEST_F(HistoryScreenTest, opened_from_the_home_screen_it_shows_the_calendar_and_flips_back)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::CalendarButton);
    // The tab bar is hidden while the history is on screen and comes back after the flip home.
    EXPECT_FALSE(tabbarShown());
    EXPECT_EQ(shownContent(), "calendar");
    ASSERT_EQ(segment()->superview(), navigation()->navigationBar());
    // The segmented control sits in the navigation bar itself, at x 55, y 8, 214 by 30.
    EXPECT_EQ(segment()->frame(), ui::Rect(55, 8, 214, 30));
    EXPECT_TRUE(segmentButton(0)->isHighlighted()) << "the calendar's segment looks chosen";
    EXPECT_EQ(segmentButton(2)->titleForState(ui::kControlStateNormal), "数据");

    // The calendar gets the history oldest first with two forecasts after the newest.
    auto page = std::dynamic_pointer_cast<StandInCalendarPage>(history->calendarViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parent.lock(), history);
    EXPECT_GT(page->appearances, 0) << "the page hears the history's appearance";
    // The entries read start/blood days/cycle days. There are the three seeded periods oldest
    // first, then two forecasts 28 days apart: day -3 + 28 = day 25, and 25 + 28 = 53.
    EXPECT_EQ(
        describe(page->monthView()->menArray()),
        (std::vector<std::string>{historytest::day(-60) + "/5/30", historytest::day(-30) + "/4/27",
                                  historytest::day(-3) + "/5/28", historytest::day(25) + "/5/28",
                                  historytest::day(53) + "/5/28"}));

    // The chart gets it oldest first too, and the overview under it ends 59 points above the
    // bottom of the screen area.
    ASSERT_TRUE(automation::tap(segmentButton(1)));
    EXPECT_EQ(shownContent(), "chart");
    EXPECT_TRUE(segmentButton(1)->isSelected());
    auto chart = std::dynamic_pointer_cast<ChangduZhouqiChartView>(history->curveChartView());
    ASSERT_TRUE(chart) << "the length chart is made by its class name";
    EXPECT_EQ(chart->frame(), ui::Rect(0, 10, 320, 310));
    EXPECT_EQ(chart->title(), "月经周期");
    // Both of the chart's data sets hold the same history; their first entry is the oldest period.
    EXPECT_EQ(describe(chart->cycleChartData()), describe(chart->periodChartData()));
    EXPECT_EQ(describe(chart->cycleChartData()).front(), historytest::day(-60) + "/5/30");
    EXPECT_EQ(chart->contentView()->frame().size.width, 242) << "three rows, one point to scroll";
    EXPECT_EQ(history->overviewLabel()->text(), "最近2个月，您的月经周期稳定， 月经长度稳定。");
    // rz::bottom is the label's y plus its height, so the label ends 59 points above the bottom of
    // the view area.
    EXPECT_EQ(rz::bottom(*history->overviewLabel()), Utility::viewHeight() - 59);
    // Saves a rendering of the chart page under this name.
    writeScreen("history-chart");

    ASSERT_TRUE(automation::tap(segmentButton(2)));
    EXPECT_EQ(shownContent(), "list");
    ASSERT_TRUE(automation::tap(segmentButton(0)));
    EXPECT_EQ(shownContent(), "calendar");

    // Back: a flip to the home screen, the tab bar shown again, the control out of the bar.
    ASSERT_TRUE(automation::goBack());
    // Lets the back flip finish before the home tab's stack and the bar are checked.
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);
    EXPECT_TRUE(tabbarShown());
    // The segmented control is removed from the navigation bar, not merely hidden.
    EXPECT_FALSE(segment()->superview());
}

TEST_F(HistoryScreenTest, opened_on_the_list_it_shows_the_servers_history_and_keeps_a_copy)
{
    seedPeriods(kThreePeriods);
    // The stored cycle's length differs from the history's: the history's entry of the same
    // start wins.
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    stored->setCycle(40);
    stored->persistence();
    openHistory(Opening::List);
    EXPECT_EQ(shownContent(), "list");
    EXPECT_TRUE(segmentButton(2)->isSelected()) << "\"数据\" drawn selected";
    EXPECT_FALSE(segmentButton(0)->isHighlighted());

    const MenArray& list = history->mensArray();
    ASSERT_EQ(list.size(), 3u);
    // The list is newest first, the reverse of what the calendar and chart receive.
    EXPECT_EQ(describe(list), (std::vector<std::string>{historytest::day(-3) + "/5/28",
                                                        historytest::day(-30) + "/4/27",
                                                        historytest::day(-60) + "/5/30"}));
    EXPECT_EQ(list[0]->state(), 0);
    EXPECT_EQ(list[1]->state(), 20);
    // The newest period's expected cycle end is day 25, that is day -3 plus its 28-day cycle.
    EXPECT_EQ(list[0]->expectedCycleEndDate(), date(25));
    EXPECT_EQ(history->currentCycle(), 28);
    // The title has the cycle length followed by trailing spaces, matched exactly.
    EXPECT_EQ(history->cycleButton()->titleForState(ui::kControlStateNormal), "28 天   ");

    // The copy in the user defaults reads back the same, and a new screen draws it at once.
    EXPECT_EQ(describe(HistoryController::cachedMensArray()), describe(list));
    EXPECT_EQ(HistoryController::cachedMensArray()[1]->state(), 20);

    // What cannot be read reads as no history.
    Utility::setUD(HistoryController::kCachedMensArrayKey, ns::Value(ns::Data::fromString("xy")));
    EXPECT_TRUE(HistoryController::cachedMensArray().empty());
    // A valid archive whose root is a string, not a list, also decodes to an empty list.
    Utility::setUD(HistoryController::kCachedMensArrayKey,
                   ns::Value(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value("text"))));
    EXPECT_TRUE(HistoryController::cachedMensArray().empty());

    // A reply without a list empties the list and the copy.
    history->parseHistoryList(ns::Dictionary{{"status", 0}});
    EXPECT_TRUE(history->mensArray().empty());
    EXPECT_TRUE(HistoryController::cachedMensArray().empty());
}

TEST_F(HistoryScreenTest, a_refused_reply_changes_nothing_and_a_failure_says_so_for_3_seconds)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    const auto before = describe(history->mensArray());

    // The scripted reply refuses with status 10001 and carries an empty list.
    script(HistoryController::kHistoryPath, R"({"status":10001,"history_list":[]})");
    history->requestHistoryMenstruation();
    // The second request is awaited because opening the screen already made the first.
    waitForRequests(HistoryController::kHistoryPath, 2);
    automation::waitForIdle();
    // The empty list in the refused reply was not applied to either the list or the cache.
    EXPECT_EQ(describe(history->mensArray()), before);
    EXPECT_EQ(describe(HistoryController::cachedMensArray()), before);

    // Port 1 on the loopback address gets no answer, so the next download fails.
    pointed.pointAt("http://127.0.0.1:1");
    history->requestHistoryMenstruation();
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return ProgressHUD::HUDForView(*history->view()) != nullptr; }));
    auto hud = ProgressHUD::HUDForView(*history->view());
    EXPECT_EQ(hud->detailsLabelText(), "网络无法访问，请检查网络环境。");
    EXPECT_EQ(describe(history->mensArray()), before) << "the cached list stays";
    // At 2.9 s the failure message is still up; after another 0.5 s (3.4 s in all) it is gone.
    clock.advance(2.9);
    automation::waitForIdle();
    EXPECT_TRUE(ProgressHUD::HUDForView(*history->view()));
    clock.advance(0.5);
    automation::waitForIdle();
    EXPECT_FALSE(ProgressHUD::HUDForView(*history->view())) << "gone after 3 s";
}

TEST_F(HistoryScreenTest, back_from_the_editor_the_cache_shows_and_the_download_waits_2_seconds)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    // A plain controller pushed over the history makes the history disappear, as the editor would.
    auto over = std::make_shared<ZolViewController>();
    navigation()->pushViewController(over, false);
    automation::waitForIdle();
    EXPECT_TRUE(segment()->isHidden()) << "hidden under the pushed screen";

    // As the editor leaves after a cancel: its 3-second message over the history.
    history->setBackFromModifyMens(true);
    history->showMessage("取消修改月经", 3);
    // The message is looked up on the navigation controller's view, so it outlives the pop that
    // follows.
    const auto message = ProgressHUD::HUDForView(*navigation()->view());
    navigation()->popViewControllerAnimated(false);
    automation::waitForIdle();
    EXPECT_FALSE(segment()->isHidden());
    EXPECT_EQ(history->mensArray().size(), 3u) << "the cache drawn at once";
    // Only the download made when the screen first opened has been sent so far.
    EXPECT_EQ(pointed.server().requests(HistoryController::kHistoryPath).size(), 1u);
    // At 1.9 s after the pop no new download has gone out; at 2.0 s the second one is sent.
    clock.advance(1.9);
    automation::waitForIdle();
    EXPECT_EQ(pointed.server().requests(HistoryController::kHistoryPath).size(), 1u);
    clock.advance(0.1);
    waitForRequests(HistoryController::kHistoryPath, 2);
    waitForHistory();
    // The download's reply leaves the editor's message to its own 3 s.
    ASSERT_TRUE(message);
    EXPECT_TRUE(automation::isShown(*message));
    // The message has been up about 2 s; 1.1 s more passes its 3 s, and only then is it removed.
    clock.advance(1.1);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(message->superview());

    // Without the editor's word the download goes at once.
    navigation()->pushViewController(std::make_shared<ZolViewController>(), false);
    automation::waitForIdle();
    // The flag is cleared when the history disappears, so the next return downloads at once.
    EXPECT_FALSE(history->backFromModifyMens()) << "forgotten when the screen went";
    navigation()->popViewControllerAnimated(false);
    // No clock advance precedes this wait, so the third download is sent without the 2-second
    // delay.
    waitForRequests(HistoryController::kHistoryPath, 3);
}

TEST_F(HistoryScreenTest, the_history_cover_shows_once_and_its_strip_opens_the_list)
{
    // Clearing the key makes the cover due on this opening.
    Utility::setUD(HistoryController::kHistoryCoverKey, ns::Value());
    seedPeriods(kThreePeriods);
    openHistory(Opening::CalendarButton);
    const auto& cover = history->lvc();
    // The cover is attached to the navigation controller's view, so it lies over the navigation
    // bar as well as the content.
    ASSERT_EQ(cover->superview(), navigation()->view());
    EXPECT_EQ(cover->frame(), ui::Rect(0, 20, 320, Utility::viewHeight()));
    // Showing the cover stores 1 under the key, which stops it on later openings.
    EXPECT_EQ(Utility::getUD(HistoryController::kHistoryCoverKey), ns::Value(1));
    writeScreen("history-cover");

    // The veil darkens to a fifth; the hole over "数据" is as clear as the bar around the
    // button.
    ui::ImageRef shot = automation::renderScreenImage();
    auto brightness = [&shot](double x, double y) {
        const cg::Pixel pixel = uitest::pixelAt(shot, x, y);
        return (pixel.red + pixel.green + pixel.blue) / 3;
    };
    // 255 / 5 + 4 is 55, so the veil may pass at most a fifth of white plus a small margin.
    EXPECT_LE(brightness(160, 400), 255 / 5 + 4) << "the veil at alpha 0.8";
    EXPECT_LE(brightness(190, 45), 255 / 5 + 4) << "just left of the hole";
    // The hole's left edge lies between x 190 (dark) and x 193 (clear).
    EXPECT_GE(brightness(193, 45), 200) << "inside the hole, over the bar";
    EXPECT_GE(brightness(267, 25), 200) << "the hole's top right corner";
    EXPECT_LE(brightness(267, 63), 255 / 5 + 4) << "below the hole";

    // The veil takes taps without effect.
    ASSERT_TRUE(automation::tapAt(cover, ui::Point{160, 300}));
    automation::waitForIdle();
    EXPECT_EQ(cover->superview(), navigation()->view());
    EXPECT_EQ(shownContent(), "calendar");

    // Anywhere on the 44-point strip, not only the hole, opens the list.
    ASSERT_TRUE(automation::tapAt(cover, ui::Point{20, 22}));
    automation::waitForIdle();
    EXPECT_FALSE(cover->superview());
    EXPECT_EQ(shownContent(), "list");
    EXPECT_TRUE(segmentButton(2)->isSelected());

    // Once only.
    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    openHistory(Opening::CalendarButton);
    // The key already holds 1, so the reopened screen leaves the cover unattached.
    EXPECT_FALSE(history->lvc()->superview());
}

TEST_F(HistoryScreenTest, without_an_account_there_is_no_history_cover)
{
    Utility::setUD(HistoryController::kHistoryCoverKey, ns::Value());
    // With no registered account, the cover is not shown and the key stays absent.
    hometest::setRegistered(false);
    seedPeriods(kThreePeriods);
    openHistory(Opening::Calendar);
    EXPECT_FALSE(history->lvc()->superview());
    EXPECT_TRUE(Utility::getUD(HistoryController::kHistoryCoverKey).isAbsent());
}
