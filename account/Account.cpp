#include "account/Account.h"

#include "account/CreateAccoutController2.h"
#include "account/LoginRegSelectionController.h"
#include "account/LoginRegisterService.h"
#include "account/LoginViewController.h"
#include "account/RegBasicInfoController.h"
#include "account/ResetPasswordController.h"
#include "uikit/ClassRegistry.h"

namespace account {

void registerClassesByName()
{
    ui::ClassRegistry::registerClass<LoginViewController>("LoginViewController");
    ui::ClassRegistry::registerClass<LoginRegSelectionController>("LoginRegSelectionController");
    ui::ClassRegistry::registerClass<LoginRegisterService>("LoginRegisterService");
    ui::ClassRegistry::registerClass<RegBasicInfoController>("RegBasicInfoController");
    ui::ClassRegistry::registerClass<ResetPasswordController>("ResetPasswordController");
    ui::ClassRegistry::registerClass<CreateAccoutController2>("CreateAccoutController2");
}

} // namespace account
