/*
 * Asks for the start date and length of one period in the month the review is confirming, has the
 * user confirm them and uploads the resulting cycle. A month screen pushes it, sets the forgotten
 * flag and the count, then calls a type setter; setup stores the following period's start, the
 * header and whether this is the earlier or the later period. Tapping a row opens a picker, and
 * the date range comes from the confirming month narrowed by the review's limits. nextStep
 * computes the cycle and shows a confirmation dialog; confirmCorrect uploads. On success, the new
 * start and an end limit go back through the delegate, and the review either steps a month back or
 * asks for the month's second period.
 */
#include "home/UpdateTooLateMonthDetailController.h"

#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/Skin.h"
#include "framework/UIButton+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/ReviewSectionViews.h"
#include "home/UpdateTooLateMonthDetailControllerDelegate.h"
#include "uikit/Button.h"
#include "uikit/IndexPath.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Nib.h"
#include "uikit/TableViewCell.h"

namespace {

constexpr const char* kStartQuestion = "月经开始日期";
constexpr const char* kPeriodQuestion = "行经天数";
constexpr const char* kEarliestHeader = "%d月份最早一次月经的情况";
constexpr const char* kOnlyHeader = "%d月份月经的情况";
constexpr const char* kLaterHeader = "%d月份较晚一次月经的情况";
constexpr const char* kAfterForgottenText = "您%d月份最早一次月经时间为%@\n\n您确定正确吗？";
constexpr const char* kLaterText =
    "您%d月份较晚一次月经时间为%@，距您%@的月经有%d天\n\n您确定正确吗？";
constexpr const char* kEarliestText =
    "您%d月份最早一次月经时间为%@，距您%@的月经有%d天\n\n您确定正确吗？";
constexpr const char* kTitleFormat = "MM月";
constexpr const char* kConfirmBackground = "bar_button_confirm";
constexpr const char* kConfirmTitle = "确认正确";
constexpr const char* kWrongTitle = "错误";
// The confirmation dialog's frame, 300 by 200 points at x 10.
const ui::Rect kDialogFrame(10, 0, 300, 200);
// Passed to the alert shown when either of the two rows is still empty.
constexpr int kQuestionCount = 2;
// A later period starts at least this many days into its month; a new cycle at least this many
// days before the one after it.
constexpr int kLaterPeriodDays = 15;
// One hour, in seconds.
constexpr double kOneHour = 3600;

// The interface file: the screen's page; the form builds its table on it.
ui::Nib::Objects buildInterface(const std::shared_ptr<ns::Object>& owner)
{
    // Only the page is built here; the table on it comes from the form base.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Utility::viewHeight()));
    if (auto screen = std::dynamic_pointer_cast<UpdateTooLateMonthDetailController>(owner))
        screen->setView(view);
    return ui::Nib::Objects{view};
}

[[maybe_unused]] const bool g_interfaceRegistered =
    (ui::Nib::registerBuilder(UpdateTooLateMonthDetailController::kNibName, buildInterface), true);

} // namespace

UpdateTooLateMonthDetailController::UpdateTooLateMonthDetailController()
    : UpdateTooLateMonthDetailController(std::string(kNibName))
{}

UpdateTooLateMonthDetailController::UpdateTooLateMonthDetailController(
    std::optional<std::string> nibName)
    : MenstruationFormController(std::move(nibName))
{}

// The confirm button runs nextStep; its text comes from the selected skin, or is empty when no
// skin is selected.
void UpdateTooLateMonthDetailController::viewDidLoad()
{
    MenstruationFormController::viewDidLoad();
    const auto skin = Skin::selected();
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize(skin ? skin->skinNaviConfirmButtonText() : std::string()),
                        kConfirmBackground, action(&UpdateTooLateMonthDetailController::nextStep)));
    navigationItem()->setHidesBackButton(true);
    ns::log("screenshot -once UpdateTooLateMonthDetailController.png");
}

// The title is the review's confirming month, or empty when there is no delegate or no month.
void UpdateTooLateMonthDetailController::viewDidAppear(bool animated)
{
    auto month = delegate();
    const auto confirming = month ? month->confirmingMonth() : std::nullopt;
    setNavigationTitle(confirming ? zol::formatTo(*confirming, zol::localize(kTitleFormat)) : "");
    MenstruationFormController::viewDidAppear(animated);
}

