/*
 * Binds twelve of the account library's screen and service classes to their own names in
 * ui::ClassRegistry, so code that only knows a class name as text can create them. Each string is
 * spelled exactly as its class, and lookups elsewhere must use these same spellings.
 */
#include "account/Account.h"

#include "account/AccountController.h"
#include "account/AccountControllerEx.h"
#include "account/CreateAccoutController2.h"
#include "account/LoginBasicInfoViewController.h"
#include "account/LoginRegSelectionController.h"
#include "account/LoginRegisterService.h"
#include "account/LoginViewController.h"
#include "account/RegBasicInfoController.h"
#include "account/ResetPasswordController.h"
#include "account/SimpleCreateAccountController.h"
#include "account/TinyRegController.h"
#include "account/UserRegisterViewController.h"
#include "uikit/ClassRegistry.h"

namespace account {

// The twelve names are all different, so no call here replaces another and the order of the calls
// does not matter.
void registerClassesByName()
{
    ui::ClassRegistry::registerClass<LoginViewController>("LoginViewController");
    ui::ClassRegistry::registerClass<LoginRegSelectionController>("LoginRegSelectionController");
    ui::ClassRegistry::registerClass<LoginRegisterService>("LoginRegisterService");
    ui::ClassRegistry::registerClass<RegBasicInfoController>("RegBasicInfoController");
    ui::ClassRegistry::registerClass<ResetPasswordController>("ResetPasswordController");
    ui::ClassRegistry::registerClass<CreateAccoutController2>("CreateAccoutController2");
    ui::ClassRegistry::registerClass<UserRegisterViewController>("UserRegisterViewController");
    ui::ClassRegistry::registerClass<TinyRegController>("TinyRegController");
    // The string must match the class name letter for letter.
    ui::ClassRegistry::registerClass<SimpleCreateAccountController>(
        "SimpleCreateAccountController");
    ui::ClassRegistry::registerClass<LoginBasicInfoViewController>("LoginBasicInfoViewController");
    ui::ClassRegistry::registerClass<AccountControllerEx>("AccountControllerEx");
    ui::ClassRegistry::registerClass<AccountController>("AccountController");
}

} // namespace account
