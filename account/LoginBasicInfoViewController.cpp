/*
 * Extends the questionnaire for logged-in users who are upgrading. The preference service is
 * created before the base set-up, with this controller as its delegate. finished sends the answers
 * as a new cycle. On success, the setupAnswer hook runs, the preference upload starts and the
 * server's reply is saved. When the preferences succeed, the version is recorded and the
 * login-finished notification is posted. Both failure callbacks end in the same network alert, so
 * the user stays on the questionnaire.
 */
#include "account/LoginBasicInfoViewController.h"

#include "account/AccountNotifications.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/VersionDetection.h"
#include "foundation/NotificationCenter.h"

namespace {

constexpr const char* kNetworkFailure = "联网失败，请检查网络设置";

} // namespace

LoginBasicInfoViewController::LoginBasicInfoViewController() = default;

void LoginBasicInfoViewController::viewDidLoad()
{
    // This runs before BasicInfoController::viewDidLoad, so the service already exists for
    // anything the base set-up triggers.
    m_uploadSettingSerivce = std::make_shared<UploadSettingService>(
        std::dynamic_pointer_cast<UploadSettingDelegate>(sharedController()));
    BasicInfoController::viewDidLoad();
}

int32_t LoginBasicInfoViewController::theState() const
{
    // The chosen answer is compared with the localized "not in period" text. That answer gives the
    // ended state; any other answer, including none, gives the running state.
    return answerText(kInMenstruationQuestion) == zol::localize(kNotInPeriodAnswer)
               ? kNewCycleEndedState
               : kNewCycleRunningState;
}

void LoginBasicInfoViewController::finished()
{
    // All three answers are required. If any is missing, nothing is uploaded and no delegate
    // callback follows.
    if (!recentStartDate() || !recentPeriod() || !recentCycle())
        return;
    uploadMenService()->newWithStartDate(*recentStartDate(), static_cast<int>(*recentPeriod()),
                                         static_cast<int>(*recentCycle()), theState());
}

bool LoginBasicInfoViewController::needQuestionare2() const
{
    if (!recentStartDate() || !recentPeriod())
        return false;
    const ns::Date periodEnd =
        zol::dateByAddingDay(*recentStartDate(), static_cast<int>(*recentPeriod()));
    // Example: a start on the 1st with a 5-day period gives an end on the 6th. Checked on the 8th,
    // that is 2 days, so the result is true; checked on the 6th it is 0, so false.
    const int daysSinceEnd = zol::daysBetweenDate_Zol(periodEnd, ns::Date::now());
    return daysSinceEnd >= 1 && daysSinceEnd <= 3;
}

void LoginBasicInfoViewController::uploadService(UploadMenstruationService&,
                                                 const ns::Dictionary& succeed)
{
    // The subclass hook runs before the preference upload, so it can still change what is sent.
    setupAnswer();
    if (m_uploadSettingSerivce)
        m_uploadSettingSerivce->upload();
    // The reply is parsed and stored only here, after the server accepted the cycle, so a failed
    // upload leaves the device's record unchanged.
    Utility::parseAndSaveMenstruation(succeed);
}

void LoginBasicInfoViewController::uploadSettingSucceed()
{
    VersionDetection::saveCurrentVersion();
    setupNextStep();
}

void LoginBasicInfoViewController::setupNextStep()
{
    // The posted notification carries this controller as its object.
    ns::NotificationCenter::defaultCenter().post(account::kLoginFinishedNotification,
                                                 sharedController());
}

void LoginBasicInfoViewController::uploadService(UploadMenstruationService&,
                                                 const std::optional<ns::Error>&)
{
    uploadFailed();
}

void LoginBasicInfoViewController::uploadService(UploadSettingService*, const ns::Error&)
{
    uploadFailed();
}

void LoginBasicInfoViewController::uploadFailed()
{
    alertWithMsg(zol::localize(kNetworkFailure));
}
