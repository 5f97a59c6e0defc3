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
    // The account is made with whatever the form holds: confirmed without visiting the form,
    // that is no e-mail, password or phone at all (they are then not sent); the details can be
    // added later from the account screen.
    ZolViewController::showMessageWithSpinner(std::string_view());
    form->requestRegisterUser();
    form->deivceIdService()->setDelegate(std::weak_ptr<DeviceIdServiceDelegate>(form));
}
