/*
 * Runs the overdue-period interview and its month review through three upload services, which the
 * two uploadService overloads tell apart by address: the base form's uploadMenService sends the
 * new cycle, m_closePreMenService closes the stored cycle, and m_uploadLastMenService sends the
 * review's final close. nextStep checks the answers and opens the dialog, and confirmCorrect sends
 * the close. Outside the review, the close's success sends the new cycle, whose success stores the
 * reply and dismisses. The review moves confirmingMonth back one month at a time, picking an end,
 * middle or single middle month screen, until DaoTuiOver.
 */
#include "home/UpdateTooLateFormController.h"

#include <string>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/AdaptiveShadowDialog.h"
#include "framework/Skin.h"
#include "framework/UIButton+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UITableViewEx.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/HomeViewController.h"
#include "home/UpdateTooLateMonthController.h"
#include "home/UpdateTooLateStartScreen.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace {

constexpr const char* kTitle = "这次月经情况";
constexpr const char* kConfirmBackground = "bar_button_confirm";
constexpr const char* kDialogText =
    "您最近一次月经情况：\n开始日期：%@\n月经周期：%d天\n行经天数：%d天\n\n您确认正确吗？";
constexpr const char* kDateFormat = "yyyy年MM月dd日";
constexpr const char* kConfirmTitle = "确认正确";
constexpr const char* kWrongTitle = "错误";
const ui::Rect kDialogFrame(10, 0, 300, 200);
constexpr int kQuestionCount = 4;
constexpr double kStartPanelTop = 20;

std::shared_ptr<MenstruationObject> storedRecord()
{
    return MenstruationService::sharedMenstruationService()->getSystemMenEx();
}

// Whether the two dates lie in the same month of the same year.
bool sameMonth(ns::Date date, ns::Date other)
{
    return zol::yearValue(date) == zol::yearValue(other) &&
           zol::monthValue(date) == zol::monthValue(other);
}

} // namespace

UpdateTooLateFormController::UpdateTooLateFormController()
    : m_closePreMenService(std::make_shared<UploadMenstruationService>(uploadDelegate())),
      m_uploadLastMenService(std::make_shared<UploadMenstruationService>(uploadDelegate()))
{}

UpdateTooLateFormController::~UpdateTooLateFormController() = default;

std::shared_ptr<UpdateTooLateFormController> UpdateTooLateFormController::self() const
{
    // Gives a shared handle for the button targets and delegates that need shared ownership.
    return std::static_pointer_cast<UpdateTooLateFormController>(sharedController());
}

void UpdateTooLateFormController::viewDidLoad()
{
    MenstruationFormController::viewDidLoad();
    const auto skin = Skin::selected();
    // Without a selected skin, the confirm button's text comes from an empty string.
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize(skin ? skin->skinNaviConfirmButtonText() : std::string()),
                        kConfirmBackground, action(&UpdateTooLateFormController::nextStep)));
    setupBackBarButtonItem();
    setNavigationTitle(zol::localize(kTitle));
    ns::log("screenshot -once UpdateTooLateFormController.png");
    if (tv())
        rz::setHeight(*tv(), Utility::viewHeight());
    // The start panel is added only if setupStartScreen ran before the view loaded. It goes onto
    // the navigation controller's view so that it also covers the navigation bar.
    if (m_infoView) {
        if (auto navigation = navigationController())
            navigation->view()->addSubview(m_infoView);
    }
}

void UpdateTooLateFormController::backToPreScreen()
{
    auto navigation = navigationController();
    // When the form is the root of a navigation controller, the navigation controller's presenter
    // is the one that dismisses.
    auto presenter =
        navigation ? navigation->presentingViewController() : presentingViewController();
    if (presenter)
        presenter->dismissViewControllerAnimated(true);
}

void UpdateTooLateFormController::setupStartScreen()
{
    m_infoView = rz::instanceFromNib<UpdateTooLateStartScreen>();
    if (!m_infoView)
        return;
    rz::setTop(*m_infoView, kStartPanelTop);
    rz::setHeight(*m_infoView, Utility::viewHeight());
}

