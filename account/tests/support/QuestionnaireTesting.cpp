/*
 * Drives a BasicInfoController the way a user would, for tests. Questions are found by their
 * displayed text in form.subjects() and tapped through the automation layer. Each is answered on a
 * picker wheel, or for the start date on the form's month view, and closed with the sheet's OK.
 * Every step waits for idle so the next step sees the settled UI. An ASSERT inside a helper
 * returns only from that helper, so the calling test goes on.
 */
#include "support/QuestionnaireTesting.h"

#include <memory>

#include <gtest/gtest.h>

#include "account/BasicInfoController.h"
#include "core/NSDate+Zol.h"
#include "framework/CalendarPickerView.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolToolbarPickerController.h"
#include "support/FormTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"

namespace automation = ui::testing;

namespace accounttest::questionnaire {

ui::IndexPath pathOf(BasicInfoController& form, const std::string& question)
{
    const auto sections = form.subjects();
    for (size_t section = 0; section < sections.size(); ++section) {
        for (size_t row = 0; row < sections[section].size(); ++row) {
            if (sections[section][row] == question)
                return ui::IndexPath::forRow(static_cast<int>(row), static_cast<int>(section));
        }
    }
    // A missing question is a non-fatal failure; row 0 of section 0 is returned so the caller can
    // still proceed, and the tap then lands on whatever question is there.
    ADD_FAILURE() << "no question " << question;
    return ui::IndexPath::forRow(0, 0);
}

void tapQuestion(BasicInfoController& form, const std::string& question)
{
    const auto selected = automation::selectRow(std::static_pointer_cast<ui::TableView>(form.tv()),
                                                pathOf(form, question));
    ASSERT_TRUE(selected) << selected.message();
    automation::waitForIdle();
}

// Opens the question's wheel, turns it to `row` (none: as it opened) and taps OK.

void answer(BasicInfoController& form, const std::string& question, std::optional<int> row)
{
    tapQuestion(form, question);
    const auto sheet = form.currentController();
    ASSERT_TRUE(sheet);
    if (row) {
        auto wheel = std::dynamic_pointer_cast<ui::PickerView>(sheet->contentView());
        ASSERT_TRUE(wheel);
        ASSERT_TRUE(automation::pickRow(wheel, *row));
    }
    ASSERT_TRUE(hometest::tapSheetOK(*sheet));
    automation::waitForIdle();
}

std::string startQuestion(BasicInfoController& form)
{
    for (const auto& section : form.subjects()) {
        for (const auto& question : section) {
            if (question == "本次月经开始日期" || question == "上一次月经开始日期")
                return question;
        }
    }
    // No match gives a text no question has, so the following tapQuestion fails in pathOf rather
    // than here.
    return "no start question";
}

void answerStart(BasicInfoController& form, int daysBack)
{
    tapQuestion(form, startQuestion(form));
    ASSERT_TRUE(form.monthView());
    const auto tapped =
        hometest::tapDay(*form.monthView(), zol::dateByAddingDay(zol::todayMidnight(), -daysBack));
    ASSERT_TRUE(tapped) << tapped.message();
    ASSERT_TRUE(hometest::tapSheetOK(*form.currentController()));
    automation::waitForIdle();
}

void answerPeriod(BasicInfoController& form, const Answers& a)
{
    // Wheel rows are computed as offsets: the defaults give row 1 for not in period, row 3 for a
    // 5-day period and row 13 for a 28-day cycle.
    answer(form, "今天在经期吗？", a.inPeriod ? 0 : 1);
    answer(form, "行经天数", a.period - 2);
    answer(form, "月经周期长度", a.cycle - 15);
    answerStart(form, a.startDaysBack);
}

// Taps the confirm item; answers the alert it showed, or none.

std::optional<std::string> confirm(BasicInfoController& form)
{
    // An alert counts as shown by this tap only if the list of shown alerts grew; its newest entry
    // is the one read and answered with button 0.
    const size_t before = automation::shownAlerts().size();
    EXPECT_TRUE(automation::tap(form.navigationItem()->rightBarButtonItem()->view()));
    automation::waitForIdle();
    if (automation::shownAlerts().size() == before)
        return std::nullopt;
    std::string message = automation::shownAlerts().back().message;
    EXPECT_TRUE(automation::chooseAlertButton(0));
    automation::waitForIdle();
    return message;
}

} // namespace accounttest::questionnaire
