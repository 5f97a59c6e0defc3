/*
 * Drives the home screen through cycle downloads from a local development server and checks what
 * it then offers, which hint overlay it raises, and which late-period prompt or cover it presents.
 * The fixture supplies home, the tab shell, the server handle, a clock and an event log. Tests
 * store a local status, seed user defaults and the server, and show the screen before downloading,
 * so the reply updates a live screen. A parameter table covers the successful downloads status by
 * status. A second fixture writes a stored record directly and points the client where the
 * download fails, to test what the screen falls back on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"
#include "foundation/NotificationCenter.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "home/BaseClockView.h"
#include "home/HomeViewController.h"
#include "home/LeadUpdateView.h"
#include "home/UserGuideService.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::Look;

namespace {

// Two screen sizes from the platform; the hint-button position check below branches on the small
// height.
constexpr ui::Size kSmall = ui::Screen::kShortScreenSize;
constexpr ui::Size kBig = ui::Screen::kTallScreenSize;

// What the cycle server holds for the demo user when the screen downloads, and what the screen
// then shows. Today is 1 June 2015.
struct DownloadCase {
    // Printed for gtest, and with hyphens replaced used as the test-name suffix; the screenshot
    // keeps it unchanged.
    const char* name;
    // The latest period: started so many days ago, with its lengths; or a scripted reply.
    int daysAgo;
    // Ignored, like daysAgo and cycleDays, when scriptedReply is set; otherwise passed unchanged
    // to uploadPeriod.
    int periodDays;
    int cycleDays;
    bool endGiven;
    // When non-null, the server answers the current-cycle path with this JSON as given instead of
    // an uploaded period.
    const char* scriptedReply;
    Look look;
    ui::Size screen;
    // Written to the history guide's shown key as 1 when true, and cleared when false, before the
    // screen is shown.
    bool guideClosed;
    // Late-period choice stored before the download; kept afterwards only when the downloaded
    // status is 21002, otherwise reset to 0.
    int64_t unstableCoverBefore;
    // Expected.
    int64_t status;
    const char* offer;
    // Empty for no overlay, else "start" or "end", naming the overlay button that must be visible.
    const char* hint;
    // Empty, "prompt" for a presented late-period controller, or "cover" for the late-period cover
    // view.
    const char* late;
    // Whether to render a screenshot named after the case once the main loop is drained.
    bool png;
};

// Lets gtest print a failing parameter by its case name.
std::ostream& operator<<(std::ostream& out, const DownloadCase& c)
{
    return out << c.name;
}

// Reply for the start-offered row, which uploads no period, so its offer comes from this reply
// alone.
constexpr const char* kStartOfferedReply = R"({"status":21007,
    "menstruation":{"start_date":"2015-05-05","period_length":5,"cycle_length":28,"state":20,
                    "cycle_end_date":"2015-06-02","expect_cycle_end_date":"2015-06-02",
                    "expect_period_end_date":"2015-05-10"},
    "current_index":27,"picker":["2015-05-05","2015-06-01"],"cycle":[5,4,10,9]})";

// Day counts against the lengths: home-end-hint started 10 days ago with 5 period days, so its end
// was due 5 days ago; home-start-hint started 26 days ago in a 28-day cycle, so the next period is
// due in 2 days; the overdue rows started 30 days ago, 2 days past their 28-day cycle.
const DownloadCase kCases[] = {
    // The end not given after its expected day: the end-date button and its hint.
    {"home-end-hint", 10, 5, 28, false, nullptr, Look::Classic, kBig, true, 1, 21004, "end", "end",
     "", true},
    // Until the history guide was closed, no hint.
    {"end-no-guide", 10, 5, 28, false, nullptr, Look::Classic, kBig, false, 0, 21004, "end", "", "",
     false},
    // The end given yesterday: its correction is offered.
    {"home-adjust", 6, 5, 28, true, nullptr, Look::Makeup, kBig, true, 1, 21005, "adjust", "", "",
     true},
    {"home-none", 2, 5, 28, false, nullptr, Look::Classic, kBig, true, 0, 21006, "label", "", "",
     true},
    // Two days before the expected next period: the start-date button and its hint.
    {"home-start-hint", 26, 5, 28, true, nullptr, Look::Makeup, kBig, true, 0, 21008, "start",
     "start", "", true},
    {"start-hint-small", 26, 5, 28, true, nullptr, Look::Classic, kSmall, true, 0, 21008, "start",
     "start", "", false},
    {"start-offered", 0, 0, 0, false, kStartOfferedReply, Look::Classic, kBig, true, 0, 21007,
     "start", "", "", false},
    // Overdue: the late-period prompt, or its cover once the user said it has not come.
    {"overdue-prompt", 30, 5, 28, false, nullptr, Look::Classic, kBig, true, 0, 21002, "end", "",
     "prompt", false},
    {"overdue-cover", 30, 5, 28, false, nullptr, Look::Classic, kBig, true, 1, 21002, "end", "",
     "cover", false},
};

class HomeHintTest : public hometest::HomeScreenFixture {
protected:
    // The screen after a download that asked for the period's end, with its hint up.
    std::shared_ptr<LeadUpdateView> showEndHint()
    {
        // Same setup as the home-end-hint row: local status 21006, then a period 10 days old with
        // no end given.
        storeStatus(21006);
        uploadPeriod(10, 5, 28, false);
        show();
        download();
        const auto overlay = home->leadUpdateView();
        // A non-fatal check, so the pointer is still returned; callers assert on it themselves.
        EXPECT_TRUE(overlay && overlay->superview());
        return overlay;
    }
};

// Parameterised over kCases; each row runs the single TEST_P below.
class HomeDownloadTest : public hometest::HomeScreenFixture,
                         public ::testing::WithParamInterface<DownloadCase> {};

} // namespace

TEST_P(HomeDownloadTest, the_downloaded_status_decides_the_offer_the_hint_and_the_late_prompts)
{
    const DownloadCase& c = GetParam();
    // The same local status before every row, so any difference afterwards comes from the
    // download.
    storeStatus(21006);
    Utility::setUD(UserGuideService::kModifyCoverShownKey,
                   c.guideClosed ? ns::Value(1) : ns::Value());
    Utility::setUD(HomeViewController::kUnstableCoverKey, c.unstableCoverBefore);
    if (c.scriptedReply)
        pointed.server().reply(std::string(devserver::kGetCurrentCyclePath),
                               devserver::Reply::json(c.scriptedReply));
    else
        uploadPeriod(c.daysAgo, c.periodDays, c.cycleDays, c.endGiven);
    show(c.look, c.screen);
    download();

    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status(), c.status);
    EXPECT_EQ(hometest::shownOffer(*home), c.offer);
    // For overdue-cover the stored 1 stays 1; for home-end-hint, stored 1 and downloaded 21004, it
    // becomes 0.
    EXPECT_EQ(Utility::getUD(HomeViewController::kUnstableCoverKey).integerValue(),
              c.status == 21002 ? c.unstableCoverBefore : 0)
        << "any other status resets the late-period choice";

    const std::string hint = c.hint;
    const auto& overlay = home->leadUpdateView();
    // No overlay at all, or one detached from its superview, both count as no hint.
    if (hint.empty()) {
        EXPECT_TRUE(!overlay || !overlay->superview()) << "no hint";
    } else {
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->superview(), homeTab()->view()) << "over the bars";
        EXPECT_EQ(overlay->frame().origin, (ui::Point{0, 20}));
        // Once the overlay is up, neither lead-update flag may remain set.
        EXPECT_FALSE(home->shouldLeadUpdateStartDate() || home->shouldLeadUpdateEndDate());
        const auto shownButton =
            hint == "start" ? overlay->startDateButton() : overlay->endDateButton();
        const auto hiddenButton =
            hint == "start" ? overlay->endDateButton() : overlay->startDateButton();
        EXPECT_FALSE(shownButton->isHidden());
        EXPECT_TRUE(hiddenButton->isHidden());
        // The button is measured by its top on the short screen but by its bottom edge on the tall
        // one.
        if (c.screen.height == kSmall.height)
            EXPECT_EQ(shownButton->frame().origin.y, 336);
        else
            EXPECT_EQ(shownButton->frame().origin.y + shownButton->frame().size.height, 380);
        EXPECT_EQ(overlay->leadUpdateCloseButton()->imageForState(ui::kControlStateNormal),
                  ui::Image::named(hint == "start" ? "close_green" : "close_red"));
        // The overlay is sized exactly to its image.
        EXPECT_EQ(overlay->frame().size, overlay->leadUpdateImageView()->image()->size());
    }

    const std::string late = c.late;
    // Checked for every row: anything but "prompt", the cover row included, must present nothing.
    auto presented = home->presentedViewController();
    if (late == "prompt") {
        ASSERT_TRUE(presented);
        EXPECT_TRUE(automation::findByText("ToolateBeginController"));
    } else {
        EXPECT_FALSE(presented);
    }
    if (late == "cover") {
        // The cover sits in home's view, 20 points above its top, while the tab bar must stay the
        // tab shell's last subview.
        ASSERT_TRUE(home->thcc());
        const auto coverView = home->thcc()->view();
        EXPECT_EQ(coverView->superview(), home->view());
        EXPECT_EQ(coverView->frame().origin.y, -20);
        EXPECT_EQ(homeTab()->view()->subviews().back(), handler->tabbarView())
            << "the tab bar stays above the cover";
    }
    if (c.png) {
        // Drained first so pending layout lands in the screenshot; renderScreen returning false
        // counts as a pass.
        ns::testing::drainMainLoop();
        EXPECT_FALSE(automation::renderScreen(hometest::screenPath(c.name)));
    }
}

// gtest names allow only letters, digits and underscores, so "home-end-hint" becomes
// "home_end_hint".
INSTANTIATE_TEST_SUITE_P(Statuses, HomeDownloadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

TEST_F(HomeHintTest, the_hint_button_opens_the_update_with_the_screen_checks)
{
    const auto overlay = showEndHint();
    ASSERT_TRUE(overlay);
    // Drops the events recorded while the hint came up, so only the tap's events are compared.
    events.clear();
    ASSERT_TRUE(automation::tap(overlay->endDateButton()));
    // The hint's removal and the update screen are driven through the main loop, so it is drained
    // before checking.
    ns::testing::drainMainLoop();
    EXPECT_FALSE(overlay->superview());
    EXPECT_EQ(events, (std::vector<std::string>{"UpdateEndDate"}));
    ASSERT_TRUE(home->updateEndDateController());
    EXPECT_EQ(home->updateEndDateController()->view()->superview(), home->view());
}

TEST_F(HomeHintTest, a_hint_goes_when_the_offer_turns_to_nothing)
{
    const auto overlay = showEndHint();
    ASSERT_TRUE(overlay);
    // Storing 21006 over the downloaded record and posting the refresh makes the offer "label";
    // the overlay is gone at once, with no loop drain.
    storeStatus(21006);
    ns::NotificationCenter::defaultCenter().post(
        HomeViewController::kRefreshHomeScreenNotification);
    EXPECT_FALSE(overlay->superview());
    EXPECT_EQ(hometest::shownOffer(*home), "label");
}

namespace {

class HomeDownloadFailureTest : public hometest::HomeScreenFixture {
protected:
    // A record that ended (by its lengths) so many days ago.
    static void storeRecordEnded(int daysAgo)
    {
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(zol::dateByAddingDay(zol::todayMidnight(), -28 - daysAgo));
        record->setBloodDuration(5);
        record->setCycle(28);
        record->setStatus(21002);
        // The same four clock segments as the scripted server reply.
        record->setClockData(ns::Array{5, 4, 10, 9});
        record->setCurrentIndex(-1);
        // Persisted so the screen falls back on it when the download fails.
        record->persistence();
    }
    // Reads, changes and writes back the stored MenstruationGuiLv value.
    static void setLevel(int64_t value)
    {
        auto level = MenstruationGuiLv::getFromSystem();
        level.setValue(value);
        level.saveToSystem();
    }
};

} // namespace

TEST_F(HomeDownloadFailureTest, a_failed_download_tells_the_user_unless_the_period_is_long_overdue)
{
    // Level 1 with a record 18 days past its end is the border case; 19 days, below, tips it into
    // the late-period prompt.
    setLevel(1);
    storeRecordEnded(18);
    show();
    // Points the client at a local port where the download fails.
    pointed.pointAt("http://127.0.0.1:9");
    download();
    EXPECT_FALSE(home->presentedViewController()) << "18 days is not more than 18";
    const auto window = home->view()->window();
    ASSERT_TRUE(window);
    // The error HUD is looked up on the window, not on home's view.
    auto hud = ProgressHUD::HUDForView(*window);
    ASSERT_TRUE(hud) << "the message is on the window, above every guide and prompt";
    EXPECT_EQ(window->subviews().back(), hud);
    EXPECT_EQ(hud->detailsLabelText(), "网络无法访问，请检查网络环境。");
    EXPECT_EQ(hud->detailsLabelFont().pointSize(), 19);
    EXPECT_EQ(hometest::shownOffer(*home), "end") << "the stored record's offer";
    // No reminder rebuild before the clock moves; after 1.5 s one rebuild happens, and after
    // another 1.6 s, 3.1 s in all, the HUD has gone.
    EXPECT_EQ(*rebuilds, 0);
    clock.advance(1.5);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(ns::testing::pumpMainLoopUntil([this] { return *rebuilds == 1; }))
        << "the reminders are rebuilt from the stored record";
    clock.advance(1.6);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(ProgressHUD::HUDForView(*window)) << "gone after 3 s";

    // A record 19 days past its end and another failing download now present the late-period
    // controller.
    storeRecordEnded(19);
    download();
    EXPECT_TRUE(home->presentedViewController());
    EXPECT_TRUE(automation::findByText("ToolateBeginController"));
}

TEST_F(HomeHintTest, an_overdue_first_cycle_on_a_device_without_a_record_shows_clock_and_prompt)
{
    show();
    // The record key is cleared after showing, so the sync and download start with no local
    // record.
    Utility::setUD(MenstruationObject::kUserDefaultsKey, ns::Value());
    uploadPeriod(30, 5, 28, false);
    home->synchronzieWithServer();
    download();

    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status(), 21002);
    ASSERT_TRUE(home->clockView()) << "the clock of the downloaded cycle";
    EXPECT_EQ(home->clockView()->superview(), home->view());
    EXPECT_EQ(hometest::shownOffer(*home), "end");
    EXPECT_TRUE(home->presentedViewController()) << "the late-period prompt";
    EXPECT_TRUE(automation::findByText("ToolateBeginController"));
    // Dismissed without animation and waited on, so the screenshot shows the home screen under the
    // prompt.
    home->dismissViewControllerAnimated(false);
    automation::waitForIdle();
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("overdue-first-cycle-home")));
}

TEST_F(HomeDownloadFailureTest, a_download_without_a_stored_record_shows_a_spinner_until_its_end)
{
    show();
    Utility::setUD(MenstruationObject::kUserDefaultsKey, ns::Value());
    // With no stored record and a failing address, the sync raises a spinner on the tab shell's
    // view.
    pointed.pointAt("http://127.0.0.1:9");
    home->synchronzieWithServer();
    auto spinner = ProgressHUD::HUDForView(*homeTab()->view());
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->labelText(), "正在下载，请稍候");
    // The end of the download is detected by the delegate's splash-close count reaching 2; the
    // drain then lets the spinner go.
    ASSERT_TRUE(ns::testing::pumpMainLoopUntil([this] { return delegate->splashCloses >= 2; }));
    ns::testing::drainMainLoop();
    EXPECT_FALSE(spinner->superview()) << "a failed download takes its spinner away";
}

TEST_F(HomeDownloadFailureTest, no_period_on_the_server_opens_the_first_cycle_form_without_limits)
{
    // Nothing is uploaded, so the server has no period to return.
    storeStatus(21006);
    show();
    download();
    // The form must be the top of a presented navigation controller.
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    auto form = std::dynamic_pointer_cast<hometest::StandInTerminatePregnancy>(
        presented->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->freeLimits, true);
}
