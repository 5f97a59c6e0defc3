#pragma once

// The application delegate of the headless program until the app's own one runs there: it
// answers what the app core asks of the delegate, and since no screen can be shown, it records
// the request for the welcome screen so that the running command can fail with it.

#include "core/AppDelegateServices.h"
#include "uikit/ApplicationDelegate.h"

class HeadlessAppDelegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override { m_loginRootRequested = true; }
    /// Whether the core asked for the welcome screen (the server no longer accepts the login).
    bool loginRootRequested() const { return m_loginRootRequested; }

private:
    bool m_loginRootRequested = false;
};
