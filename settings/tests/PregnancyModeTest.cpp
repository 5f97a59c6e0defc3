// Pregnancy mode on the real home screen: the cover it lays over itself, the end-of-pregnancy form
// its button presents (and the one the home screen presents with free limits when the server has
// no cycle), the form's start-day bounds, and the chain of uploads that ends the pregnancy
// against the loopback cycle server, with its failures and resumption.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/OneValueSettings.h"
#include "core/UploadMenstruationService.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "framework/CalendarPickerView.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "framework/UITableViewEx.h"
#include "home/HomeViewController.h"
#include "settings/PregnancyCover.h"
#include "settings/SettingController.h"
#include "settings/TerminatePregnancyController.h"
#include "support/FormTesting.h"
#include "support/InterviewTesting.h"
#include "support/SettingsTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertWindow.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"
#include "uikit/Window.h"

namespace automation = ui::testing;

namespace {

using hometest::localDay;

// The form's questions, by row.
enum Question { kInPeriod, kPeriod, kCycle, kStart };
// Wheel row of the five-day period answer; the new-cycle upload ends the period five days after
// the start day.
constexpr int kPeriodFiveDays = 3;
// Wheel row of the 28-day cycle answer.
constexpr int kCycle28Days = 13;
// Alert text for a failed upload step.
constexpr const char* kFailure = "联网失败，请检查网络设置";

ns::Date localTime(int year, int month, int day, int hour)
{
    return ns::testing::localDate(year, month, day, hour);
}

// The title is read from a label set as the title view; any other title view reads as empty.
std::string titleOf(ui::ViewController& screen)
{
    auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigationItem()->titleView());
    return label ? label->text() : std::string();
}

class PregnancyModeTest : public hometest::InterviewFixture {
protected:
    void SetUp() override
    {
        InterviewFixture::SetUp();
        // The real cover and form in place of the home tests' stand-ins.
        ui::ClassRegistry::registerClass<PregnancyCover>("PregnancyCover");
        ui::ClassRegistry::registerClass<TerminatePregnancyController>(
            "TerminatePregnancyController");
    }

    // The last period before the pregnancy, and pregnancy mode on.
    static void storePregnancy(ns::Date start, int64_t period)
    {
        // The record is the last period before the pregnancy: cycle 28, the given period length
        // and a current index of -1, persisted as the stored cycle.
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(start);
        record->setBloodDuration(period);
        record->setCycle(28);
        record->setStatus(21006);
        record->setClockData(ns::Array{5, 4, 10, 9});
        record->setCurrentIndex(-1);
        record->persistence();
        // In this code a pregnancy value of 0 means pregnancy mode is on and 1 means off. The
        // cover shows after save(0), and ending the pregnancy leaves 1.
        save(0);
    }
    static void save(int64_t pregnancy)
    {
        UserPregnancy setting = UserPregnancy::getFromSystem();
        setting.setValue(pregnancy);
        setting.saveToSystem();
    }

