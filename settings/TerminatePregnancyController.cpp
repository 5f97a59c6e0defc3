/*
 * Drives the end-of-pregnancy form: once the answers are checked, Finish runs a chain of uploads,
 * each started from the previous one's success callback. The chain closes the stored cycle with
 * kClosePregnancyState, then clears and stores the local pregnancy flag and uploads preferences,
 * then creates the new cycle from the answers. The last success saves the reply, dismisses the
 * form and posts kPregnancyIsOverNotification. m_nextStep records where the chain stands, so after
 * a failure alert Finish resumes at that step, and full success sets it back to the start.
 */
#include "settings/TerminatePregnancyController.h"

#include <algorithm>

#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/Skin.h"
#include "framework/UINavigationItem+Additions.h"
#include "uikit/Image.h"
#include "uikit/NavigationItem.h"

namespace {

constexpr const char* kBackground = "stripe_bg";
constexpr const char* kFinishBackground = "bar_button_confirm";
constexpr const char* kOrderAlert = "请按问题顺序填写";
constexpr const char* kFailureAlert = "联网失败，请检查网络设置";

} // namespace

// Reaches the form's preference callbacks from the service made in the constructor, before the
// form is shared: the form owns the relay, so the service's weak reference ends with the form.
class TerminatePregnancyController::SettingRelay : public UploadSettingDelegate {
public:
    explicit SettingRelay(TerminatePregnancyController& form) : m_form(form) {}

    void uploadService(UploadSettingService* service, const ns::Error& error) override
    {
        // The form is held by a shared reference for the length of the call, so it cannot be
        // released while its handler runs.
        auto keep = m_form.sharedController();
        m_form.uploadService(service, error);
    }
    void uploadSettingSucceed() override
    {
        auto keep = m_form.sharedController();
        m_form.uploadSettingSucceed();
    }

private:
    TerminatePregnancyController& m_form;
};

TerminatePregnancyController::TerminatePregnancyController()
    : TerminatePregnancyController(std::nullopt)
{}

TerminatePregnancyController::TerminatePregnancyController(std::optional<std::string> nibName)
    : MenstruationFormController(std::move(nibName)),
      m_settingRelay(std::make_shared<SettingRelay>(*this)),
      m_terminatePregnancyService(std::make_shared<UploadMenstruationService>(uploadDelegate())),
      m_uploadSettingService(std::make_shared<UploadSettingService>(m_settingRelay))
{
    // Both cycle uploads show a progress indicator; the base form's new-cycle service gets this
    // only when it is present.
    m_terminatePregnancyService->setShowHud(true);
    if (const auto& newCycle = uploadMenService())
        newCycle->setShowHud(true);
}

TerminatePregnancyController::~TerminatePregnancyController() = default;

void TerminatePregnancyController::viewDidLoad()
{
    MenstruationFormController::viewDidLoad();
    // Without the image, the background stays as the base form set it.
    if (const ui::ImageRef stripes = ui::Image::named(kBackground))
        view()->setBackgroundColor(ui::Color::pattern(stripes));
    setNavigationTitle(zol::localize(kTitle));
    const auto skin = Skin::selected();
    // Finish takes its text from the selected skin, or an empty text when no skin is selected.
    additions::addRightBarButtonItem(
        *navigationItem(),
        barItemWithText(zol::localize(skin ? skin->skinNaviFinishButtonText() : std::string()),
                        zol::localize(kFinishBackground),
                        action(&TerminatePregnancyController::finished)));
    // With free limits the form shows no back button at all.
    if (m_bFreeLimits)
        navigationItem()->setLeftBarButtonItems({});
    else
        setupBackBarButtonItem();
    ns::log("screenshot -once TerminatePregnancyController.png");
}

void TerminatePregnancyController::showStartDatePicker()
{
    showDatePickerIfNeed();
}

