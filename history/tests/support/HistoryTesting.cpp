/*
 * Supplies the shared fixture and helpers for the history screen tests: day offsets from the
 * fixture's midnight, month-by-month taps on the calendar, readable cycle lists and screenshots.
 * The fixture seeds data on the cycle server: periods through uploadPeriod and single day values
 * through a direct HTTP post. It also stores the latest period locally. It then opens screens and
 * waits on the server's request log and on the history controller's downloaded list. Waits pump
 * the main loop and assert, so a failed wait ends the helper that ran it.
 */
#include "support/HistoryTesting.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <httplib.h>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/CalendarPickerView.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "history/HistoryClasses.h"
#include "history/HistoryController.h"
#include "home/HomeViewController.h"
#include "home/UserGuideService.h"
#include "support/ServerTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/NavigationItem.h"

namespace historytest {

std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    // A set, non-empty build directory variable puts screenshots under test-screens/history there;
    // otherwise they go to a folder in the system temp directory.
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "history"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    // Creates the folder on each call, so the first screenshot needs no setup.
    std::filesystem::create_directories(directory);
    return (directory / (name + ".png")).string();
}

std::string day(int offset)
{
    // Formats the same midnight that date() computes, as yyyy-MM-dd.
    return zol::formatTo(date(offset), "yyyy-MM-dd");
}

ns::Date date(int offset)
{
    return zol::dateByAddingDay(zol::todayMidnight(), offset);
}

std::vector<std::string> describe(const MenArray& cycles)
{
    std::vector<std::string> described;
    for (const auto& cycle : cycles) {
        described.push_back(
            (cycle->startDate() ? zol::formatTo(*cycle->startDate(), "yyyy-MM-dd") : "none") + "/" +
            std::to_string(cycle->bloodDuration().value_or(-1)) + "/" +
            std::to_string(cycle->cycle().value_or(-1)));
    }
    return described;
}

bool tapDay(const MCCalendarMonthView& calendar, ns::Date localDay)
{
    const auto target = CalendarPickerView::toCalendarDate(localDay);
    if (!target)
        return false;
    // Turns the calendar to the day's month with its arrows, as a person would.
    auto& shown = const_cast<MCCalendarMonthView&>(calendar);
    // At most 24 turns; the day is tapped in whatever month is shown after that.
    for (int turns = 0; turns < 24; ++turns) {
        const ns::Date month = shown.monthDate();
        // Months counted as year*12+month, so April 2015 against June 2015 gives a smaller target
        // and two left-arrow taps.
        const int targetMonth = zol::yearValue(*target) * 12 + zol::monthValue(*target);
        const int shownMonth = zol::yearValue(month) * 12 + zol::monthValue(month);
        if (targetMonth == shownMonth)
            break;
        if (!ui::testing::tap(targetMonth < shownMonth ? shown.leftArrow() : shown.rightArrow()))
            return false;
        ui::testing::waitForIdle();
    }
    const auto& tiles = calendar.currentTile();
    if (!tiles)
        return false;
    // Whole days from the tile's top-left date give the cell index, which rectForCellAtIndex turns
    // into a frame.
    const double days =
        (target->timeIntervalSince1970() - tiles->datesArray()[0].timeIntervalSince1970()) / 86400;
    const int index = static_cast<int>(std::lround(days));
    const ui::Rect cell = MCCalendarMonthTiles::rectForCellAtIndex(index);
    // Taps the centre of that cell; a failed tap records a test failure and returns false.
    auto result = ui::testing::tapAt(tiles, ui::Point{cell.origin.x + cell.size.width / 2,
                                                      cell.origin.y + cell.size.height / 2});
    if (!result)
        ADD_FAILURE() << result.message();
    ui::testing::waitForIdle();
    return result.ok();
}

void HistoryFixture::SetUp()
{
    HomeScreenFixture::SetUp();
    // Registers the history classes so screens made by name resolve.
    registerHistoryClasses();
    // Setting both keys to 1 keeps the history cover and edit guide from covering the screens
    // under test.
    Utility::setUD(HistoryController::kHistoryCoverKey, 1);
    Utility::setUD(UserGuideService::kEditGuideShownKey, 1);
}

void HistoryFixture::TearDown()
{
    // Any string looked up without a localization fails the test.
    EXPECT_EQ(zol::testing::localizeMisses(), std::vector<std::string>());
    HomeScreenFixture::TearDown();
}

