#pragma once

// What the app core asks of the application delegate, which is built above it (it makes the
// screens): the delegate implements this beside ui::ApplicationDelegate, and the core finds it
// as the shared application's delegate. The app's language reaches the core separately, through
// zol::setCurrentLanguageProvider().

#include <memory>

class AppDelegateServices {
public:
    virtual ~AppDelegateServices() = default;

    /// Makes the welcome screen the window's root (the server no longer accepts the login).
    virtual void showLoginAsRoot() = 0;

    /// The shared application's delegate when it offers these services, else null.
    static std::shared_ptr<AppDelegateServices> current();
};