    std::shared_ptr<PregnancyCover> cover() const
    {
        return std::dynamic_pointer_cast<PregnancyCover>(home->pregnancyCover());
    }
    // The cover's button, tapped; the form it presented.
    std::shared_ptr<TerminatePregnancyController> openFormFromCover()
    {
        EXPECT_TRUE(cover());
        // With no cover the expectation fails and null is returned, so callers must check the
        // form.
        if (!cover())
            return nullptr;
        EXPECT_TRUE(automation::tap(cover()->pregnancyIsOverButton()));
        automation::waitForIdle();
        // The cover's button presents the form inside the home screen's update navigation
        // controller, with the form as its top screen.
        auto navigation = home->updateNavigationController();
        return navigation ? std::dynamic_pointer_cast<TerminatePregnancyController>(
                                navigation->topViewController())
                          : nullptr;
    }
    // A user pregnant since a period of 1 March: the form opened from the cover, its pregnancy
    // ended on 20 May outside a period, the server's log cleared.
    std::shared_ptr<TerminatePregnancyController> openAnsweredForm()
    {
        // A period from 1 March lasting five days ends on 6 March, the dates the close upload
        // sends.
        storePregnancy(localDay(2015, 3, 1), 5);
        show();
        // Clearing the log here limits the later counts to requests made by finishing the form.
        pointed.server().clearLog();
        auto form = openFormFromCover();
        if (form)
            answer(*form, false, localDay(2015, 5, 20));
        return form;
    }
    // A form presented over the home screen as the cover's button presents it.
    std::shared_ptr<TerminatePregnancyController> presentForm(bool freeLimits = false)
    {
        // Presented directly without the cover, so the bounds test can choose the free-limits
        // flag.
        auto form = std::make_shared<TerminatePregnancyController>();
        form->setBFreeLimits(freeLimits);
        home->presentViewController(std::make_shared<ui::NavigationController>(form), false);
        automation::waitForIdle();
        return form;
    }
    // Answers the four questions: in her period or not, five-day periods, 28-day cycles, the
    // start day.
    static void answer(TerminatePregnancyController& form, bool inPeriod, ns::Date start)
    {
        // Row 0 of the first wheel means in a period, row 1 not.
        answerWheel(form, kInPeriod, inPeriod ? 0 : 1);
        answerWheel(form, kPeriod, kPeriodFiveDays);
        answerWheel(form, kCycle, kCycle28Days);
        // The start day is answered last because the form refuses it before the other three, as
        // the bounds test checks.
        answerStart(form, kStart, start);
    }
    void finishAndWait(TerminatePregnancyController& form)
    {
        tapBarConfirm(form);
        // Finishing ends in one of two ways: the chain completes and the form is dismissed, or a
        // step fails and an alert shows. Pumping until either lets failing and succeeding runs
        // share this helper.
        ASSERT_TRUE(ns::testing::pumpMainLoopUntil([&] {
            return !home->presentedViewController() || automation::visibleAlert() != nullptr;
        }));
        automation::waitForIdle();
    }
    // Counts requests logged for one upload path since the log was last cleared.
    size_t count(std::string_view path) { return requests(path).size(); }
    void writeScreen(const std::string& name)
    {
        automation::waitForIdle();
        // A failure naming the screenshot is reported if rendering into the settings screenshot
        // path returns an error.
        EXPECT_FALSE(automation::renderScreen(settingstest::screenPath(name))) << name;
    }
};

TEST_F(PregnancyModeTest, the_cover_shows_the_last_period_and_its_button_opens_the_form)
{
    storePregnancy(localDay(2015, 3, 1), 5);
    show();
    auto shown = cover();
    ASSERT_TRUE(shown) << "a pregnant user's home screen wears the cover";
    EXPECT_EQ(shown->superview(), home->view());
    // The cover fills the whole 320 by 568 screen.
    EXPECT_EQ(shown->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_EQ(shown->overviewLabel()->text(),
              "怀孕前的最后一次月经：\n开始日期 2015年03月01日\n结束日期 2015年03月06日");
    EXPECT_EQ(shown->overviewLabel()->frame().origin, (ui::Point{20, 20}));
    // The label starts at 20,20 and stays within 280 points, leaving a 20-point margin on each
    // side of 320.
    EXPECT_LE(shown->overviewLabel()->frame().size.width, 280);
    const auto button = shown->pregnancyIsOverButton();
    const std::string title = *button->titleForState(ui::kControlStateNormal);
    EXPECT_EQ(title, "怀孕结束了\n月经开始");
    EXPECT_EQ(
        button->frame(),
        ui::Rect(20, 322, Utility::getStringWidth(title, button->titleLabel()->font()) + 15, 52));
    EXPECT_EQ(shown->subviews().back(), button) << "in front";
    EXPECT_EQ(shown->picture()->frame().origin.x + shown->picture()->frame().size.width, 320);
    // The picture's right edge meets the screen's, and its bottom is at 548 - 93 = 455.
    EXPECT_EQ(shown->picture()->frame().origin.y + shown->picture()->frame().size.height, 548 - 93);
    writeScreen("pregnancy-cover");

    // A new record rewrites the dates.
    storePregnancy(localDay(2015, 4, 28), 6);
    // refreshText rebuilds the text from the stored record: 28 April plus six days ends on 4 May.
    shown->refreshText();
    EXPECT_EQ(shown->overviewLabel()->text(),
              "怀孕前的最后一次月经：\n开始日期 2015年04月28日\n结束日期 2015年05月04日");

    auto form = openFormFromCover();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->bFreeLimits());
    EXPECT_EQ(titleOf(*form), "这次月经情况");
    EXPECT_FALSE(form->navigationItem()->leftBarButtonItems().empty()) << "a back item";
    EXPECT_FALSE(form->navigationItem()->rightBarButtonItems().empty()) << "the finish item";
    // The back item is the last left item. Tapping its custom view dismisses the form without
    // ending anything, so the mode stays on (0).
    ASSERT_TRUE(automation::tap(form->navigationItem()->leftBarButtonItems().back()->customView()));
    automation::waitForIdle();
    EXPECT_FALSE(home->presentedViewController()) << "the back item takes the form away";
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 0);
    // None of the images named by the cover or the form was missing.
    EXPECT_EQ(ui::Image::missedNames(), std::vector<std::string>());
}

