#pragma once

// What the app core asks of the application delegate, which is built above it (it makes the
// screens): the delegate implements this beside ui::ApplicationDelegate, and the core finds it
// as the shared application's delegate. The app's language reaches the core separately, through
// zol::setCurrentLanguageProvider().

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class HomeScreenServices;

namespace ui {
class Application;
class View;
class Window;
} // namespace ui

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

    // The home screen and what it shares with the delegate. The defaults answer "none", so a
    // delegate without screens (the headless program's) needs none of them; callers then do
    // nothing. The app's delegate derives from ZolAppDelegate too and answers window() and
    // closeFakeSplashScreen() with that base's.

    /// The one home screen, kept for the whole run (the accounts, settings and ovulation
    /// screens reach it here); null before the tab shell is built.
    virtual std::shared_ptr<HomeScreenServices> homeViewController() const { return nullptr; }
    /// 1 after the app became active, 0 after it resigned active (and before it first became
    /// active): the home screen runs its clock check and prompts only while it is not 0.
    virtual int32_t status() const { return 0; }
    /// The application window: the home screen lays its login prompts on it, above the tab bar.
    virtual std::shared_ptr<ui::Window> window() const { return nullptr; }
    /// Takes the start-up splash off the window and forgets it; nothing when there is none.
    virtual void closeFakeSplashScreen() {}
    /// The app-wide grey veil behind the home screen's prompts: made and replaced by the home
    /// screen, kept here (strongly) for the whole app; null until then.
    virtual std::shared_ptr<ui::View> shadowBackground() const { return m_shadowBackground; }
    virtual void setShadowBackground(std::shared_ptr<ui::View> veil)
    {
        m_shadowBackground = std::move(veil);
    }

    // What the plug-ins grid and the account screens ask of the delegate. The defaults do
    // nothing, as a message to a missing delegate would (a delegate without a tab shell, like
    // the headless program's, keeps them); the language defaults to the one localize() uses.

    /// Fetches the account's e-mail and phone ("/user_register/get_user_info/"), stores them
    /// under "new_email" and "new_phone" and sets "register_ok" from them; nobody waits for it.
    virtual void requestForInfo() {}
    /// The language code ("en", "zh-Hans" or "zh-Hant") that localize() and the requests' common
    /// parameter "language" use.
    virtual std::string currentLanguage() const;
    /// Makes `language` ("en", "zh-Hans", "zh-Hant") the app's language, the one localize and
    /// the requests' "language" use from now on.
    virtual void setCurrentLanguage(const std::string& language) { (void)language; }
    /// Rebuilds the tab bar, leaving it hidden on the current tab, and runs viewDidLoad and then
    /// viewWillAppear (not animated) of every tab's root screen again.
    virtual void reloadApps() {}
    /// The running version is the latest: the boot request's reply named no newer version.
    virtual bool isLatest() const { return true; }
    /// Makes the welcome screen the window's root and opens the login form on it at once.
    virtual void showRealLoginAsRoot() {}
    /// The activation work; without a login token it stores the default current-cycle record and
    /// rebuilds the tab shell around it (how a logout takes effect). The app's delegate answers
    /// the platform's call of the same name with the same function.
    virtual void applicationDidBecomeActive(ui::Application&) {}

    /// The shared application's delegate when it offers these services, else null.
    static std::shared_ptr<AppDelegateServices> current();

private:
    std::shared_ptr<ui::View> m_shadowBackground;
};
