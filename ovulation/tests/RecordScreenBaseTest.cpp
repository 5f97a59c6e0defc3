/*
 * Drives the shared record-screen base class through a minimal subclass, RecordScreen, which
 * builds only the title, bar buttons, a date picker and a date row, and saves a fixed "neck"/"Dry"
 * entry. The fixture pushes the hub and then the screen onto a PluginsTab backed by a
 * RecordServer, so each save reaches a dev server whose requests the tests count and whose replies
 * they set. The save helper taps save, then waits for a new request and for the progress view to
 * fade out. The tests cover the success panel and its two exits, which replies count as stored,
 * and how picker sheets replace and cancel each other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devserver/Server.h"
#include "foundation/Notification.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "home/UpdateSucceedView.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationLook.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/OvulationSuperClassViewController.h"
#include "support/OvulationTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/AlertView.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"

namespace automation = ui::testing;
using devserver::Reply;

namespace {

// The smallest record screen: a date row, a date sheet, a second sheet, and a save of "Dry".
class RecordScreen : public OvulationSuperClassViewController {
public:
    void viewDidLoad() override
    {
        // The base viewDidLoad runs before the subclass adds its parts; observePickerSheets comes
        // last, after the picker and the date row exist.
        OvulationSuperClassViewController::viewDidLoad();
        setOvulationViewTitle("宫颈黏液");
        buildNewNavBar();
        buildDatePicker(true);
        auto row = dateRowCell(14, 4);
        row->setFrame(ui::Rect(3, 0, 314, 44));
        view()->addSubview(row);
        observePickerSheets();
    }
    void buildNewNavBar() override
    {
        auto cancel = ovulation::skinBarButton("edit_cancel", 0);
        auto save = ovulation::skinBarButton("edit_save", 1);
        // self() gives the shared pointer to this screen, cast to RecordScreen so the
        // member-function target matches its type.
        auto screen = std::static_pointer_cast<RecordScreen>(self());
        // Both buttons go to returnBack, which tells them apart by tag and saves only for tag 1,
        // the value passed for save.
        cancel->addTarget(screen, &RecordScreen::returnBack, ui::kControlEventTouchUpInside);
        save->addTarget(screen, &RecordScreen::returnBack, ui::kControlEventTouchUpInside);
        ovulation::setBarButtons(*navigationItem(), cancel, save);
    }
    void returnBack(ui::Control& sender) override
    {
        // Cancel does nothing here, so only the save button sends a request.
        if (sender.tag() == 1)
            saveRecord("neck", "", "Dry");
    }
    // OK on a sheet takes the picked date; sheetCancelled only counts calls, so a test can see
    // that the base class made one.
    void confirmPicker(const ns::Notification&) override { takePickedDate(); }
    void changeDate() override { openPickerSheet(datePicker(), "日期"); }
    // A second sheet with tag 1, so the tests can watch it replace the date sheet.
    void openOtherSheet() { openPickerSheet(std::make_shared<ui::PickerView>(), "品牌", 1); }
    void sheetCancelled() override { ++cancels; }

    int cancels = 0;
};

class RecordScreenBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovutest::resetToolkit();
        ovutest::registerStandIns();
        ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
        tab = std::make_unique<ovutest::PluginsTab>();
        tab->push(OvulateGuessViewController::make());
        tab->push(screen);
    }

    // Each call must be matched by one new request: it waits until the server has more save
    // requests than answered, then counts that one.
    void save()
    {
        ASSERT_TRUE(
            automation::tap(screen->navigationItem()->rightBarButtonItems().back()->customView()));
        ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return saves() > answered; }));
        ++answered;
        // Waits for the progress view's alpha to reach 0, the end of its fade, before idling, so
        // the next check sees the screen without it.
        ns::testing::runMainLoopUntil([&] { return screen->hud()->alpha() == 0; });
        automation::waitForIdle();
    }
    // Counts every request the dev server received on the save path.
    size_t saves() { return servers.server().requests(devserver::kOvulationSavePath).size(); }

    ovutest::RecordServer servers;
    std::unique_ptr<ovutest::PluginsTab> tab;
    // Built with the fixture, before SetUp runs, so the same object is pushed and then inspected
    // by the tests.
    std::shared_ptr<RecordScreen> screen = std::make_shared<RecordScreen>();
    // Save requests that save() has already waited for.
    size_t answered = 0;
};

} // namespace

TEST_F(RecordScreenBaseTest, a_save_shows_one_panel_whose_buttons_lead_back_or_to_the_chart)
{
    EXPECT_TRUE(automation::findByText("宫颈黏液")) << "the title";
    const auto& panel = screen->recordSucceedView();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->superview()) << "built, not shown";
    // A 160-wide panel is centred on the 320-wide screen at x 80; half of 548 is 274, and 274 -
    // 145 gives y 129.
    EXPECT_EQ(panel->frame(), ui::Rect(80, 129, 160, 203)) << "145 above the middle of 548";

    save();
    // Two saves in a row must leave the panel in the view once, not added twice.
    save();
    EXPECT_EQ(panel->superview(), screen->view()) << "on the screen";
    int panels = 0;
    for (const auto& view : screen->view()->subviews())
        panels += view == panel;
    EXPECT_EQ(panels, 1) << "two saves, one panel";
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_TRUE(automation::findByText("记录成功"));
    ovutest::render("record-saved-base");

    ASSERT_TRUE(automation::tapText("查看图表"));
    ASSERT_TRUE(automation::waitForIdle());
    auto chart = std::dynamic_pointer_cast<ovutest::StandInScreen>(tab->top());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->name(), "OvulationGraphViewController");
    EXPECT_FALSE(panel->superview());
    // Popping without animation returns to the record screen for the next save.
    tab->navigation()->popViewControllerAnimated(false);
    ASSERT_TRUE(automation::waitForIdle());

    save();
    // The other button must lead back to the hub pushed in SetUp.
    ASSERT_TRUE(automation::tapText("继续记录"));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(tab->top(), OvulateGuessViewController::shared()) << "back on the hub";
}

TEST_F(RecordScreenBaseTest, only_a_reply_that_says_stored_counts_and_a_refusal_keeps_the_screen)
{
    struct Case {
        const char* reply;
        bool stored;
    };
    // Replies with status 0 and 21000 must count as stored, while 1, 20999, a reply with no status
    // and a JSON array must all be refused.
    const Case cases[] = {
        {"{\"status\":0}", true},      {"{\"status\":21000}", true},      {"{\"status\":1}", false},
        {"{\"status\":20999}", false}, {"{\"message\":\"none\"}", false}, {"[1]", false},
    };
    for (const Case& c : cases) {
        // The reply is set before save(), which waits for the request, so the screen handles this
        // case's reply.
        servers.server().reply(std::string(devserver::kOvulationSavePath), Reply::json(c.reply));
        save();
        EXPECT_EQ(screen->recordSucceedView()->superview() != nullptr, c.stored) << c.reply;
        auto alert = automation::visibleAlert();
        EXPECT_EQ(alert != nullptr, !c.stored) << c.reply;
        if (alert) {
            EXPECT_EQ(alert->title(), "注意") << c.reply;
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了") << c.reply;
            auto* box = dynamic_cast<ui::AlertView*>(alert.get());
            ASSERT_TRUE(box);
            // Every refusal shows the same message; the status itself is not shown.
            EXPECT_EQ(box->message(), "网络错误") << c.reply << ": the status stays in the log";
            ASSERT_TRUE(automation::chooseAlertButton("知道了"));
            ASSERT_TRUE(automation::waitForIdle());
            EXPECT_EQ(tab->top(), screen) << "the user stays with her entries";
        }
        // Takes the panel down so the next case starts with it off screen.
        screen->recordSucceedView()->removeFromSuperview();
    }
}

TEST_F(RecordScreenBaseTest, one_sheet_at_a_time_and_a_cancel_puts_the_day_shown_back)
{
    screen->changeDate();
    auto dateSheet = screen->currentPickerController();
    ASSERT_TRUE(dateSheet);
    // 200 + 324 = 524, which is 24 above 548.
    EXPECT_EQ(dateSheet->view()->frame(), ui::Rect(0, 200, 320, 324))
        << "its bottom 24 points above the usable height of 548";
    // Opening a second sheet must take the date sheet off and show the new one, tag 1, in the
    // screen's view.
    screen->openOtherSheet();
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_FALSE(dateSheet->view()->superview()) << "replaced";
    ASSERT_NE(screen->currentPickerController(), dateSheet);
    EXPECT_EQ(screen->currentPickerController()->view()->superview(), screen->view());
    EXPECT_EQ(screen->currentPickerController()->tag(), 1);

    // The day shown before any change, which a cancel must restore.
    const ns::Date today = screen->recordDate();
    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    // Three days back: 3 * 86400 seconds.
    const ns::Date earlier = today.addingTimeInterval(-3 * 86400);
    ASSERT_TRUE(automation::pickDate(screen->datePicker(), earlier));
    // Cancel after turning the picker must call sheetCancelled once and turn the picker back, so
    // the next save sends the day shown and not the day turned to.
    ASSERT_TRUE(
        automation::tap(screen->currentPickerController()->toolbar()->cancelItem()->button()));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(screen->cancels, 1);
    EXPECT_EQ(screen->datePicker()->date(), today) << "the picker back on the day shown";
    save();
    EXPECT_EQ(
        servers.server().requests(devserver::kOvulationSavePath).back().formField("record_date"),
        OvulationRecordRequest::recordDate(today));

    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    ASSERT_TRUE(automation::pickDate(screen->datePicker(), earlier));
    // OK instead keeps the earlier day: the date label shows it and the next save sends it.
    ASSERT_TRUE(automation::tap(screen->currentPickerController()->toolbar()->okItem()->button()));
    ASSERT_TRUE(automation::waitForIdle());
    EXPECT_EQ(screen->dateLb()->text(), OvulationSuperClassViewController::dateText(earlier));
    save();
    EXPECT_EQ(
        servers.server().requests(devserver::kOvulationSavePath).back().formField("record_date"),
        OvulationRecordRequest::recordDate(earlier));
}