void TerminatePregnancyController::showDatePickerIfNeed()
{
    // All three answers are needed, in question order, before a date can be picked.
    if (!inMenstruation() || !recentCycle() || !recentPeriod()) {
        alertWithMsg(zol::localize(kOrderAlert));
        return;
    }
    const ns::Date today = zol::todayMidnight();
    ns::Date earliest;
    ns::Date latest;
    if (m_bFreeLimits) {
        earliest = ns::Date::fromTimeIntervalSince1970(0);
        latest = today;
    } else {
        const int period = static_cast<int>(*recentPeriod());
        const int cycle = static_cast<int>(*recentCycle());
        // For example, with period 5, cycle 28 and today D: during a period the range is D−5 to D;
        // otherwise it is D−28 to D−5, then raised to the last stored period end, say D−10.
        if (*inMenstruation() != 0) {
            latest = today;
            earliest = zol::dateByAddingDay(today, -period);
        } else {
            latest = zol::dateByAddingDay(today, -period);
            earliest = zol::dateByAddingDay(today, -cycle);
        }
        // The new period cannot start before the last one before the pregnancy ended.
        auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
        if (const auto lastEnd = record ? record->bloodEndDate() : std::nullopt)
            earliest = std::max(earliest, *lastEnd);
        // That end may lie after the latest day the answers allow: the latest day alone stays,
        // rather than a calendar without a day to pick.
        earliest = std::min(earliest, latest);
    }
    showDatePickerWithMinDate(earliest, latest);
}

void TerminatePregnancyController::backToPreScreen()
{
    // The form is shown modally, so going back dismisses it from the screen that presented it.
    if (auto presenting = presentingViewController())
        presenting->dismissViewControllerAnimated(true);
}

// The chain.

void TerminatePregnancyController::finished()
{
    if (!haveFilledAll()) {
        alertInputByQuestionNum(kQuestionCount);
        return;
    }
    // The chain starts at the step it last reached, so Finish after a failure retries that step
    // and the ones after it.
    switch (m_nextStep) {
    case Step::ClosePregnancy: closePregnancy(); break;
    case Step::UploadPreferences: uploadPreferences(); break;
    case Step::NewCycle: startNewCycle(); break;
    }
}

void TerminatePregnancyController::closePregnancy()
{
    // A missing bleeding duration or cycle length in the stored record is sent with the close as
    // 0.
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!record || !record->startDate()) {
        // No cycle is stored to close (the server had none): the chain goes on without it.
        ns::log("end of pregnancy: no stored cycle to close");
        uploadPreferences();
        return;
    }
    // UserPregnancy is still 0 here: the close carries "pregnancy" 0.
    m_terminatePregnancyService->updateWithStartDate(
        *record->startDate(), static_cast<int>(record->bloodDuration().value_or(0)),
        static_cast<int>(record->cycle().value_or(0)), kClosePregnancyState);
}

void TerminatePregnancyController::uploadPreferences()
{
    // The step is set before the upload so a failure makes Finish resume here. The pregnancy flag
    // is stored locally before the upload and stays changed even if the upload fails.
    m_nextStep = Step::UploadPreferences;
    UserPregnancy pregnancy = UserPregnancy::getFromSystem();
    pregnancy.setNotPregnant();
    pregnancy.saveToSystem();
    m_uploadSettingService->upload();
}

void TerminatePregnancyController::startNewCycle()
{
    m_nextStep = Step::NewCycle;
    // This relies on the answers that haveFilledAll checked in finished.
    uploadMenService()->newWithStartDate(*recentStartDate(), static_cast<int>(*recentPeriod()),
                                         static_cast<int>(*recentCycle()), newCycleState());
}

void TerminatePregnancyController::uploadService(UploadMenstruationService& service,
                                                 const ns::Dictionary& succeed)
{
    // Both cycle services report to this one method; the pointer tells which step succeeded.
    if (&service == m_terminatePregnancyService.get()) {
        // The reply about the closed cycle is not kept: the new cycle's reply will be.
        uploadPreferences();
    } else if (&service == uploadMenService().get()) {
        Utility::parseAndSaveMenstruation(succeed);
        // The step goes back to the first one, so the form could run the whole chain again.
        m_nextStep = Step::ClosePregnancy;
        if (auto presenting = presentingViewController())
            presenting->dismissViewControllerAnimated(true);
        ns::NotificationCenter::defaultCenter().post(kPregnancyIsOverNotification);
    }
}

void TerminatePregnancyController::uploadSettingSucceed()
{
    // A settings success that arrives outside the preferences step is ignored.
    if (m_nextStep != Step::UploadPreferences)
        return;
    startNewCycle();
}

void TerminatePregnancyController::uploadService(UploadMenstruationService&,
                                                 const std::optional<ns::Error>&)
{
    // m_nextStep is left as it was, so Finish retries the failed step.
    alertFailure();
}

void TerminatePregnancyController::uploadService(UploadSettingService*, const ns::Error&)
{
    alertFailure();
}

void TerminatePregnancyController::alertFailure()
{
    alertWithMsg(zol::localize(kFailureAlert));
}