// Returns 0 when there is no delegate or no confirming month, and that 0 then appears in the
// header and dialog text.
int UpdateTooLateMonthDetailController::monthNumber() const
{
    auto month = delegate();
    const auto confirming = month ? month->confirmingMonth() : std::nullopt;
    return confirming ? zol::monthValue(*confirming) : 0;
}

void UpdateTooLateMonthDetailController::backToPreScreen()
{
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// The table.

int UpdateTooLateMonthDetailController::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int UpdateTooLateMonthDetailController::numberOfRowsInSection(ui::TableView&, int)
{
    return 2;
}

std::shared_ptr<ui::TableViewCell>
UpdateTooLateMonthDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath)
{
    // There are only two rows, so every row other than kStartRow shows the period length; an
    // unanswered row shows an empty value.
    if (indexPath.row == kStartRow) {
        return answerCell(tableView, indexPath, zol::localize(kStartQuestion),
                          recentStartDate()
                              ? zol::formatTo(*recentStartDate(), zol::localize(kDateFormat))
                              : std::string(),
                          ui::TableViewCellAccessoryType::None);
    }
    return answerCell(tableView, indexPath, zol::localize(kPeriodQuestion),
                      recentPeriod() ? ns::format(zol::localize(kDaysFormat), *recentPeriod())
                                     : std::string(),
                      ui::TableViewCellAccessoryType::None);
}

void UpdateTooLateMonthDetailController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath)
{
    if (indexPath.row == kStartRow)
        showStartDatePicker();
    else
        showBloodDurationPicker();
    // Deselecting leaves the row unhighlighted so it can be tapped again after the picker.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

ui::ViewRef UpdateTooLateMonthDetailController::viewForHeaderInSection(ui::TableView& tableView,
                                                                       int)
{
    return review::headerView(tableView, m_titleLabelText);
}

std::optional<double>
UpdateTooLateMonthDetailController::heightForHeaderInSection(ui::TableView& tableView, int)
{
    return review::headerHeight(tableView, m_titleLabelText);
}

// Pickers.

void UpdateTooLateMonthDetailController::showStartDatePicker()
{
    // The range starts as the whole confirming month. startDateLimit can only raise its earliest
    // day and endDateLimit can only lower its latest. For a later period the earliest day then
    // moves 15 days on: with no start limit, the 1st becomes the 16th. With no delegate or month,
    // the pickers are reset and none is shown.
    resetPickers();
    auto month = delegate();
    const auto confirming = month ? month->confirmingMonth() : std::nullopt;
    if (!confirming)
        return;
    ns::Date earliest = zol::firstDayInMonth(*confirming);
    if (const auto limit = month->startDateLimit(); limit && *limit > earliest)
        earliest = *limit;
    ns::Date latest = zol::lastDayInMonth(*confirming);
    if (const auto limit = month->endDateLimit(); limit && *limit < latest)
        latest = *limit;
    if (m_type == kLaterPeriod) {
        // The day number + 15 in the same month, carried into the next month past its end.
        const auto shifted = zol::dateWithYear(zol::yearValue(earliest), zol::monthValue(earliest),
                                               zol::dayValue(earliest) + kLaterPeriodDays);
        if (shifted && *shifted > earliest)
            earliest = *shifted;
    }
    // When earliest and latest coincide, an hour is added so the picker's range is not empty.
    if (earliest == latest)
        latest = latest.addingTimeInterval(kOneHour);
    showDatePickerWithMinDate(earliest, latest);
}

void UpdateTooLateMonthDetailController::showBloodDurationPicker()
{
    resetPickers();
    showPeriodPicker();
}

bool UpdateTooLateMonthDetailController::haveFilledAll() const
{
    return recentStartDate() && recentPeriod();
}

// Set-up.

void UpdateTooLateMonthDetailController::setup(ns::Date lastMenDate, const char* header,
                                               int32_t type)
{
    // monthNumber reads the delegate, so the delegate must be set before any type setter for the
    // header to show the month. The table reloads only if it already exists.
    m_lastMenDate = lastMenDate;
    m_titleLabelText = ns::format(zol::localize(header), monthNumber());
    m_type = type;
    if (tv())
        tv()->reloadData();
}

void UpdateTooLateMonthDetailController::setEarlyTypeByLastMenDate(ns::Date lastMenDate)
{
    setup(lastMenDate, kEarliestHeader, kEarliestPeriod);
}

void UpdateTooLateMonthDetailController::setEarlyTypeSingleTextByLastMenDate(ns::Date lastMenDate)
{
    setup(lastMenDate, kOnlyHeader, kEarliestPeriod);
}

void UpdateTooLateMonthDetailController::setLateTypeByLastMenDate(ns::Date lastMenDate)
{
    setup(lastMenDate, kLaterHeader, kLaterPeriod);
}

// Confirmation and upload.

void UpdateTooLateMonthDetailController::nextStep()
{
    // Asks for both answers before going on.
    if (!haveFilledAll()) {
        alertInputByQuestionNum(kQuestionCount);
        return;
    }
    // The cycle is the days from the entered start to the following period's start. It is 0 when
    // the following month was forgotten, since no later start is known then.
    setRecentCycle(
        m_nextMonthIsForgotten ? 0 : zol::daysBetweenDate_Zol(*recentStartDate(), m_lastMenDate));
    const std::string format = zol::localize(kDateFormat);
    const std::string start = zol::formatTo(*recentStartDate(), format);
    std::string message;
    // After a forgotten month the message shows only the start. Otherwise it also shows the
    // following period's date and the cycle, worded for the earlier or the later period.
    if (m_nextMonthIsForgotten) {
        message = ns::format(zol::localize(kAfterForgottenText), monthNumber(), start);
    } else {
        const std::string later = m_lastMenDate ? zol::formatTo(*m_lastMenDate, format) : "";
        message = ns::format(zol::localize(m_type == kLaterPeriod ? kLaterText : kEarliestText),
                             monthNumber(), start, later, *recentCycle());
    }
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kDialogFrame);
    dialog->setAlertContent(message, "");
    const auto detail =
        std::static_pointer_cast<UpdateTooLateMonthDetailController>(sharedController());
    // Both buttons target a shared pointer to this screen; the pop-up's delegate is this screen as
    // well.
    zol::addTarget(*dialog->confirmButton(), detail,
                   &UpdateTooLateMonthDetailController::confirmCorrect);
    dialog->confirmButton()->setTitle(zol::localize(kConfirmTitle), ui::kControlStateNormal);
    zol::addTarget(*dialog->cancelButton(), detail,
                   &UpdateTooLateMonthDetailController::confirmWrong);
    dialog->cancelButton()->setTitle(zol::localize(kWrongTitle), ui::kControlStateNormal);
    m_popUpController = std::make_shared<ZolPopUpSubViewController>(dialog);
    m_popUpController->setDelegate(
        std::static_pointer_cast<ZolPopUpSubViewControllerDelegate>(detail));
    presentViewController(m_popUpController, false, [] {});
}

