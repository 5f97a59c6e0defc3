/*
 * Drives the record screen against the fixture's scripted server and its fake clock. openRecords
 * pushes the screen, which is made by name, onto the home tab. settle pumps the main loop until
 * the expected month requests have been logged, the HTTP queue is empty and the UI is idle. The
 * tests then check the charts' data, the help cover, cached replies, the day picker and whether
 * the tab bar is shown. `expected` is the number of month requests settle waits for; a test raises
 * it before any step that sends more. Tests outside the fixture call the controller's static
 * helpers for phase dictionaries, intimacy lists and degree ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/ZolHTTPClient.h"
#include "foundation/OperationQueue.h"
#include "framework/BrimolaSegmentedControl.h"
#include "framework/CalendarPickerView.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIImage+Zol.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/LandscapeChartController.h"
#include "history/NewRecordController.h"
#include "history/RecordController.h"
#include "history/RecordHelpController.h"
#include "history/RecordHelpCover.h"
#include "history/charts/HasSexChartView.h"
#include "history/charts/NianYeChartView.h"
#include "history/charts/TemperatureChartView.h"
#include "home/HomeViewController.h"
#include "support/HistoryTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using historytest::day;
using historytest::kThreePeriods;

namespace {

ns::Date on(int year, int month, int dayOfMonth)
{
    // Dereferences the optional date unchecked, so the tests may only pass real calendar days.
    return *zol::dateWithYear(year, month, dayOfMonth);
}

std::shared_ptr<MenstruationObject> cycle(ns::Date start, int period, int length)
{
    auto made = std::make_shared<MenstruationObject>();
    made->setStartDate(start);
    made->setBloodDuration(period);
    made->setCycle(length);
    return made;
}

// Reads a phase dictionary into an ordered map of day key → integer, so whole results compare with
// EXPECT_EQ.
std::map<std::string, int64_t> entries(const ns::Dictionary& dictionary)
{
    std::map<std::string, int64_t> out;
    for (const std::string& key : ZolChartView2::sortedDayKeys(dictionary))
        out[key] = dictionary.get(key).integerValue();
    return out;
}

class DailyRecordsTest : public historytest::HistoryFixture {
protected:
    // Today is Monday 15 June 2015.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Moves the fixture's clock fourteen days on.
        clock.advance(14 * 86400.0);
    }

    // The record screen made by name and pushed on the home tab, its month replies handled.
    void openRecords()
    {
        // The home screen is shown only once; later calls reuse it.
        if (!home)
            show();
        // Clearing the log makes settle count only the requests this screen sends.
        pointed.server().clearLog();
        // The ClassRegistry lookup by name yields null when nothing is registered under it, hence
        // the assertion.
        records = ui::ClassRegistry::make<RecordController>("RecordController");
        ASSERT_TRUE(records) << "registered under its name";
        homeTab()->hideTabbar();
        homeTab()->pushViewController(records, true);
        automation::waitForIdle();
        settle();
    }
    void settle()
    {
        // The clock is stepped around the wait so that timers and delayed work due in that second
        // run before the request count is checked.
        clock.advance(1);
        automation::waitForIdle();
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] {
            // Each pump step moves the clock by 0.1 s, so anything timed keeps making progress
            // while the loop waits.
            clock.advance(0.1);
            // Asked, answered and the answers handled on the main thread.
            return pointed.server().requests(RecordController::kMonthPath).size() >= expected &&
                   ZolHTTPClient::instance()->operationQueue()->operationCount() == 0 &&
                   automation::waitForIdle();
        }));
        clock.advance(1);
        automation::waitForIdle();
    }
    // Until the replies the test looks at have been handled.
    void waitFor(const std::function<bool()>& handled)
    {
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
            clock.advance(0.1);
            // Handled replies, unlike a count of requests, show that the screen has applied them.
            // That is what these tests read afterwards.
            return handled();
        }));
        automation::waitForIdle();
    }
    std::shared_ptr<ui::Button> barButton(bool right) const
    {
        // The last item of the chosen side is the one the tests tap. A null result means its
        // custom view is not a Button.
        const auto& items = right ? records->navigationItem()->rightBarButtonItems()
                                  : records->navigationItem()->leftBarButtonItems();
        return std::dynamic_pointer_cast<ui::Button>(items.back()->customView());
    }

    // Opening the screen sends two month requests.
    size_t expected = 2;
    std::shared_ptr<RecordController> records;
};

} // namespace

TEST(RecordController, the_day_phase_dictionary_closes_bands_at_the_months_days)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<MenstruationObject>> cycles;
        // In these cases the ovulation band runs from start + cycle − 19 to start + cycle − 10
        // days. For 10 June with 28 days that gives keys "19" and "28". The month then ends at
        // "30".
        std::map<std::string, int64_t> expected;
    } cases[] = {
        {"a cycle inside June",
         {cycle(on(2015, 6, 10), 5, 28)},
         {{"10", 0}, {"15", 1}, {"19", 3}, {"28", 2}, {"30", 3}}},
        {"a period past the month's end closes it; later cycles are not looked at",
         {cycle(on(2015, 6, 25), 8, 28), cycle(on(2015, 7, 23), 5, 28)},
         {{"25", 0}, {"30", 1}}},
        {"a cycle no longer than its period + 19 days has no safe key before ovulation",
         {cycle(on(2015, 6, 10), 6, 25)},
         {{"10", 0}, {"16", 1}, {"25", 2}, {"30", 3}}},
        {"a cycle from May runs on into June",
         {cycle(on(2015, 5, 20), 5, 28), cycle(on(2015, 6, 17), 5, 28)},
         {{"7", 2}, {"17", 3}, {"22", 1}, {"26", 3}, {"30", 2}}},
        {"no cycles", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            entries(RecordController::menstruationDetailsRangeByDate(on(2015, 6, 15), c.cycles)),
            c.expected)
            << c.name;
    }
}

TEST(RecordController, intimacy_values_and_temperatures_read_as_the_charts_need_them)
{
    // 1 goes to list 1, 3 to list 2, and 5 and 7 to list 3; 2 and 0 go to no list. The intimacy
    // page test relies on the same mapping.
    const std::pair<int64_t, int> lists[] = {{1, 1}, {3, 2}, {5, 3}, {7, 3}, {2, 0}, {0, 0}};
    for (const auto& [value, list] : lists)
        EXPECT_EQ(RecordController::intimacyListOf(value), list) << value;

    struct Degrees {
        std::vector<double> values;
        std::pair<int32_t, int32_t> range;
    } degrees[] = {
        {{36.2, 36.9, 36.5}, {35, 38}},
        {{}, {35, 38}},
        {{36.5, 36.6}, {36, 38}},
        {{36.4, 37.5}, {35, 39}},
    };
    for (const Degrees& d : degrees)
        EXPECT_EQ(RecordController::degreeRange(d.values), d.range) << d.values.size();
}

TEST_F(DailyRecordsTest, the_body_page_draws_the_months_temperatures_and_mucus_over_its_phases)
{
    // Readings fall on 10, 11 and 13 June, and mucus on 11 and 14 June.
    seedPeriods(kThreePeriods);
    storeDayValue(day(-5), "temperature", "36.4");
    storeDayValue(day(-4), "temperature", "36.6");
    storeDayValue(day(-2), "temperature", "36.9");
    storeDayValue(day(-4), "cervical_mucus", "2");
    storeDayValue(day(-1), "cervical_mucus", "4");
    openRecords();
    // Both charts fill only once the month reply has been handled, so the wait comes before any
    // check.
    waitFor([this] {
        return !records->temperatureChartView()->points().empty() && records->nianYeChartView();
    });
    EXPECT_TRUE(automation::findByText("记录"));
    EXPECT_EQ(records->dateLabel()->text(), "2015/06");
    const auto asked = lastRequest(RecordController::kMonthPath);
    EXPECT_EQ(asked.formField("year"), "2015");
    EXPECT_EQ(asked.formField("month"), "6");

    const auto& temperature = records->temperatureChartView();
    // One slot per day of June, day 1 at index 0: 10 June is index 9 and 13 June is index 12.
    ASSERT_EQ(temperature->points().size(), 30u);
    EXPECT_EQ(temperature->points()[9], ZolChartView2::LineValue(36.4));
    EXPECT_EQ(temperature->points()[12], ZolChartView2::LineValue(36.9));
    // 12 June has no reading, so its slot is empty.
    EXPECT_FALSE(temperature->points()[11]);
    EXPECT_EQ(temperature->minValue(), 35);
    EXPECT_EQ(temperature->maxValue(), 38);
    EXPECT_EQ(temperature->dayNum(), 30);
    EXPECT_EQ(temperature->title(), "基础体温");
    EXPECT_EQ(entries(temperature->menstruationDict()).at("12"), 3) << "the May cycle's end";
    const auto& mucus = records->nianYeChartView();
    ASSERT_TRUE(mucus && mucus->superview() == records->bodyFeatureView());
    // The mucus chart sits under the 150-point-tall temperature chart on the same page.
    EXPECT_EQ(mucus->frame(), ui::Rect(0, 150, 320, 150));
    EXPECT_EQ(records->nianYeArray(), (std::vector<double>{2, 4}));
    // Records in the month set the body help flag, so no cover is made.
    EXPECT_TRUE(BodyFetureHelpIsShown::getFromSystem().boolValue()) << "a month with records";
    EXPECT_FALSE(records->helpCoverView());
    writeScreen("day-body");
}

TEST_F(DailyRecordsTest, the_intimacy_page_sorts_each_day_into_one_list)
{
    seedPeriods(kThreePeriods);
    const std::pair<int, const char*> days[] = {{-9, "1"}, {-8, "3"}, {-7, "5"},
                                                {-6, "7"}, {-5, "2"}, {-10, "1"}};
    for (const auto& [offset, value] : days)
        storeDayValue(day(offset), "has_sex", value);
    // Both help flags are set, so neither page gets a cover.
    BodyFetureHelpIsShown::getFromSystem().setYes();
    SexHelpIsShown::getFromSystem().setYes();
    openRecords();
    // Switching to the intimacy page sends one more month request, with symptom has_sex.
    expected = pointed.server().requests(RecordController::kMonthPath).size() + 1;
    ASSERT_TRUE(automation::tapText("亲密时刻"));
    settle();
    waitFor([this] { return records->hasSexChartView() && !records->hasSexDateArray().empty(); });
    EXPECT_EQ(records->subjectSegmentedControl()->selectedSegmentIndex(),
              RecordController::kSexPage);
    EXPECT_EQ(lastRequest(RecordController::kMonthPath).formField("symptom"), "has_sex");
    auto dates = [](const std::vector<ns::Date>& list) {
        std::vector<std::string> out;
        for (ns::Date date : list)
            out.push_back(zol::formatTo(date, "yyyy-MM-dd"));
        return out;
    };
    // Values of 1 fall on days −10 and −9 and are listed in date order. Day −5 holds 2 and appears
    // in no list.
    EXPECT_EQ(dates(records->hasSexDateArray()), (std::vector<std::string>{day(-10), day(-9)}));
    EXPECT_EQ(dates(records->condomDateArray()), (std::vector<std::string>{day(-8)}));
    EXPECT_EQ(dates(records->medicineDateArray()), (std::vector<std::string>{day(-7), day(-6)}));
    const auto& chart = records->hasSexChartView();
    ASSERT_TRUE(chart && chart->superview() == records->sexMomentView());
    EXPECT_EQ(chart->dayNum(), 30);
    EXPECT_FALSE(records->bodyFeatureView()->superview()) << "the body page curled away";
    writeScreen("day-intimacy");
}

TEST_F(DailyRecordsTest, the_help_cover_stays_until_a_month_with_records_comes_back)
{
    seedPeriods(kThreePeriods);
    openRecords();
    auto cover = records->helpCoverView();
    ASSERT_TRUE(cover && cover->superview());
    // The cover starts 39 points down and, as the next check shows, runs to the bottom of the
    // screen.
    EXPECT_EQ(cover->frame().origin, (ui::Point{0, 39}));
    // It hides the whole page to the screen's bottom: the month runs through no text.
    EXPECT_EQ(cover->frame().origin.y + cover->frame().size.height,
              records->view()->bounds().size.height);
    ASSERT_TRUE(cover->backgroundColor());
    EXPECT_EQ(cover->backgroundColor()->alpha(), 1);
    EXPECT_EQ(cover->label1()->text(), "“基础体温”需要早上刚醒来时记录，点击左上角设置提醒");
    EXPECT_FALSE(cover->button2()->isHidden());
    // A month without records leaves the flag unset, so the cover comes back each time.
    EXPECT_FALSE(BodyFetureHelpIsShown::getFromSystem().boolValue()) << "no records, no change";
    writeScreen("day-help");

    // A record this month: the next reply takes the cover away for good.
    storeDayValue(day(-1), "temperature", "36.5");
    // refresh sends two more month requests, and settle waits for both.
    expected = pointed.server().requests(RecordController::kMonthPath).size() + 2;
    records->refresh();
    settle();
    waitFor([] { return BodyFetureHelpIsShown::getFromSystem().boolValue(); });
    EXPECT_FALSE(records->helpCoverView());
    // Only the body help flag is set by this reply.
    EXPECT_FALSE(SexHelpIsShown::getFromSystem().boolValue());
}

TEST_F(DailyRecordsTest, a_cached_month_is_drawn_at_once_and_again_from_the_fresh_reply)
{
    seedPeriods(kThreePeriods);
    storeDayValue(day(-2), "temperature", "36.5");
    openRecords();
    // The first screen's reply is what leaves a cached month behind.
    waitFor([this] { return records->temperatureArray().size() == 1; });
    homeTab()->popViewControllerAnimated(false);
    automation::waitForIdle();

    storeDayValue(day(-1), "temperature", "36.8");
    // The new screen sends its own two requests once pushed.
    expected = pointed.server().requests(RecordController::kMonthPath).size() + 2;
    records = ui::ClassRegistry::make<RecordController>("RecordController");
    // Loading the view before the push must already fill the chart from the cached reply.
    records->view();
    EXPECT_EQ(records->temperatureArray(), (std::vector<double>{36.5})) << "the cached reply";
    homeTab()->pushViewController(records, false);
    settle();
    waitFor([this] { return records->temperatureArray().size() == 2; });
    EXPECT_EQ(records->temperatureArray(), (std::vector<double>{36.5, 36.8})) << "the fresh one";
}

TEST_F(DailyRecordsTest, temperatures_out_of_date_order_are_each_drawn_on_their_day)
{
    seedPeriods(kThreePeriods);
    // The reply's symptom_date alternates date and value and is not in date order; one date is in
    // May.
    script(RecordController::kMonthPath,
           "{\"status\":0,\"menstruations\":[],\"symptom_date\":[\"2015-06-12\",36.7,"
           "\"2015-06-10\",36.5,\"2015-05-31\",36.1]}");
    openRecords();
    waitFor([this] { return !records->temperatureChartView()->points().empty(); });
    const auto& points = records->temperatureChartView()->points();
    ASSERT_EQ(points.size(), 30u);
    EXPECT_EQ(points[9], ZolChartView2::LineValue(36.5));
    EXPECT_EQ(points[11], ZolChartView2::LineValue(36.7));
    // The May date has no slot in June, so only two points are set.
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const auto& p) { return p; }), 2)
        << "a day of another month is not drawn";
}

TEST_F(DailyRecordsTest, the_day_picker_keeps_to_today_and_opens_the_entry_on_the_local_day)
{
    seedPeriods(kThreePeriods);
    openRecords();
    ASSERT_TRUE(automation::tap(barButton(true)));
    automation::waitForIdle();
    auto sheet = records->pickerSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->toolbar()->titleItem()->title(), "选择纪录日期");
    // A tap on 20 June, after today, must leave 15 June selected.
    ASSERT_TRUE(historytest::tapDay(*records->monthView(), on(2015, 6, 20)));
    EXPECT_EQ(records->monthView()->dateSelected(),
              CalendarPickerView::toCalendarDate(on(2015, 6, 15)))
        << "a future day snaps back to today";
    ASSERT_TRUE(historytest::tapDay(*records->monthView(), on(2015, 6, 11)));
    clock.advance(1);
    writeScreen("day-picker");

    // OK pushes the day entry for the selected day, 11 June, as a local date.
    ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
    clock.advance(1);
    automation::waitForIdle();
    auto entry = std::dynamic_pointer_cast<NewRecordController>(homeTab()->topViewController());
    ASSERT_TRUE(entry) << "the day entry, made by its name";
    EXPECT_EQ(entry->date(), on(2015, 6, 11));
}

TEST_F(DailyRecordsTest, the_day_picker_stands_over_the_tab_bar_the_screen_is_seen_with_again)
{
    seedPeriods(kThreePeriods);
    openRecords();
    // Back from its day entry or its help, the screen has the tab bar again.
    homeTab()->showTabbar();
    automation::waitForIdle();
    auto openPicker = [this] {
        EXPECT_TRUE(automation::tap(barButton(true)));
        clock.advance(1);
        automation::waitForIdle();
        return records->pickerSheet();
    };
    auto sheet = openPicker();
    ASSERT_TRUE(sheet);
    // The sheet covers the tab bar's place, so the bar is hidden while the sheet is open.
    EXPECT_FALSE(tabbarShown());
    // May's sixth week, where the tab bar would be.
    ASSERT_TRUE(historytest::tapDay(*records->monthView(), on(2015, 5, 31)));
    EXPECT_EQ(records->monthView()->dateSelected(),
              CalendarPickerView::toCalendarDate(on(2015, 5, 31)));
    // The pencil again, over the sheet: the new sheet takes the old one's place over the bar.
    sheet = openPicker();
    EXPECT_FALSE(tabbarShown());

    // Cancel closes the sheet with no day, and the tab bar comes back.
    ASSERT_TRUE(automation::tap(sheet->toolbar()->cancelItem()->button()));
    clock.advance(1);
    automation::waitForIdle();
    EXPECT_TRUE(tabbarShown()) << "closed without a day: the bar is back";

    sheet = openPicker();
    ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
    clock.advance(1);
    automation::waitForIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<NewRecordController>(homeTab()->topViewController()));
    // The entry screen is pushed with the bar still hidden.
    EXPECT_FALSE(tabbarShown()) << "the day entry covers it";
}

TEST_F(DailyRecordsTest, the_help_page_and_the_landscape_holder_leave_as_they_should)
{
    show();
    auto help = ui::ClassRegistry::make<ui::ViewController>("RecordHelpController");
    ASSERT_TRUE(help);
    homeTab()->hideTabbar();
    homeTab()->pushViewController(help, false);
    automation::waitForIdle();
    EXPECT_TRUE(automation::findByText("帮助"));
    // The help page's "提醒" text pops back to the home screen.
    ASSERT_TRUE(automation::tapText("提醒"));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);

    // The holder with the tab bar shown: the app's back button, and the chart between the
    // navigation bar and the tab bar.
    homeTab()->showTabbar();
    auto pushHolder = [this] {
        auto holder = ui::ClassRegistry::make<LandscapeChartController>("LandscapeChartController");
        homeTab()->pushViewController(holder, false);
        automation::waitForIdle();
        return holder;
    };
    auto holder = pushHolder();
    ASSERT_TRUE(holder && holder->chartView());
    const auto& bar = handler->tabbarView();
    // The tab bar's frame is converted into the holder's view so it can be compared with the
    // chart's frame.
    const double barTop = bar->superview()->convertRect(bar->frame(), holder->view().get()).minY();
    auto expectChartBetweenTheBars = [&] {
        const ui::Rect chart = holder->chartView()->frame();
        EXPECT_EQ(chart.minY(), holder->topLayoutGuideLength());
        EXPECT_EQ(chart.maxY(), barTop);
        EXPECT_EQ(chart.size.width, holder->view()->bounds().size.width);
    };
    expectChartBetweenTheBars();
    EXPECT_GT(holder->topLayoutGuideLength(), 0);
    EXPECT_FALSE(automation::findByText("Back")) << "no platform back button";
    const auto items = holder->navigationItem()->leftBarButtonItems();
    ASSERT_FALSE(items.empty());
    auto back = std::dynamic_pointer_cast<ui::Button>(items.back()->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageForState(ui::kControlStateNormal), zol::tImageNamed("home_screen_back"));

    int dismissals = 0;
    // The holder is the observed object, so only its dismiss notifications are counted.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(LandscapeChartController::kDismissNotification), holder,
        [&](const ns::Notification&) { ++dismissals; });
    window->rotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), holder) << "landscape keeps it";
    expectChartBetweenTheBars();
    window->rotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    automation::waitForIdle();
    // Turning back to portrait posts the dismiss notification once and pops the holder.
    EXPECT_EQ(dismissals, 1);
    EXPECT_NE(homeTab()->topViewController(), holder) << "portrait pops it";
    // The observer captures local variables, so it is removed before they go out of scope.
    ns::NotificationCenter::defaultCenter().removeObserver(token);

    // The back button pops it.
    holder = pushHolder();
    const auto again = holder->navigationItem()->leftBarButtonItems();
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(again.back()->customView())));
    automation::waitForIdle();
    EXPECT_NE(homeTab()->topViewController(), holder);
}
