/*
 * Drives the day-entry screen (NewRecordController) through UI automation against the fixture's
 * development server, with the fixture clock set to the day noted in SetUp. Every test starts with
 * openEntry, which builds the entry by its registered name, pushes it on the home tab and waits
 * for its day request to be answered. The other helpers all read or drive that current entry: they
 * read row titles and the three switches, tap save or a sheet's OK, and read what the server
 * stored. The tests cover how a day's reply sets the switches, how the intimacy page shows its
 * rows, temperature wheels and unit conversion, refused and failed saves, and marks shared with
 * the calendar screens.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NSDate+Zol.h"
#include "devserver/CycleServer.h"
#include "framework/BrimolaSegmentedControl.h"
#include "framework/MCCalendarMonthTiles.h"
#include "framework/MCCalendarMonthView.h"
#include "framework/ProgressHUD.h"
#include "framework/RoundSwitch.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/CalendarViewController.h"
#include "history/HistoryController.h"
#include "history/NewRecordController.h"
#include "history/RecordCalendarController.h"
#include "home/HomeViewController.h"
#include "support/HistoryTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/SegmentedControl.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

namespace automation = ui::testing;
using historytest::date;
using historytest::day;

namespace {

// Counts refresh calls from the entry. Tests wait for this count to know that a save was accepted.
class Opener : public NewRecordControllerDelegate {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Every helper except stored dereferences entry, so openEntry must run before any of them.
class DayEntryTest : public historytest::HistoryFixture {
protected:
    // Today is Monday 15 June 2015.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Moves the fixture clock forward by 14 × 86400 = 1,209,600 seconds, so every date(offset)
        // and day(offset) below counts from that day.
        clock.advance(14 * 86400.0);
    }

    // The entry of the day, made by name and pushed with the tab bar hidden, its day loaded.
    void openEntry(int dayOffset)
    {
        // The home screen is shown only once per test, so openEntry calls inside a loop all push
        // onto the same tab.
        if (!home)
            show();
        // Clearing the log first means that request waits and lastRequest only see traffic from
        // this entry onward.
        pointed.server().clearLog();
        // A failed ASSERT here returns only from openEntry, not from the calling test, so later
        // steps still run against a null entry.
        entry = ui::ClassRegistry::make<NewRecordController>("NewRecordController");
        ASSERT_TRUE(entry) << "the entry is registered under its name";
        // The date and delegate are set before the push, so the first day request is already for
        // this day.
        entry->setDate(date(dayOffset));
        entry->setDelegate(opener);
        homeTab()->hideTabbar();
        homeTab()->pushViewController(entry, true);
        automation::waitForIdle();
        // Switch and row checks are only valid after the day's reply has been applied, so this
        // waits for dayAnswered.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return entry->dayAnswered(); }));
        automation::waitForIdle();
    }
    // Switches the page as a person would.
    void showPage(int page)
    {
        // The page button is picked by index. at() throws if the control has fewer buttons than
        // that.
        ASSERT_TRUE(automation::tap(entry->functionControl()->buttonsArray().at(page)));
        automation::waitForIdle();
    }
    std::vector<std::string> rowTitles() const
    {
        std::vector<std::string> titles;
        // Only section 0 is read. Rows whose cell cannot be produced become "<hidden>", so the
        // list length still matches the row count.
        const int rows = entry->tv()->numberOfRowsInSection(0);
        for (int row = 0; row < rows; ++row) {
            auto cell = entry->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            titles.push_back(cell ? cell->textLabel()->text() : "<hidden>");
        }
        return titles;
    }
    std::string switches() const
    {
        // Packs the switches into three characters in a fixed order: intimacy, condom, medicine.
        // For example, only the condom switch on gives "-C-".
        return std::string(entry->sexSwitch()->isOn() ? "S" : "-") +
               (entry->condomSwitch()->isOn() ? "C" : "-") +
               (entry->medicineSwitch()->isOn() ? "P" : "-");
    }
    void save()
    {
        // The save button is the last right bar item. If its custom view is not a Button, the cast
        // yields null and the tap assertion fails.
        auto item = entry->navigationItem()->rightBarButtonItems().back();
        ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(item->customView())));
        // Because openEntry cleared the log, this count covers only this entry's uploads.
        waitForRequests(NewRecordController::kUploadPath, 1);
    }
    void okSheet()
    {
        // A picker sheet must already be open; currentSheet has nothing to confirm otherwise.
        ASSERT_TRUE(automation::tap(entry->currentSheet()->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }
    // The intimacy value stored on the server for the day.
    std::optional<std::string> stored(int dayOffset, const char* key)
    {
        // Adds the offset to 15 June 2015 as sys_days, so offsets cross month ends correctly: -15
        // gives 31 May 2015.
        std::chrono::year_month_day fields{std::chrono::sys_days(std::chrono::year(2015) / 6 / 15) +
                                           std::chrono::days(dayOffset)};
        // Reads the value that the development server's cycle store holds for the demo token, day
        // and key.
        return cycles.record(devserver::kDemoToken, std::chrono::sys_days(fields), key);
    }

    std::shared_ptr<NewRecordController> entry;
    // A single Opener serves every entry in a test, so refreshes accumulates across saves.
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
};

} // namespace

TEST_F(DayEntryTest, an_unknown_day_shows_nothing_recorded_and_saves_zeros_without_a_temperature)
{
    openEntry(-1);
    // The day request sends year, month and date as separate unpadded fields, while the label pads
    // them as 06 and 14.
    const auto asked = lastRequest(NewRecordController::kDayPath);
    EXPECT_EQ(asked.formField("year"), "2015");
    EXPECT_EQ(asked.formField("month"), "6");
    EXPECT_EQ(asked.formField("date"), "14");
    EXPECT_EQ(entry->dateLabel()->text(), "2015年06月14日");
    // The first page holds the temperature and mucus rows.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"基础体温", "宫颈粘液"}));
    EXPECT_EQ(switches(), "---");
    // With no temperature recorded, the degree button has an empty title.
    EXPECT_EQ(entry->degreeButton()->titleForState(ui::kControlStateNormal), "");
    EXPECT_EQ(entry->degreeSegmentedControl()->titleForSegmentAtIndex(0), "°F");
    writeScreen("entry");

    save();
    const auto sent = lastRequest(NewRecordController::kUploadPath);
    EXPECT_EQ(sent.formField("record_date"), day(-1));
    EXPECT_EQ(sent.formField("has_sex"), "0");
    EXPECT_EQ(sent.formField("cervical_mucus"), "0");
    // With no temperature, the field is left out of the upload entirely rather than sent as zero.
    EXPECT_FALSE(sent.formField("temperature"));
    // One refresh, then the entry is popped and the tab bar is shown again.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return opener->refreshes == 1; }));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), home);
    EXPECT_TRUE(tabbarShown());
}

TEST_F(DayEntryTest, the_switches_follow_the_days_bit_set_and_are_never_turned_off_by_it)
{
    // has_sex is read as a bit set: 1 is intimacy, 2 condom, 4 medicine. For example, 5 = 4 + 1
    // gives "S-P". The cases expect 9 and -1 to turn nothing on, even though 9 contains the 1 bit.
    struct Case {
        const char* value;
        const char* switches;
    } cases[] = {{"0", "---"}, {"1", "S--"}, {"2", "-C-"}, {"3", "SC-"}, {"4", "--P"},
                 {"5", "S-P"}, {"7", "SCP"}, {"9", "---"}, {"-1", "---"}};
    // Each case stores its value on its own earlier day, so no case's value overwrites another's.
    int offset = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        storeDayValue(day(offset), "has_sex", c.value);
        openEntry(offset);
        automation::waitForIdle();
        EXPECT_EQ(switches(), c.switches);
        // Going back to the root lets the next openEntry push a fresh entry.
        homeTab()->popToRootViewControllerAnimated(false);
        automation::waitForIdle();
        --offset;
    }

    // A reply of 1 after all three are on leaves them on.
    storeDayValue(day(-20), "has_sex", "1");
    openEntry(-20);
    // The switches are turned on by hand before the same day is requested again. A reply of 1 only
    // adds intimacy and does not clear the others.
    entry->medicineSwitch()->setOn(true);
    entry->condomSwitch()->setOn(true);
    entry->requestForDay(date(-20));
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return entry->dayAnswered(); }));
    automation::waitForIdle();
    EXPECT_EQ(switches(), "SCP");
}

TEST_F(DayEntryTest, the_intimacy_page_has_a_condom_row_only_with_intimacy_and_saves_the_bit_set)
{
    openEntry(-1);
    // Page 1 is the intimacy page. With intimacy off, it has no condom row.
    showPage(1);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"亲密时刻", "避孕药"}));
    entry->sexSwitch()->setOn(true);
    automation::waitForIdle();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"亲密时刻", "避孕套", "避孕药"}));
    entry->condomSwitch()->setOn(true);
    entry->medicineSwitch()->setOn(true);
    // 1 + 2 + 4 = 7.
    EXPECT_EQ(entry->hasSexValue(), 7);

    // Intimacy off hides the condom row but keeps its switch: a condom without intimacy.
    entry->sexSwitch()->setOn(false);
    automation::waitForIdle();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"亲密时刻", "避孕药"}));
    EXPECT_EQ(switches(), "-CP");
    entry->sexSwitch()->setOn(true);
    automation::waitForIdle();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"亲密时刻", "避孕套", "避孕药"}));
    EXPECT_TRUE(entry->condomSwitch()->isOn()) << "the condom row comes back on, \"是\"";
    // Intimacy off with condom and medicine on saves as 2 + 4 = 6, so the hidden condom switch
    // still counts.
    entry->sexSwitch()->setOn(false);
    automation::waitForIdle();
    save();
    EXPECT_EQ(lastRequest(NewRecordController::kUploadPath).formField("has_sex"), "6");
}

TEST_F(DayEntryTest, the_temperature_wheels_open_at_36_50_and_the_unit_converts_what_is_shown)
{
    openEntry(-1);
    ASSERT_TRUE(automation::tap(entry->degreeButton()));
    automation::waitForIdle();
    const auto& wheels = entry->temperaturePicker();
    ASSERT_TRUE(wheels);
    // Component 0 holds whole degrees and component 1 holds hundredths. titleForRow reads each
    // wheel's label for its selected row.
    EXPECT_EQ(entry->titleForRow(*wheels, wheels->selectedRowInComponent(0), 0), "36");
    EXPECT_EQ(entry->titleForRow(*wheels, wheels->selectedRowInComponent(1), 1), ".50");
    // The Celsius whole-degree wheel has 6 rows; the hundredths wheel has 100, from .00 to .99.
    EXPECT_EQ(wheels->numberOfRowsInComponent(0), 6);
    EXPECT_EQ(wheels->numberOfRowsInComponent(1), 100);
    okSheet();
    // The title drops the trailing zero: 36.50 is shown as "36.5".
    EXPECT_EQ(entry->degreeButton()->titleForState(ui::kControlStateNormal), "36.5");

    // 36.5 °C shown in °F is 97.7; the wheels then open at 96.50 whatever is shown.
    entry->degreeSegmentedControl()->setSelectedSegmentIndex(NewRecordController::kFahrenheit);
    entry->degreeSegmentedControl()->sendActionsForControlEvents(ui::kControlEventValueChanged);
    automation::waitForIdle();
    EXPECT_EQ(entry->degreeButton()->titleForState(ui::kControlStateNormal), "97.7");
    ASSERT_TRUE(automation::tap(entry->degreeButton()));
    automation::waitForIdle();
    const auto& fahrenheit = entry->temperaturePicker();
    EXPECT_EQ(entry->titleForRow(*fahrenheit, fahrenheit->selectedRowInComponent(0), 0), "96");
    // The Fahrenheit whole-degree wheel has 10 rows.
    EXPECT_EQ(fahrenheit->numberOfRowsInComponent(0), 10);
    // Rows 3 and 60 give 98.60, which is shown as "98.6".
    ASSERT_TRUE(automation::pickRow(fahrenheit, 3, 0));
    ASSERT_TRUE(automation::pickRow(fahrenheit, 60, 1));
    okSheet();
    EXPECT_EQ(entry->degreeButton()->titleForState(ui::kControlStateNormal), "98.6");

    // The mucus grade from its wheel.
    ASSERT_TRUE(automation::selectRow(0, 1));
    automation::waitForIdle();
    ASSERT_TRUE(entry->nianYePicker());
    EXPECT_FALSE(entry->temperaturePicker()) << "one picker at a time";
    // Wheel row 3 is stored as option 4, one more than the row.
    ASSERT_TRUE(automation::pickRow(entry->nianYePicker(), 3));
    okSheet();
    EXPECT_EQ(entry->nianYeOption(), 4u);
    EXPECT_EQ(rowTitles()[1], "宫颈粘液");
    EXPECT_EQ(
        entry->tv()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0))->detailTextLabel()->text(),
        "蛋清状（很容易受孕）");

    // 98.6 °F goes to the server as 37 °C.
    save();
    const auto sent = lastRequest(NewRecordController::kUploadPath);
    // (98.6 − 32) × 5 / 9 = 37 exactly.
    EXPECT_EQ(sent.formField("temperature"), "37");
    EXPECT_EQ(sent.formField("cervical_mucus"), "4");
}

TEST_F(DayEntryTest, a_refused_save_keeps_the_form_and_a_failure_says_so)
{
    openEntry(-1);
    // The server answers the next upload with status 10001 instead of success.
    script(NewRecordController::kUploadPath, R"({"status":10001})");
    save();
    // The server has the request; its reply takes the spinner away.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return !ProgressHUD::HUDForView(*homeTab()->view()); }));
    automation::waitForIdle();
    EXPECT_EQ(homeTab()->topViewController(), entry);
    EXPECT_EQ(opener->refreshes, 0);

    // Port 1 on the loopback address refuses connections, so the next upload fails at the network
    // level.
    pointed.pointAt("http://127.0.0.1:1");
    // The tap is done directly rather than through save(), because save() waits for a request the
    // server never receives.
    auto item = entry->navigationItem()->rightBarButtonItems().back();
    ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(item->customView())));
    ASSERT_TRUE(
        ns::testing::pumpMainLoopUntil([] { return automation::visibleAlert() != nullptr; }));
    EXPECT_EQ(automation::shownAlerts().back().message, "联网失败，请检查网络设置");
    // Dismissing the alert leaves the entry open for another try.
    ASSERT_TRUE(automation::chooseAlertButton(0));
    EXPECT_EQ(homeTab()->topViewController(), entry);
}

TEST_F(DayEntryTest, a_calendar_mark_shows_in_the_item_calendar_and_the_entry_and_back)
{
    seedPeriods({{30, 4, 27}, {3, 5, 28}});
    // The calendar page marks yesterday "no protection".
    openHistory(historytest::Opening::Calendar);
    auto page =
        std::dynamic_pointer_cast<CalendarViewController>(history->calendarViewController());
    ASSERT_TRUE(page);
    // The page must finish its update before a day can be tapped.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return page->isUpdated(); }));
    // Lets timers within the next 0.6 seconds of fixture time fire before the tap.
    clock.advance(0.6);
    automation::waitForIdle();
    ASSERT_TRUE(historytest::tapDay(*page->monthView(), date(-1)));
    ASSERT_TRUE(automation::tapText("   无措施"));
    waitForRequests(CalendarViewController::kUploadPath, 1);
    automation::waitForIdle();
    // The calendar's mark is stored as has_sex 1, the intimacy bit alone.
    EXPECT_EQ(stored(-1, "has_sex"), "1");

    // The intimacy item's calendar shows it.
    auto itemCalendar =
        ui::ClassRegistry::make<RecordCalendarController>("RecordCalendarController");
    // Keys the item calendar to the has_sex value.
    itemCalendar->setSymptomName("has_sex");
    itemCalendar->setPageTitle("亲密时刻");
    navigation()->pushViewController(itemCalendar, false);
    // Each pump step advances the fixture clock 0.1 seconds until the item calendar's history
    // holds yesterday.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
        clock.advance(0.1);
        return itemCalendar->historyDict().count(day(-1)) == 1;
    }));
    const auto& monthView = itemCalendar->monthView();
    // Passing the current tile's first date as both start and end returns marks indexed by grid
    // position.
    const auto marks =
        itemCalendar->calendarMonthView(*monthView, monthView->currentTile()->datesArray()[0],
                                        monthView->currentTile()->datesArray()[0]);
    // The grid starts on 31 May at index 0, so 1 June is index 1 and 14 June is index 14.
    EXPECT_EQ(marks.at(14), 1) << "14 June in June's grid, which starts on Sunday 31 May";
    navigation()->popViewControllerAnimated(false);
    automation::waitForIdle();

    // The entry reads it as intimacy without protection.
    openEntry(-1);
    EXPECT_EQ(switches(), "S--");
    // Back to the history screen, so the next entry is pushed from there.
    homeTab()->popToViewController(history, false);
    automation::waitForIdle();

    // And back: intimacy recorded in the entry of another day shows on the calendar page.
    openEntry(-2);
    showPage(1);
    entry->sexSwitch()->setOn(true);
    save();
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return opener->refreshes == 1; }));
    EXPECT_EQ(stored(-2, "has_sex"), "1");
    automation::waitForIdle();
    // The calendar page asks for the day again to pick up what the entry saved.
    page->requestForIntimate(date(-2));
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] { return page->isUpdated(); }));
    EXPECT_EQ(page->historyDict().at(day(-2)), 1);
}