void UpdateTooLateMonthDetailController::confirmWrong()
{
    // Only closes the pop-up; the entered values stay so they can be changed.
    if (m_popUpController)
        m_popUpController->close();
}

// Dismisses the presented pop-up.
void UpdateTooLateMonthDetailController::closeAnimationFinished()
{
    dismissViewControllerAnimated(false, [] {});
}

void UpdateTooLateMonthDetailController::confirmCorrect()
{
    // Shows the spinner, then dismisses the dialog. The upload starts only when start, length and
    // cycle all hold values.
    showMessageWithSpinner(std::nullopt);
    dismissViewControllerAnimated(false, [] {});
    if (!recentStartDate() || !recentPeriod() || !recentCycle())
        return;
    uploadMenService()->restoreWithStartDate(*recentStartDate(), static_cast<int>(*recentPeriod()),
                                             static_cast<int>(*recentCycle()));
}

void UpdateTooLateMonthDetailController::uploadService(UploadMenstruationService&,
                                                       const ns::Dictionary&)
{
    // On success the month is no longer forgotten, and through the month screen the start becomes
    // both the last input start and the last month date. The end limit is set 15 days before this
    // start, so 20 March gives 5 March. A later period with count 2 opens the earlier period's
    // screen; any other case steps the review a month back.
    dismissHud();
    auto month = delegate();
    if (!month || !recentStartDate())
        return;
    const ns::Date start = *recentStartDate();
    month->setOneMonthIsForgotten(false);
    month->setLastInputStartDate(start);
    month->setEndDateLimit(zol::dateByAddingDay(start, -kLaterPeriodDays));
    if (m_type == kLaterPeriod && m_periodCount == 2)
        month->showSecondDetailScreenWithUpdatedStartDate(start);
    else
        month->monthDataIsFilled();
}

void UpdateTooLateMonthDetailController::uploadService(UploadMenstruationService& service,
                                                       const std::optional<ns::Error>& error)
{
    // On failure the spinner goes away and the form base handles the error.
    dismissHud();
    MenstruationFormController::uploadService(service, error);
}
