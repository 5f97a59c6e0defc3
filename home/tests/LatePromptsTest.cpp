/*
 * Tests the late-period prompt (ToolateBeginController), the home cover
 * (ToolateHomeCoverController) and the interview's start panel. The tests cover the wording and
 * layout of the prompt's question, the "not yet" answer that sets the unstable_cover flag and lays
 * the cover, the "it came" answer that opens the interview over the prompt, and the prompt after a
 * failed download when the stored cycle is overdue for the regularity level. They also cover a
 * pregnancy answer given offline that is kept and sent before the next download. The fixture
 * registers both controllers by class name, persists an overdue record with storeOverdue, and can
 * set the server's preferences directly over HTTP.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <httplib.h>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/UploadSettingService.h"
#include "core/UserPregnancy.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UIView+RZ.h"
#include "home/HomeViewController.h"
#include "home/ToolateBeginController.h"
#include "home/ToolateHomeCoverController.h"
#include "home/UpdateTooLateFormController.h"
#include "home/UpdateTooLateStartScreen.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

// kUnstableCover is the defaults key written directly by the tests. Only the value 1 makes the
// home screen lay the cover.
constexpr const char* kUnstableCover = "unstable_cover";

// The home screen with the real late-period prompt, cover and interview.
class LatePromptTest : public hometest::HomeScreenFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first. The classes are then registered under these names so lookups
        // by class name resolve to them.
        HomeScreenFixture::SetUp();
        ui::ClassRegistry::registerClass<ToolateBeginController>("ToolateBeginController");
        ui::ClassRegistry::registerClass<ToolateHomeCoverController>("ToolateHomeCoverController");
    }

    // An overdue cycle stored on the device: it started `daysAgo` local days ago.
    static void storeOverdue(int daysAgo)
    {
        auto record = std::make_shared<MenstruationObject>();
        // With a 28-day cycle, a record started 40 days ago was expected to end 12 days ago.
        record->setStartDate(zol::dateByAddingDay(zol::todayMidnight(), -daysAgo));
        record->setBloodDuration(5);
        record->setCycle(28);
        record->setState(0);
        record->setStatus(21002);
        record->setClockData(ns::Array{5, 4, 10, 9});
        record->setCurrentIndex(-1);
        record->persistence();
    }

    // The prompt the home screen presents, once it is shown.
    std::shared_ptr<ToolateBeginController> prompt() const
    {
        return std::dynamic_pointer_cast<ToolateBeginController>(home->presentedViewController());
    }

    // Whether the controller is a navigation controller with the interview on top, seen.
    static bool showsInterview(const std::shared_ptr<ui::ViewController>& presented)
    {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
        // All three must hold: a navigation controller, the interview on top of it, and its
        // heading text on screen.
        return navigation &&
               std::dynamic_pointer_cast<UpdateTooLateFormController>(
                   navigation->topViewController()) &&
               automation::findByText("这次月经情况");
    }

    // Tells the cycle server that the demo user is not pregnant.
    void serverNotPregnant()
    {
        // The request goes straight to the server with httplib, bypassing the app. A failed ASSERT
        // returns only from this helper.
        httplib::Client client(pointed.server().baseURL());
        auto result = client.Post(std::string(devserver::kUploadPreferencePath),
                                  httplib::Params{{"token", std::string(devserver::kDemoToken)},
                                                  {"target", "0"},
                                                  {"regularity", "0"},
                                                  {"pregnancy", "1"}});
        ASSERT_TRUE(result && result->status == 200);
    }
};

} // namespace

TEST_F(LatePromptTest, the_question_counts_calendar_days_at_any_hour_and_everything_follows_it)
{
    struct Case {
        int hour;
        int minute;
        const char* language;
    };
    // The hours 00:05 and 23:55 prove that the day count does not depend on the time of day. The
    // English case comes last, because it compares against chineseLabelBottom set by the Chinese
    // cases.
    const Case cases[] = {{0, 5, "zh-Hans"}, {23, 55, "zh-Hans"}, {12, 0, "en"}};
    double chineseLabelBottom = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " " << c.language);
        hometest::setLanguage(c.language);
        clock.set(ns::testing::localDate(2015, 6, 1, c.hour, c.minute));
        storeOverdue(40);
        show();
        home->showTooLateUpdateScreen();
        automation::waitForIdle();
        auto shown = prompt();
        ASSERT_TRUE(shown);
        const auto label = shown->promptLabel();
        if (std::string(c.language) == "zh-Hans") {
            // From 2015-06-01, 40 days back gives 31 days to May 1 and 9 more to April 22,
            // whatever the hour.
            EXPECT_EQ(label->text(), "你上次经期是2015年04月22日，今天是2015年06月01日，相隔40日，"
                                     "你在这期间来过月经吗？");
            chineseLabelBottom = rz::bottom(*label);
        } else {
            EXPECT_NE(label->text().find(", 40 days later"), std::string::npos) << label->text();
            EXPECT_GT(rz::bottom(*label), chineseLabelBottom) << "a longer question";
        }
        EXPECT_EQ(label->frame().origin, (ui::Point{20, 20}));
        EXPECT_LE(label->frame().size.width, 280);

        // Everything below the question follows its height.
        const auto yes = shown->yesButton();
        const auto no = shown->noButton();
        // The buttons are 280 by 44. Yes sits 28 below the question and no sits 12 below yes, so
        // both move with the label's height.
        EXPECT_EQ(yes->frame(), ui::Rect(20, rz::bottom(*label) + 28, 280, 44));
        EXPECT_EQ(no->frame(), ui::Rect(20, rz::bottom(*yes) + 12, 280, 44));
        auto heart =
            std::dynamic_pointer_cast<ui::ImageView>(automation::findView([](const ui::View& view) {
                auto image = dynamic_cast<const ui::ImageView*>(&view);
                return image && image->image() == ui::Image::named("toolate_heart");
            }));
        ASSERT_TRUE(heart);
        EXPECT_EQ(rz::top(*heart), rz::bottom(*no) + 18);
        auto link =
            automation::findByText(c.language == std::string("en") ? "I'm pregnant" : "已经怀孕了");
        ASSERT_TRUE(link) << automation::describeScreen();
        EXPECT_EQ(rz::left(*link), rz::left(*heart) + 15);
        EXPECT_EQ(rz::top(*link), rz::top(*heart) - 3);
        // The heart, a 15-point gap and the link are centred on x 160. For a 20-wide heart and an
        // 80-wide link the group is 115 wide, so the heart's left is 160 - 57.5 = 102.5.
        EXPECT_DOUBLE_EQ(rz::left(*heart), 160 - (rz::width(*heart) + 15 + rz::width(*link)) / 2);
        // pregButton covers the span from the heart's left to the link's right, at the link's
        // height.
        EXPECT_EQ(shown->pregButton()->frame(),
                  ui::Rect(rz::left(*heart), rz::top(*heart), rz::right(*link) - rz::left(*heart),
                           rz::height(*link)));
        EXPECT_EQ(shown->view()->subviews().back(), shown->pregButton()) << "on top, last";
        if (c.hour == 0) {
            // The snapshot is taken only in the 00:05 case, so one image is written per run.
            EXPECT_FALSE(automation::renderScreen(hometest::screenPath("late-prompt")));
        }
        window->setHidden(true);
    }
}

TEST_F(LatePromptTest, not_yet_turns_the_prompt_into_the_cover_and_only_1_means_the_cover)
{
    storeStatus(21006);
    uploadPeriod(30, 5, 28, false);
    // A nil flag or a flag of 2 still gives the prompt and no cover, which shows that only 1 leads
    // to the cover.
    for (const ns::Value& before : {ns::Value(), ns::Value(2)}) {
        SCOPED_TRACE(before.isNil() ? "none" : "2");
        Utility::setUD(kUnstableCover, before);
        show();
        download();
        ASSERT_TRUE(prompt()) << "an overdue download presents the prompt";
        EXPECT_FALSE(home->thcc());
        window->setHidden(true);
    }

    show();
    download();
    auto shown = prompt();
    ASSERT_TRUE(shown);
    bool presentedAtRefresh = false;
    // The observer runs during the tap and records whether the prompt was still presented when the
    // refresh was posted, with the prompt as its object.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        "REFRESH_HOME_SCREEN", nullptr, [&](const ns::Notification& note) {
            presentedAtRefresh = home->presentedViewController() != nullptr;
            EXPECT_EQ(note.object(), shown);
        });
    ASSERT_TRUE(automation::tap(shown->noButton()));
    // The observer is removed before the idle wait, so later refreshes cannot overwrite
    // presentedAtRefresh.
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(presentedAtRefresh) << "the refresh comes before the dismissal";
    automation::waitForIdle();
    EXPECT_EQ(Utility::getUD(kUnstableCover), ns::Value(1));
    EXPECT_FALSE(home->presentedViewController());

    // The home screen's refresh laid the cover over the clock, under the tab bar.
    auto cover = std::dynamic_pointer_cast<ToolateHomeCoverController>(home->thcc());
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->view()->superview(), home->view());
    EXPECT_EQ(rz::top(*cover->view()), -20);
    // The tab bar is still the last subview of the home tab's view, which keeps it above the
    // cover.
    EXPECT_EQ(homeTab()->view()->subviews().back(), handler->tabbarView());
    // The cover's yes button ends 97 points above the bottom of the view's height.
    EXPECT_EQ(rz::bottom(*cover->yesButton()), Utility::viewHeight() - 97);
    EXPECT_EQ(cover->label()->frame().origin, (ui::Point{20, 40}));
    EXPECT_TRUE(automation::findByText("月经来了"));
    EXPECT_FALSE(automation::renderScreen(hometest::screenPath("late-cover")));

    // The next overdue download keeps the cover; its button opens the interview.
    window->setHidden(true);
    show();
    download();
    // With the flag at 1, the next overdue download shows the cover again instead of the prompt.
    EXPECT_FALSE(prompt());
    ASSERT_TRUE(home->thcc());
    EXPECT_EQ(rz::top(*home->thcc()->view()), -20);
    ASSERT_TRUE(automation::tapText("月经来了"));
    automation::waitForIdle();
    EXPECT_TRUE(showsInterview(home->presentedViewController()));
}

TEST_F(LatePromptTest, it_came_opens_the_interview_over_the_prompt)
{
    storeOverdue(40);
    show();
    home->showTooLateUpdateScreen();
    automation::waitForIdle();
    auto shown = prompt();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(automation::tap(shown->yesButton()));
    automation::waitForIdle();
    EXPECT_EQ(home->presentedViewController(), shown) << "the prompt stays underneath";
    EXPECT_TRUE(showsInterview(shown->presentedViewController()));
}

TEST_F(LatePromptTest, a_failed_download_long_overdue_by_the_regularity_presents_the_prompt)
{
    // With level 1, 18 days past the expected end are allowed, matching the home screen's own
    // overdue test.
    auto level = MenstruationGuiLv::getFromSystem();
    level.setValue(1);
    level.saveToSystem();
    // The stored cycle ended 19 days ago (start + 28 days): more than level 1's 18 days.
    for (const int daysOverdue : {19, 18}) {
        SCOPED_TRACE(daysOverdue);
        // The cycle is 28 days, so starting 47 days ago ends 19 days ago and gives a prompt.
        // Starting 46 days ago ends 18 days ago and does not.
        storeOverdue(28 + daysOverdue);
        pointed.pointAt(pointed.server().baseURL());
        show();
        // show() loads while pointed at the live server. The address is then switched to a closed
        // local port, so the download fails and the decision rests on the stored record alone.
        pointed.pointAt("http://127.0.0.1:1");
        download();
        EXPECT_EQ(prompt() != nullptr, daysOverdue > 18) << "level 1 allows 18 days";
        window->setHidden(true);
    }
}

TEST_F(LatePromptTest, already_pregnant_offline_is_kept_and_sent_again_before_the_next_download)
{
    serverNotPregnant();
    storeOverdue(40);
    uploadPeriod(40, 5, 28, false);
    show();
    home->showTooLateUpdateScreen();
    automation::waitForIdle();
    auto shown = prompt();
    ASSERT_TRUE(shown);

    pointed.pointAt("http://127.0.0.1:1");
    // The spy counts posts under this exact notification name, which is the name the app posts.
    ns::testing::NotificationSpy pregnancy("PregnancyNotificaiton");
    // A finger on the link lands on the button laid over it.
    ASSERT_TRUE(automation::tap(shown->pregButton()));
    EXPECT_TRUE(UserPregnancy::getFromSystem().isPregnant()) << "saved at once";
    EXPECT_EQ(pregnancy.count(), 1u);
    automation::waitForIdle();
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_TRUE(home->pregnancyCover());
    // The preference upload failed offline, so it stays marked pending.
    EXPECT_TRUE(UploadSettingService::uploadPending());

    // Online again: the download sends the preferences first and keeps pregnancy mode.
    pointed.pointAt(pointed.server().baseURL());
    // Draining lets work already queued run before the log is cleared, so the log holds only the
    // download's requests.
    ns::testing::drainMainLoop();
    pointed.server().clearLog();
    download();
    const auto requests = pointed.server().requests();
    std::vector<std::string> paths;
    for (const auto& request : requests) {
        // Check-time requests are left out, so the order check covers only the preference and
        // cycle requests.
        if (request.path != devserver::kCheckTimePath)
            paths.push_back(request.path);
    }
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], devserver::kUploadPreferencePath);
    // The pending preferences go out before the cycle download, and pregnancy mode survives that
    // download.
    EXPECT_EQ(paths[1], devserver::kGetCurrentCyclePath);
    EXPECT_FALSE(UploadSettingService::uploadPending());
    EXPECT_TRUE(UserPregnancy::getFromSystem().isPregnant());
    EXPECT_EQ(cycles.preference(devserver::kDemoToken)->pregnancy, 0);
}

TEST_F(LatePromptTest, the_start_panel_fits_the_screen_and_goes_at_its_button)
{
    for (const ui::Size size : {ui::Screen::kShortScreenSize, ui::Screen::kTallScreenSize}) {
        ui::Screen::mainScreen()->setSize(size);
        auto panel = rz::instanceFromNib<UpdateTooLateStartScreen>();
        ASSERT_TRUE(panel);
        // A 500-point height threshold separates the short screen from the tall one, and the
        // threshold picks the background pattern image.
        const bool big = size.height > 500;
        EXPECT_EQ(panel->backgroundColor()->patternImage(),
                  ui::Image::named(big ? "update_too_late_bg_5" : "update_too_late_bg"));
        // The start button's top sits 130 points above the bottom of the view's height on both
        // screens.
        EXPECT_EQ(rz::top(*panel->startButton()), Utility::viewHeight() - 130);
        EXPECT_EQ(panel->startButton()->titleForState(ui::kControlStateNormal), "开始");
        EXPECT_NE(panel->overviewLabel()->text().find("您的数据都没有丢失"), std::string::npos);
        // A new key window shows the panel, so the tap reaches its button. Tapping it removes the
        // panel from its superview.
        auto shownWindow = std::make_shared<ui::Window>();
        shownWindow->makeKeyAndVisible();
        shownWindow->addSubview(panel);
        automation::flushDisplay();
        ASSERT_TRUE(automation::tap(panel->startButton()));
        EXPECT_FALSE(panel->superview());
        shownWindow->setHidden(true);
    }
}
