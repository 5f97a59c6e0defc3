#include "account/SimpleRegBasicInfoController.h"

#include "account/SimpleCreateAccountController.h"
#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "uikit/NavigationController.h"

SimpleRegBasicInfoController::SimpleRegBasicInfoController() = default;

void SimpleRegBasicInfoController::viewDidLoad()
{
    ns::log("screenshot -once SimpleRegBasicInfoController.png");
    BasicInfoController::viewDidLoad();
    setNavigationTitle(zol::localize("基本资料补充"));
}

std::vector<std::vector<std::string>> SimpleRegBasicInfoController::subjects() const
{
    return {{zol::localize(kGoalQuestion), zol::localize(kGenderQuestion),
             zol::localize(kBirthdayQuestion)},
            {zol::localize(kRegularityQuestion)}};
}

void SimpleRegBasicInfoController::next()
{
    if (haveFilledAll())
        finished();
    else
        alertInput();
}

void SimpleRegBasicInfoController::finished()
{
    const auto form = regController();
    if (!form)
        return;
    // An account without e-mail, phone or password could never be logged into: the form is
    // shown again with what it lacks, and nothing is sent.
    if (const char* refusal =
            CreateAccoutController::inputRefusal(form->email(), form->phone(), form->password())) {
        if (auto navigation = navigationController())
            navigation->popToViewController(form, true);
        form->alertWithMsg(zol::localize(refusal));
        return;
    }
    ZolViewController::showMessageWithSpinner(std::string_view());
    form->requestRegisterUser();
    form->deivceIdService()->setDelegate(std::weak_ptr<DeviceIdServiceDelegate>(form));
}
