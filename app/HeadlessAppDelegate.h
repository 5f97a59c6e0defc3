#pragma once

// The application delegate of the headless program until the app's own one runs there: it
// answers what the app core asks of the delegate, and since no screen can be shown, it records
// the request for the welcome screen so that the running command can fail with it. A skin
// choice only stores "current_theme" (there are no screens to rebuild), and switching tabs does
// nothing (there is no tab shell).

#include "core/AppDelegateServices.h"
#include "core/Utility.h"
#include "uikit/ApplicationDelegate.h"

class HeadlessAppDelegate : public ui::ApplicationDelegate, public AppDelegateServices {
public:
    void showLoginAsRoot() override { m_loginRootRequested = true; }
    void testMockData() override { Utility::setUD(kCurrentThemeKey, 1); }
    void testMockData1() override { Utility::setUD(kCurrentThemeKey, 0); }
    void switchTab() override {}
    /// Whether the core asked for the welcome screen (the server no longer accepts the login).
    bool loginRootRequested() const { return m_loginRootRequested; }

private:
    static constexpr const char* kCurrentThemeKey = "current_theme";

    bool m_loginRootRequested = false;
};