void UpdateTooLateFormController::nextStep()
{
    // With any answer missing, only the four-question alert shows, and no dialog opens.
    if (!haveFilledAll()) {
        alertInputByQuestionNum(kQuestionCount);
        return;
    }
    // The placeholders are the start date in the localized date format, then the cycle length,
    // then the period length, matching the order in the text.
    const std::string message = ns::format(
        zol::localize(kDialogText), zol::formatTo(*recentStartDate(), zol::localize(kDateFormat)),
        *recentCycle(), *recentPeriod());
    auto dialog = std::make_shared<AdaptiveShadowDialog>(kDialogFrame);
    dialog->setAlertContent(message, "");
    const auto form = self();
    zol::addTarget(*dialog->confirmButton(), form, &UpdateTooLateFormController::confirmCorrect);
    dialog->confirmButton()->setTitle(zol::localize(kConfirmTitle), ui::kControlStateNormal);
    zol::addTarget(*dialog->cancelButton(), form, &UpdateTooLateFormController::confirmWrong);
    dialog->cancelButton()->setTitle(zol::localize(kWrongTitle), ui::kControlStateNormal);
    // Any earlier dialog's view is removed first, so repeated taps replace the dialog instead of
    // stacking copies.
    if (m_popUpController && m_popUpController->isViewLoaded())
        m_popUpController->view()->removeFromSuperview();
    m_popUpController = std::make_shared<ZolPopUpSubViewController>(dialog);
    m_popUpController->setDelegate(
        std::static_pointer_cast<ZolPopUpSubViewControllerDelegate>(form));
    view()->addSubview(m_popUpController->view());
    // The record taken here is the one showNextMonth and DaoTuiOver later measure against.
    m_lastMen = storedRecord();
}

void UpdateTooLateFormController::confirmWrong()
{
    if (m_popUpController)
        m_popUpController->close();
}

void UpdateTooLateFormController::closeAnimationFinished()
{
    if (m_popUpController && m_popUpController->isViewLoaded())
        m_popUpController->view()->removeFromSuperview();
}

void UpdateTooLateFormController::confirmCorrect()
{
    // The answered start is kept for DaoTuiOver even if the close below is not sent.
    m_lastMonthDate = recentStartDate();
    if (m_popUpController && m_popUpController->isViewLoaded())
        m_popUpController->view()->removeFromSuperview();
    auto record = storedRecord();
    // The dialog is already gone at this point, so a record without a start ends the step
    // silently.
    if (!record || !record->startDate())
        return;
    const ns::Date start = *record->startDate();
    // For example, a start of 1 May gives a start limit of 16 May.
    m_startDateLimit = zol::dateByAddingDay(start, kLimitDays);
    // The blood duration is sent only when the record's state is nonzero; a zero or missing state
    // sends 0.
    const int64_t period =
        record->state().value_or(0) != 0 ? record->bloodDuration().value_or(0) : 0;
    m_closePreMenService->remainBegin(start, static_cast<int>(period), 0);
}

void UpdateTooLateFormController::showStartDatePicker()
{
    showDatePickerIfNeed();
}

void UpdateTooLateFormController::uploadService(UploadMenstruationService& service,
                                                const ns::Dictionary& succeed)
{
    // A new-cycle reply stores the record and dismisses, a close reply may send the new cycle, and
    // the final review close just dismisses. A reply from any other service is ignored.
    if (&service == uploadMenService().get())
        uploadNewMenServiceSucceed(succeed);
    else if (&service == m_closePreMenService.get())
        closePreMenServiceSucceed(succeed);
    else if (&service == m_uploadLastMenService.get())
        dismiss();
}

void UpdateTooLateFormController::uploadService(UploadMenstruationService& service,
                                                const std::optional<ns::Error>&)
{
    if (&service == m_uploadLastMenService.get()) {
        // The review ends either way; the user hears that its last step did not reach the
        // server.
        dismiss();
        if (auto home = HomeViewController::shared())
            home->showMessage(zol::localize(kUploadFailedText), kUploadFailedSeconds,
                              home->view().get());
        return;
    }
    // Other failures leave the form on screen and show the message over its own view.
    showMessage(zol::localize(kUploadFailedText), kUploadFailedSeconds, view().get());
}

void UpdateTooLateFormController::closePreMenServiceSucceed(const ns::Dictionary&)
{
    // While the review runs, confirmingMonth is set, and the close alone is the result.
    if (!m_confirmingMonth)
        uploadNewCycle();
}

void UpdateTooLateFormController::uploadNewCycle()
{
    // With any answer missing, nothing is sent and the form stays.
    if (!recentStartDate() || !recentPeriod() || !recentCycle())
        return;
    // For example, an answered start of 20 June gives an end limit of 5 June.
    m_endDateLimit = zol::dateByAddingDay(*recentStartDate(), -kLimitDays);
    uploadMenService()->newWithStartDate(*recentStartDate(), static_cast<int>(*recentPeriod()),
                                         static_cast<int>(*recentCycle()), newCycleState());
}

void UpdateTooLateFormController::uploadNewMenServiceSucceed(const ns::Dictionary& reply)
{
    Utility::parseAndSaveMenstruation(reply);
    // The answered start is recorded before dismissing, so the review can start from it.
    m_lastInputStartDate = recentStartDate();
    dismiss();
}