TEST_F(PregnancyModeTest, ending_the_pregnancy_closes_it_switches_the_mode_off_and_starts_a_cycle)
{
    // 2015-06-01 in Shanghai.
    struct Case {
        const char* name;
        int daysAgo;
        bool inPeriod;
        const char* state;
    };
    // Today is 2015-06-01. Three days ago in a period gives 29 May, and ten days ago outside one
    // gives 22 May; the new cycle's state differs between the two.
    const Case cases[] = {
        {"a period still running", 3, true, "0"},
        {"a period that has ended", 10, false, "20"},
    };
    // Only the first case writes the screenshot.
    bool first = true;
    for (const Case& ending : cases) {
        SCOPED_TRACE(ending.name);
        storePregnancy(localDay(2015, 3, 1), 5);
        show();
        pointed.server().clearLog();
        auto form = openFormFromCover();
        ASSERT_TRUE(form);
        const ns::Date start = zol::dateByAddingDay(zol::todayMidnight(), -ending.daysAgo);
        answer(*form, ending.inPeriod, start);
        if (first)
            writeScreen("pregnancy-end");
        first = false;
        // The spy exists before finishing so it hears the announcement made at the end of the
        // chain.
        ns::testing::NotificationSpy ended(
            TerminatePregnancyController::kPregnancyIsOverNotification);
        finishAndWait(*form);
        ASSERT_FALSE(automation::visibleAlert());
        EXPECT_FALSE(home->presentedViewController()) << "the form is gone";

        // The old cycle is closed with its stored dates, 1 to 6 March, and pregnancy 0. The
        // preferences then send pregnancy 1, and the new cycle starts on the answered day and ends
        // five days later.
        const auto closes = requests(devserver::kUploadCurrentCyclePath);
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].formField("state"), "110");
        EXPECT_EQ(closes[0].formField("pregnancy"), "0");
        EXPECT_EQ(closes[0].formField("start_date"), "2015-03-01");
        EXPECT_EQ(closes[0].formField("period_end_date"), "2015-03-06");
        const auto preferences = requests(devserver::kUploadPreferencePath);
        ASSERT_EQ(preferences.size(), 1u);
        EXPECT_EQ(preferences[0].formField("pregnancy"), "1");
        const auto starts = requests(devserver::kUploadNewCyclePath);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].formField("state"), ending.state);
        EXPECT_EQ(starts[0].formField("pregnancy"), "1");
        EXPECT_EQ(starts[0].formField("start_date"), hometest::localDay(start));
        EXPECT_EQ(starts[0].formField("period_end_date"),
                  hometest::localDay(zol::dateByAddingDay(start, 5)));

        // Locally the mode is now off (1), and the stored record is the new cycle.
        EXPECT_EQ(UserPregnancy::getFromSystem().value(), 1);
        auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        ASSERT_TRUE(record);
        EXPECT_EQ(hometest::localDay(record->startDate()), hometest::localDay(start))
            << "the new cycle's reply is the stored record";
        EXPECT_EQ(ended.count(), 1u);
        EXPECT_FALSE(home->pregnancyCover()) << "the cover is gone";
        // The loopback server also holds the preference for the demo account.
        EXPECT_EQ(cycles.preference(devserver::kDemoToken)->pregnancy, 1);
    }
}

