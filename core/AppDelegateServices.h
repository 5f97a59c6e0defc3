#pragma once

// What the app core asks of the application delegate, which is built above it (it makes the
// screens): the delegate implements this beside ui::ApplicationDelegate, and the core finds it
// as the shared application's delegate. The app's language reaches the core separately, through
// zol::setCurrentLanguageProvider().

#include <memory>
#include <string>

class AppDelegateServices {
public:
    virtual ~AppDelegateServices() = default;

    /// Makes the welcome screen the window's root (the server no longer accepts the login).
    virtual void showLoginAsRoot() = 0;

    /// Puts the makeup skin in force, stores the choice ("current_theme" 1) and has every
    /// tab's root screen build itself again in it.
    virtual void testMockData() = 0;
    /// The same for the classic skin ("current_theme" 0).
    virtual void testMockData1() = 0;
    /// Makes the tab shell's current tab the window's root.
    virtual void switchTab() = 0;

    // What the plug-ins grid asks of the delegate. A delegate without a tab shell (the headless
    // program's) keeps these defaults.
    /// Makes `language` ("en", "zh-Hans", "zh-Hant") the app's language, the one localize and
    /// the requests' "language" use from now on.
    virtual void setCurrentLanguage(const std::string& language) { (void)language; }
    /// Rebuilds the tab bar, leaving it hidden on the current tab, and runs viewDidLoad and then
    /// viewWillAppear (not animated) of every tab's root screen again.
    virtual void reloadApps() {}
    /// The running version is the latest: the boot request's reply named no newer version.
    virtual bool isLatest() const { return true; }

    /// The shared application's delegate when it offers these services, else null.
    static std::shared_ptr<AppDelegateServices> current();
};