void UpdateTooLateFormController::dismiss()
{
    Utility::setUD(kUnstableCoverKey, 0);
    ns::NotificationCenter::defaultCenter().post(kRefreshHomeScreenNotification);
    if (auto home = HomeViewController::shared())
        home->dismissViewControllerAnimated(false, [] {});
    if (!Utility::getUD(kModifyCoverShownKey).isNil())
        ns::NotificationCenter::defaultCenter().post(kShowAddCoverNotification);
}

// The review.

std::shared_ptr<UpdateTooLateMonthController> UpdateTooLateFormController::pushMonthScreen()
{
    // Every call pushes a fresh screen; m_monthController keeps only the latest one.
    auto month = ZolViewController::controllerInstance<UpdateTooLateMonthController>();
    month->setDelegate(std::static_pointer_cast<UpdateTooLateMonthControllerDelegate>(self()));
    m_monthController = month;
    if (auto navigation = navigationController())
        navigation->pushViewController(month, true);
    return month;
}

void UpdateTooLateFormController::showFirstMonth()
{
    if (!recentStartDate())
        return;
    // For an answered start of 20 June, the review begins with 1 June.
    m_confirmingMonth = zol::firstDayInMonth(*recentStartDate());
    // The answered period is the latest known one until the review learns of another.
    if (!m_lastInputStartDate)
        m_lastInputStartDate = recentStartDate();
    if (!m_endDateLimit)
        m_endDateLimit = zol::dateByAddingDay(*recentStartDate(), -kLimitDays);
    pushMonthScreen()->setupDoubleChoiceFirstMonthWithInputDate(*recentStartDate());
}

void UpdateTooLateFormController::showMiddleMonth(bool single)
{
    // Without a known latest start, no screen is pushed.
    if (!m_lastInputStartDate)
        return;
    auto month = pushMonthScreen();
    if (single)
        month->setupSingleMiddleMonthWithInputDate(*m_lastInputStartDate);
    else
        month->setupMiddleMonthWithInputDate(*m_lastInputStartDate);
}

void UpdateTooLateFormController::showEndMonth()
{
    if (!m_lastInputStartDate)
        return;
    pushMonthScreen()->setupEndMonthWithLastMenDate(*m_lastInputStartDate);
}

void UpdateTooLateFormController::monthDataIsFilled()
{
    if (!m_confirmingMonth)
        return;
    // Stepping one day back from the first of the month lands in the previous month, whose first
    // day is then taken. For example, 1 June gives 31 May and then 1 May, and 1 January gives 1
    // December of the previous year.
    m_confirmingMonth = zol::firstDayInMonth(zol::dateByAddingDay(*m_confirmingMonth, -1));
    showNextMonth();
}

void UpdateTooLateFormController::showNextMonth()
{
    if (!m_confirmingMonth)
        return;
    const ns::Date month = *m_confirmingMonth;
    ns::log(".....%d", zol::monthValue(month));
    const auto oldStart = m_lastMen ? m_lastMen->startDate() : std::nullopt;
    // Without the old record's start or a latest start, the review ends at once.
    if (!oldStart || !m_lastInputStartDate) {
        DaoTuiOver();
        return;
    }
    // The window runs from the old start + 15 days to the latest start − 15 days. An old start of
    // 3 March and a latest start of 20 June give 18 March to 5 June.
    const ns::Date earliest = zol::dateByAddingDay(*oldStart, kLimitDays);
    const ns::Date latest = zol::dateByAddingDay(*m_lastInputStartDate, -kLimitDays);
    // Months are compared by year and month: the month asked about is a first day, the old
    // start any day of its month.
    if (latest < earliest || month < zol::firstDayInMonth(*oldStart)) {
        DaoTuiOver();
        return;
    }
    // The month of the old start is the last one asked about, and it uses the end-month screen.
    if (sameMonth(month, *oldStart)) {
        showEndMonth();
        return;
    }
    // The count starts at the window's first day when that day falls in this month, and otherwise
    // at the month's first day. Fewer than 15 days up to the window's end, such as 1 June to 5
    // June, gives the single middle screen.
    const ns::Date from = sameMonth(earliest, month) ? earliest : month;
    showMiddleMonth(zol::daysBetweenDate_Zol(from, latest) < kLimitDays);
}

void UpdateTooLateFormController::DaoTuiOver()
{
    const auto oldStart = m_lastMen ? m_lastMen->startDate() : std::nullopt;
    // Without an earliest entered start or an old start, nothing is uploaded and the interview
    // just ends.
    if (!m_lastMonthDate || !oldStart) {
        dismiss();
        return;
    }
    // Sends the old start, its blood duration (0 when missing) and the days from the old start to
    // the earliest entered start as the cycle's length. Success or failure then dismisses, through
    // the uploadService overloads.
    m_uploadLastMenService->remainBeginWithNewURL(
        *oldStart, static_cast<int>(m_lastMen->bloodDuration().value_or(0)),
        zol::daysBetweenDate_Zol(*oldStart, m_lastMonthDate));
}
