/*
 * Tests for ModifyMensController, the editor the history list opens to modify, add or delete a
 * period, run against the HistoryFixture's scripted server, clock and main loop. Editors are
 * reached through the list as a user would (a row's alert or a row's add button), or built
 * directly over a hand-made list by editor(), which loads the view without showing it. Dates are
 * chosen through each date button's picker sheet. The tests check the neighbours the editor finds,
 * the bounds of its calendar, the form fields posted to the modify, insert and delete paths, and
 * what the history shows after the editor returns. A parameterised suite covers adds for which no
 * start day fits between the neighbours.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/CalendarPickerView.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "history/HistoryController.h"
#include "history/HistoryTabelViewCell.h"
#include "history/ModifyMensController.h"
#include "support/HistoryTesting.h"
#include "testmain/NotificationSpy.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using historytest::date;
using historytest::day;
using historytest::kThreePeriods;
using historytest::Opening;

namespace {

// A period of the history list on that day of 2015.
std::shared_ptr<MenstruationObject> period(int month, int dayOfMonth, int blood)
{
    // Every such period gets a 28-day cycle; only the start and blood days vary between cases.
    auto entry = std::make_shared<MenstruationObject>();
    entry->setStartDate(*zol::dateWithYear(2015, month, dayOfMonth));
    entry->setBloodDuration(blood);
    entry->setCycle(28);
    return entry;
}

ns::Date on(int month, int dayOfMonth)
{
    return *zol::dateWithYear(2015, month, dayOfMonth);
}

std::string text(const std::optional<ns::Date>& date)
{
    // An empty date turns into "none" so a date and its absence compare as one string.
    return date ? zol::formatTo(*date, "yyyy-MM-dd") : "none";
}

class PeriodEditorTest : public historytest::HistoryFixture {
protected:
    // The editor on a row of the history of kThreePeriods, as the list opens it.
    std::shared_ptr<ModifyMensController> editRow(int row)
    {
        // Seeds the three periods, opens the list, taps the row and chooses "修改" in its alert. The
        // result is null if the top controller is not an editor, which callers assert.
        seedPeriods(kThreePeriods);
        openHistory(Opening::List);
        tapRow(row);
        EXPECT_TRUE(automation::chooseAlertButton("修改"));
        automation::waitForIdle();
        return std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
    }
    // An editor made by hand over a list, loaded (not shown).
    static std::shared_ptr<ModifyMensController> editor(const MenArray& list, int32_t type,
                                                        int32_t index)
    {
        // The fields are set before view() forces the load, so the loaded view draws from this
        // list, kind and index.
        auto made = ZolViewController::controllerInstance<ModifyMensController>();
        made->setMensArray(list);
        made->setModifyType(type);
        made->setSelectedIndex(index);
        // For kModify the current object is a copy of the chosen row, so edits do not touch the
        // list's entry; other kinds start from an empty object.
        made->setCurrentO(type == ModifyMensController::kModify
                              ? std::make_shared<MenstruationObject>(*list.at(index))
                              : std::make_shared<MenstruationObject>());
        made->view();
        return made;
    }
    // Opens the sheet of the date button, taps the day (none: no tap), says OK.
    void pick(const ModifyMensController& editor, bool end, std::optional<ns::Date> localDay)
    {
        // end picks the right (end date) button, otherwise the left (start date) button opens the
        // sheet.
        ASSERT_TRUE(automation::tap(end ? editor.rightSelButton() : editor.leftSelButton()));
        automation::waitForIdle();
        ASSERT_TRUE(editor.currentPickerController());
        // With no day given, OK is pressed on whatever the sheet shows; see the untouched-OK test
        // for what that takes.
        if (localDay) {
            ASSERT_TRUE(historytest::tapDay(*editor.monthView(), *localDay));
        }
        ASSERT_TRUE(
            automation::tap(editor.currentPickerController()->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }
    void save(ModifyMensController& editor)
    {
        // The last right bar item is the save button. Unlike cancel, this does not wait for idle,
        // so callers wait for the request or alert themselves.
        auto item = editor.navigationItem()->rightBarButtonItems().back();
        ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(item->customView())));
    }
    void cancel(ModifyMensController& editor)
    {
        auto item = editor.navigationItem()->leftBarButtonItems().back();
        ASSERT_TRUE(automation::tap(std::dynamic_pointer_cast<ui::Button>(item->customView())));
        automation::waitForIdle();
    }
    std::string alertMessage() const
    {
        // Returns the last shown alert's message while one is visible, or an empty string
        // otherwise.
        return automation::visibleAlert() ? automation::shownAlerts().back().message : "";
    }
};

} // namespace

TEST_F(PeriodEditorTest, the_neighbours_follow_the_row_and_the_kind_of_edit)
{
    // The rows are newest first: 20 May, 20 April, 20 March.
    const MenArray list{period(5, 20, 5), period(4, 20, 5), period(3, 20, 5)};
    struct Case {
        MenArray list;
        int32_t type;
        int32_t index;
        const char* previous;
        const char* next;
        const char* start;
        bool deletable;
    } cases[] = {
        {{period(4, 20, 5)}, ModifyMensController::kModify, 0, "none", "none", "2015-04-20", false},
        {list, ModifyMensController::kModify, 2, "none", "2015-04-20", "2015-03-20", true},
        {list, ModifyMensController::kModify, 0, "2015-04-20", "none", "2015-05-20", false},
        {list, ModifyMensController::kModify, 1, "2015-03-20", "2015-05-20", "2015-04-20", true},
        {list, ModifyMensController::kAdd, 2, "none", "2015-03-20", "none", false},
        {list, ModifyMensController::kAdd, 0, "2015-04-20", "2015-05-20", "none", false},
    };
    // By the cases, kModify at row i takes row i+1 as its previous period and row i-1 as its next.
    // kAdd at row i takes row i+1 as previous and row i itself as next, and leaves the start
    // unset. Delete is hidden for the newest row, a single-row list and any add.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.index));
        auto made = editor(c.list, c.type, c.index);
        EXPECT_EQ(text(made->preO() ? made->preO()->startDate() : std::nullopt), c.previous);
        EXPECT_EQ(text(made->nextO() ? made->nextO()->startDate() : std::nullopt), c.next);
        EXPECT_EQ(text(made->curStartDate()), c.start);
        EXPECT_EQ(made->leftSelButton()->titleForState(ui::kControlStateNormal),
                  c.start == std::string("none") ? "" : c.start);
        // The lower left label shows the previous period's start, or nothing when there is none.
        EXPECT_EQ(made->lowerLeft()->text(), c.previous == std::string("none") ? "" : c.previous);
        EXPECT_EQ(made->deleteButton()->isHidden(), !c.deletable);
    }
}

TEST_F(PeriodEditorTest, the_calendar_is_bounded_by_the_neighbours_a_day_inside_each_bound)
{
    struct Case {
        const char* what;
        MenArray list;
        int32_t type;
        int32_t index;
        bool end;
        std::optional<ns::Date> earliest; // none: no lower limit
        ns::Date latest;
    } cases[] = {
        {"previous 1 March, 5 days",
         {period(5, 1, 5), period(3, 1, 5)},
         ModifyMensController::kModify,
         0,
         false,
         on(3, 17),
         on(5, 5)},
        {"previous 1 March, 20 days",
         {period(5, 1, 5), period(3, 1, 20)},
         ModifyMensController::kModify,
         0,
         false,
         on(3, 22),
         on(5, 5)},
        {"next 20 May: the start",
         {period(5, 20, 5), period(5, 1, 5), period(3, 1, 5)},
         ModifyMensController::kModify,
         1,
         false,
         on(3, 17),
         on(5, 4)},
        {"next 20 May: the end",
         {period(5, 20, 5), period(5, 1, 5), period(3, 1, 5)},
         ModifyMensController::kModify,
         1,
         true,
         on(5, 2),
         on(5, 19)},
        {"the newest: the end",
         {period(5, 29, 5), period(5, 1, 5)},
         ModifyMensController::kModify,
         0,
         true,
         on(5, 30),
         on(5, 31)},
        {"before the oldest: the end, no start yet",
         {period(5, 1, 5)},
         ModifyMensController::kAdd,
         0,
         true,
         std::nullopt,
         on(4, 30)},
        {"before the oldest: the start",
         {period(5, 1, 5)},
         ModifyMensController::kAdd,
         0,
         false,
         std::nullopt,
         on(4, 15)},
        {"between two, no end yet",
         {period(5, 20, 5), period(4, 1, 5)},
         ModifyMensController::kAdd,
         0,
         false,
         on(4, 17),
         on(5, 4)},
    };
    // The expected dates fit this rule: a start lies after the later of (previous start + 15) and
    // the previous end, and before the earlier of its own end and (next start - 15); an end lies
    // after its own start and before the next start, or before today. Each bound moves one day
    // inward. For example, previous 1 March with 20 days gives the later of 16 March and 21 March,
    // plus one, which is 22 March.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = editor(c.list, c.type, c.index);
        // Each case shows the window afresh and pushes its own editor, because the sheet is only
        // built from a tap on a shown button.
        show();
        homeTab()->pushViewController(made, false);
        automation::waitForIdle();
        ASSERT_TRUE(automation::tap(c.end ? made->rightSelButton() : made->leftSelButton()));
        const auto& calendar = made->monthView();
        ASSERT_TRUE(calendar);
        const auto earliest = CalendarPickerView::toNormalDate(calendar->minDate());
        // A case's earliest day is compared only when it falls after 1 January 2015. Otherwise the
        // calendar's minimum must lie before that day, meaning no real lower limit.
        if (c.earliest && zol::isLaterThan(*c.earliest, on(1, 1)))
            EXPECT_EQ(text(earliest), text(c.earliest));
        else
            EXPECT_TRUE(zol::isEarlierThan(*earliest, on(1, 1))) << "no real lower limit";
        EXPECT_EQ(text(CalendarPickerView::toNormalDate(calendar->maxDate())), text(c.latest));
        // Opening the sheet selects the latest allowed day.
        EXPECT_EQ(text(CalendarPickerView::toNormalDate(calendar->dateSelected())), text(c.latest))
            << "the latest day is selected";
        EXPECT_EQ(made->currentPickerController()->toolbar()->titleItem()->title(),
                  c.end ? "月经结束日期" : "月经开始日期");
        // Hides the window and drops the fixture's home reference before the next case shows
        // again.
        window->setHidden(true);
        home.reset();
    }
}

TEST_F(PeriodEditorTest, dates_picked_in_the_calendar_are_sent_and_the_list_follows)
{
    auto editor = editRow(1);
    ASSERT_TRUE(editor);
    // Row 1 is the period seeded at day -30, which with today on 1 June 2015 is 2 May.
    EXPECT_EQ(editor->leftSelButton()->titleForState(ui::kControlStateNormal), "2015-05-02");
    EXPECT_EQ(editor->upperLeft()->text(), "2015-05-29");
    // The upper left shows the next start (29 May). The lower right shows 7 April, the previous
    // start of 2 April plus its 5 blood days.
    EXPECT_EQ(editor->lowerRight()->text(), "2015-04-07");
    writeScreen("edit");

    // Done by hand instead of with pick() so the open sheet can be saved as a screen before OK.
    ASSERT_TRUE(automation::tap(editor->leftSelButton()));
    automation::waitForIdle();
    ASSERT_TRUE(historytest::tapDay(*editor->monthView(), on(5, 3)));
    writeScreen("edit-sheet");
    ASSERT_TRUE(automation::tap(editor->currentPickerController()->toolbar()->okItem()->button()));
    automation::waitForIdle();
    pick(*editor, true, on(5, 8));
    EXPECT_EQ(editor->leftSelButton()->titleForState(ui::kControlStateNormal), "2015-05-03");
    EXPECT_EQ(editor->rightSelButton()->titleForState(ui::kControlStateNormal), "2015-05-08");

    save(*editor);
    waitForRequests(ModifyMensController::kModifyPath, 1);
    const auto sent = lastRequest(ModifyMensController::kModifyPath);
    EXPECT_EQ(sent.formField("new_start_date"), "2015-05-03");
    EXPECT_EQ(sent.formField("new_period_end_date"), "2015-05-08");
    EXPECT_EQ(sent.formField("old_start_date"), "2015-05-02");
    // The blood duration is the end minus the start, 8 - 3 = 5 days.
    EXPECT_EQ(editor->currentO()->bloodDuration(), 5);

    // Back on the history: the reply's list, the message, and the download 2 s later.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return homeTab()->topViewController() == history; }));
    automation::waitForIdle();
    // The row now reads start 3 May, 5 blood days and a 26-day cycle, the days from 3 May to the
    // next start on 29 May.
    EXPECT_EQ(historytest::describe(history->mensArray())[1], "2015-05-03/5/26");
    EXPECT_EQ(hudText(), "修改月经成功");
    EXPECT_TRUE(pointed.server().requests(HistoryController::kHistoryPath).size() == 1);
    // The history downloads again only once 2 s have passed on the fixture's clock.
    clock.advance(2);
    waitForRequests(HistoryController::kHistoryPath, 2);
}

TEST_F(PeriodEditorTest, an_untouched_ok_takes_the_day_shown_and_a_tap_out_of_bounds_the_bound)
{
    auto editor = editRow(1);
    ASSERT_TRUE(editor);
    // The start lies between 18 April and 5 May.
    pick(*editor, false, std::nullopt);
    EXPECT_EQ(text(editor->curStartDate()), "2015-05-05");
    // A tap on 10 April, before the earliest day, is taken as the bound of 18 April.
    pick(*editor, false, on(4, 10));
    EXPECT_EQ(text(editor->curStartDate()), "2015-04-18");
    EXPECT_EQ(text(editor->selectedDate()), "2015-04-18");
    // The end's sheet says nothing about the start.
    ASSERT_TRUE(automation::tap(editor->rightSelButton()));
    automation::waitForIdle();
    // Cancelling the end sheet leaves the start chosen earlier in place.
    ASSERT_TRUE(
        automation::tap(editor->currentPickerController()->toolbar()->cancelItem()->button()));
    automation::waitForIdle();
    EXPECT_EQ(text(editor->curStartDate()), "2015-04-18");
}

TEST_F(PeriodEditorTest, a_delete_stays_a_delete_of_the_start_the_period_had_whatever_is_chosen)
{
    auto editor = editRow(1);
    ASSERT_TRUE(editor);
    // The delete button switches the editor to kDelete and clears both date titles.
    ASSERT_TRUE(automation::tap(editor->deleteButton()));
    EXPECT_EQ(editor->modifyType(), ModifyMensController::kDelete);
    EXPECT_EQ(editor->leftSelButton()->titleForState(ui::kControlStateNormal), "");
    EXPECT_EQ(editor->rightSelButton()->titleForState(ui::kControlStateNormal), "");

    // A start chosen afterwards shows, but the save still deletes, without asking for an end.
    pick(*editor, false, on(5, 4));
    EXPECT_EQ(editor->modifyType(), ModifyMensController::kDelete);
    EXPECT_EQ(editor->leftSelButton()->titleForState(ui::kControlStateNormal), "2015-05-04");
    save(*editor);
    waitForRequests(ModifyMensController::kDeletePath, 1);
    EXPECT_FALSE(automation::visibleAlert()) << "no \"请填写经期\"";
    // The delete names the row's original start of 2 May, not the 4 May picked afterwards.
    EXPECT_EQ(lastRequest(ModifyMensController::kDeletePath).formField("start_date"), "2015-05-02");
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return homeTab()->topViewController() == history; }));
    automation::waitForIdle();
    EXPECT_EQ(hudText(), "删除月经成功");
    EXPECT_EQ(history->mensArray().size(), 2u);
    EXPECT_EQ(pointed.server().requests(ModifyMensController::kDeletePath).size(), 1u);
    // The later pick never turned the delete into a modify.
    EXPECT_TRUE(pointed.server().requests(ModifyMensController::kModifyPath).empty());
}

TEST_F(PeriodEditorTest, a_refusal_returns_to_the_history_unsaid_and_no_answer_keeps_the_editor)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    const auto before = historytest::describe(history->mensArray());
    // The alert expected when a modify is refused with status 4.
    const char* const kPhoneDate = "手机日期错误，无法提交数据。请前往设置，更改本地时间。";
    enum class Edit { Modify, Insert, Delete };
    struct Case {
        const char* name;
        Edit edit;
        const char* reply; // null: the network fails
        const char* alert;
    } cases[] = {
        {"modify refused", Edit::Modify, R"({"status":10001})", ""},
        {"modify, status 4", Edit::Modify, R"({"status":4})", kPhoneDate},
        {"insert, status 4", Edit::Insert, R"({"status":4})", ""},
        {"delete, status 4", Edit::Delete, R"({"status":4})", ""},
        {"network failure", Edit::Modify, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor as the list opens it: a row's "修改", or the add button below a row.
        const char* path = ModifyMensController::kModifyPath;
        if (c.edit == Edit::Insert) {
            // Row 2 is the oldest period (2 April), so its add button adds a period before it.
            auto row = std::dynamic_pointer_cast<HistoryTabelViewCell>(
                history->histTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
            ASSERT_TRUE(automation::tap(row->addButton()));
            ASSERT_TRUE(automation::chooseAlertButton("增加"));
            path = ModifyMensController::kInsertPath;
        } else {
            tapRow(1);
            ASSERT_TRUE(automation::chooseAlertButton("修改"));
        }
        automation::waitForIdle();
        auto editor =
            std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
        ASSERT_TRUE(editor);
        if (c.edit == Edit::Delete) {
            ASSERT_TRUE(automation::tap(editor->deleteButton()));
            path = ModifyMensController::kDeletePath;
        } else if (c.edit == Edit::Insert) {
            // 1 to 6 March lies before the oldest start of 2 April, the range an add below row 2
            // allows.
            pick(*editor, false, on(3, 1));
            pick(*editor, true, on(3, 6));
        } else {
            // 3 May lies inside row 1's start range of 18 April to 5 May.
            pick(*editor, false, on(5, 3));
        }
        if (c.reply)
            script(path, c.reply);
        else
            pointed.pointAt("http://127.0.0.1:1");
        // The counts are taken before saving, because the server keeps the requests of earlier
        // cases and the waits below must look past them.
        const size_t sent = pointed.server().requests(path).size();
        const size_t downloads = pointed.server().requests(HistoryController::kHistoryPath).size();
        save(*editor);
        // A failed connection leaves no request on the server, so there is nothing to wait for.
        if (c.reply) {
            waitForRequests(path, sent + 1);
        }
        // Answered: an alert, the history, or at least the spinner gone.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
            auto spinner = ProgressHUD::HUDForView(*homeTab()->view());
            return automation::visibleAlert() || homeTab()->topViewController() == history ||
                   !spinner || !automation::isShown(*spinner);
        }));
        automation::waitForIdle();
        EXPECT_EQ(alertMessage(), c.alert);
        if (automation::visibleAlert()) {
            ASSERT_TRUE(automation::chooseAlertButton(0));
        }
        automation::waitForIdle();
        // Neither a refusal nor a failure leaves a message on screen.
        EXPECT_EQ(hudText(), "") << "nothing said";
        // The list still matches the state before the edit, so no refused edit was applied.
        EXPECT_EQ(historytest::describe(history->mensArray()), before);
        if (!c.reply) {
            EXPECT_EQ(homeTab()->topViewController(), editor) << "the editor stays";
            // After a failure the editor keeps the start picked in it.
            EXPECT_EQ(text(editor->curStartDate()), "2015-05-03");
            continue;
        }
        EXPECT_EQ(homeTab()->topViewController(), history);
        // The history reloads: the list downloaded again 2 s later.
        clock.advance(2.1);
        waitForRequests(HistoryController::kHistoryPath, downloads + 1);
        automation::waitForIdle();
    }
}

TEST_F(PeriodEditorTest, an_added_period_is_inserted_and_cancelling_says_what_was_dropped)
{
    seedPeriods(kThreePeriods);
    openHistory(Opening::List);
    auto row = std::dynamic_pointer_cast<HistoryTabelViewCell>(
        history->histTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(automation::tap(row->addButton()));
    ASSERT_TRUE(automation::chooseAlertButton("增加"));
    automation::waitForIdle();
    auto editor = std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
    ASSERT_TRUE(editor);
    writeScreen("add");

    // Nothing chosen: nothing is sent.
    save(*editor);
    automation::waitForIdle();
    EXPECT_EQ(alertMessage(), "请填写经期");
    ASSERT_TRUE(automation::chooseAlertButton(0));

    pick(*editor, false, on(3, 1));
    pick(*editor, true, on(3, 6));
    save(*editor);
    waitForRequests(ModifyMensController::kInsertPath, 1);
    const auto sent = lastRequest(ModifyMensController::kInsertPath);
    EXPECT_EQ(sent.formField("new_start_date"), "2015-03-01");
    EXPECT_EQ(sent.formField("new_period_end_date"), "2015-03-06");
    // An insert carries no old start, unlike a modify.
    EXPECT_FALSE(sent.formField("old_start_date"));
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return homeTab()->topViewController() == history; }));
    automation::waitForIdle();
    EXPECT_EQ(hudText(), "添加月经成功");
    // The added period goes last, with a 32-day cycle: 1 March to the next start of 2 April.
    EXPECT_EQ(historytest::describe(history->mensArray()).back(), "2015-03-01/5/32");
    // Lets the 2-second download run before the cancel cases open the editor again.
    clock.advance(2.1);
    automation::waitForIdle();

    struct Case {
        int row;
        bool viaDelete;
        const char* message;
    } cancels[] = {{1, false, "取消修改月经"}, {1, true, "取消删除月经"}};
    for (const Case& c : cancels) {
        SCOPED_TRACE(c.message);
        tapRow(c.row);
        ASSERT_TRUE(automation::chooseAlertButton("修改"));
        automation::waitForIdle();
        auto shown =
            std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
        ASSERT_TRUE(shown);
        if (c.viaDelete) {
            ASSERT_TRUE(automation::tap(shown->deleteButton()));
        }
        cancel(*shown);
        EXPECT_EQ(homeTab()->topViewController(), history);
        EXPECT_EQ(hudText(), c.message);
        // 3.1 s passes the message's 3 s.
        clock.advance(3.1);
        automation::waitForIdle();
        EXPECT_EQ(hudText(), "") << "shown for 3 s";
    }
}

namespace {

// Today is 1 June 2015; the latest period started on 15 May. A period added before it starts at
// least 15 days after the previous start and after its end, and at least 15 days before 15 May.
struct AddCase {
    const char* what;
    // Read with today on 1 June, the first number is days before today (17 gives 15 May) and the
    // second is the blood days, as the case names show.
    std::vector<historytest::Period> periods;
    // When set, this is also the start that must be posted on save.
    const char* start; // the day an untouched OK takes, or nullptr for none
};

// Lets gtest print a case by its name in failure output.
std::ostream& operator<<(std::ostream& out, const AddCase& c)
{
    return out << c.what;
}

class PeriodEditorAddTest : public PeriodEditorTest,
                            public ::testing::WithParamInterface<AddCase> {};

} // namespace

TEST_P(PeriodEditorAddTest, a_period_with_no_day_to_start_on_takes_none_and_nothing_is_sent)
{
    const AddCase& c = GetParam();
    seedPeriods(c.periods);
    openHistory(Opening::List);
    auto row = std::dynamic_pointer_cast<HistoryTabelViewCell>(
        history->histTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(row);
    ASSERT_TRUE(automation::tap(row->addButton()));
    ASSERT_TRUE(automation::chooseAlertButton("增加"));
    automation::waitForIdle();
    auto editor = std::dynamic_pointer_cast<ModifyMensController>(homeTab()->topViewController());
    ASSERT_TRUE(editor);

    // The start's sheet: with every day greyed, a tap on its latest day and its OK take nothing.
    ASSERT_TRUE(automation::tap(editor->leftSelButton()));
    automation::waitForIdle();
    const auto latest = CalendarPickerView::toNormalDate(editor->monthView()->maxDate());
    // The latest start is 15 May - 15 = 30 April, less one day, giving 29 April.
    EXPECT_EQ(text(latest), "2015-04-29");
    // When no day fits, nothing is shown selected, and a tap on the greyed latest day selects
    // nothing.
    if (!c.start) {
        EXPECT_FALSE(editor->monthView()->dateSelected()) << "no day shown selected";
        historytest::tapDay(*editor->monthView(), *latest);
        writeScreen(std::string("add-no-start-day-") + c.what);
    }
    ASSERT_TRUE(automation::tap(editor->currentPickerController()->toolbar()->okItem()->button()));
    automation::waitForIdle();
    if (c.start) {
        EXPECT_EQ(text(editor->curStartDate()), c.start);
        pick(*editor, true, on(5, 3));
        save(*editor);
        waitForRequests(ModifyMensController::kInsertPath, 1);
        const auto sent = lastRequest(ModifyMensController::kInsertPath);
        EXPECT_EQ(sent.formField("new_start_date"), c.start);
        EXPECT_EQ(sent.formField("new_period_end_date"), "2015-05-03");
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
            [this] { return homeTab()->topViewController() == history; }));
        automation::waitForIdle();
        EXPECT_EQ(hudText(), "添加月经成功");
        return;
    }
    // The no-day message is shown on the editor's own view; the sheet closes and the start stays
    // empty.
    const auto message = ProgressHUD::HUDForView(*editor->view());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->labelText(), "无可选日期");
    EXPECT_FALSE(editor->currentPickerController()->view()->superview()) << "the sheet closed";
    EXPECT_EQ(text(editor->curStartDate()), "none");
    EXPECT_EQ(editor->leftSelButton()->titleForState(ui::kControlStateNormal), "");
    writeScreen(std::string("add-no-start-day-ok-") + c.what);
    // Still shown at 2.4 s and gone by 2.6 s, which fits a 2.5 s message.
    clock.advance(2.4);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(message->superview());
    clock.advance(0.2);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(message->superview()) << "shown for 2.5 s";

    // An end can still be chosen; the save says what is missing, and sends nothing.
    pick(*editor, true, on(5, 3));
    EXPECT_EQ(text(editor->curEndDate()), "2015-05-03");
    save(*editor);
    automation::waitForIdle();
    EXPECT_EQ(alertMessage(), "请填写经期");
    ASSERT_TRUE(automation::chooseAlertButton(0));
    EXPECT_TRUE(pointed.server().requests(ModifyMensController::kInsertPath).empty());
    EXPECT_EQ(homeTab()->topViewController(), editor);
}

// Traced from 29 April as the latest start: 15 April + 15 = 30 April, plus one day, is 1 May, so
// no day fits. A 20-day period from 10 April ends on 30 April, so again 1 May. A 5-day period from
// 10 April gives 10 April + 15 = 25 April, plus one, 26 April, so an untouched OK takes 29 April.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, PeriodEditorAddTest,
    ::testing::Values(AddCase{"starts_30_days_apart", {{47, 5, 30}, {17, 5, 28}}, nullptr},
                      AddCase{"after_a_20_day_period", {{52, 20, 35}, {17, 5, 28}}, nullptr},
                      AddCase{"after_a_5_day_period", {{52, 5, 35}, {17, 5, 28}}, "2015-04-29"}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.what); });

TEST_F(PeriodEditorTest,
       editing_the_latest_period_moves_the_stored_cycle_and_the_home_screen_follows)
{
    // Row 0 is the newest period, seeded at day -3, which is 29 May.
    auto editor = editRow(0);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->deleteButton()->isHidden()) << "the newest period cannot be deleted";
    const int rebuildsBefore = *rebuilds;
    // Counts the notifications that ask the home screen to refresh.
    ns::testing::NotificationSpy refreshes(HistoryController::kRefreshHomeScreenNotification);
    // 27 to 31 May stays inside the newest period's range, which ends the day before today.
    pick(*editor, false, on(5, 27));
    pick(*editor, true, on(5, 31));
    save(*editor);
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil(
        [this] { return homeTab()->topViewController() == history; }));
    automation::waitForIdle();
    EXPECT_EQ(refreshes.count(), 1u);
    // The notification's object is the editor that saved.
    EXPECT_EQ(refreshes.last()->object(), editor);
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    EXPECT_EQ(text(stored->startDate()), "2015-05-27");
    // The stored period follows the edit: 31 - 27 = 4 blood days.
    EXPECT_EQ(stored->bloodDuration(), 4);
    EXPECT_EQ(historytest::describe(history->mensArray()).front(), "2015-05-27/4/28");
    // The previous row's cycle becomes 25 days, from 2 May to the new start of 27 May.
    EXPECT_EQ(historytest::describe(history->mensArray())[1], "2015-05-02/4/25");
    // The home screen redrew its clock and rebuilds the reminders (on their own queue, so the
    // count is waited for).
    clock.advance(2);
    automation::waitForIdle();
    EXPECT_TRUE(ns::testing::pumpMainLoopUntil(
        [this, rebuildsBefore] { return *rebuilds > rebuildsBefore; }));
}
