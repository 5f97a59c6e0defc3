/*
 * Drives the cervix-mucus record screen through the RecordScreenTest fixture. The tests store or
 * serve the day's fetched state, open the screen on a tab, then tap rows, the date sheet and the
 * save button. They read back the requests the devserver received. marked() reads the on-screen
 * ticks, so each check sees what the user sees. Saves are checked through the form fields of the
 * last save request, and failures through the alert and whether the success view was added.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/NSString+Zol.h"
#include "devserver/Server.h"
#include "home/UpdateSucceedView.h"
#include "ovulation/CervixStatusCell.h"
#include "ovulation/CervixViewController.h"
#include "ovulation/CustomCellBackgroundView.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationRecordRequest.h"
#include "support/OvulationTesting.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/DatePicker.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"

namespace automation = ui::testing;
using devserver::Reply;
using Screen = CervixViewController;

namespace {

class MucusRecordTest : public ovutest::RecordScreenTest {
protected:
    // Records are stored under the type "neck", the type this screen fetches and saves.
    void storeToday(const std::string& value) { RecordScreenTest::storeToday("neck", value); }
    // Builds today's record_date string the same way the requests build it.
    static std::string today() { return OvulationRecordRequest::recordDate(ns::Date::now()); }
    void open() { ASSERT_TRUE(screen = RecordScreenTest::open<Screen>(1)); }

    // The rows whose tick shows.
    std::vector<int> marked() const
    {
        std::vector<int> rows;
        // Only section 1 holds the state rows. A row counts as marked when its cell is a
        // CervixStatusCell whose status image is not hidden.
        for (int row = 0; row < Screen::kStateCount; ++row) {
            auto cell = std::dynamic_pointer_cast<CervixStatusCell>(
                screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 1)));
            if (cell && !cell->statusImgView()->isHidden())
                rows.push_back(row);
        }
        return rows;
    }

    std::shared_ptr<Screen> screen;
};

} // namespace

TEST_F(MucusRecordTest, marks_the_fetched_state_and_nothing_for_an_unknown_one)
{
    struct Case {
        std::optional<std::string> stored;
        std::vector<int> marked;
    };
    // Creamy maps to row 2. A stored state that matches no row, or a reply without a value, leaves
    // every row unticked.
    const Case cases[] = {{"Creamy", {2}}, {"Foggy", {}}, {std::nullopt, {}}};
    for (const Case& c : cases) {
        if (c.stored)
            storeToday(*c.stored);
        else
            servers.server().reply(std::string(devserver::kOvulationFetchPath),
                                   Reply::json("{\"status\":0}"));
        open();
        EXPECT_EQ(marked(), c.marked) << c.stored.value_or("none");
        if (c.stored == "Creamy") {
            EXPECT_TRUE(automation::findByText("奶油色状"));
            EXPECT_TRUE(automation::findByText("你的宫颈黏液的状态是："));
            EXPECT_TRUE(zol::testing::localizeMisses().empty());
            ovutest::render("record-mucus");
        }
        // With no row ticked, the save button shows a prompt and sends nothing. The fixture clock
        // is then advanced by 2.5 and the test waits for idle, so nothing timed by this case is
        // still pending when the next case opens the screen.
        if (c.marked.empty()) {
            ASSERT_TRUE(automation::tap(
                screen->navigationItem()->rightBarButtonItems().back()->customView()));
            ns::testing::drainMainLoop();
            EXPECT_TRUE(automation::findByText("请填写完所有信息"));
            EXPECT_TRUE(servers.server().requests(devserver::kOvulationSavePath).empty());
            clock.advance(2.5);
            automation::waitForIdle();
        }
        // Closing the screen each round lets the next case open a fresh one with its own fetched
        // state.
        ovutest::tapCancel(*screen);
    }
}

TEST_F(MucusRecordTest, a_choice_is_saved_for_the_day_shown_and_comes_back_marked)
{
    open();
    ASSERT_TRUE(automation::tapText("蛋清状"));
    ASSERT_TRUE(automation::waitForIdle());
    // Tapping row 4's label moves the tick there, but the row itself does not stay selected.
    EXPECT_EQ(marked(), std::vector<int>{4});
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow()) << "the row ends deselected";
    auto cell = screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(4, 1));
    auto background =
        std::dynamic_pointer_cast<CustomCellBackgroundView>(cell->selectedBackgroundView());
    ASSERT_TRUE(background);
    // The tapped row draws a background shaped for the bottom position of its group.
    EXPECT_EQ(background->position(), CustomCellBackgroundView::kBottom);

    ovutest::tapSave(*screen, servers);
    // A second save is not blocked: both taps reach the server as separate requests.
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(servers.server().requests(devserver::kOvulationSavePath).size(), 2u);
    const auto save = ovutest::lastSave(servers);
    // The server receives the state's English value, not the label shown on the row.
    EXPECT_EQ(save.formField("value"), "Egg White");
    EXPECT_EQ(save.formField("record_date"), today());
    EXPECT_EQ(screen->recordSucceedView()->superview(), screen->view());

    ASSERT_TRUE(automation::tapText("继续记录"));
    ASSERT_TRUE(automation::waitForIdle());
    // The success view's button leads back to the shared hub. Reopening the screen then fetches
    // today's record again.
    EXPECT_EQ(tab->top(), OvulateGuessViewController::shared());
    open();
    EXPECT_EQ(marked(), std::vector<int>{4}) << "the state saved for today comes back";
}

TEST_F(MucusRecordTest, the_date_sheet_changes_the_day_sent_and_a_cancel_puts_it_back)
{
    open();
    ASSERT_TRUE(automation::tapText("稀薄"));
    // This is two days before now. The fixed date strings expected below only hold if the fixture
    // fixes now.
    const ns::Date earlier = ns::Date::now().addingTimeInterval(-2 * 86400);
    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    ovutest::render("record-mucus-date");
    ASSERT_TRUE(automation::pickDate(screen->datePicker(), earlier));
    // Closing with false drops the picked day: the picker returns to today and the save still
    // sends today.
    ovutest::closeSheet(*screen, false);
    EXPECT_EQ(OvulationRecordRequest::recordDate(screen->datePicker()->date()), today());
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("record_date"), today())
        << "the day shown, not the one turned to";

    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    ASSERT_TRUE(automation::pickDate(screen->datePicker(), earlier));
    // Closing with true keeps the picked day. The date label then shows it, redraws keep it, and
    // the next save sends it.
    ovutest::closeSheet(*screen, true);
    EXPECT_TRUE(automation::findByText("2015年05月30日"));
    ASSERT_TRUE(automation::tapText("干"));
    EXPECT_TRUE(automation::findByText("2015年05月30日")) << "kept when the table redraws";
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("record_date"), "2015-05-30");
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "Dry");
}

TEST_F(MucusRecordTest, failures_alert_and_leave_the_user_on_the_screen_with_her_choice)
{
    // "{}" is an error reply, so opening the screen raises an alert and marks nothing.
    servers.server().reply(std::string(devserver::kOvulationFetchPath), Reply::json("{}"));
    open();
    ASSERT_TRUE(automation::visibleAlert()) << "an empty reply";
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_TRUE(marked().empty());

    ASSERT_TRUE(automation::tapText("粘稠状"));
    // A refused save raises an alert and adds no success view. The user stays on this screen with
    // the tick still on row 1.
    servers.server().reply(std::string(devserver::kOvulationSavePath),
                           Reply::json("{\"status\":1}"));
    ovutest::tapSave(*screen, servers);
    ASSERT_TRUE(automation::visibleAlert()) << "a refused save";
    EXPECT_FALSE(screen->recordSucceedView()->superview());
    ASSERT_TRUE(automation::chooseAlertButton("知道了"));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->top(), screen);
    EXPECT_EQ(marked(), std::vector<int>{1});

    // Once the server accepts, the same screen saves with no alert and shows the success view.
    servers.server().reply(std::string(devserver::kOvulationSavePath),
                           Reply::json("{\"status\":0}"));
    ovutest::tapSave(*screen, servers);
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_EQ(screen->recordSucceedView()->superview(), screen->view());
}