TEST_F(PregnancyModeTest, a_failed_step_alerts_and_finishing_again_resumes_at_that_step)
{
    auto form = openAnsweredForm();
    ASSERT_TRUE(form);

    // The preferences are refused: the pregnancy is closed and the mode off on the device, but
    // the form stays.
    pointed.server().reply(std::string(devserver::kUploadPreferencePath),
                           devserver::Reply::json("{\"status\":10001}"));
    finishAndWait(*form);
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message, kFailure);
    ASSERT_TRUE(automation::chooseAlertButton(0));
    // The form stays presented in its navigation controller. The mode is already off locally
    // because the close step succeeded first.
    EXPECT_EQ(home->presentedViewController(), home->updateNavigationController());
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 1);
    // nextStep is where the next finish resumes, so the close step is not sent again.
    EXPECT_EQ(form->nextStep(), TerminatePregnancyController::Step::UploadPreferences);

    // Then the new cycle is refused.
    pointed.server().reply(std::string(devserver::kUploadPreferencePath),
                           devserver::Reply::json("{\"status\":0}"));
    pointed.server().reply(std::string(devserver::kUploadNewCyclePath),
                           devserver::Reply::json("{\"status\":10001}"));
    finishAndWait(*form);
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message, kFailure);
    ASSERT_TRUE(automation::chooseAlertButton(0));
    EXPECT_EQ(form->nextStep(), TerminatePregnancyController::Step::NewCycle);

    // The last try sends only the new cycle; its reply is the stored record by the time the end
    // is announced (the home screen then downloads the server's cycle again).
    std::string storedWhenAnnounced;
    // The observer reads the stored record at the moment the end is announced, before the home
    // screen's download can replace it.
    auto announced = ns::NotificationCenter::defaultCenter().addObserver(
        std::string(TerminatePregnancyController::kPregnancyIsOverNotification), nullptr,
        [&storedWhenAnnounced](const ns::Notification&) {
            auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
            storedWhenAnnounced = record ? hometest::localDay(record->startDate()) : "none";
        });
    // A full cycle reply whose start day, 2015-05-20, becomes the stored record.
    pointed.server().reply(
        std::string(devserver::kUploadNewCyclePath),
        devserver::Reply::json(
            "{\"status\":21006,\"menstruation\":{\"start_date\":\"2015-05-20\",\"period_length\":5,"
            "\"cycle_length\":28,\"state\":20},\"current_index\":12,"
            "\"picker\":[\"2015-05-20\",\"2015-06-01\"],\"cycle\":[5,4,10,9]}"));
    finishAndWait(*form);
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_FALSE(home->presentedViewController());
    // Over three finishes there is one close, two preference uploads (refused, then accepted) and
    // two new-cycle uploads (refused, then accepted).
    EXPECT_EQ(count(devserver::kUploadCurrentCyclePath), 1u) << "the pregnancy is closed once";
    EXPECT_EQ(count(devserver::kUploadPreferencePath), 2u);
    EXPECT_EQ(count(devserver::kUploadNewCyclePath), 2u);
    for (const auto& start : requests(devserver::kUploadNewCyclePath))
        EXPECT_EQ(start.formField("pregnancy"), "1");
    // Removed before the test ends, since the handler writes a local captured by reference.
    ns::NotificationCenter::defaultCenter().removeObserver(announced);
    EXPECT_EQ(storedWhenAnnounced, "2015-05-20");
}

