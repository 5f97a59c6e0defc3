/*
 * Tests the length chart screen and the symptom graph through the history fixture's clock and
 * development server. openChart presents the chart from the home screen and openGraph pushes the
 * record list and taps a row's graph button. Both start from a cleared server log, so request
 * counts belong to the one screen. settle pumps while advancing the clock until no spinner is
 * left, and graphRow scrolls a row into view before it reads its cell. Several tests also call the
 * controllers' reply handlers directly, to control the order of the replies and the content of
 * each.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Libs/Json/NSString+NSString_JsonParsing.h"
#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "devserver/CycleServer.h"
#include "foundation/OperationQueue.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "history/MensView.h"
#include "history/MenstruationChartController.h"
#include "history/RecordGraphController.h"
#include "history/RecordListViewController.h"
#include "history/SymtomCell.h"
#include "history/SymtomChartCell.h"
#include "history/charts/ChangduZhouqiChartView.h"
#include "history/charts/ZolChartScrollContentView.h"
#include "home/HomeViewController.h"
#include "support/HistoryTesting.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/ScrollView.h"

namespace automation = ui::testing;
using historytest::day;
using historytest::kThreePeriods;

namespace {

class ChartScreensTest : public historytest::HistoryFixture {
protected:
    // Today is Monday 15 June 2015.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Moves the clock 14 days forward before any screen exists.
        clock.advance(14 * 86400.0);
    }

    // Until no spinner is left on the view.
    void settle(ui::View& view)
    {
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
            // Each poll advances the clock by 0.1 s, so timers and delayed hides can run while the
            // test waits.
            clock.advance(0.1);
            return !ProgressHUD::HUDForView(view) ||
                   ProgressHUD::HUDForView(view)->mode() != ProgressHUDMode::Indeterminate;
        }));
        automation::waitForIdle();
    }

    // The home screen's history action, until the chart is drawn.
    std::shared_ptr<MenstruationChartController> openChart()
    {
        show();
        // Clears the log, so the tests' request counts cover only this screen.
        pointed.server().clearLog();
        home->goToHistoryScreen();
        automation::waitForIdle();
        auto wrapper =
            std::dynamic_pointer_cast<ZolNavigationController>(home->presentedViewController());
        // A helper that returns a value cannot use ASSERT, so it expects and returns null instead.
        EXPECT_TRUE(wrapper) << "presented in a navigation controller";
        if (!wrapper)
            return nullptr;
        auto chart =
            std::dynamic_pointer_cast<MenstruationChartController>(wrapper->topViewController());
        EXPECT_TRUE(chart);
        if (chart) {
            EXPECT_EQ(chart->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
        }
        return chart;
    }

    // The record list, and from it the graph on the row.
    std::shared_ptr<RecordGraphController> openGraph(int row)
    {
        if (!home)
            show();
        pointed.server().clearLog();
        // The list is made from the class registry by its name, the same way the app looks it up.
        list = ui::ClassRegistry::make<RecordListViewController>("RecordListViewController");
        homeTab()->hideTabbar();
        homeTab()->pushViewController(list, true);
        automation::waitForIdle();
        // Scrolling the row into the middle, then flushing the display, makes the table create the
        // row's cell.
        list->tv()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                           ui::TableViewScrollPosition::Middle, false);
        automation::flushDisplay();
        auto cell = std::dynamic_pointer_cast<SymtomCell>(
            list->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
        EXPECT_TRUE(cell && automation::tap(cell->graphButton()));
        // The short advance lets the push from the graph button run.
        clock.advance(0.1);
        automation::waitForIdle();
        auto graph =
            std::dynamic_pointer_cast<RecordGraphController>(homeTab()->topViewController());
        EXPECT_TRUE(graph) << "the graph is registered under its name";
        if (graph)
            settle(*homeTab()->view());
        return graph;
    }

    std::shared_ptr<SymtomChartCell> graphRow(RecordGraphController& graph, int row)
    {
        // A cell is read only after its row is scrolled into view, since a row that is off screen
        // may have no cell.
        graph.symptomTable()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                                     ui::TableViewScrollPosition::Middle, false);
        automation::flushDisplay();
        return std::dynamic_pointer_cast<SymtomChartCell>(
            graph.symptomTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }

    // Reads the message of a given view, unlike the fixture's own hudText().
    static std::string hudText(ui::View& view)
    {
        auto hud = ProgressHUD::HUDForView(view);
        return hud ? hud->labelText() + hud->detailsLabelText() : "";
    }

    std::shared_ptr<RecordListViewController> list;
};

std::string periodJson(const std::string& start, int period, int cycle)
{
    // For example, periodJson("2015-06-01", 6, 21) gives
    // {"start_date":"2015-06-01","period_length":6,"cycle_length":21}.
    return "{\"start_date\":\"" + start + "\",\"period_length\":" + std::to_string(period) +
           ",\"cycle_length\":" + std::to_string(cycle) + "}";
}

} // namespace

// The length chart screen.

TEST_F(ChartScreensTest, the_home_presents_the_length_chart_drawn_once_from_both_lists)
{
    seedPeriods(kThreePeriods);
    auto chart = openChart();
    ASSERT_TRUE(chart);
    settle(*chart->navigationController()->view());
    // The chart draws only after both lists have come.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return chart->chartRefreshes() > 0; }));
    automation::waitForIdle();
    EXPECT_EQ(pointed.server().requests(MenstruationChartController::kCycleLengthPath).size(), 1u);
    EXPECT_EQ(pointed.server().requests(MenstruationChartController::kPeriodLengthPath).size(), 1u);
    // One refresh, although two replies arrived.
    EXPECT_EQ(chart->chartRefreshes(), 1) << "drawn when the second list came in";
    // Each entry reads start/period length/cycle length; −1 marks a length that this list does not
    // carry.
    EXPECT_EQ(
        historytest::describe(chart->cycleChartData()),
        (std::vector<std::string>{day(-60) + "/-1/30", day(-30) + "/-1/27", day(-3) + "/-1/28"}))
        << "oldest first, the cycle lengths only";
    const auto& view = chart->chartView();
    ASSERT_TRUE(view && view->superview());
    EXPECT_EQ(view->frame(), ui::Rect(0, 10, 320, 310));
    // Three slots take 242 points of width.
    EXPECT_EQ(view->contentView()->frame().size.width, 242) << "3 slots are narrower than 241";
    EXPECT_EQ(view->scrollView()->contentOffset().x, 1);
    EXPECT_EQ(chart->overviewLabel()->text(), "最近2个月，您的月经周期稳定， 月经长度稳定。");
    EXPECT_EQ(rz::bottom(*chart->overviewLabel()), Utility::viewHeight() - 59);
    // The last row's date is day(-3), 12 June, written as month/day.
    EXPECT_EQ(chart->generateChangduTableData().back()["Date_VAL"].stringValue(), "6/12");
    clock.advance(1);
    automation::waitForIdle();
    writeScreen("lengths");

    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Going back from the top of the presented navigation controller dismisses the screen.
    EXPECT_FALSE(home->presentedViewController()) << "the back button dismisses the screen";
}

TEST_F(ChartScreensTest, the_chart_waits_for_both_lists_whatever_their_order_and_keeps_refusals_out)
{
    // Builds a reply dictionary whose date_and_length rows are parsed from JSON text, the form the
    // controller's handlers take.
    auto cycles = [](std::string rows) {
        ns::Dictionary reply;
        reply.set("status", 0);
        reply.set("date_and_length", nsstring_jsonparsing::JSONValue(rows));
        return reply;
    };
    for (bool cycleFirst : {true, false}) {
        SCOPED_TRACE(cycleFirst ? "cycles first" : "periods first");
        // A chart is made directly, without the home screen, so nothing is fetched and only the
        // delivered replies count.
        auto chart = ZolViewController::controllerInstance<MenstruationChartController>();
        chart->view();
        const auto replyCycles = cycles(R"([["2015-04-16",30],["2015-05-16",27]])");
        const auto replyPeriods = cycles(R"([["2015-04-16",5],["2015-05-16",0],["bad",4]])");
        auto deliver = [&](bool cycle) {
            cycle ? chart->getCycleData(replyCycles) : chart->getPeriodData(replyPeriods);
            // Called after each reply; it must draw only once both lists are in.
            chart->refreshChartWhenDataIsReady();
        };
        deliver(cycleFirst);
        EXPECT_EQ(chart->chartRefreshes(), 0);
        deliver(!cycleFirst);
        EXPECT_EQ(chart->chartRefreshes(), 1);
        EXPECT_EQ(historytest::describe(chart->periodChartData()),
                  (std::vector<std::string>{"2015-04-16/5/-1", "2015-05-16/0/-1", "none/4/-1"}));
        // The table row of that entry gets an empty date.
        EXPECT_EQ(chart->generateChangduTableData()[2]["Date_VAL"].stringValue(), "");
    }
}

TEST_F(ChartScreensTest, a_refused_or_failed_list_leaves_the_empty_chart_and_no_overview)
{
    seedPeriods(kThreePeriods);
    // A reply with status 1 refuses the period list.
    script(MenstruationChartController::kPeriodLengthPath, "{\"status\":1}");
    auto chart = openChart();
    ASSERT_TRUE(chart);
    settle(*chart->navigationController()->view());
    waitForRequests(MenstruationChartController::kPeriodLengthPath, 1);
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [&] { return ZolHTTPClient::instance()->operationQueue()->operationCount() == 0; }));
    automation::waitForIdle();
    EXPECT_EQ(chart->cycleChartData().size(), 3u);
    EXPECT_TRUE(chart->periodChartData().empty());
    EXPECT_EQ(chart->chartRefreshes(), 0);
    // The chart's content view never received the period list.
    EXPECT_TRUE(chart->chartView()->contentView()->periodChartData().empty());
    EXPECT_EQ(chart->overviewLabel()->text(), "");
}

TEST_F(ChartScreensTest, on_the_day_of_registration_the_stored_cycle_is_the_only_slot)
{
    seedPeriods({{3, 5, 28}});
    auto lead = RegisterLeadDateSave::getFromSystem();
    lead.setValue(ns::Value(ns::Date::now()));
    lead.saveToSystem();
    auto chart = openChart();
    ASSERT_TRUE(chart);
    // On the registration day the cycle list is not requested.
    EXPECT_TRUE(pointed.server().requests(MenstruationChartController::kCycleLengthPath).empty());
    EXPECT_EQ(chart->chartRefreshes(), 1);
    const auto& content = chart->chartView()->contentView();
    ASSERT_EQ(content->cycleChartData().size(), 1u);
    ASSERT_EQ(content->periodChartData().size(), 1u);
    // The one slot is the stored cycle: the 28-day cycle and 5-day period seeded above.
    EXPECT_EQ(content->cycleChartData()[0]->cycle(), 28);
    EXPECT_EQ(content->periodChartData()[0]->bloodDuration(), 5);
    // The overview holds a single space here, unlike the empty text after a refused list.
    EXPECT_EQ(chart->overviewLabel()->text(), " ");
}

// The symptom graph.

TEST_F(ChartScreensTest, the_graph_marks_a_cycles_records_on_its_bar_and_opens_on_its_row)
{
    seedPeriods(kThreePeriods);
    storeDayValue(day(-1), "diarrhoea", "1");
    storeDayValue(day(0), "acne", "1");
    storeDayValue(day(-2), "has_sex", "2");
    // Row 14 of the record list opens the graph with that row on top.
    auto graph = openGraph(14);
    ASSERT_TRUE(graph);
    const auto asked = lastRequest(RecordGraphController::kPath);
    EXPECT_EQ(asked.formField("year"), "2015");
    EXPECT_EQ(asked.formField("month"), "6");
    // The request names the current cycle by its start, 12 June, with type "cur".
    EXPECT_EQ(asked.formField("date"), "12");
    EXPECT_EQ(asked.formField("type"), "cur");
    EXPECT_EQ(graph->titleDate()->text(), "周期：2015年06月12日~\r\n2015年07月10日");
    EXPECT_EQ(graph->symptomTable()->frame().origin.y, 57) << "10 below the divider at 47";
    EXPECT_EQ(graph->symptomTable()->numberOfRowsInSection(0), 30) << "28 items, 2 empty rows";
    // Rows are 77 points tall, so row 14 on top gives an offset of 14 × 77.
    EXPECT_EQ(graph->symptomTable()->contentOffset().y, 14 * 77) << "the row of the tag on top";

    auto diarrhoea = graphRow(*graph, 14);
    ASSERT_TRUE(diarrhoea);
    EXPECT_EQ(diarrhoea->cellTitle()->text(), "腹泻");
    // The five positions along the bar of this row.
    EXPECT_EQ(diarrhoea->mensView()->pos(), (std::vector<int32_t>{10, 63, 106, 213, 310}));
    ASSERT_EQ(diarrhoea->dotViews().size(), 1u) << "column 13 only";
    // The single dot stands at column 13 of the bar; its frame is fixed.
    EXPECT_EQ(diarrhoea->dotViews()[0]->frame(), ui::Rect(21, 13, 5, 5));
    EXPECT_TRUE(diarrhoea->dateLabels()[1]->isHidden()) << "the safe days before ovulation show";
    auto intimacy = graphRow(*graph, 0);
    ASSERT_EQ(intimacy->dotViews().size(), 1u);
    // The has_sex value 2 stored two days ago is shown as the condom image, as in the code table
    // of the last test.
    EXPECT_EQ(intimacy->dotViews()[0]->frame(), ui::Rect(10, 3, 10, 9));
    EXPECT_EQ(std::dynamic_pointer_cast<ui::ImageView>(intimacy->dotViews()[0])->image(),
              ui::Image::named("intimate_con"));
    // Row 1 has no records in this cycle, so it gets no dots.
    EXPECT_EQ(graphRow(*graph, 1)->dotViews().size(), 0u);
    graph->symptomTable()->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 0),
                                                  ui::TableViewScrollPosition::Top, false);
    writeScreen("graph");
}

TEST_F(ChartScreensTest, the_arrows_page_through_cycles_and_the_ends_are_refused_in_words)
{
    seedPeriods(kThreePeriods);
    auto graph = openGraph(0);
    ASSERT_TRUE(graph);
    // The right arrow on the current cycle is refused, and the cycle stays the same.
    ASSERT_TRUE(automation::tap(graph->titleRight()));
    settle(*homeTab()->view());
    EXPECT_EQ(hudText(*graph->view()), "不能查看未来周期");
    clock.advance(2.1);
    automation::waitForIdle();
    // The refusal leaves the current cycle, which started on day(-3).
    EXPECT_EQ(zol::formatTo(*graph->curMens()->startDate(), "yyyy-MM-dd"), day(-3));
    for (int back = 1; back <= 2; ++back) {
        ASSERT_TRUE(automation::tap(graph->titleLeft()));
        settle(*homeTab()->view());
    }
    // Two steps back reach the oldest seeded cycle, day(-60), whose length is 30.
    EXPECT_EQ(zol::formatTo(*graph->curMens()->startDate(), "yyyy-MM-dd"), day(-60));
    EXPECT_EQ(graph->curMens()->cycle(), 30);
    ASSERT_TRUE(automation::tap(graph->titleLeft()));
    settle(*homeTab()->view());
    // A step past the oldest cycle is refused, and the cycle does not move.
    EXPECT_EQ(hudText(*graph->view()), "过往月经周期，无记录数据");
    EXPECT_EQ(zol::formatTo(*graph->curMens()->startDate(), "yyyy-MM-dd"), day(-60));

    ASSERT_TRUE(automation::goBack());
    automation::waitForIdle();
    // Going back returns to the list this graph was opened from.
    EXPECT_EQ(homeTab()->topViewController(), list);
}

TEST_F(ChartScreensTest, the_bar_follows_the_cycle_shape_and_a_days_intimacy_codes_combine)
{
    seedPeriods(kThreePeriods);
    struct Case {
        const char* name;
        std::string menstruation;
        std::vector<int32_t> pos;
        std::vector<bool> labelsShown;
        std::string label3;
        std::string label4;
        std::string intimacyImage;
    } cases[] = {
        {"21 days with a 6-day period: the window starts in the period",
         periodJson("2015-06-01", 6, 21),
         {10, 95, 95, 238, 310},
         {true, true, false, true, true},
         "06-17",
         "06-21",
         "intimate_con"},
        {"no cycle length: the period alone, scaled to its days",
         periodJson("2015-06-01", 5, 0),
         {10, 310, 310, 310, 310},
         {true, false, false, false, true},
         "",
         "06-06",
         "intimate_con"},
        {"neither length: a grey bar without marks",
         periodJson("2015-06-01", 0, 0),
         {10, 10, 10, 10, 310},
         {true, false, false, false, true},
         "",
         "06-01",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Intimacy without protection and with a condom on one day, in two rows.
        script(RecordGraphController::kPath,
               "{\"status\":0,\"menstruations\":[" + c.menstruation +
                   "],\"symptoms\":[[\"2015-06-02\",null,1],[\"2015-06-02\",null,2]]}");
        // Each case pushes a fresh list and graph; popping to the root at the end of the loop
        // clears them for the next case.
        auto graph = openGraph(0);
        ASSERT_TRUE(graph);
        auto row = graphRow(*graph, 0);
        EXPECT_EQ(row->mensView()->pos(), c.pos);
        // The ovulation view shows only in the first case, the only one whose fifth label is
        // 06-21.
        EXPECT_EQ(row->mensView()->ovuView()->isHidden(), c.label4 != "06-21")
            << "without a cycle length only the period shows";
        std::vector<bool> shown;
        for (const auto& label : row->dateLabels())
            shown.push_back(!label->isHidden());
        EXPECT_EQ(shown, c.labelsShown);
        if (!c.label3.empty()) {
            EXPECT_EQ(row->dateLabels()[3]->text(), c.label3);
        }
        // The last label is the cycle's end: 06-01 + 21 − 1 is 06-21, 06-01 + 5 gives 06-06 with
        // only a period, and 06-01 with neither length.
        EXPECT_EQ(row->dateLabels()[4]->text(), c.label4);
        if (c.intimacyImage.empty()) {
            EXPECT_TRUE(row->dotViews().empty());
        } else {
            // The two codes of 2 June give one mark: 1 | 2 gives the condom image, as in the next
            // test.
            ASSERT_EQ(row->dotViews().size(), 1u) << "one mark a day";
            EXPECT_EQ(std::dynamic_pointer_cast<ui::ImageView>(row->dotViews()[0])->image(),
                      ui::Image::named(c.intimacyImage));
        }
        homeTab()->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
    }
}

TEST(SymtomChartCell, intimacy_codes_combine_as_bits_before_the_image_is_chosen)
{
    struct Case {
        std::vector<int64_t> codes;
        const char* image;
    } cases[] = {
        {{1}, "intimate"},      {{2}, "intimate_con"},
        {{3}, "intimate_pill"}, {{1, 2}, "intimate_con"},
        {{1, 1}, "intimate"},   {{2, 3}, "intimate_pill"},
        {{5}, "intimate_pill"}, {{0}, ""},
    };
    for (const Case& c : cases) {
        int64_t combined = 0;
        for (int64_t code : c.codes)
            combined |= SymtomChartCell::intimacyBits(code);
        EXPECT_EQ(SymtomChartCell::intimacyImageName(combined), c.image) << c.codes.size();
    }
}