void HistoryFixture::seedPeriods(const std::vector<Period>& periods)
{
    for (size_t i = 0; i < periods.size(); ++i) {
        const Period& period = periods[i];
        // Every period but the last is uploaded with the final flag true.
        uploadPeriod(period.daysAgo, period.periodDays, period.cycleDays, i + 1 < periods.size());
    }
    if (!periods.empty()) {
        // The latest period is also stored locally, starting daysAgo days before today.
        auto record = std::make_shared<MenstruationObject>();
        const Period& latest = periods.back();
        record->setStartDate(date(-latest.daysAgo));
        record->setBloodDuration(latest.periodDays);
        record->setCycle(latest.cycleDays);
        record->setStatus(21006);
        record->setClockData(ns::Array{5, 4, 10, 9});
        record->setCurrentIndex(latest.daysAgo);
        record->persistence();
    }
}

void HistoryFixture::storeDayValue(const std::string& day, const std::string& key,
                                   const std::string& value)
{
    // Posts directly to the server under the demo token, bypassing the app.
    httplib::Client client(pointed.server().baseURL());
    const httplib::Params fields{{"token", std::string(devserver::kDemoToken)},
                                 {"record_date", day},
                                 {"symptom", key},
                                 {"symptom_value", value}};
    auto result = client.Post(std::string(devserver::kUploadOneSymptomPath), fields);
    // Succeeds only on HTTP 200 with a body of status 0.
    ASSERT_TRUE(result && result->status == 200 && result->body == R"({"status":0})")
        << "the value reached the cycle server";
}

void HistoryFixture::openHistory(Opening way)
{
    if (!home)
        show();
    // Counts history requests already logged, so the wait below needs exactly one more.
    const size_t before = pointed.server().requests(HistoryController::kHistoryPath).size();
    if (way == Opening::List) {
        home->goToCalendarScreenData();
    } else if (way == Opening::Calendar) {
        home->goToCalendarScreen();
    } else {
        // The home screen's calendar button, at the right of its navigation bar.
        const auto& items = home->navigationItem()->rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        auto button = std::dynamic_pointer_cast<ui::Button>(items.back()->customView());
        ASSERT_TRUE(button);
        ASSERT_TRUE(ui::testing::tap(button));
    }
    ui::testing::waitForIdle();
    history = std::dynamic_pointer_cast<HistoryController>(homeTab()->topViewController());
    ASSERT_TRUE(history) << "the history screen is on top";
    waitForRequests(HistoryController::kHistoryPath, before + 1);
    // Then waits until the screen's list matches what the server holds.
    waitForHistory();
}

void HistoryFixture::tapRow(int row)
{
    auto cell = history->histTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    ASSERT_TRUE(cell) << "row " << row << " is shown";
    auto tapped = ui::testing::tapAt(cell, ui::Point{40, 22});
    ASSERT_TRUE(tapped) << tapped.message();
}

void HistoryFixture::waitForHistory()
{
    // With no periods stored, the wait passes once the list is empty.
    const size_t stored = cycles.periods(devserver::kDemoToken).size();
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this, stored] {
        return history->mensArray().size() == stored;
    })) << "the history download came back";
    ui::testing::waitForIdle();
}

void HistoryFixture::waitForRequests(std::string_view path, size_t count)
{
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this, path, count] {
        // Counts all logged requests for the path, so ones made before the call also count.
        return pointed.server().requests(path).size() >= count;
    })) << count
        << " requests for " << path;
}

devserver::LoggedRequest HistoryFixture::lastRequest(std::string_view path)
{
    return core_testing::lastRequest(pointed.server(), path);
}

void HistoryFixture::script(std::string_view path, std::string json)
{
    // Every later request to the path gets this JSON until it is scripted again.
    pointed.server().reply(std::string(path), devserver::Reply::json(std::move(json)));
}

void HistoryFixture::writeScreen(const std::string& name)
{
    ui::testing::waitForIdle();
    // A truthy result from rendering fails the test, naming the screenshot.
    EXPECT_FALSE(ui::testing::renderScreen(screenPath(name))) << name;
}

std::shared_ptr<ui::NavigationController> HistoryFixture::navigation() const
{
    return homeTab();
}

} // namespace historytest