TEST_F(PregnancyModeTest, a_wrong_phone_date_is_told_once_and_the_chain_stays_at_its_start)
{
    auto form = openAnsweredForm();
    ASSERT_TRUE(form);
    // The first step, closing the pregnancy, gets status 4, which the upload service answers with
    // its wrong-date message.
    pointed.server().reply(std::string(devserver::kUploadCurrentCyclePath),
                           devserver::Reply::json("{\"status\":4}"));
    finishAndWait(*form);
    ASSERT_TRUE(automation::visibleAlert());
    EXPECT_EQ(automation::shownAlerts().back().message,
              UploadMenstruationService::kWrongDateMessage);
    ASSERT_TRUE(automation::chooseAlertButton(0));
    automation::waitForIdle();
    // One alert in all: the form adds no failure alert of its own after the service's.
    EXPECT_FALSE(automation::visibleAlert()) << "the cycle service's alert only";
    EXPECT_EQ(home->presentedViewController(), home->updateNavigationController());
    // Nothing succeeded, so the mode is still on (0). The next finish starts again at the close,
    // and no preferences were sent.
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 0);
    EXPECT_EQ(form->nextStep(), TerminatePregnancyController::Step::ClosePregnancy);
    EXPECT_EQ(count(devserver::kUploadPreferencePath), 0u);
}

TEST_F(PregnancyModeTest, the_start_day_keeps_after_the_last_period_and_within_the_answers)
{
    show();
    struct Case {
        const char* name;
        ns::Date today;
        ns::Date lastStart; // the last period before the pregnancy, five days long
        bool inPeriod;
        bool freeLimits;
        const char* earliest;
        const char* latest;
    };
    // All cases use five-day periods and 28-day cycles. In a period, the start lies within the
    // last five days: 27 May to 1 June. Otherwise it lies 28 to 5 days back: 4 May to 27 May. The
    // earliest day is raised to the last period's end, 1 May + 5 = 6 May. On 10 March that end, 6
    // March, is after the latest day, 5 March, so both bounds become 5 March. Free limits lower
    // the earliest day to 1970-01-01 and allow today.
    const Case cases[] = {
        {"in her period", localTime(2015, 6, 1, 10), localDay(2015, 3, 1), true, false,
         "2015-05-27", "2015-06-01"},
        {"not in her period", localTime(2015, 6, 1, 10), localDay(2015, 3, 1), false, false,
         "2015-05-04", "2015-05-27"},
        {"raised to the last period's end", localTime(2015, 6, 1, 10), localDay(2015, 5, 1), false,
         false, "2015-05-06", "2015-05-27"},
        {"an end after the latest day leaves the latest day", localTime(2015, 3, 10, 10),
         localDay(2015, 3, 1), false, false, "2015-03-05", "2015-03-05"},
        {"free limits", localTime(2015, 6, 1, 10), localDay(2015, 5, 30), true, true, "1970-01-01",
         "2015-06-01"},
    };
    for (const Case& bounds : cases) {
        SCOPED_TRACE(bounds.name);
        clock.set(bounds.today);
        storePregnancy(bounds.lastStart, 5);
        auto form = presentForm(bounds.freeLimits);
        // With free limits the form has no back item.
        EXPECT_EQ(form->navigationItem()->leftBarButtonItems().empty(), bounds.freeLimits)
            << "free limits: no way back";

        // The start day is asked last.
        ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(form->tv()),
                                          ui::IndexPath::forRow(kStart, 0)));
        automation::waitForIdle();
        // Tapping the start day before the other answers brings an order alert instead of the
        // calendar.
        ASSERT_TRUE(automation::visibleAlert());
        EXPECT_EQ(automation::shownAlerts().back().message, "请按问题顺序填写");
        ASSERT_TRUE(automation::chooseAlertButton(0));

        answerWheel(*form, kInPeriod, bounds.inPeriod ? 0 : 1);
        answerWheel(*form, kPeriod, kPeriodFiveDays);
        answerWheel(*form, kCycle, kCycle28Days);
        // Finishing with three answers is refused with a request to answer all four.
        tapBarConfirm(*form);
        ASSERT_TRUE(automation::visibleAlert());
        EXPECT_EQ(automation::shownAlerts().back().message,
                  "请填写好这4个问题，这样我们才能准确计算你的个人周期");
        ASSERT_TRUE(automation::chooseAlertButton(0));

        ASSERT_TRUE(automation::selectRow(std::static_pointer_cast<ui::TableView>(form->tv()),
                                          ui::IndexPath::forRow(kStart, 0)));
        automation::waitForIdle();
        ASSERT_TRUE(form->monthView());
        EXPECT_EQ(hometest::calendarDay(form->monthView()->minDate()), bounds.earliest);
        EXPECT_EQ(hometest::calendarDay(form->monthView()->maxDate()), bounds.latest);
        // The calendar opens on the latest allowed day.
        EXPECT_EQ(hometest::calendarDay(form->monthView()->dateSelected()), bounds.latest);
        ASSERT_TRUE(hometest::tapSheetCancel(*form->currentController()));
        automation::waitForIdle();
        // The form is dismissed directly so the next case presents a fresh one.
        home->dismissViewControllerAnimated(false);
        automation::waitForIdle();
    }
    // No case uploads anything.
    EXPECT_EQ(count(devserver::kUploadCurrentCyclePath), 0u);
}

