/*
 * Tests the home screen's period-update forms end to end against a loopback cycle server. Each
 * test stores or uploads a cycle and shows the home screen, then opens the form it offers and
 * answers the sheet and the confirmation panel. It then checks the calendar bounds, the uploaded
 * form fields, the stored record and the home screen's message. SetUp registers the three form
 * classes under their names, and the helpers are used in one order: storeCycle, showHome, clearing
 * the server log, openForm, tapSheetOK, then confirm. confirm waits on the server's upload count,
 * so callers pass the count from before the tap. The fixture's clock is advanced to time the
 * messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "devserver/Server.h"
#include "foundation/TimeZone.h"
#include "framework/BrimolaActionSheet.h"
#include "framework/CalendarPickerView.h"
#include "framework/CustomTabBar.h"
#include "framework/ProgressHUD.h"
#include "framework/TabbarHandler.h"
#include "framework/ZolSlideInView.h"
#include "home/AdjustEndDateController.h"
#include "home/HomeViewController.h"
#include "home/LeadUpdateView.h"
#include "home/UpdateEndDateFormController.h"
#include "home/UpdateStartDateFormController.h"
#include "home/UserGuideService.h"
#include "support/FormTesting.h"
#include "support/HomeScreenTesting.h"
#include "support/HomeTesting.h"
#include "testmain/NotificationSpy.h"
#include "testmain/Testing.h"
#include "uikit/AlertPanel.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Label.h"
#include "uikit/Window.h"

namespace automation = ui::testing;
using hometest::calendarDay;
using hometest::localDay;

namespace {

constexpr const char* kNoDay = "无可选日期";
constexpr const char* kNetworkFailure = "联网失败，请检查网络设置";

// Local day text for today's midnight plus offset days; for example, day(-2) is two days back. It
// is used both for expected bounds and for the expected upload fields.
std::string day(int offset)
{
    return localDay(zol::dateByAddingDay(zol::todayMidnight(), offset));
}

// The home screen with the real update forms, against the loopback cycle server.
class UpdateFormTest : public hometest::HomeScreenFixture {
protected:
    void SetUp() override
    {
        HomeScreenFixture::SetUp();
        // Registration follows the base SetUp so that the registered classes are in place before
        // any test shows the home screen.
        ui::ClassRegistry::registerClass<UpdateEndDateFormController>(
            "UpdateEndDateFormController");
        ui::ClassRegistry::registerClass<AdjustEndDateController>("AdjustEndDateController");
        ui::ClassRegistry::registerClass<UpdateStartDateFormController>(
            "UpdateStartDateFormController");
    }

    // The home screen, with its history guide seen again (each successful update brings it
    // back while the update count is below 3).
    void showHome()
    {
        Utility::setUD(UserGuideService::kModifyCoverShownKey, 1);
        show();
    }

    // A stored cycle that started `daysAgo` days ago, with a clock, as the home screen shows it.
    static void storeCycle(int daysAgo, int64_t period, int64_t cycle, int64_t state,
                           int64_t status)
    {
        // The state and the status pick which form the home screen offers, as the case tables pair
        // them; the current index is set to daysAgo.
        auto record = std::make_shared<MenstruationObject>();
        record->setStartDate(zol::dateByAddingDay(zol::todayMidnight(), -daysAgo));
        record->setBloodDuration(period);
        record->setCycle(cycle);
        record->setState(state);
        record->setStatus(status);
        record->setClockData(ns::Array{5, 4, 10, 9});
        record->setCurrentIndex(daysAgo);
        // Stores the record so that the next showHome reads it.
        record->persistence();
    }

    // Taps the home screen's offer and answers the form it laid over itself.
    std::shared_ptr<UpdateEndDateFormController> openForm()
    {
        // The offer is "start", "end" or some other value, and any other value selects the
        // adjustment form.
        const std::string offer = hometest::shownOffer(*home);
        // After a download the hint over the screen leads to the same form.
        ui::ViewRef button = hometest::offeredButton(*home, offer);
        // The hint's button replaces the home screen's own button only while the hint is attached
        // to a superview.
        if (const auto& hint = home->leadUpdateView(); hint && hint->superview())
            button = offer == "start" ? hint->startDateButton() : hint->endDateButton();
        const auto tapped = automation::tap(button);
        EXPECT_TRUE(tapped) << tapped.message() << "\n" << automation::describeScreen();
        automation::waitForIdle();
        const std::shared_ptr<ui::ViewController>& form =
            offer == "start" ? home->updateStartDateController()
            : offer == "end" ? home->updateEndDateController()
                             : home->adjustEndDateController();
        // The cast gives null when the form is not an UpdateEndDateFormController; tests catch
        // this with ASSERT_TRUE(form).
        return std::dynamic_pointer_cast<UpdateEndDateFormController>(form);
    }

    // The end form six days into a period, its confirmation panel shown for today.
    std::shared_ptr<UpdateEndDateFormController> openEndPanel()
    {
        // The same cycle as the "update-end" screenshot case: six days into a five-day period, in
        // a 28-day cycle.
        storeCycle(6, 5, 28, 0, 21004);
        showHome();
        // Clearing the log here makes uploads() count from zero for this form.
        pointed.server().clearLog();
        auto form = openForm();
        // The panel is reached only if the sheet's OK tap succeeds, so the returned form may have
        // no panel; callers check slideInView before using it.
        if (form && hometest::tapSheetOK(*form))
            automation::waitForIdle();
        return form;
    }

    // The text of the HUD on the home screen's own view ("" without one).
    std::string homeMessage() const
    {
        auto hud = ProgressHUD::HUDForView(*home->view());
        // Label and details are joined, so a message split across both compares as one string.
        return hud ? hud->labelText() + hud->detailsLabelText() : std::string();
    }

    // Taps the panel's confirm button and waits for the upload's answer.
    void confirm(UpdateEndDateFormController& form, size_t uploadsBefore)
    {
        ASSERT_TRUE(form.slideInView());
        auto panel =
            std::dynamic_pointer_cast<BrimolaActionSheet>(form.slideInView()->subviews()[0]);
        ASSERT_TRUE(automation::tap(panel->okButton()));
        ASSERT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return uploads() > uploadsBefore && !ProgressHUD::HUDForView(*form.view()); }));
        automation::waitForIdle();
    }

    size_t uploads()
    {
        // Counts only the upload requests logged since the last clearLog.
        return pointed.server().requests(devserver::kUploadCurrentCyclePath).size();
    }
    devserver::LoggedRequest lastUpload()
    {
        return core_testing::lastRequest(pointed.server(), devserver::kUploadCurrentCyclePath);
    }

    static bool panelShown(UpdateEndDateFormController& form)
    {
        // All three conditions must hold: a detached or hidden panel does not count as shown.
        return form.slideInView() && form.slideInView()->superview() == form.view() &&
               automation::isShown(*form.slideInView());
    }
};

} // namespace

TEST_F(UpdateFormTest, each_form_bounds_its_calendar_and_sends_its_state_or_says_no_day)
{
    struct Case {
        const char* name;
        int daysAgo;
        int64_t state;
        int64_t status;
        // Expected: the bounds and the default day as days from today; an empty state:
        // "无可选日期".
        int earliest;
        int latest;
        int defaultDay;
        const char* title;
        const char* sentState;
        int sentPeriodEnd;
        int sentCycleEnd;
    };
    // Worked case "end-12-days": the start is at −12, so the earliest end is −11 (the day after
    // the start) and the latest is −2 (start + 10). The upload carries the period end −2 and the
    // cycle end −12 + 28 = 16. In "end-first-day" and "start-14-days" the earliest day (1) falls
    // after the latest (0), so there is no day to pick. In "start-30-days" the period end is −30 +
    // 5 = −25.
    const Case cases[] = {
        // The end form on the day the period started: nothing to pick.
        {"end-first-day", 0, 0, 21004, 1, 0, 0, "请输入月经结束日期", nullptr, 0, 0},
        // The end form 12 days in: the latest end is the start + 10.
        {"end-12-days", 12, 0, 21004, -11, -2, -2, "请输入月经结束日期", "20", -2, 16},
        // One day in: the day after the start is today, the one day to pick.
        {"end-equal-bounds", 1, 0, 21004, 0, 0, 0, "请输入月经结束日期", "20", 0, 27},
        // The adjustment after an end given at the start + 5: from the day after it.
        {"adjust", 6, 20, 21005, 0, 0, 0, "请输入月经结束日期", "40", 0, 22},
        // The next start 14 days after the last: too early for any day.
        {"start-14-days", 14, 20, 21008, 1, 0, 0, "请输入月经开始日期", nullptr, 0, 0},
        // 30 days after: the cycle closes with 30 days, the old start and period.
        {"start-30-days", 30, 20, 21008, -15, 0, 0, "请输入月经开始日期", "70", -25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeCycle(c.daysAgo, 5, 28, c.state, c.status);
        showHome();
        pointed.server().clearLog();
        auto form = openForm();
        ASSERT_TRUE(form);
        EXPECT_FALSE(tabbarShown());
        EXPECT_TRUE(automation::findByText(c.title));
        // Bounds are compared as local calendar days, not as exact instants.
        EXPECT_EQ(calendarDay(form->monthView()->minDate()), day(c.earliest));
        EXPECT_EQ(calendarDay(form->monthView()->maxDate()), day(c.latest));
        if (c.sentState) {
            EXPECT_EQ(localDay(form->inputDate()), day(c.defaultDay));
        }

        ASSERT_TRUE(hometest::tapSheetOK(*form));
        if (!c.sentState) {
            EXPECT_EQ(homeMessage(), kNoDay);
            EXPECT_FALSE(form->slideInView());
            automation::waitForIdle();
            EXPECT_FALSE(form->view()->superview()) << "the sheet went away";
            EXPECT_TRUE(tabbarShown());
            // The two advances straddle the message's lifetime, 0.1 s before it ends and 0.1 s
            // after.
            clock.advance(UpdateEndDateFormController::kMessageSeconds - 0.1);
            ns::testing::drainMainLoop();
            EXPECT_EQ(homeMessage(), kNoDay) << "for 2.5 s";
            clock.advance(0.2);
            ns::testing::drainMainLoop();
            EXPECT_EQ(homeMessage(), "");
            EXPECT_EQ(uploads(), 0u) << "nothing sent";
        } else {
            automation::waitForIdle();
            EXPECT_TRUE(panelShown(*form));
            confirm(*form, 0);
            const auto sent = lastUpload();
            // start_date is always the stored start, whichever form sent it.
            EXPECT_EQ(sent.formField("start_date"), day(-c.daysAgo));
            EXPECT_EQ(sent.formField("period_end_date"), day(c.sentPeriodEnd));
            EXPECT_EQ(sent.formField("cycle_end_date"), day(c.sentCycleEnd));
            EXPECT_EQ(sent.formField("state"), c.sentState);
        }
        // Each case shows the home screen again, so the window and the tab bar are reset first.
        window->setHidden(true);
        handler->tabbarView()->setHidden(false);
    }
}

TEST_F(UpdateFormTest, an_end_picked_five_days_after_the_start_is_a_five_day_period_in_any_zone)
{
    struct Case {
        const char* zone;
        std::optional<ns::Date> now;
        int daysAgo;
    };
    // In New York the calendar's days follow today's offset: on 9 March (summer time since the
    // 8th) the days before the change are an hour off the local midnights.
    const Case cases[] = {
        {"Asia/Shanghai", std::nullopt, 6},
        {"America/New_York",
         ns::testing::localDate(*ns::TimeZone::named("America/New_York"), 2015, 3, 9, 12), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // The default zone is restored when each iteration's scope ends.
        ns::TimeZone::ScopedDefault local{*ns::TimeZone::named(c.zone)};
        // The Shanghai case keeps the fixture's clock; the New York case moves it to the chosen
        // local noon.
        if (c.now)
            clock.set(*c.now);
        storeCycle(c.daysAgo, 5, 28, 0, 21004);
        // Starting at 1 makes the expected 2 below the result of exactly one successful update.
        Utility::setUD(UserGuideService::kTotalUpdateCountKey, 1);
        showHome();
        pointed.server().clearLog();
        auto form = openForm();
        ASSERT_TRUE(form);
        const ns::Date start = zol::dateByAddingDay(zol::todayMidnight(), -c.daysAgo);
        // Start + 5 is the end the panel reports as a five-day period. The screenshot case reports
        // 6 days from −6 to today, so the length is the difference in days.
        const ns::Date end = zol::dateByAddingDay(start, 5);
        ASSERT_TRUE(hometest::tapDay(*form->monthView(), end));
        EXPECT_EQ(localDay(form->inputDate()), localDay(end));
        ASSERT_TRUE(hometest::tapSheetOK(*form));
        automation::waitForIdle();
        ASSERT_TRUE(panelShown(*form));
        const std::string endText = zol::formatTo(end, "M月d日");
        EXPECT_TRUE(
            automation::findByText("你输入的月经结束日期是" + endText + "，因此月经长度是5天（" +
                                   zol::formatTo(start, "M月d日") + "到" + endText + "）。"))
            << automation::describeScreen();

        // The spy is created just before confirming, so it counts only the refresh caused by this
        // upload.
        ns::testing::NotificationSpy refreshes("REFRESH_HOME_SCREEN");
        confirm(*form, 0);
        const auto sent = lastUpload();
        EXPECT_EQ(sent.formField("start_date"), localDay(start));
        EXPECT_EQ(sent.formField("period_end_date"), localDay(end));
        EXPECT_EQ(sent.formField("cycle_end_date"), localDay(zol::dateByAddingDay(start, 28)));
        EXPECT_EQ(sent.formField("state"), "20");

        auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->state(), 20) << "the reply is the stored record";
        EXPECT_EQ(stored->bloodDuration(), 5);
        EXPECT_EQ(Utility::getUD(UserGuideService::kTotalUpdateCountKey), ns::Value(2));
        ASSERT_EQ(refreshes.count(), 1u);
        EXPECT_EQ(refreshes.last()->object(), form);
        EXPECT_EQ(homeMessage(), "更新结束成功");
        EXPECT_FALSE(form->view()->superview()) << "closed";
        EXPECT_FALSE(form->slideInView()->superview());
        EXPECT_TRUE(tabbarShown());
        EXPECT_EQ(hometest::shownOffer(*home), "adjust") << "the home screen redrew";
        window->setHidden(true);
    }
}

TEST_F(UpdateFormTest, a_failed_upload_keeps_the_panel_to_confirm_again)
{
    auto form = openEndPanel();
    ASSERT_TRUE(form && form->slideInView());

    struct Case {
        const char* reply;
        const char* alert;
    };
    const Case cases[] = {
        {R"({"status":10001})", kNetworkFailure},
        {R"({"status":4})", "手机日期错误，无法提交数据。请前往设置，更改本地时间。"},
    };
    // Tracks the uploads made so far: confirm receives 0, then 1, and finally 2 for the retry.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Replaces the upload path's answer with the case's reply.
        pointed.server().reply(std::string(devserver::kUploadCurrentCyclePath),
                               devserver::Reply::json(c.reply));
        confirm(*form, sent++);
        ASSERT_TRUE(automation::visibleAlert());
        EXPECT_TRUE(automation::findByText(c.alert));
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        EXPECT_TRUE(panelShown(*form)) << "the form stays with its panel";
        EXPECT_EQ(form->view()->superview(), home->view());
        EXPECT_FALSE(ProgressHUD::HUDForView(*form->view())) << "no spinner left";
    }

    // The server answers again: the same confirmation now goes through.
    devserver::CycleServer answering{pointed.server(), ":memory:"};
    confirm(*form, sent);
    EXPECT_FALSE(form->view()->superview());
    EXPECT_EQ(lastUpload().formField("state"), "20");
    EXPECT_EQ(answering.periods(devserver::kDemoToken).size(), 1u);
}

TEST_F(UpdateFormTest, cancelling_the_panel_or_the_sheet_sends_nothing_and_brings_the_tab_bar)
{
    auto form = openEndPanel();
    ASSERT_TRUE(form && form->slideInView());
    auto panel = std::dynamic_pointer_cast<BrimolaActionSheet>(form->slideInView()->subviews()[0]);
    EXPECT_EQ(panel->wrongButton()->titleForState(ui::kControlStateNormal), "取消");
    ASSERT_TRUE(automation::tap(panel->wrongButton()));
    EXPECT_EQ(homeMessage(), "取消更新");
    EXPECT_FALSE(form->view()->superview());
    EXPECT_TRUE(tabbarShown());
    // Advancing by the full message time clears the cancel message before the form is opened
    // again.
    clock.advance(UpdateEndDateFormController::kMessageSeconds);
    automation::waitForIdle();

    form = openForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(tabbarShown());
    ASSERT_TRUE(hometest::tapSheetCancel(*form));
    automation::waitForIdle();
    EXPECT_FALSE(form->view()->superview());
    EXPECT_TRUE(tabbarShown());
    // Neither cancelling the panel nor cancelling the sheet uploaded anything.
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(UpdateFormTest, end_to_end_an_end_leads_to_its_adjustment_and_a_start_opens_a_new_cycle)
{
    // Six days into a period of five whose end was not given: the end is asked for.
    storeStatus(21006);
    uploadPeriod(6, 5, 28, false);
    showHome();
    download();
    ASSERT_EQ(hometest::shownOffer(*home), "end");
    auto form = openForm();
    ASSERT_TRUE(form);
    // Yesterday is start + 5 for a period that started six days ago.
    ASSERT_TRUE(
        hometest::tapDay(*form->monthView(), zol::dateByAddingDay(zol::todayMidnight(), -1)));
    ASSERT_TRUE(hometest::tapSheetOK(*form));
    automation::waitForIdle();
    // This is the first upload in this test, so the count before it is 0.
    confirm(*form, 0);
    EXPECT_EQ(hometest::shownOffer(*home), "adjust");
    window->setHidden(true);

    // 27 days into a 28-day cycle: the next start, given today, opens a new cycle today.
    devserver::CycleServer fresh{pointed.server(), ":memory:"};
    uploadPeriod(27, 5, 28, true);
    showHome();
    download();
    ASSERT_EQ(hometest::shownOffer(*home), "start");
    form = openForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(hometest::tapSheetOK(*form));
    automation::waitForIdle();
    // The log was not cleared after the first upload, so the count before this one is 1.
    confirm(*form, 1);
    auto stored = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    ASSERT_TRUE(stored && stored->startDate());
    EXPECT_EQ(localDay(stored->startDate()), day(0));
    // 27 is the number of days from the old start to today, when the new cycle opens.
    EXPECT_EQ(stored->cycle(), 27) << "the closed cycle's length carries on";
    EXPECT_EQ(hometest::shownOffer(*home), "label");
    EXPECT_EQ(homeMessage(), "更新开始成功");
}

TEST_F(UpdateFormTest, the_forms_on_screen)
{
    auto dayText = [](int offset, const char* format) {
        return zol::formatTo(zol::dateByAddingDay(zol::todayMidnight(), offset), format);
    };
    struct Case {
        const char* png;
        int daysAgo;
        int64_t state;
        int64_t status;
        bool confirm;
        // The sheet's title, the panel's words, or the home screen's message.
        std::string text;
    };
    // In "update-end-confirm" the default end is today and the start is six days back, so the
    // panel reads 6 days. "update-none" taps OK with no day to pick, so its text is expected as
    // the home screen's message.
    const Case cases[] = {
        {"update-end", 6, 0, 21004, false, "请输入月经结束日期"},
        {"update-end-confirm", 6, 0, 21004, true,
         "你输入的月经结束日期是" + dayText(0, "M月d日") + "，因此月经长度是6天（" +
             dayText(-6, "M月d日") + "到" + dayText(0, "M月d日") + "）。"},
        {"update-adjust", 6, 20, 21005, true,
         "您的本次月经结束日期调整为" + dayText(0, "yyyy年MM月dd日") +
             "，经期长度为6天\n\n您确定正确吗？"},
        {"update-start", 30, 20, 21008, false, "请输入月经开始日期"},
        {"update-none", 0, 0, 21004, true, kNoDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        storeCycle(c.daysAgo, 5, 28, c.state, c.status);
        showHome();
        auto form = openForm();
        ASSERT_TRUE(form);
        if (c.confirm) {
            ASSERT_TRUE(hometest::tapSheetOK(*form));
            automation::waitForIdle();
            // The main loop is drained so that the HUD message is in place before the check and
            // the render.
            ns::testing::drainMainLoop();
        }
        // The text passes if it is on screen or if it is the home screen's HUD message.
        EXPECT_TRUE(automation::findByText(c.text) || homeMessage() == c.text)
            << automation::describeScreen();
        EXPECT_FALSE(automation::renderScreen(hometest::screenPath(c.png)));
        window->setHidden(true);
        handler->tabbarView()->setHidden(false);
    }
}
