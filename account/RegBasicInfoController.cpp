/*
 * Runs the registration questionnaire on top of BasicInfoController. At load it clears the stored
 * cycle data, makes a LoginRegisterService with this controller as its delegate, and removes the
 * left bar items. On confirmation, finished updates or creates the stored cycle record from the
 * answers and asks the service to upload it. The service then calls back requestRegisterSucceed,
 * which posts the saved-info notification, or requestFailed, which shows an alert.
 */
#include "account/RegBasicInfoController.h"

#include "account/AccountNotifications.h"
#include "account/CreateAccoutController.h"
#include "account/LoginRegisterService.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "framework/UITableViewEx.h"
#include "home/HomeAnalytics.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

RegBasicInfoController::RegBasicInfoController() = default;

RegBasicInfoController::~RegBasicInfoController() = default;

void RegBasicInfoController::viewDidLoad()
{
    // Cleared before the base set-up runs.
    MenstruationService::sharedMenstruationService()->removeData();
    if (const auto color = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*color);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
    ns::log("screenshot -once RegBasicInfoController.png");
    m_loginRegisterService = LoginRegisterService::initWithDelegate(
        std::dynamic_pointer_cast<LoginRegisterServiceDelegate>(sharedController()));
    BasicInfoController::viewDidLoad();
    // Runs after the base set-up, so any left items it added are removed.
    navigationItem()->setLeftBarButtonItems({});
}

std::vector<std::vector<std::string>> RegBasicInfoController::subjects() const
{
    // Takes the period form's first section, which must hold at least four questions.
    const std::vector<std::string> period = MenstruationFormController::subjects().front();
    // Three questions plus five gives the eight that questionCount reports.
    return {{zol::localize(kGoalQuestion), zol::localize(kGenderQuestion),
             zol::localize(kBirthdayQuestion)},
            {period[0], period[1], period[2], period[3], zol::localize(kRegularityQuestion)}};
}

void RegBasicInfoController::finished()
{
    homeEvent(kConfirmEvent);
    RegisterLeadDateSave leadDate = RegisterLeadDateSave::getFromSystem();
    leadDate.setValue(ns::Date::now());
    leadDate.saveToSystem();

    // The stored record keeps what the answers do not say (a default record's clock and
    // status); only the new cycle's four fields change.
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!record)
        record = std::make_shared<MenstruationObject>();
    // Only an answer equal to the localized not-in-period text counts as ended; any other answer,
    // including none, starts a running cycle.
    const bool periodOver =
        answerText(kInMenstruationQuestion) == zol::localize(kNotInPeriodAnswer);
    record->setState(periodOver ? kNewCycleEndedState : kNewCycleRunningState);
    record->setStartDate(recentStartDate());
    record->setCycle(recentCycle());
    record->setBloodDuration(recentPeriod());
    record->persistence();

    // The spinner has no message and is dismissed by whichever service callback arrives.
    ZolViewController::showMessageWithSpinner(std::string_view());
    m_loginRegisterService->uploadMenstruation();
}

void RegBasicInfoController::requestRegisterSucceed()
{
    dismissHud();
    // Posted with this controller as the notification's object.
    ns::NotificationCenter::defaultCenter().post(account::kRegisterInfoSavedNotification,
                                                 sharedController());
}

void RegBasicInfoController::requestFailed()
{
    dismissHud();
    alertWithMsg(zol::localize("网络联结失败，请检查网络设置"));
}
