#pragma once

// The notifications the account screens post, on the default centre, and the keys of their user
// info. The application delegate observes the first three and changes the window's root.

namespace account {

/// A login (or an upgrade registration) has brought the device into the logged-in state: the
/// delegate shows a new tab shell. Object: the posting screen.
inline constexpr const char* kLoginFinishedNotification = "LoginFinishedNotification";
/// The user wants to log in instead of registering: the delegate shows the welcome screen.
inline constexpr const char* kCreateAccountLoginNotification =
    "CreateAccoutControllerLoginNotification";
/// A new user's details and first cycle are on the server: the delegate shows the tab shell with
/// its introduction cover. Object: the posting screen.
inline constexpr const char* kRegisterInfoSavedNotification = "RegisterInfoSavedNotification";
/// From the password-reset screen to the login screen, which fills the address in. Object: the
/// reset screen; user info {kResetPasswordEmailKey: the address}.
inline constexpr const char* kResetPasswordGoLoginNotification = "ResetPasswordControllerGoLogin";
inline constexpr const char* kResetPasswordEmailKey = "email";

} // namespace account
