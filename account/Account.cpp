#include "account/Account.h"

#include "account/LoginRegSelectionController.h"
#include "account/LoginRegisterService.h"
#include "account/LoginViewController.h"
#include "uikit/ClassRegistry.h"

namespace account {

void registerClassesByName()
{
    ui::ClassRegistry::registerClass<LoginViewController>("LoginViewController");
    ui::ClassRegistry::registerClass<LoginRegSelectionController>("LoginRegSelectionController");
    ui::ClassRegistry::registerClass<LoginRegisterService>("LoginRegisterService");
}

} // namespace account
