#pragma once

// The accounts library: the account requests to the makers' server and how their replies are
// judged (AccountRequests.h, AccountReplies.h), the user-defaults keys and notifications the
// account screens share (AccountDefaults.h, AccountNotifications.h), the registration service
// (LoginRegisterService), the login screen (LoginViewController with DLoginTableView), the
// welcome screen with its language choice (LoginRegSelectionController), the account-creation
// forms (RegisterStepController, CreateAccoutController, CreateAccoutController2 and the
// registered screen FakeLoginController), the password reset (ResetPasswordController) and the
// registration questionnaire (BasicInfoController, RegBasicInfoController) with its disclaimer
// page (MianZeController), the upgrade registration (LoginBasicInfoViewController,
// SimpleCreateAccountController, SimpleRegBasicInfoController), the registration screen of the
// home screen (UserRegisterViewController), the quick registration panel (TinyRegController) and
// the bind-account wizard (SecEmailViewController, SecPhoneViewController,
// SecPasswordViewController on SecRegisterViewController), the account screens
// (AccountControllerEx, AccountController) and the changes of e-mail, password and phone
// (ModifyEmailController, ModifyPasswordController, ModifyPhoneControllerViewController).
//
// Other areas open these screens and the service by class name (ui::ClassRegistry) through the
// small interfaces the home screen declares; registerClassesByName() makes sure the names are
// this library's classes.

namespace account {

/// Registers LoginViewController, LoginRegSelectionController, LoginRegisterService,
/// RegBasicInfoController, ResetPasswordController, CreateAccoutController2,
/// UserRegisterViewController, TinyRegController, SimpleCreateAccountController,
/// LoginBasicInfoViewController, AccountControllerEx and AccountController under their names, each
/// made with its default constructor (replacing whatever was registered under those names before).
/// The app calls it at start-up, which also keeps the classes in the program.
void registerClassesByName();

} // namespace account
