/*
 * Tests the history's calendar page against the fixture's fake clock and development server. The
 * fixture seeds periods and day values, opens the page, and waits for the month request and the
 * reload timer before it reads the marks the page gives its calendar. A local day is turned into
 * an index into the shown grid, so a test can read one day's mark. Uploads and messages are
 * counted from the server log and from the progress HUDs on the page's view. The tests cover
 * marking, removal, refused or failed changes, the reload against messages and slides, time zones,
 * the month-status cache, the legend layout and the symptom cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolServerCache.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"
#include "foundation/TimeZone.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIView+RZ.h"
#include "history/CalendarFillSymptomCell.h"
#include "history/CalendarViewController.h"
#include "history/CustomSegmentedControl.h"
#include "history/DayMarks.h"
#include "history/HistoryController.h"
#include "history/IntimacyPopUp.h"
#include "history/IntimateLegendView.h"
#include "home/HomeViewController.h"
#include "support/HistoryTesting.h"
#include "support/HomeTesting.h"
#include "systemconfiguration/NetworkConditions.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/Switch.h"

namespace automation = ui::testing;
using historytest::date;
using historytest::day;
using historytest::kThreePeriods;
using historytest::Opening;

namespace {

class CalendarPageTest : public historytest::HistoryFixture {
protected:
    // Today is Monday 15 June 2015, so that the month has past days.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // The clock moves forward by whole days, 14 × 86400 s, before any screen is built, so
        // everything made afterwards sees the later today.
        clock.advance(14 * 86400.0);
    }

    // The history on its calendar page, the page's marks of this month fetched.
    void openPage()
    {
        // The history must be open first, because the page is taken from it rather than built
        // here.
        openHistory(Opening::Calendar);
        page = std::dynamic_pointer_cast<CalendarViewController>(history->calendarViewController());
        // A failed ASSERT in a void helper returns only from the helper, so the calling test goes
        // on; settle is skipped in that case.
        ASSERT_TRUE(page) << "the real page fills the first segment";
        settle();
    }
    // Lets the month request come back and the reload timer run.
    void settle()
    {
        // The request log is cumulative, so after the first month fetch only isUpdated() holds the
        // wait back; a later call therefore waits for the page's own flag, not for a new request.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] {
            return !pointed.server().requests(CalendarViewController::kMonthPath).empty() &&
                   page->isUpdated();
        }));
        // The page reloads its calendar 0.5 s after its marks came, so 0.6 s lets that timer fire
        // before the test reads the grid.
        clock.advance(0.6);
        automation::waitForIdle();
    }
    // The marks the page gives its calendar for the shown grid.
    std::vector<int> marks() const
    {
        const auto& calendar = page->monthView();
        // The first two entries of the current tile's dates array are passed as the range, the
        // same range the calendar itself asks about.
        return page->calendarMonthView(*calendar, calendar->currentTile()->datesArray()[0],
                                       calendar->currentTile()->datesArray()[1]);
    }
    // The mark of a local day in the shown grid.
    int markOf(ns::Date localDay) const
    {
        const ns::Date first = page->monthView()->currentTile()->datesArray()[0];
        const auto target = CalendarPickerView::toCalendarDate(localDay);
        // Rounding absorbs any fractional day between the two dates: for example, 17.96 days gives
        // index 18.
        const long index =
            std::lround((target->timeIntervalSince1970() - first.timeIntervalSince1970()) / 86400);
        // at() throws for a day outside the grid; a negative index cast to size_t becomes huge and
        // throws as well.
        return marks().at(static_cast<size_t>(index));
    }
    size_t uploads()
    {
        // Counts every upload logged since the log was last cleared, not only those of the current
        // step.
        return pointed.server().requests(CalendarViewController::kUploadPath).size();
    }
    std::string pageMessage() const
    {
        auto hud = ProgressHUD::HUDForView(*page->view());
        // The title and detail texts are joined, and an empty string means no HUD; a test can
        // compare the whole message in one check.
        return hud ? hud->labelText() + hud->detailsLabelText() : "";
    }
    // Every message on the page's view, the one below first.
    std::vector<std::string> pageMessages() const
    {
        std::vector<std::string> texts;
        for (const auto& hud : ProgressHUD::allHUDsForView(*page->view()))
            texts.push_back(hud->labelText() + hud->detailsLabelText());
        return texts;
    }

    // Set by openPage or by a test's own pump, and read by every helper above without a check.
    std::shared_ptr<CalendarViewController> page;
};

} // namespace

TEST_F(CalendarPageTest, the_history_feeds_the_page_which_shows_each_days_mark_of_the_month)
{
    // Three periods whose starts appear below as day(-60), day(-30) and day(-3).
    seedPeriods(kThreePeriods);
    storeDayValue(day(-7), "has_sex", "1");
    storeDayValue(day(-6), "has_sex", "2");
    storeDayValue(day(-5), "has_sex", "3");
    storeDayValue(day(-4), "has_sex", "5"); // the day entry's bit set: no mark here
    storeDayValue(day(-3), "has_sex", "0");
    openPage();
    // Each entry reads start/period length/cycle length. The three seeded periods are followed by
    // two forecasts, 28 days apart, from the newest start.
    EXPECT_EQ(historytest::describe(page->monthView()->menArray()),
              (std::vector<std::string>{day(-60) + "/5/30", day(-30) + "/4/27", day(-3) + "/5/28",
                                        day(25) + "/5/28", day(53) + "/5/28"}))
        << "oldest first, with two forecasts after the newest";
    const auto sent = lastRequest(CalendarViewController::kMonthPath);
    // The page asks for the month of today, June 2015, on its own.
    EXPECT_EQ(sent.formField("month"), "6");
    EXPECT_EQ(sent.formField("year"), "2015");

    const std::vector<int> all = marks();
    // The marks vector covers the June grid, including the days of the neighbouring months shown
    // in it.
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(markOf(date(-7)), 1);
    EXPECT_EQ(markOf(date(-6)), 2);
    EXPECT_EQ(markOf(date(-5)), 3);
    EXPECT_EQ(markOf(date(-4)), 0);
    EXPECT_EQ(markOf(date(-3)), 0);
    // The day with code 0 is stored in the page's dictionary as 0, which differs from a day that
    // has no entry.
    EXPECT_EQ(page->historyDict().at(day(-3)), 0) << "known to be unmarked";
    EXPECT_EQ(markOf(date(-8)), 0) << "a day without an entry";
    EXPECT_EQ(all.back(), 0) << "past the grid";
    writeScreen("calendar");

    // A later reply that has no code for a day keeps its mark; odd elements are skipped.
    script(CalendarViewController::kMonthPath,
           R"({"status":0,"symptom_data":[[")" + day(-7) + R"(",null],["x"],7]})");
    // Called directly instead of by a tap, so settle then waits for this scripted reply and the
    // reload that follows it.
    page->requestForIntimate(date(-7));
    settle();
    EXPECT_EQ(markOf(date(-7)), 1);

    // The previous month's marks come with its own request, under the host's spinner.
    ASSERT_TRUE(automation::tap(page->monthView()->leftArrow()));
    // Runs the tap's work, so the spinner can be seen before the month reply arrives.
    automation::waitForIdle();
    EXPECT_TRUE(ProgressHUD::HUDForView(*navigation()->view())) << "the host's spinner";
    settle();
    // The new request names May, the month the left arrow turned to.
    EXPECT_EQ(lastRequest(CalendarViewController::kMonthPath).formField("month"), "5");
    EXPECT_FALSE(ProgressHUD::HUDForView(*navigation()->view())) << "gone with the reload";

    // Coming on screen, the page shows the host's segmented control.
    history->touchUpInsideSegmentIndex(HistoryController::kChartSegment);
    // Changes the segment state between the two taps, so the last check shows what the calendar
    // page sets when it comes back.
    history->toggleSegment(true);
    history->touchUpInsideSegmentIndex(HistoryController::kCalendarSegment);
    automation::waitForIdle();
    EXPECT_FALSE(history->segment()->isHidden());
}

TEST_F(CalendarPageTest, a_failed_history_download_is_told_for_3_seconds_whatever_the_page_reloads)
{
    seedPeriods(kThreePeriods);
    show();
    // Only the history download fails with status 500; the month request still gets the cycle
    // server's normal reply.
    pointed.server().reply(std::string(HistoryController::kHistoryPath),
                           devserver::Reply::text("down", 500));
    // The home screen's calendar button: the history opens on this page, whose month request
    // the cycle server answers while the history download fails.
    const auto& items = home->navigationItem()->rightBarButtonItems();
    ASSERT_FALSE(items.empty());
    // The last right item's custom view is expected to be a button; a failed cast gives null, and
    // the tap then fails the assertion.
    ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(items.back()->customView())));
    // The tap time is the zero from which the message's 3 s are measured below.
    const ns::Date tapped = ns::Date::now();
    ProgressHUD* message = nullptr;
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
        // The history and its page may not exist on the first passes, so both are looked up again
        // on each pass until the message HUD is there.
        history = std::dynamic_pointer_cast<HistoryController>(homeTab()->topViewController());
        page = history ? std::dynamic_pointer_cast<CalendarViewController>(
                             history->calendarViewController())
                       : nullptr;
        auto hud = history ? ProgressHUD::HUDForView(*history->view()) : nullptr;
        // A raw pointer, used only to compare identity, so a later HUD with the same text does not
        // pass for this one.
        message = hud.get();
        return page && page->isUpdated() && hud;
    }));
    EXPECT_EQ(message->detailsLabelText(), "网络无法访问，请检查网络环境。");
    auto shown = [&] {
        auto hud = ProgressHUD::HUDForView(*history->view());
        // Shown means that the HUD on the history view is the same object as the first message and
        // that it is visible.
        return hud && hud.get() == message && automation::isShown(*hud);
    };
    // The page reloads its calendar 0.5 s after its marks came: the message stays all the same.
    for (double at : {0.2, 0.7, 2.9}) {
        SCOPED_TRACE(at);
        // Advances to an absolute time after the tap, whatever the pumping has already used. For
        // example, if now is tapped + 0.2, reaching 0.7 advances by 0.5.
        clock.advance(tapped.timeIntervalSince1970() + at -
                      ns::Date::now().timeIntervalSince1970());
        ns::testing::drainMainLoop();
        EXPECT_TRUE(shown());
        if (at == 0.7)
            writeScreen("history-download-failed-under-reload");
    }
    // The 0.5 s reload redraws from the marks it has and sends no second month request.
    EXPECT_EQ(pointed.server().requests(CalendarViewController::kMonthPath).size(), 1u);
    // 3.1 s after the tap is just past the message's 3 s.
    clock.advance(tapped.timeIntervalSince1970() + 3.1 - ns::Date::now().timeIntervalSince1970());
    ns::testing::drainMainLoop();
    EXPECT_FALSE(shown()) << "gone after its 3 s";

    // A month change: its reload ends the page's spinner and only that, though a message of the
    // host came up meanwhile.
    ASSERT_TRUE(automation::tap(page->monthView()->leftArrow()));
    ns::testing::drainMainLoop();
    ASSERT_TRUE(ProgressHUD::HUDForView(*navigation()->view())) << "the host's spinner";
    // A new host message is raised while the page's spinner is up, so the check can show that the
    // reload ends only the spinner.
    history->showMessage("网络无法访问，请检查网络环境。", 3, history->view().get(), 19);
    // The identity check in shown() now follows this new message.
    message = ProgressHUD::HUDForView(*history->view()).get();
    settle();
    EXPECT_FALSE(ProgressHUD::HUDForView(*navigation()->view())) << "gone with the reload";
    EXPECT_TRUE(shown());
}

TEST_F(CalendarPageTest, a_past_or_present_day_opens_the_choices_and_a_choice_is_sent)
{
    seedPeriods(kThreePeriods);
    openPage();
    // Today can be tapped, so it is the edge of the days that open the choices.
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(0)));
    ASSERT_TRUE(page->popUp()->isShown());
    // The calendar takes no touches while the choices are open; a choice or the close button turns
    // it back on.
    EXPECT_FALSE(page->monthView()->isUserInteractionEnabled());
    EXPECT_EQ(page->dateLabel()->text(), "6月15日");
    EXPECT_DOUBLE_EQ(rz::centerX(*page->dateLabel()), rz::width(*page->shadowView()) / 2);
    // The x of 85 is (320 − 150) / 2. The top puts the 180-point box's centre, H/2 − 90 − 64 + 90,
    // 64 points above the middle of the view height.
    EXPECT_EQ(page->shadowView()->frame(),
              ui::Rect(85, Utility::viewHeight() / 2 - 90 - 64, 150, 180));
    for (auto [tag, top] : {std::pair{1, 33.0}, std::pair{2, 82.0}, std::pair{3, 131.0}})
        EXPECT_EQ(rz::top(*page->popUp()->choice(tag)), top) << tag;
    EXPECT_EQ(page->closeButton()->frame().origin,
              (ui::Point{rz::right(*page->shadowView()) - 26, rz::top(*page->shadowView()) - 26}));
    writeScreen("calendar-popup");

    // The leading spaces are part of the choice's text, and tapText needs the exact text.
    ASSERT_TRUE(automation::tapText("   避孕套"));
    automation::waitForIdle();
    EXPECT_FALSE(page->popUp()->isShown());
    EXPECT_TRUE(page->monthView()->isUserInteractionEnabled());
    // The choice's mark appears in the grid at once, and the same code, 2, is the has_sex value
    // sent below.
    EXPECT_EQ(markOf(date(0)), 2);
    EXPECT_EQ(pageMessage(), "已记录亲密时刻（避孕套），再次点击移除");
    // Waits for the request before reading it, since the upload leaves after the grid is marked.
    waitForRequests(CalendarViewController::kUploadPath, 1);
    const auto sent = lastRequest(CalendarViewController::kUploadPath);
    EXPECT_EQ(sent.formField("record_date"), "2015-06-15");
    EXPECT_EQ(sent.formField("has_sex"), "2");
    automation::waitForIdle();
    EXPECT_EQ(pageMessages(), std::vector<std::string>{"已记录亲密时刻（避孕套），再次点击移除"})
        << "the accepted choice's text alone";
    // The cycle server stored the day's value under the demo token, so the change went all the way
    // to the server.
    EXPECT_EQ(cycles.record(devserver::kDemoToken,
                            std::chrono::sys_days(std::chrono::year(2015) / 6 / 15), "has_sex"),
              "2");

    // A marked day is cleared by a tap and 0 is sent; a second tap asks again.
    clock.advance(2.1);
    automation::waitForIdle();
    // A tap on a marked day removes the mark without the choices, and sends 0.
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(0)));
    EXPECT_FALSE(page->popUp()->isShown());
    EXPECT_EQ(markOf(date(0)), 0);
    EXPECT_EQ(pageMessage(), "已经移除，再次点击记录");
    waitForRequests(CalendarViewController::kUploadPath, 2);
    EXPECT_EQ(lastRequest(CalendarViewController::kUploadPath).formField("has_sex"), "0");
    clock.advance(2.1);
    automation::waitForIdle();
    // After the removal the day is unmarked again, so the same tap now opens the choices.
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(0)));
    EXPECT_TRUE(page->popUp()->isShown());

    // The close area changes nothing and sends nothing.
    ASSERT_TRUE(automation::tap(page->closeButton()));
    EXPECT_FALSE(page->popUp()->isShown());
    EXPECT_EQ(markOf(date(0)), 0);
    // The count is still the two uploads from before.
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(CalendarPageTest, the_future_the_neighbouring_month_and_no_network_record_nothing)
{
    seedPeriods(kThreePeriods);
    openPage();
    // Tomorrow is the first future day, so it is refused with a message and nothing is uploaded.
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(1)));
    EXPECT_FALSE(page->popUp()->isShown());
    EXPECT_EQ(pageMessage(), "未来日期，不能记录亲密时刻");
    EXPECT_EQ(uploads(), 0u);
    clock.advance(2.1);
    automation::waitForIdle();

    // 31 May stands in June's first row: the tap only turns the calendar to May.
    const auto& tiles = page->monthView()->currentTile();
    const ui::Rect first = MCCalendarMonthTiles::rectForCellAtIndex(0);
    // The point is 20 points inside the grid's first cell, which holds 31 May in June's grid.
    ASSERT_TRUE(automation::tapAt(tiles, ui::Point{first.origin.x + 20, first.origin.y + 20}));
    automation::waitForIdle();
    EXPECT_FALSE(page->popUp()->isShown());
    // Turning the calendar from a neighbouring day's tap is told apart from the page's own month
    // change flag.
    EXPECT_FALSE(page->monthChanged());
    EXPECT_EQ(zol::monthValue(page->monthView()->monthDate()), 5);

    // All reachability flags are set to zero, so the page treats the network as gone.
    sc::NetworkConditions::setFlagsForAllTargets(0);
    // Waits for the May month request that the turn caused, before the next tap.
    settle();
    // Day −20 is 26 May, which belongs to the May grid now shown.
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(-20)));
    EXPECT_FALSE(page->popUp()->isShown());
    // This message comes through the fixture's hudText, not the page's own HUD helper.
    EXPECT_EQ(hudText(), "网络出错、联网失败，无法修改数据");
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(CalendarPageTest, a_change_the_server_does_not_take_is_undone_and_said_alone)
{
    seedPeriods(kThreePeriods);
    storeDayValue(day(-5), "has_sex", "3");
    openPage();
    // Each case either sets a scripted upload reply or breaks the connection, then makes one
    // change and expects it to be undone.
    struct Case {
        const char* reply; // null: the network fails
        int day;           // unmarked: a choice of "避孕套"; marked (the pill): a removal
        int before;
    } cases[] = {
        {R"({"status":10001})", -2, 0},
        {R"({"status":10001})", -5, 3},
        {nullptr, -2, 0},
        {nullptr, -5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply ? c.reply : "failure") + (c.before ? " removal" : ""));
        if (c.reply)
            script(CalendarViewController::kUploadPath, c.reply);
        else
            pointed.pointAt("http://127.0.0.1:1");
        // A precondition: each case starts from the mark its day had before, so the earlier cases
        // left nothing behind.
        ASSERT_EQ(markOf(date(c.day)), c.before);
        ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(c.day)));
        if (c.before == 0) {
            ASSERT_TRUE(automation::tapText("   避孕套"));
            EXPECT_EQ(markOf(date(c.day)), 2) << "shown at once";
        }
        // The reverted mark shows that the failure reply has been handled, which is why the loop
        // waits for that rather than a fixed time.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return markOf(date(c.day)) == c.before; }))
            << "as it was";
        automation::waitForIdle();
        EXPECT_EQ(pageMessages(), std::vector<std::string>{"通信失败，请重试"})
            << "the failure alone, nothing under it";
        // 2.6 s is past the failure message's 2.5 s.
        clock.advance(2.6);
        automation::waitForIdle();
        EXPECT_EQ(pageMessage(), "") << "shown for 2.5 s";
    }
}

TEST_F(CalendarPageTest, the_reload_waits_while_the_calendar_slides)
{
    seedPeriods(kThreePeriods);
    openPage();
    const auto& calendar = page->monthView();
    // With the slide marked as running, the page must hold its reload back.
    calendar->setIsAnimating(true);
    // Stored after the page opened, so only a fresh fetch can show this mark.
    storeDayValue(day(-4), "has_sex", "1");
    // Any day starts the month request; today is used.
    page->requestForIntimate(date(0));
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return page->isUpdated(); }));
    // Holds the tile object, so a reload can be seen as a new tile.
    const auto tilesBefore = calendar->currentTile();
    clock.advance(0.6);
    automation::waitForIdle();
    // Two timer periods pass without a reload, so the wait is not a single late run.
    clock.advance(0.6);
    automation::waitForIdle();
    EXPECT_EQ(calendar->currentTile(), tilesBefore) << "no reload during the slide";
    calendar->setIsAnimating(false);
    clock.advance(0.6);
    automation::waitForIdle();
    // The held-back reload happens at the next timer period once the slide ends.
    EXPECT_NE(calendar->currentTile(), tilesBefore) << "reloaded once the slide ended";
    EXPECT_EQ(markOf(date(-4)), 1);
}

TEST_F(CalendarPageTest, days_keep_their_own_date_east_and_west_of_greenwich)
{
    for (const char* zoneName : {"Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zoneName);
        // The default time zone changes only for this iteration; both a zone east and a zone west
        // of Greenwich are tried.
        ns::TimeZone::ScopedDefault local(*ns::TimeZone::named(zoneName));
        const ns::Date calendarDay =
            *CalendarPickerView::toCalendarDate(*zol::dateWithYear(2015, 5, 28));
        EXPECT_EQ(daymarks::dayKey(calendarDay), "2015-05-28");
        EXPECT_EQ(daymarks::recordDate(calendarDay), "2015-05-28");
        EXPECT_EQ(daymarks::monthOf(calendarDay), 5);
        // The grid starts at the given day, so 30 May is at index 2: 28 + 2.
        const std::vector<int> grid = daymarks::marksFrom(
            calendarDay, [](const std::string& key) { return key == "2015-05-30" ? 3 : 0; });
        EXPECT_EQ(grid[2], 3);
        EXPECT_EQ(grid[1], 0);

        // The full screen is checked only west of Greenwich, where a local midnight and the UTC
        // date differ by the most hours.
        if (std::string(zoneName) == "America/New_York") {
            // On the screen: what is tapped is what is marked and sent.
            seedPeriods(kThreePeriods);
            openPage();
            ASSERT_TRUE(historytest::tapDay(*page->monthView(), *zol::dateWithYear(2015, 6, 10)));
            ASSERT_TRUE(automation::tapText("   无措施"));
            waitForRequests(CalendarViewController::kUploadPath, 1);
            EXPECT_EQ(lastRequest(CalendarViewController::kUploadPath).formField("record_date"),
                      "2015-06-10");
            EXPECT_EQ(markOf(*zol::dateWithYear(2015, 6, 10)), 1);
            EXPECT_EQ(markOf(*zol::dateWithYear(2015, 6, 9)), 0);
        }
    }
}

TEST_F(CalendarPageTest, on_the_day_of_registration_the_current_cycle_stands_in_for_the_history)
{
    // One period three days ago, with 5 days of bleeding and a 28-day cycle.
    seedPeriods({{3, 5, 28}});
    auto lead = RegisterLeadDateSave::getFromSystem();
    // Registration is stored as today, which puts the page into its registration-day branch.
    lead.setValue(ns::Value(ns::Date::now()));
    lead.saveToSystem();
    auto made = ZolViewController::controllerInstance<CalendarViewController>();
    // Loading the view is enough to fill the page; no history host is opened.
    made->view();
    EXPECT_EQ(historytest::describe(made->monthView()->menArray()),
              (std::vector<std::string>{day(-3) + "/5/28", day(25) + "/5/28", day(53) + "/5/28"}));
    EXPECT_EQ(made->title(), "日历");
}

TEST_F(CalendarPageTest, the_month_status_comes_from_the_cache_and_then_from_the_server)
{
    seedPeriods(kThreePeriods);
    openPage();
    // The reply ends only what the page asked of its host: a message the host shows meanwhile
    // keeps its time.
    history->showMessage("网络无法访问，请检查网络环境。", 3, history->view().get(), 19);
    page->reloadCalendar();
    // The status request goes to its own path, apart from the marks request.
    waitForRequests(CalendarViewController::kStatusPath, 1);
    ASSERT_TRUE(
        ns::testing::pumpMainLoopUntil([this] { return page->menstruationArray().size() == 2; }));
    // The host's message is still on screen after the reply.
    const auto message = ProgressHUD::HUDForView(*history->view());
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isHidden());
    const auto sent = lastRequest(CalendarViewController::kStatusPath);
    EXPECT_EQ(sent.formField("month"), "6");
    EXPECT_EQ(historytest::describe(page->menstruationArray()),
              (std::vector<std::string>{day(-30) + "/4/27", day(-3) + "/5/28"}));
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([] {
        // The reply is stored in the shared cache under the key of the year and month asked for.
        return !ZolServerCache::sharedCache()
                    ->retriveByKey("get_all_user_symptom_status-2015-6")
                    .isAbsent();
    })) << "kept under the month's key";

    // The next ask goes to the server again, whose reply replaces the cached one.
    script(CalendarViewController::kStatusPath, R"({"status":0,"menstruations":[]})");
    page->reloadCalendar();
    ASSERT_TRUE(
        ns::testing::pumpMainLoopUntil([this] { return page->menstruationArray().empty(); }));
}

TEST_F(CalendarPageTest, the_legend_and_the_symptom_cell)
{
    show();
    struct Case {
        const char* language;
        bool wraps;
    } cases[] = {{"zh-Hans", false}, {"en", true}};
    // In English the wider texts push the third mark onto a second row, which starts at the first
    // mark's x.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        hometest::setLanguage(c.language);
        // A legend is built apart from the page, with the page's frame, for each language.
        IntimateLegendView legend(CalendarViewController::kLegendFrame);
        std::vector<ui::ViewRef> marks;
        for (const auto& view : legend.subviews()) {
            // Only image views are counted; the texts are left out.
            if (std::dynamic_pointer_cast<ui::ImageView>(view))
                marks.push_back(view);
        }
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[2]->frame().origin.y > marks[0]->frame().origin.y, c.wraps);
        if (c.wraps) {
            EXPECT_EQ(rz::left(*marks[2]), rz::left(*marks[0]));
        }
        // Neither layout runs past a 320-point width.
        EXPECT_LE(rz::right(*marks[2]), 320);
    }
    // The language is put back, so the rest of the test and later tests use the default.
    hometest::setLanguage("zh-Hans");

    // The cell from its interface file tells its delegate the switch and shows a value instead.
    struct Recorder : CalendarFillSymptomCellDelegate {
        void value(bool isOn, const std::string& title) override
        {
            // Each switch change is recorded as "on " or "off " followed by the cell's title.
            heard.push_back(std::string(isOn ? "on " : "off ") + title);
        }
        std::vector<std::string> heard;
    };
    auto recorder = std::make_shared<Recorder>();
    auto cell =
        ui::Nib::firstObjectOfClass<CalendarFillSymptomCell>(CalendarFillSymptomCell::kNibName);
    ASSERT_TRUE(cell);
    cell->setDelegate(recorder);
    cell->titleLabel()->setText("痛经");
    cell->symptomSwitch()->setOn(true);
    // The value-changed event is sent by the test after setOn, so the cell's action is what calls
    // the delegate.
    cell->symptomSwitch()->sendActionsForControlEvents(ui::kControlEventValueChanged);
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"on 痛经"});
    // A shown value hides the switch and shows the detail label in its place.
    cell->showTemperature("36.50");
    EXPECT_TRUE(cell->symptomSwitch()->isHidden());
    EXPECT_FALSE(cell->detailLabel()->isHidden());
    EXPECT_EQ(cell->detailLabel()->text(), "36.50");
}
