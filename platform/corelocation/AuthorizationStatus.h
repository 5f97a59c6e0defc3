#pragma once

// Whether the app may use the location services, with the platform's values.

namespace cl {

enum class AuthorizationStatus : int {
    /// The user has not been asked yet; the first manager that starts asks.
    NotDetermined = 0,
    /// Access is not allowed and the user cannot change that (parental controls).
    Restricted = 1,
    /// The user refused access.
    Denied = 2,
    /// The user allowed access.
    Authorized = 3,
};

} // namespace cl
