/*
 * Drives the ovulation chart screen against the local dev server. Tests store a current cycle,
 * open the chart from the hub's last bar button and step between cycles with the title arrows.
 * They check the title, the request fields, the markers shown in each band, the temperature line
 * and the timed messages. Answers come either as canned JSON on the chart path or from periods and
 * records held by the dev server. Each answer arrives asynchronously, so the helpers wait on a
 * running total of chart requests and then on the spinner going away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "devserver/Server.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "home/UpdateSucceedView.h"
#include "ovulation/CervixViewController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationGraphView.h"
#include "ovulation/OvulationGraphViewController.h"
#include "ovulation/customCycleView.h"
#include "ovulation/customLineView.h"
#include "support/OvulationTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"

namespace automation = ui::testing;
using devserver::Reply;
using Chart = OvulationGraphViewController;
using Band = OvulationGraphView::Band;
using namespace std::chrono_literals;

namespace {

const std::string kChartPath(devserver::kOvulationChartPath);

// Builds a reply from a status and a menstruation object, appending symptoms only when given. For
// example ("2015-03-01", 28, 5) gives
// {"status":0,"menstruation":{"start_date":"2015-03-01","cycle_length":28,"period_length":5}}.
std::string cycleReply(const char* start, int cycle, int period, const char* symptoms = nullptr,
                       const char* status = "0")
{
    std::string json = std::string("{\"status\":") + status +
                       ",\"menstruation\":{\"start_date\":\"" + start +
                       "\",\"cycle_length\":" + std::to_string(cycle) +
                       ",\"period_length\":" + std::to_string(period) + "}";
    if (symptoms)
        json += std::string(",\"symptoms\":") + symptoms;
    return json + "}";
}

class ChartScreenTest : public ovutest::RecordScreenTest {
protected:
    // The stored current cycle: by default 1 March 2015, a 28-day cycle with a 5-day period.
    void storeCycle(int64_t cycle = 28, int64_t period = 5, int month = 3, int day = 1)
    {
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(ns::testing::localDate(2015, month, day));
        record->setCycle(cycle);
        record->setBloodDuration(period);
        // Once persisted, this record is the cycle the chart asks about when it opens.
        record->persistence();
    }

    // Opens the chart from the hub's bar button; waits for its first answer when it asks.
    void open(bool asks = true)
    {
        const auto& items =
            OvulateGuessViewController::shared()->navigationItem()->rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        ASSERT_TRUE(automation::tap(items.back()->customView()));
        ASSERT_TRUE(automation::waitForIdle());
        chart = std::dynamic_pointer_cast<Chart>(tab->top());
        ASSERT_TRUE(chart);
        if (asks)
            waitForAnswer(1);
    }

    size_t requests() { return servers.server().requests(kChartPath).size(); }
    // count is the running total of chart requests. The spinner check makes sure the answer has
    // been handled, not just sent.
    void waitForAnswer(size_t count)
    {
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return requests() >= count; }));
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return !spinnerShown(); }));
        automation::waitForIdle();
    }
    // Only a visible indeterminate HUD on the navigation view counts as the spinner.
    bool spinnerShown()
    {
        for (const auto& hud : ProgressHUD::allHUDsForView(*tab->navigation()->view())) {
            if (hud->mode() == ProgressHUDMode::Indeterminate && hud->alpha() > 0)
                return true;
        }
        return false;
    }
    // The texts of the messages shown now.
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const ui::ViewRef& host : {tab->navigation()->view(), chart->view()}) {
            for (const auto& hud : ProgressHUD::allHUDsForView(*host)) {
                if (hud->mode() != ProgressHUDMode::Text || hud->alpha() == 0)
                    continue;
                texts.push_back(hud->labelText().empty() ? hud->detailsLabelText()
                                                         : hud->labelText());
            }
        }
        return texts;
    }
    void step(bool next, size_t expectedRequests)
    {
        ASSERT_TRUE(automation::tap(next ? chart->titleRight() : chart->titleLeft()));
        waitForAnswer(expectedRequests);
    }
    size_t shownMarkers(Band band)
    {
        // A marker counts only if it is unhidden and also attached to a superview.
        size_t shown = 0;
        for (const auto& marker : chart->ovuGraphView()->markers(band))
            shown += !marker->isHidden() && marker->superview() != nullptr;
        return shown;
    }
    // The title's first line.
    std::string startShown()
    {
        const std::string& title = chart->titleDate()->text();
        // When the title has no '~', npos + 1 wraps to 0 and the result is empty.
        return title.substr(0, title.find('~') + 1);
    }

    std::shared_ptr<Chart> chart;
};

} // namespace

TEST_F(ChartScreenTest, asks_for_the_stored_cycle_and_shows_its_dates)
{
    storeCycle();
    servers.server().reply(kChartPath,
                           Reply::json(cycleReply("2015-03-01", 28, 5,
                                                  "[[\"2015-03-02\",\"36.55\",\"Dry\",null,null,"
                                                  "null],[\"2015-03-03\",36.7,null,\"P1\",7,"
                                                  "\"leaf\"],[\"2015-03-04\",36.9,\"Watery\","
                                                  "null,null,\"mix\",\"later\"],[\"2015-03-05\","
                                                  "37.1,\"Dry\",\"N1\",null],\"2015-03-06\"]")));
    open();
    const auto request = servers.server().requests(kChartPath).back();
    // The stored start is split into year, month and date fields, sent with type "cur".
    EXPECT_EQ(request.formFields, (devserver::Fields{{"token", "demo-token"},
                                                     {"year", "2015"},
                                                     {"month", "03"},
                                                     {"date", "01"},
                                                     {"type", "cur"}}));
    // The end is 1 March + 28 days = 29 March.
    EXPECT_EQ(chart->titleDate()->text(), "周期：2015年03月01日~\r\n2015年03月29日");
    EXPECT_EQ(chart->ovuGraphView()->cycleLength(), 28);
    // Rows of six and of seven are plotted; the row of five and the text are skipped.
    EXPECT_EQ(shownMarkers(Band::Temperature), 3u);
    EXPECT_EQ(shownMarkers(Band::Mucus), 2u);
    EXPECT_EQ(shownMarkers(Band::Strip), 1u);
    EXPECT_EQ(shownMarkers(Band::Saliva), 2u);
    // All five entries are kept, including the row of five and the bare text that are not plotted.
    EXPECT_EQ(chart->recordOvulationArr().size(), 5u);
    EXPECT_TRUE(chart->ovuGraphView()->lineView()->pointArr()) << "days in a row: a line";
    EXPECT_TRUE(automation::findByText("图表"));
    EXPECT_TRUE(automation::findByText("03-10")) << "the ovulation window's start";
}

// Of the statuses tried, only 0 and 21000 are applied. The others leave the title on the last
// applied cycle and show the future-cycle message. month advances only after an applied step, so
// each reply offers the next month not yet shown.
TEST_F(ChartScreenTest, only_replies_that_say_so_are_applied)
{
    storeCycle();
    servers.server().reply(kChartPath, Reply::json(cycleReply("2015-03-01", 28, 5)));
    open();
    struct Case {
        const char* status;
        bool applied;
    };
    const Case cases[] = {
        {"0", true}, {"21000", true}, {"20999", false}, {"1", false}, {"4", false}};
    int month = 4;
    size_t sent = 1;
    for (const Case& c : cases) {
        const std::string start = "2015-0" + std::to_string(month) + "-01";
        servers.server().reply(kChartPath,
                               Reply::json(cycleReply(start.c_str(), 30, 5, nullptr, c.status)));
        step(true, ++sent);
        const bool moved = chart->titleDate()->text().find("2015年0" + std::to_string(month) +
                                                           "月01日~") != std::string::npos;
        EXPECT_EQ(moved, c.applied) << c.status;
        EXPECT_EQ(messages() == std::vector<std::string>{"不能查看未来周期"}, !c.applied)
            << c.status;
        if (c.applied)
            ++month;
        clock.advance(2.5);
        automation::waitForIdle();
    }
    // A reply without a status is not applied when stepping back, and it shows the no-past-records
    // message.
    servers.server().reply(kChartPath, Reply::json("{\"menstruation\":{}}"));
    step(false, ++sent);
    EXPECT_EQ(messages(), std::vector<std::string>{"过往月经周期，无记录数据"}) << "no status";
}

// A reply without a menstruation object only plots its rows over the markers already shown. A
// reply with a new cycle removes the old markers and rebuilds the 28 columns.
TEST_F(ChartScreenTest, a_new_cycle_clears_the_markers_and_rows_alone_plot_over_them)
{
    storeCycle();
    servers.server().reply(
        kChartPath, Reply::json(cycleReply("2015-03-01", 28, 5,
                                           "[[\"2015-03-02\",\"36.5\",null,null,null,null]]")));
    open();
    EXPECT_EQ(shownMarkers(Band::Temperature), 1u);

    servers.server().reply(kChartPath,
                           Reply::json("{\"status\":0,\"symptoms\":[[\"2015-03-05\",\"36.8\",null,"
                                       "null,null,null]]}"));
    step(false, 2);
    EXPECT_EQ(shownMarkers(Band::Temperature), 2u) << "the earlier day's marker stays";
    EXPECT_EQ(chart->ovuGraphView()->tempCycleViewArr().size(), 28u);

    servers.server().reply(kChartPath, Reply::json(cycleReply("2015-02-01", 28, 5, "[]")));
    step(false, 3);
    EXPECT_EQ(shownMarkers(Band::Temperature), 0u) << "the markers went with their cycle";
    EXPECT_EQ(chart->ovuGraphView()->tempCycleViewArr().size(), 28u);
    EXPECT_EQ(chart->titleDate()->text(), "周期：2015年02月01日~\r\n2015年03月01日");
}

TEST_F(ChartScreenTest, failures_leave_the_chart_as_it_was)
{
    storeCycle();
    // Neither reply is applied, so the graph never gets a cycle and keeps length 0, while the
    // title comes from the stored cycle. Only the failed step reports the network error.
    servers.server().reply(kChartPath, Reply::json("{\"status\":10002}"));
    open();
    EXPECT_TRUE(messages().empty()) << "silence for the current cycle";
    EXPECT_EQ(chart->titleDate()->text(), "周期：2015年03月01日~\r\n2015年03月29日");

    servers.server().reply(kChartPath, Reply::text("down", 500));
    step(true, 2);
    EXPECT_EQ(messages(), std::vector<std::string>{"网络出错、联网失败，无法下载最新月经数据"});
    EXPECT_EQ(chart->ovuGraphView()->cycleLength(), 0);
}

// A cycle length of 0 falls back to the period: 1 March + 5 days = 6 March, and both the graph and
// the screen's own copy use 5.
TEST_F(ChartScreenTest, short_cycles_and_no_cycle_at_all)
{
    storeCycle(0, 5);
    servers.server().reply(kChartPath, Reply::json(cycleReply("2015-03-01", 0, 5)));
    open();
    EXPECT_EQ(chart->titleDate()->text(), "周期：2015年03月01日~\r\n2015年03月06日");
    EXPECT_EQ(chart->ovuGraphView()->cycleLength(), 5);
    EXPECT_EQ(chart->curMens()->cycle(), 5) << "the screen's own copy takes the period";
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());

    // A cycle and a period that are both 0 give no columns.
    servers.server().reply(kChartPath, Reply::json(cycleReply("2015-03-01", 0, 0)));
    open();
    EXPECT_EQ(chart->ovuGraphView()->cycleLength(), 0) << "no columns";
    EXPECT_TRUE(chart->ovuGraphView()->tempCycleViewArr().empty());
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());

    // With the stored cycle removed there is nothing to ask, so the request count stays at the two
    // earlier opens.
    Utility::setUD(MenstruationObject::kUserDefaultsKey, ns::Value());
    open(false);
    EXPECT_EQ(requests(), 2u) << "no stored cycle: nothing is asked";
    EXPECT_EQ(chart->titleDate()->text(), "");
    ovutest::render("chart-empty");
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->top(), OvulateGuessViewController::shared());
}

// Three periods on the dev server give cycles starting 1 March, 29 March and 28 April. The chart
// opens on the stored 28 April cycle, and the arrows walk back and forth. At each end the step is
// refused with a message and the title stays.
TEST_F(ChartScreenTest, the_arrows_walk_the_stand_in_cycles_and_stop_at_both_ends)
{
    using std::chrono::March, std::chrono::April;
    servers.cycles.addPeriod(devserver::kDemoToken, std::chrono::sys_days(2015y / March / 1), 5,
                             28);
    servers.cycles.addPeriod(devserver::kDemoToken, std::chrono::sys_days(2015y / March / 29), 5,
                             30);
    servers.cycles.addPeriod(devserver::kDemoToken, std::chrono::sys_days(2015y / April / 28), 5,
                             28);
    // Four days of temperatures with the fourth day missing, and each other kind once.
    for (auto [type, day, value] :
         {std::tuple{"tem", "2015-05-04", "36.30"}, std::tuple{"tem", "2015-05-05", "36.35"},
          std::tuple{"tem", "2015-05-06", "36.50"}, std::tuple{"tem", "2015-05-08", "36.90"},
          std::tuple{"neck", "2015-05-06", "Egg White"}, std::tuple{"hormone", "2015-05-07", "P2"},
          std::tuple{"saliva", "2015-05-08", "mix"}, std::tuple{"tem", "2015-04-02", "36.40"}})
        servers.records.store(devserver::kDemoToken, {type, day, value, ""});
    storeCycle(28, 5, 4, 28);
    open();
    EXPECT_EQ(startShown(), "周期：2015年04月28日~");
    EXPECT_EQ(shownMarkers(Band::Temperature), 4u);
    ASSERT_TRUE(chart->ovuGraphView()->lineView()->pointArr());
    // The missing 7 May splits the line into one run for 4–6 May and one for 8 May.
    EXPECT_EQ(chart->ovuGraphView()->lineView()->pointArr()->size(), 2u) << "broken at the gap";
    EXPECT_EQ(shownMarkers(Band::Mucus) + shownMarkers(Band::Strip) + shownMarkers(Band::Saliva),
              3u);
    ovutest::render("chart");

    step(false, 2);
    EXPECT_EQ(startShown(), "周期：2015年03月29日~");
    // The previous cycle holds only the 2 April temperature.
    EXPECT_EQ(shownMarkers(Band::Temperature), 1u);
    ovutest::render("chart-previous");
    step(false, 3);
    EXPECT_EQ(startShown(), "周期：2015年03月01日~");
    step(false, 4);
    EXPECT_EQ(messages(), std::vector<std::string>{"过往月经周期，无记录数据"});
    EXPECT_EQ(startShown(), "周期：2015年03月01日~");
    clock.advance(2.5);
    automation::waitForIdle();

    step(true, 5);
    step(true, 6);
    EXPECT_EQ(startShown(), "周期：2015年04月28日~");
    step(true, 7);
    EXPECT_EQ(messages(), std::vector<std::string>{"不能查看未来周期"});
    EXPECT_EQ(startShown(), "周期：2015年04月28日~");
}

TEST_F(ChartScreenTest, back_from_a_chart_opened_by_a_record_screen_lands_on_the_hub)
{
    storeCycle();
    // Here the chart is reached through a record screen's save and its 查看图表 button instead of the
    // hub's bar button. open() therefore cannot be used, and the first answer is awaited directly.
    auto mucus = ovutest::openRecordScreen(*tab, 1);
    ASSERT_TRUE(mucus);
    ASSERT_TRUE(automation::tapText("蛋清状"));
    ovutest::tapSave(*mucus, servers);
    ASSERT_TRUE(automation::tapText("查看图表"));
    ASSERT_TRUE(automation::waitForIdle());
    chart = std::dynamic_pointer_cast<Chart>(tab->top());
    ASSERT_TRUE(chart);
    waitForAnswer(1);
    ASSERT_TRUE(automation::goBack());
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->top(), OvulateGuessViewController::shared()) << "not the record screen";
}