TEST_F(PregnancyModeTest, without_a_cycle_on_the_server_the_home_screen_asks_for_a_first_one)
{
    show();
    // The download finds no cycle for the account, and the home screen presents the form with free
    // limits.
    download();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
    ASSERT_TRUE(navigation);
    auto form =
        std::dynamic_pointer_cast<TerminatePregnancyController>(navigation->topViewController());
    ASSERT_TRUE(form) << "the home screen made the real form";
    EXPECT_TRUE(form->bFreeLimits());
    EXPECT_TRUE(form->navigationItem()->leftBarButtonItems().empty());

    // With no cycle stored there is none to close: the mode and the first cycle are sent.
    ASSERT_FALSE(MenstruationService::sharedMenstruationService()->getSystemMenEx());
    pointed.server().clearLog();
    answer(*form, false, localDay(2015, 5, 20));
    finishAndWait(*form);
    EXPECT_FALSE(automation::visibleAlert());
    EXPECT_NE(home->presentedViewController(), navigation) << "the form is gone";
    EXPECT_EQ(count(devserver::kUploadCurrentCyclePath), 0u);
    EXPECT_EQ(count(devserver::kUploadPreferencePath), 1u);
    ASSERT_EQ(count(devserver::kUploadNewCyclePath), 1u);
    EXPECT_EQ(requests(devserver::kUploadNewCyclePath)[0].formField("start_date"), "2015-05-20");
    // The server now holds exactly one period for the demo account.
    ASSERT_EQ(cycles.periods(devserver::kDemoToken).size(), 1u);
}

TEST_F(PregnancyModeTest, switching_pregnancy_on_in_the_settings_lays_the_cover_over_home)
{
    // The mode is off (1) before the home screen shows, so it starts without a cover.
    save(1);
    show();
    auto settings = std::make_shared<SettingController>();
    // The settings page is pushed on the second tab, which is then selected and made the window's
    // root.
    tabs[1]->pushViewController(settings, false);
    handler->selectIndex(1);
    window->setRootViewController(tabs[1]);
    automation::waitForIdle();

    // Row 0 of section 0 opens the pregnancy sheet.
    ASSERT_TRUE(automation::selectRow(settings->tv(), ui::IndexPath::forRow(0, 0)));
    automation::waitForIdle();
    ASSERT_TRUE(settings->pregController());
    // Row 0 of the pregnancy wheel, confirmed in the sheet and then in the alert, turns the mode
    // on, stored as 0.
    ASSERT_TRUE(automation::pickRow(settings->pregancyPicker(), 0));
    ASSERT_TRUE(hometest::tapSheetOK(*settings->pregController()));
    automation::waitForIdle();
    ASSERT_TRUE(automation::chooseAlertButton("是的，确认"));
    automation::waitForIdle();

    // The cover is laid over the home screen's view as soon as the mode changes, without showing
    // home again.
    ASSERT_TRUE(cover()) << "the home screen heard it";
    EXPECT_EQ(cover()->superview(), home->view());
    EXPECT_EQ(UserPregnancy::getFromSystem().value(), 0);
}

} // namespace
